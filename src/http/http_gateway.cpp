/*
 * Checks the page's HTTP requests against one service origin, runs them on workers and turns the
 * responses into JSON. fetch validates on the calling thread, registers a cancel flag under the
 * request's id and submits a job; the job calls the transport, releases the id and replies. The
 * mutex guards the map of running ids, while the flags are atomic so that a transport can poll one
 * without the lock. The job also wipes the request body, the header values and the response body
 * after use.
 */
#include "http/http_gateway.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/secure_wipe.h"
#include "base/utf.h"

namespace nuvrel {

namespace {

bool isTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Headers that the client itself owns: letting the page set them would let it reshape the
// request on the wire.
bool isReservedHeader(std::string_view name) {
  static constexpr std::array<std::string_view, 11> kReserved{"host",
                                                              "content-length",
                                                              "transfer-encoding",
                                                              "connection",
                                                              "expect",
                                                              "upgrade",
                                                              "te",
                                                              "trailer",
                                                              "keep-alive",
                                                              "cookie",
                                                              "proxy-authorization"};
  // Expects a lower-cased name, since the comparison is exact.
  return std::find(kReserved.begin(), kReserved.end(), name) != kReserved.end() ||
         name.starts_with("proxy-");
}

Result<std::pair<std::string, std::string>> readHeader(const std::string& name, const Json& value) {
  if (!value.is_string()) return Error{"header values must be texts"};
  if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) {
    return Error{"bad header name"};
  }
  // Lower case makes the reserved and duplicate checks ignore case, so "Accept" and "accept"
  // collide; the curl transport also looks for "content-type" in this form.
  std::string lowered(name);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (isReservedHeader(lowered)) return Error{"header not allowed: " + lowered};
  const std::string& text = value.get_ref<const std::string&>();
  // Refusing CR and LF keeps a value from starting a new header line. The loop variable is
  // unsigned so that UTF-8 bytes from 0x80 up do not compare as negative and fail the test.
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return Error{"bad header value"};
  }
  return std::pair{lowered, text};
}

Json answerJson(HttpResponse& response) {
  Json headers = Json::object();
  for (auto& [name, value] : response.headers) {
    auto existing = headers.find(name);
    if (existing == headers.end()) {
      headers[name] = value;
    } else {
      // Repeated headers fold into one member in the order received: values "a" and "b" become "a,
      // b".
      existing->get_ref<std::string&>() += ", " + value;
    }
  }
  // Bodies that are not UTF-8 are decoded as a browser's text() would, with U+FFFD.
  Json body =
      isValidUtf8(response.body) ? Json(response.body) : Json(utf8WithReplacement(response.body));
  return Json{
      {"status", response.status}, {"headers", std::move(headers)}, {"body", std::move(body)}};
}

}  // namespace

HttpGateway::HttpGateway(HttpScope scope, HttpTransport& transport, Executor& workers)
    : origin_(parseOrigin(scope.origin)), transport_(transport), workers_(workers) {
  if (origin_ && origin_->scheme == "http" &&
      !(scope.allowPlainLoopback && isLoopbackHost(origin_->host))) {
    // The refusal replaces the parsed origin, so construction still succeeds and each later fetch
    // reports this reason.
    origin_ = Error{"plain http is allowed only for a loopback service in a development build"};
  }
}

Result<HttpRequest> HttpGateway::readRequest(const Json& request) const {
  if (!origin_) return Error{"no usable service origin: " + origin_.error().message};
  if (!request.is_object()) return Error{"the request must be a JSON object"};
  // Gives null for a missing member and for one that is not a text; otherwise the pointer refers
  // into `request` and copies nothing.
  const auto text = [&](const char* name) -> const std::string* {
    auto member = request.find(name);
    return member != request.end() && member->is_string() ? &member->get_ref<const std::string&>()
                                                          : nullptr;
  };
  HttpRequest out;
  const std::string* method = text("method");
  static constexpr std::array<std::string_view, 4> kMethods{"GET", "POST", "PUT", "DELETE"};
  if (method == nullptr || std::find(kMethods.begin(), kMethods.end(), *method) == kMethods.end()) {
    return Error{"method not allowed"};
  }
  out.method = *method;
  const std::string* url = text("url");
  if (url == nullptr) return Error{"the request has no url"};
  Result<std::string> scoped = urlInScope(*url, *origin_);
  if (!scoped) return scoped.error();
  // What is sent is the URL rebuilt from its checked parts, not the page's spelling: an explicit
  // :443 on https is dropped, for instance.
  out.url = std::move(*scoped);

  auto headers = request.find("headers");
  if (headers != request.end() && !headers->is_null()) {
    if (!headers->is_object()) return Error{"headers must be a JSON object"};
    for (auto& [name, value] : headers->items()) {
      Result<std::pair<std::string, std::string>> header = readHeader(name, value);
      if (!header) return header.error();
      for (const auto& existing : out.headers) {
        if (existing.first == header->first) return Error{"duplicate header: " + header->first};
      }
      out.headers.push_back(std::move(*header));
    }
  }
  auto body = request.find("body");
  if (body != request.end() && !body->is_null()) {
    if (!body->is_string()) return Error{"the body must be a text"};
    // Even an empty text counts as a body here; only null or a missing member passes for GET.
    if (out.method == "GET") return Error{"a GET request has no body"};
    out.body = body->get<std::string>();
  }
  return out;
}

void HttpGateway::fetch(const std::string& id, Json request, Reply reply) {
  Result<HttpRequest> checked = readRequest(request);
  // The checked request holds its own copies, so the page's JSON can be wiped now, before the
  // accepted and refused paths part.
  wipeJson(request);
  if (!checked) {
    reply(checked.error());
    return;
  }
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(mutex_);
    if (running_.contains(id)) {
      if (checked->body) wipe(*checked->body);
      reply(Error{"a request with this id is already running"});
      return;
    }
    running_[id] = cancelled;
  }
  auto owned = std::make_shared<HttpRequest>(std::move(*checked));
  // The job uses `this`, so the gateway must outlive it. The request sits behind a shared pointer
  // because a non-mutable lambda could not wipe a member captured by value.
  workers_.submit([this, id, owned, cancelled, reply = std::move(reply)] {
    // A cancel that arrives while the job is still queued skips the transport altogether.
    Result<HttpResponse> response = cancelled->load() ? Result<HttpResponse>(Error{"cancelled"})
                                                      : transport_.perform(*owned, *cancelled);
    // Must wait until perform returns, as the curl transport sends straight from this buffer.
    if (owned->body) wipe(*owned->body);
    for (auto& header : owned->headers) wipe(header.second);
    {
      // The id is released before any reply below, so the page can reuse it as soon as it has the
      // answer.
      std::lock_guard lock(mutex_);
      running_.erase(id);
    }
    if (!response) {
      reply(response.error());
      return;
    }
    // Covers the whole 3xx range, so a 304 is refused too.
    if (response->status >= 300 && response->status <= 399) {
      wipe(response->body);
      reply(Error{"redirect refused"});
      return;
    }
    Json answer = answerJson(*response);
    wipe(response->body);
    reply(std::move(answer));
  });
}

void HttpGateway::cancel(const std::string& id) {
  std::lock_guard lock(mutex_);
  // Only raises the flag: the id stays taken until the worker erases it.
  if (auto running = running_.find(id); running != running_.end()) running->second->store(true);
}

void HttpGateway::cancelAll() {
  std::lock_guard lock(mutex_);
  for (auto& [id, flag] : running_) flag->store(true);
}

}  // namespace nuvrel
