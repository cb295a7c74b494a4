#include "app/host_services.h"

#include "app/build_config.h"
#include "app/secure_wipe.h"
#include "commands/command_set.h"
#include "commands/hello_commands.h"
#include "commands/tray_menu.h"
#include "http/curl_transport.h"
#include "platform/app_data_dir.h"
#include "platform/authenticator.h"
#include "platform/browser.h"
#include "platform/credential_store.h"
#include "platform/file_store.h"
#include "platform/installer.h"

namespace nuvrel {

HostServices::HostServices(const AppContext& context, bool testEvents,
                           std::filesystem::path executable)
    : credentials_(createCredentialStore()),
      dataDir_(createAppDataDir()),
      files_(createFileStore()),
      clipboard_(createClipboard()),
      scheduler_(createScheduler()),
      browser_(createBrowser()),
      clipboardGuard_(std::make_unique<ClipboardGuard>(*clipboard_, *scheduler_)),
      authenticator_(createAuthenticator(context.identifier)),
      installer_(createInstaller(std::move(executable))),
      updateSettings_{context.serviceOrigin + "/desktop/latest.json", build::kUpdatePublicKey,
                      context.version, build::kPlatformKey, !build::kReleaseBuild} {
  Result<ParsedUrl> origin = parseOrigin(context.serviceOrigin);
  const bool loopback = origin && isLoopbackHost(origin->host);
  const bool allowPlainLoopback = !build::kReleaseBuild;
  transport_ = std::make_unique<CurlTransport>(!(allowPlainLoopback && loopback), loopback);

  dispatcher_ = std::make_unique<Dispatcher>(commandWorkers_);
  registerHostCommands(*dispatcher_, {context.identifier, context.serviceOrigin},
                       {*credentials_, *dataDir_, *files_, *clipboardGuard_, *browser_});
  http_ = std::make_unique<HttpGateway>(HttpScope{context.serviceOrigin, allowPlainLoopback},
                                        *transport_, httpWorkers_);
  bridge_ = std::make_unique<PageBridge>(*dispatcher_, *http_, testEvents);
  registerHelloCommands(*dispatcher_, *authenticator_);
}

void HostServices::attach(DesktopShell& shell) {
  bridge_->setEvents(&shell.events());
  registerTrayCommands(*dispatcher_, shell.tray());
  updater_ = std::make_unique<Updater>(
      updateSettings_,
      [](bool httpsOnly, bool direct) -> std::unique_ptr<HttpTransport> {
        return std::make_unique<CurlTransport>(httpsOnly, direct);
      },
      shell.events(), *installer_, [&shell] { shell.requestRestart(); });
  dispatcher_->add(
      {"update_check", CommandKind::Asynchronous, {}, [updater = updater_.get()](const Json&) {
         return updater->check();
       }});
  dispatcher_->add(
      {"update_install", CommandKind::Asynchronous, {}, [updater = updater_.get()](const Json&) {
         return updater->install();
       }});
}

HostServices::~HostServices() { onQuit(); }

void HostServices::onPageMessage(std::string message, std::function<void(std::string)> reply) {
  bridge_->handle(message, std::move(reply));
  wipe(message);
}

void HostServices::onQuit() {
  clipboardGuard_->clearAtQuit();
  http_->cancelAll();
  httpWorkers_.stop();
  commandWorkers_.stop();
}

}  // namespace nuvrel
