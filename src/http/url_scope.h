#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nuvrel {

// An absolute http or https URL in the strict form the host sends: no user info, no fragment,
// a registered name or IP literal as host, and a path without dot segments or encoded
// separators. Scheme and registered names are lower-cased; the port is explicit.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  uint16_t port = 0;
  // Begins with "/" (empty for an origin).
  std::string path;
  // Without the "?"; `hasQuery` tells an empty query from none.
  std::string query;
  bool hasQuery = false;

  std::string origin() const;
  std::string text() const;
};

// The strict parse; anything outside that form is refused with the reason.
Result<ParsedUrl> parseUrl(std::string_view text);

// A service origin: scheme and host[:port], with neither path nor trailing slash.
Result<ParsedUrl> parseOrigin(std::string_view text);

bool isLoopbackHost(std::string_view host);

// The URL that is sent for `url` when it lies under `origin` followed by "/" (same scheme, host
// and port), or the reason it is refused.
Result<std::string> urlInScope(std::string_view url, const ParsedUrl& origin);

}  // namespace nuvrel
