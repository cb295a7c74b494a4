#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace nuvrel {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  // Already checked against the scope.
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  // Names in lower case, in the order received.
  HttpHeaders headers;
  std::string body;
};

// Sends one request and reads the whole answer. Never follows a redirect.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual Result<HttpResponse> perform(const HttpRequest& request,
                                       const std::atomic<bool>& cancelled) = 0;
};

}  // namespace nuvrel
