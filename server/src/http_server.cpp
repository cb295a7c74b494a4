/*
 * Puts an HTTP parsing and routing library behind the front door and turns its requests into calls
 * of the service. A worker calls Listener::serve(), which wraps the socket in a RequestStream for
 * a single request; the library parses from it, runs the handler chosen by install() and writes
 * the answer back, and the result says whether the connection is kept. Beside the service's routes
 * it serves release files, a few fixed pages, mailed confirmation links and cross-origin headers.
 * The calls go bind(), then run(), which blocks until stop() is called from elsewhere; stop() may
 * also come first.
 */
#include "http_server.h"

#include "front_door.h"
#include "service.h"

#include <httplib.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>

namespace nuvrel::server {
namespace {

constexpr int kBacklog = 1024;
// Each write of an answer.
constexpr int kWriteTimeoutMs = 5000;

using Clock = std::chrono::steady_clock;

// The value of the Content-Length header in a request head, 0 when absent or unreadable.
std::size_t content_length(std::string_view head) {
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading newline ties the match to the start of a line, so "X-Content-Length" is not taken
  // for it.
  auto at = lower.find("\ncontent-length:");
  if (at == std::string::npos) return 0;
  std::size_t value = 0;
  // No digit is added once the value reaches 2^40, which keeps the multiplication from
  // overflowing. "Content-Length: 1200" starts at the blank, skips it, goes 1, 12, 120, 1200 and
  // stops at the line end.
  for (std::size_t i = at + 16; i < lower.size() && value < (std::size_t{1} << 40); ++i) {
    char c = lower[i];
    if (c == ' ' || c == '\t') continue;
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

// One request on a connection the front door handed over: the head is taken in one read (it is
// all there), the body must arrive by a deadline scaled to its size, and nothing is read beyond
// the request, so that the next one stays in the socket for the front door to wait for.
class RequestStream : public httplib::Stream {
 public:
  RequestStream(int fd, std::size_t head_size, Peer peer, const DoorLimits& limits)
      : fd_(fd), peer_(std::move(peer)) {
    head_.resize(head_size);
    std::size_t got = 0;
    deadline_ = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    while (got < head_size) {
      ssize_t n = receive(head_.data() + got, head_size - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    head_.resize(got);
    // The claimed length is capped, so a huge number buys no more time than the largest body the
    // service takes. By default 32768 bytes add 500 ms to the 5000.
    std::size_t body = std::min(content_length(head_), kLargestBody);
    deadline_ = Clock::now() + limits.body_time +
                std::chrono::milliseconds(body * 1000 / limits.body_bytes_per_second);
  }

  bool is_readable() const override { return taken_ < head_.size() || wait(POLLIN, remaining()); }
  bool is_writable() const override { return wait(POLLOUT, kWriteTimeoutMs); }

  // Hands out the stored head first and the socket only after it. One call never joins the two, so
  // it may return fewer bytes than asked for.
  ssize_t read(char* ptr, std::size_t size) override {
    if (taken_ < head_.size()) {
      std::size_t n = std::min(size, head_.size() - taken_);
      std::memcpy(ptr, head_.data() + taken_, n);
      taken_ += n;
      return static_cast<ssize_t>(n);
    }
    return receive(ptr, size);
  }

  // Sends everything or answers -1. The timeout counts for each wait on a full socket, not for the
  // whole answer; MSG_NOSIGNAL turns a vanished client into an error instead of a signal that ends
  // the process.
  ssize_t write(const char* ptr, std::size_t size) override {
    std::size_t sent = 0;
    while (sent < size) {
      ssize_t n = ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN && wait(POLLOUT, kWriteTimeoutMs)) {
        continue;
      } else {
        broken_ = true;
        return -1;
      }
    }
    return static_cast<ssize_t>(sent);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_.ip;
    port = peer_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip.clear();
    port = 0;
  }
  socket_t socket() const override { return fd_; }
  bool broken() const { return broken_; }

 private:
  // Never below 0, since poll() takes a negative time as waiting without end.
  int remaining() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  }
  bool wait(short what, int ms) const {
    pollfd p{fd_, what, 0};
    for (;;) {
      int n = ::poll(&p, 1, ms);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 && (p.revents & what) != 0;
    }
  }
  // Reads first and polls only when the socket is empty, so the deadline matters only while
  // waiting. An end of stream comes back as 0 and does not set broken_.
  ssize_t receive(char* ptr, std::size_t size) {
    for (;;) {
      ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !wait(POLLIN, remaining())) {
        broken_ = true;  // overdue or failed: what is left of the request cannot be found
        return -1;
      }
    }
  }

  int fd_;
  Peer peer_;
  std::string head_;
  std::size_t taken_ = 0;
  Clock::time_point deadline_;
  // Once set it stays, and serve() then gives the connection up.
  bool broken_ = false;
};

// The library's parsing and routing, fed by the front door instead of its own listener, whose
// one thread per connection would let silent and slow connections take every worker.
class Listener : public httplib::Server {
 public:
  int socket() const { return svr_sock_; }
  // The library listens with a backlog fixed when it was built; a second listen() on the bound
  // socket raises it.
  bool raise_backlog(int backlog) { return ::listen(svr_sock_, backlog) == 0; }
  // Answers whether the connection may carry another request.
  bool serve(int fd, std::size_t head_size, const Peer& peer, const DoorLimits& limits) {
    // A fresh stream for each request: head, deadline and failure state belong to one request,
    // while the connection may live on.
    RequestStream stream(fd, head_size, peer, limits);
    bool closed = false;
    bool written = process_request(stream, /*close_connection=*/false, closed, nullptr);
    // Kept only if the answer was written, the library did not ask to close, and no read or write
    // failed: leftover bytes would be parsed as the next request's head.
    return written && !closed && !stream.broken();
  }
  void close_socket() {
    int fd = svr_sock_.exchange(-1);
    if (fd >= 0) ::close(fd);
  }
};

std::string json_text(const json& value) {
  // Replacement instead of an exception: no answer can fail to serialise.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void send_envelope(httplib::Response& res, int status, const std::string& code) {
  res.status = status;
  res.set_content(json_text({{"ok", false}, {"error", {{"code", code}}}}), "application/json");
}

// Both strings go in unescaped, so they must be HTML already: the settings text carries its own
// code element, and a < meant as text would have to be written as an entity.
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
  // matches[0] is the whole path, so the captures start at 1: a pattern with two groups gives
  // captures[0] and captures[1].
  for (std::size_t i = 1; i < req.matches.size(); ++i) out.captures.push_back(req.matches[i]);
  for (const auto& [k, v] : req.params) out.query.emplace(k, v);  // first value wins
  out.body = req.body;
  out.authorization = req.get_header_value("Authorization");
  out.remote = req.remote_addr;
  return out;
}

// The name becomes a path below the release directory: no slash can match, the first character is
// a letter or digit, and 128 characters is the most. "app-1.2.zip" passes; ".hidden" and "a..b" do
// not.
bool safe_release_name(const std::string& name) {
  static const std::regex pattern("^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$");
  return std::regex_match(name, pattern) && name.find("..") == std::string::npos;
}

}  // namespace

// The whole origin must match, so localhost as the front part of a longer host name fails, as does
// an empty origin.
bool is_loopback_origin(const std::string& origin) {
  static const std::regex pattern(
      R"(^https?://(localhost|127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}|\[::1\])(:[0-9]{1,5})?$)");
  return origin.size() < 64 && std::regex_match(origin, pattern);
}

struct HttpServer::Impl {
  // Held by reference: the service must outlive the server.
  Service& service;
  std::filesystem::path release_dir;
  DoorLimits limits;
  Listener server;
  std::unique_ptr<FrontDoor> door;
  // Guards door and stopped, as stop() may run on another thread than run().
  std::mutex door_mutex;
  bool stopped = false;
  Impl(Service& s, std::filesystem::path dir, DoorLimits l)
      : service(s), release_dir(std::move(dir)), limits(l) {}

  void install();
  void serve_release_file(const std::string& name, httplib::Response& res);
  void link_routes(const std::string& path, const std::string& purpose);
};

// Routes are tried in the order they are added and the first match wins, so the service's own come
// before the fixed pages, and latest.json before the general pattern for release files.
void HttpServer::Impl::install() {
  // Each route refuses what its largest valid body exceeds; longer ones are not even kept.
  server.set_payload_max_length(kLargestBody);

  for (const Route& route : Service::routes()) {
    // Each handler keeps this pointer, so the route table must stay in place as long as the server
    // does.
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
  // The pages the sign-up screen's "Terms" and "Privacy Policy" open in the browser.
  server.Get("/terms", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(page("Nuvrel terms",
                         "This is the local reference service. The terms of use are those of "
                         "the service that runs it."),
                    "text/html; charset=utf-8");
  });
  server.Get("/privacy", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(page("Nuvrel privacy policy",
                         "This is the local reference service. It stores sealed vault records "
                         "and the account data needed to sign in; it never sees a master "
                         "password or an item in the clear."),
                    "text/html; charset=utf-8");
  });
  server.Get("/desktop/latest.json", [this](const httplib::Request&, httplib::Response& res) {
    serve_release_file("latest.json", res);
    // Every refusal of serve_release_file() ends here, an unset release directory too. The body is
    // emptied because a 204 carries none.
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
      // The origin is echoed rather than a wildcard, so the answer differs by origin and Vary
      // keeps caches from giving it to another.
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Vary", "Origin");
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
  });

  httplib::Server::HandlerWithResponse on_error = [](const httplib::Request&,
                                                     httplib::Response& res) {
    // A handler that wrote its own error body keeps it. A refused release file has none and gets
    // "not_found".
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
  // Set first, so that each early return below answers 404.
  res.status = 404;
  if (release_dir.empty() || !safe_release_name(name)) return;
  auto path = release_dir / name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return;
  // Shared, because the provider runs after this function has returned and must keep the file open
  // until the answer is sent.
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (!*file) return;
  res.status = 200;
  // The length test keeps size() - 5 from wrapping round for short names.
  std::string type = name.size() > 5 && name.substr(name.size() - 5) == ".json"
                         ? "application/json"
                         : "application/octet-stream";
  res.set_content_provider(static_cast<std::size_t>(size), type,
                           [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             // Called again until the whole size is sent, 65536 bytes at most each
                             // time: a file of 200000 goes out in four calls, the last of 3392. If
                             // the file has shrunk meanwhile, false breaks the answer off.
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
    // Unknown tokens and failures show the same page as a malformed one; only the status tells 404
    // from 500.
    if (!result) return send_page(res, result.error().status == 404 ? 404 : 500, invalid);
    send_page(res, 200, page("Confirmed", *result));
  });
}

HttpServer::HttpServer(Service& service, std::filesystem::path release_dir, DoorLimits limits)
    : impl_(std::make_unique<Impl>(service, std::move(release_dir), limits)) {
  impl_->install();
}

// run() must have ended: the front door polls this socket and does not close it.
HttpServer::~HttpServer() { impl_->server.close_socket(); }

Result<int> HttpServer::bind(const std::string& host, int port) {
  // Port 0 asks for any free port; the one chosen is returned, so that the caller can learn it.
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

bool HttpServer::run() {
  {
    // The lock covers the creation only. The door's run() below blocks until stop(), which needs
    // the same lock; a stop() falling between the two is remembered by the door itself.
    std::lock_guard lock(impl_->door_mutex);
    if (impl_->stopped) return true;
    impl_->door = std::make_unique<FrontDoor>(
        impl_->server.socket(), impl_->limits, [this](int fd, std::size_t head, const Peer& peer) {
          return impl_->server.serve(fd, head, peer, impl_->limits);
        });
  }
  return impl_->door->run();
}

void HttpServer::stop() {
  std::lock_guard lock(impl_->door_mutex);
  impl_->stopped = true;
  if (impl_->door) impl_->door->stop();
}

}  // namespace nuvrel::server
