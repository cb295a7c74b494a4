#pragma once

#include <memory>
#include <string>

#include "bridge/dispatcher.h"
#include "commands/clipboard_copy.h"
#include "commands/offline_copy_writer.h"
#include "platform/app_data_dir.h"
#include "platform/authenticator.h"
#include "platform/browser.h"
#include "platform/credential_store.h"
#include "platform/file_saver.h"
#include "platform/file_store.h"
#include "platform/global_shortcut.h"
#include "platform/tray.h"
#include "update/updater.h"

namespace nuvrel {

struct CommandSettings {
  std::string identifier;
  std::string serviceOrigin;
  // Adds the commands the table keeps for test builds; never set in a release build.
  bool testBuild = false;
};

// The facilities the commands run on; owned by the caller and outliving the dispatcher.
struct CommandPlatform {
  CredentialStore& credentials;
  AppDataDir& dataDir;
  FileStore& files;
  FileSaver& saver;
  ClipboardGuard& clipboard;
  Browser& browser;
  Authenticator& authenticator;
  Tray& tray;
  GlobalShortcut& shortcut;
  Updater& updater;
  // Where the offline copy is written, and the timer that gathers its writes.
  Executor& workers;
  Scheduler& scheduler;
};

// What the host keeps of the commands: the offline copy's writer, settled at a lock and the quit.
struct RegisteredCommands {
  std::shared_ptr<OfflineCopyWriter> offlineCopy;
};

// Adds every command the page may send, each with its handler; the test builds' own only when
// the settings say so.
RegisteredCommands registerHostCommands(Dispatcher& dispatcher, const CommandSettings& settings,
                                        const CommandPlatform& platform);

}  // namespace nuvrel
