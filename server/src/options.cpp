/*
 * Turns the command line into one of four outcomes: options for serving, options for an admin
 * command, a help request or an error text. parse_options walks the arguments once and checks what
 * is required only after the loop, so options may come in any order. When one is repeated, the
 * last value wins.
 */
#include "options.h"

#include "validate.h"

namespace nuvrel::server {

const char* const kUsage =
    "usage: nuvrel-server --db PATH [--listen HOST:PORT] [--outbox DIR] [--release-dir DIR]\n"
    "                     [--public-origin URL] [--allow-remote] [--fast-hash]\n"
    "                     [--token-idle-seconds N]\n"
    "       nuvrel-server admin --db PATH COMMAND JSON|-\n"
    "admin commands: verify-email, set-admin, set-keys, create-collection, add-member, "
    "remove-member,\n"
    "                set-permission, replace-key, suspend, compact-feed\n";

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      // Anything but digits and dots may be a host name, such as 127.example.com, which could
      // resolve to an address elsewhere.
      return false;
    }
  }
  return dots == 3;
}

namespace {

std::variant<std::pair<std::string, int>, std::string> parse_listen(const std::string& value) {
  std::string host;
  std::string port_text;
  if (!value.empty() && value[0] == '[') {
    // The brackets keep the colons of the address apart from the one before the port. In
    // "[::1]:80" the "]:" is at index 4, which gives host "::1" and port text "80".
    auto close = value.find("]:");
    if (close == std::string::npos) return std::string("--listen: expected [IPV6]:PORT");
    host = value.substr(1, close - 1);
    port_text = value.substr(close + 2);
  } else {
    auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0)
      return std::string("--listen: expected HOST:PORT");
    host = value.substr(0, colon);
    port_text = value.substr(colon + 1);
  }
  // Port 0 is allowed, because bind() then takes a free port.
  auto port = parse_integer(port_text, 0, 65535);
  if (!port) return "--listen: port must be a number from 0 to 65535, got '" + port_text + "'";
  return std::pair<std::string, int>{host, static_cast<int>(*port)};
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  bool admin = !args.empty() && args[0] == "admin";
  ServeOptions serve;
  AdminOptions adm;
  std::vector<std::string> positional;
  for (std::size_t i = admin ? 1 : 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop doesn't read
    // it as an option. A missing or empty argument counts as no value.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size() || args[i + 1].empty()) return false;
      out = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") return HelpRequested{};
    std::string v;
    if (a == "--db") {
      if (!value(v)) return std::string("--db needs a path");
      serve.db_path = adm.db_path = v;
    } else if (admin) {
      // A lone "-" has just one dash, so it gets through as the JSON argument that means standard
      // input.
      if (a.rfind("--", 0) == 0) return "unknown admin option '" + a + "'";
      positional.push_back(a);
    } else if (a == "--listen") {
      if (!value(v)) return std::string("--listen needs HOST:PORT");
      auto parsed = parse_listen(v);
      if (auto* err = std::get_if<std::string>(&parsed)) return *err;
      std::tie(serve.host, serve.port) = std::get<std::pair<std::string, int>>(parsed);
    } else if (a == "--outbox") {
      if (!value(v)) return std::string("--outbox needs a folder");
      serve.outbox_dir = v;
    } else if (a == "--release-dir") {
      if (!value(v)) return std::string("--release-dir needs a folder");
      serve.release_dir = v;
    } else if (a == "--public-origin") {
      if (!value(v)) return std::string("--public-origin needs a URL");
      if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
        return "--public-origin must start with http:// or https://, got '" + v + "'";
      }
      while (!v.empty() && v.back() == '/') v.pop_back();
      serve.public_origin = v;
    } else if (a == "--allow-remote") {
      serve.allow_remote = true;
    } else if (a == "--fast-hash") {
      serve.fast_hash = true;
    } else if (a == "--token-idle-seconds") {
      if (!value(v)) return std::string("--token-idle-seconds needs a number of seconds");
      // The upper bound is ten years of 366 days, 316224000 seconds. serve() multiplies the value
      // by 1000, which still fits easily in 64 bits.
      auto seconds = parse_integer(v, 1, 10LL * 366 * 24 * 3600);
      if (!seconds) {
        return "--token-idle-seconds: expected whole seconds from 1 to ten years, got '" + v + "'";
      }
      serve.token_idle_seconds = *seconds;
    } else {
      return "unknown option '" + a + "'";
    }
  }
  if (admin) {
    if (adm.db_path.empty()) return std::string("admin: --db PATH is required");
    if (positional.size() != 2) return std::string("admin: expected COMMAND and JSON (or -)");
    adm.command = positional[0];
    adm.json_arg = positional[1];
    return adm;
  }
  if (serve.db_path.empty()) return std::string("--db PATH is required");
  // This has to wait until the loop is done, since --allow-remote may come after --listen.
  if (!serve.allow_remote && !is_loopback_host(serve.host)) {
    return "--listen: '" + serve.host +
           "' is not a loopback address; add --allow-remote to listen beyond this machine";
  }
  return serve;
}

}  // namespace nuvrel::server
