#pragma once

#include <map>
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
  // Members of `platforms`, or the top-level `url` and `signature`. Only the two texts of each
  // entry are kept: nothing of the document outlives the parse.
  std::map<std::string, ReleaseEntry, std::less<>> platforms;
  std::optional<ReleaseEntry> topLevel;
};

// The endpoint's JSON document, checked for shape: a semantic `version`, text `notes`, an RFC 3339
// `pub_date`, a `platforms` object of {url, signature} objects. A document nested deeper than a
// bridge message may be is refused before it is parsed.
Result<ReleaseManifest> parseManifest(std::string_view body);

// This platform's entry, else the top-level one; a missing url or signature is an error.
Result<ReleaseEntry> chooseEntry(const ReleaseManifest& manifest, std::string_view platformKey);

bool isRfc3339(std::string_view text);

}  // namespace nuvrel
