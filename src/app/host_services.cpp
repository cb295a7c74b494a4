#include "app/host_services.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "base/build_config.h"
#include "commands/command_set.h"
#include "http/curl_transport.h"

namespace nuvrel {

namespace {

// Test builds may shorten the wait before a copied secret is cleared, so a test of what comes after
// does not sit through it; release builds always wait the full time.
std::chrono::milliseconds clipboardClearDelay(bool testBuild) {
  const char* chosen = testBuild ? std::getenv("NUVREL_TEST_CLIPBOARD_CLEAR_MS") : nullptr;
  if (chosen == nullptr) return kClipboardClearDelay;
  int64_t milliseconds = 0;
  const char* end = chosen + std::strlen(chosen);
  const auto [stop, error] = std::from_chars(chosen, end, milliseconds);
  if (error != std::errc{} || stop != end || milliseconds < 1 ||
      milliseconds > kClipboardClearDelay.count()) {
    return kClipboardClearDelay;
  }
  return std::chrono::milliseconds{milliseconds};
}

}  // namespace

HostServices::HostServices(const AppContext& context, bool testEvents,
                           std::filesystem::path executable)
    : clipboardGuard_(std::make_unique<ClipboardGuard>(*clipboard_, *scheduler_,
                                                       clipboardClearDelay(testEvents))),
      authenticator_(createAuthenticator(context.identifier)),
      installer_(createInstaller(std::move(executable))),
      commandSettings_{context.identifier, context.serviceOrigin, testEvents},
      testEvents_(testEvents),
      updateSettings_{context.serviceOrigin + "/desktop/latest.json", build::kUpdatePublicKey,
                      context.version, build::kPlatformKey, !build::kReleaseBuild} {
  Result<ParsedUrl> origin = parseOrigin(context.serviceOrigin);
  const bool loopback = origin && isLoopbackHost(origin->host);
  const bool allowPlainLoopback = !build::kReleaseBuild;
  transport_ = std::make_unique<CurlTransport>(!(allowPlainLoopback && loopback), loopback);

  http_ = std::make_unique<HttpGateway>(HttpScope{context.serviceOrigin, allowPlainLoopback},
                                        *transport_, httpWorkers_);
}

void HostServices::attach(DesktopShell& shell) {
  updater_ = std::make_unique<Updater>(
      updateSettings_,
      [](bool httpsOnly, bool direct) -> std::unique_ptr<HttpTransport> {
        return std::make_unique<CurlTransport>(httpsOnly, direct);
      },
      shell.events(), *installer_, [&shell] { shell.requestRestart(); });
  dispatcher_ = std::make_unique<Dispatcher>(commandWorkers_);
  commands_ = registerHostCommands(
      *dispatcher_, commandSettings_,
      {*credentials_, *dataDir_, *files_, *saver_, *clipboardGuard_, *browser_, *authenticator_,
       shell.tray(), shell.shortcut(), *updater_, commandWorkers_, *scheduler_});
  bridge_ = std::make_unique<PageBridge>(*dispatcher_, *http_, testEvents_);
  bridge_->setEvents(&shell.events());
  bridge_->parseLargeOn(commandWorkers_, uiQueue_);
}

HostServices::~HostServices() { onQuit(); }

void HostServices::onPageMessage(std::string message, std::function<void(std::string)> reply) {
  // The shell delivers messages from its event loop, which starts after attach().
  bridge_->handle(std::move(message), std::move(reply));
}

void HostServices::onQuit() {
  clipboardGuard_->clearAtQuit();
  // A download would otherwise hold the command workers, and the quit, until it ends.
  if (updater_) updater_->cancel();
  http_->cancelAll();
  httpWorkers_.stop();
  // The newest offline copy is written before the workers, which would drop its pending write;
  // one still being parsed is taken first.
  if (bridge_) bridge_->settle();
  if (commands_.offlineCopy) commands_.offlineCopy->flush();
  commandWorkers_.stop();
}

void HostServices::onLock() {
  if (bridge_) bridge_->settle();
  if (commands_.offlineCopy) commands_.offlineCopy->flush();
}

}  // namespace nuvrel
