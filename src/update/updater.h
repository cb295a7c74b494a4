#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "bridge/events.h"
#include "http/http_types.h"
#include "platform/installer.h"

namespace nuvrel {

struct UpdaterSettings {
  // The service origin + "/desktop/latest.json".
  std::string endpoint;
  // The base64 of the minisign public-key file the build carries.
  std::string publicKey;
  std::string currentVersion;
  // This build's member of the manifest's `platforms`.
  std::string platformKey;
  // Development and test builds only: plain http to a loopback host.
  bool allowPlainLoopback = false;
};

// A transport for one URL: `httpsOnly` off only for an allowed loopback http URL, `direct` for a
// loopback host (no proxy).
using TransportFactory = std::function<std::unique_ptr<HttpTransport>(bool httpsOnly, bool direct)>;

// "update_check" and "update_install": nothing is kept between calls, every call checks again.
class Updater {
 public:
  Updater(UpdaterSettings settings, TransportFactory transports, EventSink& events,
          Installer& installer, std::function<void()> restart);

  // null, or {version, notes}.
  Answer check();
  // false when there is nothing newer; true when the update is in place and the restart is asked
  // for; an error for every failure, after which nothing has been run.
  Answer install();

  // Ends a running check or download with the error "cancelled", and every later one; at quit.
  void cancel();

 private:
  struct Offer;
  Result<std::optional<Offer>> findUpdate();
  Result<HttpResponse> get(const std::string& url, const char* accept);
  // The signed version is the announced one, for this platform, and newer than the running one.
  Result<Unit> checkSignedRelease(std::string_view comment, const std::string& announced) const;

  UpdaterSettings settings_;
  TransportFactory transports_;
  EventSink& events_;
  Installer& installer_;
  std::function<void()> restart_;
  std::atomic<bool> cancelled_{false};
};

// "404 Not Found": the status and its standard reason phrase, when it has one.
std::string statusText(long status);

}  // namespace nuvrel
