#include "http/url_scope.h"

#include <algorithm>
#include <cctype>

namespace nuvrel {

namespace {

bool isUnreserved(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

bool isSubDelim(char c) {
  return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
         c == '+' || c == ',' || c == ';' || c == '=';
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

// Checks a path or query against RFC 3986's characters. Percent-escapes must be well formed and
// may not hide a separator, a dot, a control character or a NUL, which servers and proxies decode
// differently.
Result<Unit> checkComponent(std::string_view text, bool isQuery) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return Error{"bad escape"};
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) return Error{"bad escape"};
      const int decoded = high * 16 + low;
      if (!isQuery && (decoded == '/' || decoded == '\\' || decoded == '.')) {
        return Error{"encoded separator in the path"};
      }
      if (decoded < 0x20 || decoded == 0x7f) return Error{"encoded control character"};
      i += 2;
      continue;
    }
    if (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/') continue;
    if (isQuery && c == '?') continue;
    return Error{"character not allowed in a URL"};
  }
  return Unit{};
}

Result<Unit> checkPath(std::string_view path) {
  if (Result<Unit> checked = checkComponent(path, false); !checked) return checked;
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

Result<std::string> parseHost(std::string_view host) {
  if (host.empty()) return Error{"empty host"};
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 4) return Error{"bad IP literal"};
    const std::string_view inner = host.substr(1, host.size() - 2);
    for (char c : inner) {
      if (hexValue(c) < 0 && c != ':' && c != '.') return Error{"bad IP literal"};
    }
    return lower(host);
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
  ParsedUrl url;
  const size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) return Error{"not an absolute URL"};
  url.scheme = lower(text.substr(0, schemeEnd));
  if (url.scheme != "http" && url.scheme != "https") return Error{"scheme not allowed"};

  std::string_view rest = text.substr(schemeEnd + 3);
  if (rest.find('#') != std::string_view::npos) return Error{"fragment not allowed"};
  const size_t authorityEnd = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) return Error{"user info not allowed"};

  std::string_view host = authority;
  std::string_view port;
  const size_t literalEnd = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos &&
      (literalEnd == std::string_view::npos || colon > literalEnd)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.front() == '0') return Error{"bad port"};
  }
  Result<std::string> parsedHost = parseHost(host);
  if (!parsedHost) return parsedHost.error();
  url.host = std::move(*parsedHost);
  if (port.empty()) {
    url.port = url.scheme == "https" ? 443 : 80;
  } else {
    unsigned number = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return Error{"bad port"};
      number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number == 0 || number > 65535) return Error{"bad port"};
    url.port = static_cast<uint16_t>(number);
  }

  const size_t queryStart = rest.find('?');
  url.path = std::string(rest.substr(0, queryStart));
  if (queryStart != std::string_view::npos) {
    url.hasQuery = true;
    url.query = std::string(rest.substr(queryStart + 1));
  }
  if (!url.path.empty()) {
    if (Result<Unit> checked = checkPath(url.path); !checked) return checked.error();
  }
  if (Result<Unit> checked = checkComponent(url.query, true); !checked) return checked.error();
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
