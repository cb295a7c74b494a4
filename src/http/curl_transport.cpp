#include "http/curl_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/secure_wipe.h"
#include "http/http_gateway.h"

namespace nuvrel {

namespace {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;

// Header lines carry the bearer token: each is wiped before the list is freed.
struct WipedHeaderList {
  curl_slist* list = nullptr;
  ~WipedHeaderList() {
    for (curl_slist* item = list; item != nullptr; item = item->next) {
      wipe(item->data, std::strlen(item->data));
    }
    curl_slist_free_all(list);
  }
  bool append(std::string line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    wipe(line);
    if (grown == nullptr) return false;
    list = grown;
    return true;
  }
};

struct Transfer {
  HttpResponse response;
  const std::atomic<bool>* cancelled = nullptr;
  bool tooLarge = false;
};

// Grows the body so that no old copy is left behind in freed memory.
void appendWiped(std::string& body, const char* data, size_t size) {
  if (body.size() + size > body.capacity()) {
    std::string grown;
    grown.reserve(std::max(body.capacity() * 2, body.size() + size));
    grown.append(body);
    wipe(body);
    body.swap(grown);
  }
  body.append(data, size);
}

size_t onBody(char* data, size_t, size_t size, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  if (transfer->response.body.size() + size > kMaxHttpResponseBytes) {
    transfer->tooLarge = true;
    return 0;
  }
  appendWiped(transfer->response.body, data, size);
  return size;
}

std::string trim(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                         text[end - 1] == '\n')) {
    --end;
  }
  return std::string(text.substr(start, end - start));
}

size_t onHeader(char* data, size_t, size_t size, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const std::string_view line(data, size);
  // A new status line (an interim 1xx answer came first) starts the header set again.
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();
    return size;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return size;
  std::string name(line.substr(0, colon));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  transfer->response.headers.emplace_back(std::move(name), trim(line.substr(colon + 1)));
  return size;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(context)->cancelled->load() ? 1 : 0;
}

}  // namespace

void initialiseCurl() {
  // Since 7.84 libcurl's set-up is thread-safe where the library says so; the once-flag covers
  // this process's own callers either way, and nothing else here uses libcurl or OpenSSL.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<HttpResponse> CurlTransport::perform(const HttpRequest& request,
                                            const std::atomic<bool>& cancelled) {
  initialiseCurl();
  EasyPtr easy(curl_easy_init());
  if (!easy) return Error{"cannot start an HTTP request"};
  CURL* handle = easy.get();
  Transfer transfer;
  transfer.cancelled = &cancelled;
  char errorText[CURL_ERROR_SIZE] = {};

  WipedHeaderList headers;
  for (const auto& [name, value] : request.headers) {
    if (!headers.append(name + ": " + value)) return Error{"out of memory"};
  }
  // No "Expect: 100-continue" round trip for large bodies.
  if (!headers.append("Expect:")) return Error{"out of memory"};
  const bool sendsBody = request.body || request.method == "POST" || request.method == "PUT";
  const bool hasContentType =
      std::any_of(request.headers.begin(), request.headers.end(),
                  [](const auto& header) { return header.first == "content-type"; });
  // Otherwise curl labels every body as a form.
  if (sendsBody && !hasContentType && !headers.append("Content-Type:")) {
    return Error{"out of memory"};
  }

  const char* protocols = httpsOnly_ ? "https" : "http,https";
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // The scope check has already refused dot segments; keep the path exactly as checked.
  curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled answer is given up after a minute without any data.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
  if (direct_) curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

  if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // Points at the caller's buffer, which the caller wipes: curl makes no copy.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
  } else if (sendsBody) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    wipe(transfer.response.body);
    if (code == CURLE_ABORTED_BY_CALLBACK) return Error{"cancelled"};
    if (transfer.tooLarge) return Error{"answer too large"};
    return Error{errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code)};
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  return std::move(transfer.response);
}

}  // namespace nuvrel
