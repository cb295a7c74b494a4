/*
 * Asks the endpoint for a newer release and, on request, downloads, verifies and installs it.
 * Checking and installing share one lookup, which fetches the manifest, compares versions and
 * picks this platform's entry. An install then runs in a fixed order: lock event, download,
 * signature, signed release details, installer, restart. Each step returns its error at once, so
 * the installer sees only bytes that passed the checks before it. The cancel flag is the state
 * that calls share, and nothing here clears it.
 */
#include "update/updater.h"

#include <atomic>

#include "http/url_scope.h"
#include "update/manifest.h"
#include "update/minisign.h"

namespace nuvrel {

// A release newer than the running one, with the entry already chosen for this platform.
struct Updater::Offer {
  ReleaseManifest manifest;
  ReleaseEntry entry;
};

std::string statusText(long status) {
  static const std::pair<long, const char*> kReasons[] = {
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {410, "Gone"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  std::string text = std::to_string(status);
  // A status outside the table yields the number alone, so 418 gives "418".
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return text + " " + reason;
  }
  return text;
}

// The event sink and installer are held by reference and must outlive the updater.
Updater::Updater(UpdaterSettings settings, TransportFactory transports, EventSink& events,
                 Installer& installer, std::function<void()> restart)
    : settings_(std::move(settings)),
      transports_(std::move(transports)),
      events_(events),
      installer_(installer),
      restart_(std::move(restart)) {}

// Used for both the manifest and the file, so the download URL named by the manifest meets the
// same scheme rule as the endpoint.
Result<HttpResponse> Updater::get(const std::string& url, const char* accept) {
  Result<ParsedUrl> parsed = parseUrl(url);
  if (!parsed) return Error{"invalid update URL: " + parsed.error().message};
  const bool loopback = isLoopbackHost(parsed->host);
  const bool plain = parsed->scheme == "http";
  // Plain http needs both the setting and a loopback host; either one alone is refused.
  if (plain && !(settings_.allowPlainLoopback && loopback)) {
    return Error{"updates are fetched over HTTPS only"};
  }
  std::unique_ptr<HttpTransport> transport = transports_(!plain, loopback);
  return transport->perform({"GET", parsed->text(), {{"accept", accept}}, std::nullopt},
                            cancelled_);
}

Result<std::optional<Updater::Offer>> Updater::findUpdate() {
  Result<SemVer> current = parseSemVer(settings_.currentVersion);
  if (!current) return current.error();
  Result<HttpResponse> answer = get(settings_.endpoint, "application/json");
  if (!answer) return answer.error();
  // 204 is the server's way to say there is no update, so it is tested before the success range,
  // where its body would be parsed as a manifest.
  if (answer->status == 204) return std::optional<Offer>{};
  if (answer->status < 200 || answer->status > 299) {
    return Error{"Update check failed with status: " + statusText(answer->status)};
  }
  Result<ReleaseManifest> manifest = parseManifest(answer->body);
  if (!manifest) return manifest.error();
  // Equal or older versions count as no update. This comes before the entry is chosen, so a
  // manifest lacking this platform is an error only when its version is newer.
  if (compareSemVer(manifest->parsedVersion, *current) <= 0) return std::optional<Offer>{};
  Result<ReleaseEntry> entry = chooseEntry(*manifest, settings_.platformKey);
  if (!entry) return entry.error();
  return std::optional<Offer>(Offer{std::move(manifest).value(), std::move(entry).value()});
}

Answer Updater::check() {
  // Two layers: a failed lookup is an error, while a successful but empty one answers null.
  Result<std::optional<Offer>> offer = findUpdate();
  if (!offer) return offer.error();
  if (!*offer) return Json(nullptr);
  Json answer = Json::object();
  answer["version"] = (*offer)->manifest.version;
  answer["notes"] = (*offer)->manifest.notes ? Json(*(*offer)->manifest.notes) : Json(nullptr);
  return answer;
}

// Holds the signed comment against both the manifest and this build. Without it, a correctly
// signed file of an older release or another platform could be installed under a newer announced
// version.
Result<Unit> Updater::checkSignedRelease(std::string_view comment,
                                         const std::string& announced) const {
  Result<SignedRelease> release = readSignedRelease(comment);
  if (!release) return release.error();
  Result<SemVer> signedVersion = parseSemVer(release->version);
  Result<SemVer> announcedVersion = parseSemVer(announced);
  Result<SemVer> current = parseSemVer(settings_.currentVersion);
  // A signed version that does not parse ends in the same error. Precedence ignores build
  // metadata, so 1.2.0+a matches an announced 1.2.0+b.
  if (!signedVersion || !announcedVersion || !current ||
      compareSemVer(*signedVersion, *announcedVersion) != 0) {
    return Error{"the update is signed as version " + release->version + ", but version " +
                 announced + " was announced"};
  }
  if (release->platform != settings_.platformKey) {
    return Error{"the update is signed for " + release->platform + ", not for " +
                 settings_.platformKey};
  }
  // Tested on the signed version itself, so the rule against downgrades does not lean on the
  // lookup having compared versions earlier.
  if (compareSemVer(*signedVersion, *current) <= 0) {
    return Error{"the update's version " + release->version + " is not newer than version " +
                 settings_.currentVersion};
  }
  return Unit{};
}

void Updater::cancel() { cancelled_ = true; }

Answer Updater::install() {
  // The key is read first, so an unusable one fails before any request is made or the lock event
  // is sent.
  Result<MinisignPublicKey> key = parseMinisignPublicKey(settings_.publicKey);
  if (!key) return key.error();
  Result<std::optional<Offer>> offer = findUpdate();
  if (!offer) return offer.error();
  // Returning here keeps the lock event from going out when there is nothing to install.
  if (!*offer) return Json(false);

  // The vault locks before anything is downloaded or replaced.
  events_.emit("nuvrel://lock", Json("update"));
  Result<HttpResponse> download = get((*offer)->entry.url, "application/octet-stream");
  if (!download) return download.error();
  if (download->status < 200 || download->status > 299) {
    return Error{"Download request failed with status: " + statusText(download->status)};
  }
  // The signature comes from the manifest entry and the key from the settings, so a changed
  // manifest alone cannot make other content pass.
  Result<std::string> comment = verifyMinisign(download->body, (*offer)->entry.signature, *key);
  if (!comment) return comment.error();
  // The manifest is not signed: only the signature says which release the file is.
  if (Result<Unit> bound = checkSignedRelease(*comment, (*offer)->manifest.version); !bound) {
    return bound.error();
  }
  // Catches a cancel that arrives after the download has finished, while the file is being
  // verified. Past this point the flag is not looked at again.
  if (cancelled_) return Error{"cancelled"};
  if (Result<Unit> installed = installer_.install(download->body); !installed) {
    return installed.error();
  }
  // Reached only once the installer has reported success.
  restart_();
  return Json(true);
}

}  // namespace nuvrel
