#include "app/host_services.h"

#include "app/build_config.h"
#include "app/secure_wipe.h"
#include "commands/command_set.h"
#include "http/curl_transport.h"
#include "platform/app_data_dir.h"
#include "platform/browser.h"
#include "platform/credential_store.h"
#include "platform/file_store.h"

namespace nuvrel {

HostServices::HostServices(const AppContext& context, bool testEvents)
    : credentials_(createCredentialStore()),
      dataDir_(createAppDataDir()),
      files_(createFileStore()),
      clipboard_(createClipboard()),
      scheduler_(createScheduler()),
      browser_(createBrowser()),
      clipboardGuard_(std::make_unique<ClipboardGuard>(*clipboard_, *scheduler_)) {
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
