// libFuzzer target: what the update check reads from the network before anything is trusted, the
// release manifest and the minisign signature file, and the public key form of the build
// setting. The first byte picks the part; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sodium.h>

#include "update/manifest.h"
#include "update/minisign.h"

namespace {

using namespace nuvrel;

void require(bool condition) {
  if (!condition) std::abort();
}

// The release fixture's key and file (tests/fixtures/minisign), so that a signature seed
// verifies and mutations of it reach every check.
constexpr std::string_view kPublicKeyFile =
    "untrusted comment: minisign public key F43AD1272051A460\n"
    "RWRgpFEgJ9E69HxtLq6eLxJskoXhO5/S1I1NgySn7QSV+TUZ4WV4w8oP\n";
constexpr std::string_view kRelease = "#!/bin/sh\necho \"an update of Nuvrel\"\n";
constexpr std::string_view kTrustedComment =
    "timestamp:1797416607 file:nuvrel-0.10.8 version:0.10.8 platform:linux-x86_64";

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

void fuzzManifest(std::string_view body) {
  Result<ReleaseManifest> manifest = parseManifest(body);
  if (!manifest) return;
  require(parseSemVer(manifest->version).ok());
  Result<ReleaseEntry> entry = chooseEntry(*manifest, "linux-x86_64");
  require(entry.ok() == (manifest->platforms.contains("linux-x86_64") || manifest->topLevel));
}

void fuzzSignature(std::string_view encoded) {
  static const MinisignPublicKey key = *parseMinisignPublicKey(base64(kPublicKeyFile));
  Result<std::string> comment = verifyMinisign(kRelease, encoded, key);
  if (!comment) return;
  // Without the secret key no other trusted comment can verify, however the file is bent.
  require(*comment == kTrustedComment);
  Result<SignedRelease> release = readSignedRelease(*comment);
  require(release.ok() && release->version == "0.10.8" && release->platform == "linux-x86_64");
}

void fuzzPublicKey(std::string_view file) {
  (void)parseMinisignPublicKey(base64(file));
  Result<SignedRelease> release = readSignedRelease(file);
  if (release) require(!release->version.empty() && !release->platform.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
      fuzzManifest(input);
      break;
    case 1:
      // The signature file as minisign writes it; the manifest carries its base64.
      fuzzSignature(base64(input));
      break;
    case 2:
      fuzzSignature(input);
      break;
    default:
      fuzzPublicKey(input);
  }
  return 0;
}
