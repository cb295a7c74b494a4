#include "page/content_policy.h"

namespace nuvrel {

bool isPrivateOriginUrl(const char* url) {
  if (url == nullptr) return false;
  const std::string_view text(url);
  return text == kAssetOrigin ||
         (text.starts_with(kAssetOrigin) && text[kAssetOrigin.size()] == '/');
}

std::string contentSecurityPolicy(std::span<const std::string_view> scriptHashes) {
  std::string policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
  for (std::string_view hash : scriptHashes) {
    policy += " '";
    policy += hash;
    policy += "'";
  }
  policy +=
      "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src "
      "'none'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  // Without these three, frames and workers fall back to default-src and may load our own pages.
  policy += "; frame-src 'none'; child-src 'none'; worker-src ";
  policy += kWorkerSources;
  return policy;
}

}  // namespace nuvrel
