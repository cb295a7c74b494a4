#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "update/semver.h"

namespace nuvrel {

struct ReleaseEntry {
  std::string url;
  // The base64 text of the artifact's minisign signature file.
  std::string signature;
};

struct ReleaseManifest {
  std::string version;
  SemVer parsedVersion;
  std::optional<std::string> notes;
  // Members of `platforms`, or the top-level `url` and `signature`.
  Json platforms;
  std::optional<ReleaseEntry> topLevel;
};

// The endpoint's JSON document, checked for shape: a semantic `version`, text `notes`, an RFC 3339
// `pub_date`, a `platforms` object of {url, signature} objects.
Result<ReleaseManifest> parseManifest(std::string_view body);

// This platform's entry, else the top-level one; a missing url or signature is an error.
Result<ReleaseEntry> chooseEntry(const ReleaseManifest& manifest, std::string_view platformKey);

bool isRfc3339(std::string_view text);

}  // namespace nuvrel
