#pragma once

#include "http/http_types.h"

namespace nuvrel {

// libcurl, one easy handle per request, called on a worker thread. TLS peers and host names are
// verified; redirects are never followed; only the origin's scheme is allowed on the wire.
class CurlTransport final : public HttpTransport {
 public:
  // `httpsOnly` forbids plain http (every origin that is not loopback); `direct` bypasses any
  // proxy (for a loopback origin).
  CurlTransport(bool httpsOnly, bool direct) : httpsOnly_(httpsOnly), direct_(direct) {}

  Result<HttpResponse> perform(const HttpRequest& request,
                               const std::atomic<bool>& cancelled) override;

 private:
  bool httpsOnly_;
  bool direct_;
};

// libcurl's and OpenSSL's global set-up, once per process; the first request does it, so a
// program that has not talked to the service yet holds none of it (about 2 MiB).
void initialiseCurl();

}  // namespace nuvrel
