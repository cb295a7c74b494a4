#include "http/url_scope.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace nuvrel {

namespace {

// A text GLib hands over; freed with g_free.
using GText = std::unique_ptr<char, decltype(&g_free)>;

bool isUnreserved(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

// RFC 3986's characters. GLib's split escapes a space or a non-ASCII byte instead of refusing
// it, and keeps a backslash, which servers read as a separator: all are refused here first.
bool isUriCharacter(char c) {
  static constexpr std::string_view kOthers = ":/?#[]@!$&'()*+,;=%";
  return isUnreserved(c) || kOthers.find(c) != std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// No escape may hide a separator, a dot, a control character or a NUL, which servers and proxies
// decode differently.
Result<Unit> checkEscapes(std::string_view text, bool isQuery) {
  for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 3)) {
    const int high = at + 2 < text.size() ? hexValue(text[at + 1]) : -1;
    const int low = at + 2 < text.size() ? hexValue(text[at + 2]) : -1;
    if (high < 0 || low < 0) return Error{"bad escape"};
    const int decoded = high * 16 + low;
    if (!isQuery && (decoded == '/' || decoded == '\\' || decoded == '.')) {
      return Error{"encoded separator in the path"};
    }
    if (decoded < 0x20 || decoded == 0x7f) return Error{"encoded control character"};
  }
  return Unit{};
}

Result<Unit> checkPath(std::string_view path) {
  if (Result<Unit> checked = checkEscapes(path, false); !checked) return checked;
  // Dot segments would let the path climb out of the scope after normalisation.
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return Error{"dot segment in the path"};
    start = end + 1;
  }
  return Unit{};
}

// The host as GLib split it: an IP literal without its brackets, or a registered name.
Result<std::string> checkHost(std::string_view host) {
  if (host.empty()) return Error{"empty host"};
  if (host.find(':') != std::string_view::npos) {
    for (char c : host) {
      if (hexValue(c) < 0 && c != ':' && c != '.') return Error{"bad IP literal"};
    }
    return "[" + lower(host) + "]";
  }
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') {
      return Error{"character not allowed in the host"};
    }
  }
  if (host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos) {
    return Error{"bad host name"};
  }
  return lower(host);
}

}  // namespace

std::string ParsedUrl::origin() const {
  const bool defaultPort = (scheme == "https" && port == 443) || (scheme == "http" && port == 80);
  return scheme + "://" + host + (defaultPort ? "" : ":" + std::to_string(port));
}

std::string ParsedUrl::text() const { return origin() + path + (hasQuery ? "?" + query : ""); }

Result<ParsedUrl> parseUrl(std::string_view text) {
  if (!std::all_of(text.begin(), text.end(), isUriCharacter)) {
    return Error{"character not allowed in a URL"};
  }
  const std::string whole(text);
  char* parts[6] = {};
  int port = -1;
  GError* failure = nullptr;
  // Split only: no dot segment removed, no escape decoded, so the rules below see what is sent.
  const gboolean split = g_uri_split(whole.c_str(), G_URI_FLAGS_ENCODED, &parts[0], &parts[1],
                                     &parts[2], &port, &parts[3], &parts[4], &parts[5], &failure);
  GText scheme(parts[0], g_free), userInfo(parts[1], g_free), host(parts[2], g_free),
      path(parts[3], g_free), query(parts[4], g_free), fragment(parts[5], g_free);
  if (!split) {
    g_error_free(failure);
    return Error{"not a URL"};
  }
  ParsedUrl url;
  if (!scheme || !host) return Error{"not an absolute URL"};
  url.scheme = lower(scheme.get());
  if (url.scheme != "http" && url.scheme != "https") return Error{"scheme not allowed"};
  if (fragment) return Error{"fragment not allowed"};
  if (userInfo) return Error{"user info not allowed"};
  Result<std::string> checkedHost = checkHost(host.get());
  if (!checkedHost) return checkedHost.error();
  url.host = std::move(*checkedHost);
  url.port = static_cast<uint16_t>(port > 0 ? port : url.scheme == "https" ? 443 : 80);
  // The authority as written must be its plain form: no empty port or port with leading zeros,
  // no escape in the host.
  const size_t authorityStart = whole.find("://") + 3;
  const std::string_view authority = std::string_view(whole).substr(
      authorityStart, whole.find_first_of("/?", authorityStart) - authorityStart);
  const std::string written = url.host + (port >= 0 ? ":" + std::to_string(port) : "");
  if (port == 0 || lower(authority) != written) return Error{"bad host or port"};
  url.path = path ? path.get() : "";
  url.hasQuery = query != nullptr;
  url.query = query ? query.get() : "";
  if (!url.path.empty()) {
    if (Result<Unit> checked = checkPath(url.path); !checked) return checked.error();
  }
  if (Result<Unit> checked = checkEscapes(url.query, true); !checked) return checked.error();
  return url;
}

Result<ParsedUrl> parseOrigin(std::string_view text) {
  Result<ParsedUrl> url = parseUrl(text);
  if (!url) return url.error();
  if (!url->path.empty() || url->hasQuery) return Error{"an origin has no path"};
  return url;
}

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal parts.
  int parts = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(host.find('.', start), host.size());
    const std::string_view part = host.substr(start, end - start);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    if (parts == 0 && part != "127") return false;
    ++parts;
    if (end == host.size()) break;
    start = end + 1;
  }
  return parts == 4;
}

Result<std::string> urlInScope(std::string_view text, const ParsedUrl& origin) {
  Result<ParsedUrl> url = parseUrl(text);
  if (!url) return Error{"URL refused: " + url.error().message};
  if (url->scheme != origin.scheme || url->host != origin.host || url->port != origin.port) {
    return Error{"URL refused: outside the service origin"};
  }
  if (url->path.empty() || url->path.front() != '/') {
    return Error{"URL refused: outside the service origin"};
  }
  return url->text();
}

}  // namespace nuvrel
