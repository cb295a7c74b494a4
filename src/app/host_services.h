#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "bridge/dispatcher.h"
#include "bridge/page_bridge.h"
#include "bridge/worker_pool.h"
#include "commands/clipboard_copy.h"
#include "commands/command_set.h"
#include "http/http_gateway.h"
#include "page/app_context.h"
#include "platform/app_data_dir.h"
#include "platform/authenticator.h"
#include "platform/browser.h"
#include "platform/clipboard.h"
#include "platform/credential_store.h"
#include "platform/desktop_shell.h"
#include "platform/file_saver.h"
#include "platform/file_store.h"
#include "platform/installer.h"
#include "update/updater.h"

namespace nuvrel {

// Everything behind the page bridge: the platform backends, the command dispatcher, the HTTP
// client and the worker pools, built once at start-up and alive until the process ends.
class HostServices final : public PageConnection {
 public:
  // `executable`: the program's own file, which an update replaces.
  HostServices(const AppContext& context, bool testEvents, std::filesystem::path executable);
  ~HostServices() override;

  // Connects the facilities that live in the shell (events, the tray, the restart) and registers
  // the commands; called once, before the shell runs.
  void attach(DesktopShell& shell);

  void onPageMessage(std::string message, std::function<void(std::string)> reply) override;
  void onQuit() override;
  void onLock() override;

 private:
  // The platform's backends, each made where it is declared.
  std::unique_ptr<CredentialStore> credentials_ = createCredentialStore();
  std::unique_ptr<AppDataDir> dataDir_ = createAppDataDir();
  std::unique_ptr<FileStore> files_ = createFileStore();
  std::unique_ptr<FileSaver> saver_ = createFileSaver();
  std::unique_ptr<Clipboard> clipboard_ = createClipboard();
  std::unique_ptr<Scheduler> scheduler_ = createScheduler();
  std::unique_ptr<Browser> browser_ = createBrowser();
  std::unique_ptr<ClipboardGuard> clipboardGuard_;
  std::unique_ptr<HttpTransport> transport_;
  std::unique_ptr<Authenticator> authenticator_;
  std::unique_ptr<Installer> installer_;
  std::unique_ptr<Updater> updater_;
  CommandSettings commandSettings_;
  bool testEvents_;
  UpdaterSettings updateSettings_;
  // The UI thread's own queue; fed from any thread.
  class UiQueue final : public Executor {
   public:
    explicit UiQueue(Scheduler& scheduler) : scheduler_(scheduler) {}
    void submit(std::function<void()> work) override {
      scheduler_.runAfter(std::chrono::milliseconds{0}, std::move(work));
    }

   private:
    Scheduler& scheduler_;
  };
  UiQueue uiQueue_{*scheduler_};
  // Declared after everything their work touches, so they stop first.
  WorkerPool commandWorkers_{2};
  WorkerPool httpWorkers_{4};
  std::unique_ptr<Dispatcher> dispatcher_;
  RegisteredCommands commands_;
  std::unique_ptr<HttpGateway> http_;
  std::unique_ptr<PageBridge> bridge_;
};

}  // namespace nuvrel
