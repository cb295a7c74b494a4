#include "http_server.h"

#include "service.h"

#include <httplib.h>

#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <regex>

namespace nuvrel::server {
namespace {

constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
// Requests wait for the service's lock, not for a worker: enough workers that slow or idle
// connections cannot take them all, and a backlog that holds a burst of new connections.
constexpr std::size_t kWorkers = 64;
constexpr int kBacklog = 1024;
// A client that stops sending mid-request (or never starts) gives up its worker this soon.
constexpr time_t kReadTimeoutSeconds = 5;
constexpr time_t kKeepAliveSeconds = 5;

// The library listens with a backlog fixed when it was built; a second listen() on the bound
// socket raises it.
class Listener : public httplib::Server {
 public:
  bool raise_backlog(int backlog) { return ::listen(svr_sock_, backlog) == 0; }
};

std::string json_text(const json& value) {
  // Replacement instead of an exception: no answer can fail to serialise.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void send_envelope(httplib::Response& res, int status, const std::string& code) {
  res.status = status;
  res.set_content(json_text({{"ok", false}, {"error", {{"code", code}}}}), "application/json");
}

std::string page(const std::string& title, const std::string& text) {
  // Title and text are fixed strings of this program, never request data.
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>body{font-family:sans-serif;max-width:40rem;margin:4rem auto;"
         "padding:0 1rem;line-height:1.5}</style></head><body><h1>" +
         title + "</h1><p>" + text + "</p></body></html>";
}

void send_page(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  res.set_content(html, "text/html; charset=utf-8");
}

bool is_link_token(const std::string& token) {
  static const std::regex pattern("^[A-Za-z0-9_-]{43}$");
  return std::regex_match(token, pattern);
}

Request to_request(const httplib::Request& req) {
  Request out;
  out.method = req.method;
  for (std::size_t i = 1; i < req.matches.size(); ++i) out.captures.push_back(req.matches[i]);
  for (const auto& [k, v] : req.params) out.query.emplace(k, v);  // first value wins
  out.body = req.body;
  out.authorization = req.get_header_value("Authorization");
  out.remote = req.remote_addr;
  return out;
}

bool safe_release_name(const std::string& name) {
  static const std::regex pattern("^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$");
  return std::regex_match(name, pattern) && name.find("..") == std::string::npos;
}

}  // namespace

bool is_loopback_origin(const std::string& origin) {
  static const std::regex pattern(
      R"(^https?://(localhost|127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}|\[::1\])(:[0-9]{1,5})?$)");
  return origin.size() < 64 && std::regex_match(origin, pattern);
}

struct HttpServer::Impl {
  Service& service;
  std::filesystem::path release_dir;
  Listener server;
  Impl(Service& s, std::filesystem::path dir) : service(s), release_dir(std::move(dir)) {}

  void install();
  void serve_release_file(const std::string& name, httplib::Response& res);
  void link_routes(const std::string& path, const std::string& purpose);
};

void HttpServer::Impl::install() {
  server.set_payload_max_length(kMaxBody);
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_write_timeout(kReadTimeoutSeconds, 0);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  // Headers and body go out as separate writes; Nagle's algorithm would hold the body back for
  // the client's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  // The library owns and deletes the queue it is handed.
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };

  for (const Route& route : Service::routes()) {
    const Route* r = &route;
    httplib::Server::Handler handler = [this, r](const httplib::Request& req,
                                                 httplib::Response& res) {
      Reply reply = service.handle(*r, to_request(req));
      res.status = reply.status;
      res.set_content(json_text(reply.body), "application/json");
    };
    std::string method = route.method;
    if (method == "GET") server.Get(route.pattern, handler);
    if (method == "POST") server.Post(route.pattern, handler);
    if (method == "PUT") server.Put(route.pattern, handler);
    if (method == "DELETE") server.Delete(route.pattern, handler);
  }

  server.Get("/settings", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(page("Nuvrel account",
                         "This is the local reference service. Account settings such as "
                         "sharing, organisations and security keys are managed on the website "
                         "of the real service; here they are set with the "
                         "<code>nuvrel-server admin</code> command."),
                    "text/html; charset=utf-8");
  });
  server.Get("/desktop/latest.json", [this](const httplib::Request&, httplib::Response& res) {
    serve_release_file("latest.json", res);
    if (res.status == 404) {
      res.status = 204;  // no manifest: no update
      res.body.clear();
    }
  });
  server.Get(R"(/desktop/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    serve_release_file(req.matches[1], res);
  });
  link_routes("/account/confirm", "confirm");
  link_routes("/account/recovery-email/confirm", "recovery-email");

  // Browser development of the page: only pages served from this machine may call the API.
  server.Options(R"(.*)", [](const httplib::Request& req, httplib::Response& res) {
    if (!is_loopback_origin(req.get_header_value("Origin"))) {
      res.status = 403;
      return;
    }
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
    res.set_header("Access-Control-Allow-Headers", "authorization, content-type");
    res.set_header("Access-Control-Max-Age", "600");
  });
  server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    std::string origin = req.get_header_value("Origin");
    if (is_loopback_origin(origin)) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Vary", "Origin");
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
  });

  httplib::Server::HandlerWithResponse on_error = [](const httplib::Request&,
                                                     httplib::Response& res) {
    if (!res.body.empty() || res.status == 204) return httplib::Server::HandlerResponse::Unhandled;
    switch (res.status) {
      case 400:
        send_envelope(res, 400, "bad_request");
        break;
      case 404:
        send_envelope(res, 404, "not_found");
        break;
      case 413:
        send_envelope(res, 413, "too_large");
        break;
      default:
        send_envelope(res, res.status, "error");
    }
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(on_error);
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                  std::exception_ptr) { send_envelope(res, 500, "error"); });
}

void HttpServer::Impl::serve_release_file(const std::string& name, httplib::Response& res) {
  res.status = 404;
  if (release_dir.empty() || !safe_release_name(name)) return;
  auto path = release_dir / name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return;
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (!*file) return;
  res.status = 200;
  std::string type = name.size() > 5 && name.substr(name.size() - 5) == ".json"
                         ? "application/json"
                         : "application/octet-stream";
  res.set_content_provider(static_cast<std::size_t>(size), type,
                           [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             std::vector<char> buf(std::min<std::size_t>(length, 64 * 1024));
                             file->seekg(static_cast<std::streamoff>(offset));
                             file->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                             auto got = file->gcount();
                             if (got <= 0) return false;
                             return sink.write(buf.data(), static_cast<std::size_t>(got));
                           });
}

// A mailed link is used when opened. (A real mail service would put a button between the two, so
// that mail scanners fetching links confirm nothing; local tools here open the link directly.)
void HttpServer::Impl::link_routes(const std::string& path, const std::string& purpose) {
  server.Get(path, [this, purpose](const httplib::Request& req, httplib::Response& res) {
    const std::string invalid = page("Link not valid", "This link is not valid or has expired.");
    std::string token = req.get_param_value("token");
    if (!is_link_token(token)) return send_page(res, 404, invalid);
    auto result = service.follow_link(purpose, token);
    if (!result) return send_page(res, result.error().status == 404 ? 404 : 500, invalid);
    send_page(res, 200, page("Confirmed", *result));
  });
}

HttpServer::HttpServer(Service& service, std::filesystem::path release_dir)
    : impl_(std::make_unique<Impl>(service, std::move(release_dir))) {
  impl_->install();
}

HttpServer::~HttpServer() = default;

Result<int> HttpServer::bind(const std::string& host, int port) {
  int bound = port;
  if (port == 0) {
    bound = impl_->server.bind_to_any_port(host);
    if (bound <= 0) return fail(500, "bind_failed");
  } else if (!impl_->server.bind_to_port(host, port)) {
    return fail(500, "bind_failed");
  }
  if (!impl_->server.raise_backlog(kBacklog)) return fail(500, "bind_failed");
  return bound;
}

bool HttpServer::run() { return impl_->server.listen_after_bind(); }

void HttpServer::stop() { impl_->server.stop(); }

}  // namespace nuvrel::server
