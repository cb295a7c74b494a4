#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/executor.h"
#include "base/json.h"
#include "http/http_types.h"
#include "http/url_scope.h"

namespace nuvrel {

struct HttpScope {
  // The service origin; requests may reach its URLs followed by "/" and nothing else.
  std::string origin;
  // Plain http is accepted only for a loopback origin, and only when this is set.
  bool allowPlainLoopback = false;
};

// The page's HTTP client: checks each request, sends it on a worker and answers the page with
// {status, headers, body}. Refused requests cause no network traffic.
class HttpGateway {
 public:
  HttpGateway(HttpScope scope, HttpTransport& transport, Executor& workers);

  // `request` is {method, url, headers: {name: value}, body: text or null}. The id names the
  // request for cancel.
  void fetch(const std::string& id, Json request, Reply reply);

  // Cancels a running request (its answer is the error "cancelled"); an unknown id does nothing.
  void cancel(const std::string& id);
  void cancelAll();

 private:
  Result<HttpRequest> readRequest(const Json& request) const;

  Result<ParsedUrl> origin_;
  HttpTransport& transport_;
  Executor& workers_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;
};

// The limit on one answer's body.
inline constexpr size_t kMaxHttpResponseBytes = 128u * 1024 * 1024;

}  // namespace nuvrel
