#pragma once

#include <span>
#include <string>
#include <string_view>

namespace nuvrel {

// The private origin the page is served from.
inline constexpr std::string_view kAssetScheme = "nuvrel-app";
inline constexpr std::string_view kAssetOrigin = "nuvrel-app://localhost";

// Where the page may start workers from. Nothing starts one today; a dedicated worker served
// from the page's own origin would need "'self'" here.
inline constexpr std::string_view kWorkerSources = "'none'";

// A URL of the private origin, that is of the program's own page.
bool isPrivateOriginUrl(const char* url);

// The content security policy of an HTML page, with that page's inline-script hashes
// ("sha256-..." without quotes) added to script-src.
std::string contentSecurityPolicy(std::span<const std::string_view> scriptHashes);

}  // namespace nuvrel
