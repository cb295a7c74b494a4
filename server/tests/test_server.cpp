/*
 * Runs the real service in-process behind an HTTP listener on a loopback port, and gives tests
 * short calls to drive it. Requests travel over HTTP, except those of from_address(), which go
 * straight to the service so that a test can name the client address. The service reads its time
 * from clock_, which next_totp() moves forward. Mail is read back as files from the outbox
 * directory, and sign-up links and codes are picked out of the last one, so create_account() needs
 * its own mail to be the latest.
 */
#include "test_server.h"

#include "admin.h"
#include "http_server.h"
#include "totp.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

namespace nuvrel::server::testing {

// Empty for success, but also for a body that is no object, such as the null of a failed
// connection, so check the status where that matters. An object without "ok" counts as success.
std::string Answer::code() const {
  if (body.is_object() && body.value("ok", true) == false) {
    return body.at("error").at("code").get<std::string>();
  }
  return "";
}

std::string b64(std::size_t n, unsigned char fill) { return base64_encode(Bytes(n, fill)); }

// The same secret byte given to sign_in() yields the same authHash, which is what lets the account
// sign in later.
json signup_body(const std::string& email, unsigned char secret, unsigned char salt,
                 const std::string& locale) {
  return {{"email", email},
          {"locale", locale},
          {"authHash", b64(32, secret)},
          {"kdfSalt", b64(16, salt)},
          {"kdfParams", {{"memoryKib", 65536}, {"iterations", 3}, {"parallelism", 1}}},
          {"wrappedVaultKey", b64(32, 1)},
          {"wrapIv", b64(12, 2)},
          {"wrapTag", b64(16, 3)}};
}

struct TestServer::Http {
  std::unique_ptr<HttpServer> server;
  std::unique_ptr<httplib::Client> client;
};

TestServer::TestServer(int feed_page_size)
    : TestServer([feed_page_size](Config& config) { config.feed_page_size = feed_page_size; }) {}

TestServer::TestServer(const std::function<void(Config&)>& adjust, DoorLimits limits)
    : clock_(std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count()),
      http_(std::make_unique<Http>()) {
  Config config;
  config.db_path = (dir_ / "service.db").string();
  config.outbox_dir = dir_ / "outbox";
  config.hash_cost = HashCost::fast;
  config.clock = [this] { return clock_.load(); };
  // Runs after the defaults, so a test can override them. mails() and admin() still look under
  // dir_, so a changed outbox_dir or db_path would leave them reading the wrong place.
  adjust(config);
  auto service = Service::open(config);
  if (!service) throw std::runtime_error("service did not open");
  service_ = std::move(*service);
  http_->server = std::make_unique<HttpServer>(*service_, release_dir(), limits);
  // Port 0 lets the system pick a free one, so the number is known only from here on.
  auto port = http_->server->bind("127.0.0.1", 0);
  if (!port) throw std::runtime_error("no port");
  port_ = *port;
  service_->set_public_origin(origin());
  thread_ = std::thread([this] { http_->server->run(); });
  http_->client = std::make_unique<httplib::Client>("127.0.0.1", port_);
  // Wait for the listener: a request made earlier would be refused.
  for (int i = 0; i < 500; ++i) {
    // An answer of any status ends the wait. The pauses add up to 2.5 s at most.
    if (http_->client->Get("/settings")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TestServer::~TestServer() {
  // Stop comes before join, because the thread stays in run() until then, and join comes before
  // the members it uses are destroyed.
  http_->server->stop();
  if (thread_.joinable()) thread_.join();
}

Answer TestServer::raw(const std::string& method, const std::string& path, const std::string& body,
                       const std::string& token) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  // A client per request: requests may come from several threads at once.
  httplib::Client c("127.0.0.1", port_);
  auto send = [&]() -> httplib::Result {
    if (method == "GET") return c.Get(path, headers);
    if (method == "POST") return c.Post(path, headers, body, "application/json");
    if (method == "PUT") return c.Put(path, headers, body, "application/json");
    // Any other method is sent as DELETE, without the body.
    return c.Delete(path, headers);
  };
  auto r = send();
  // Status 0 means that no answer arrived.
  if (!r) return Answer{0, nullptr};
  // With exceptions off, a body that is not JSON becomes a discarded value instead of throwing.
  return Answer{r->status, json::parse(r->body, nullptr, false)};
}

// Takes the first route whose method and whole path match, and handles it on the caller's thread.
// The listener and its DoorLimits play no part, and no token is passed.
Answer TestServer::from_address(const std::string& remote, const std::string& method,
                                const std::string& path, const json& body) {
  for (const Route& route : Service::routes()) {
    std::smatch match;
    if (method != route.method || !std::regex_match(path, match, std::regex(route.pattern))) {
      continue;
    }
    Request req;
    req.method = method;
    // Group 0 is the whole path, so captures start at 1.
    for (std::size_t i = 1; i < match.size(); ++i) req.captures.push_back(match[i]);
    req.body = body.dump();
    req.remote = remote;
    Reply reply = service_->handle(route, req);
    return Answer{reply.status, reply.body};
  }
  return Answer{404, nullptr};
}

Answer TestServer::call(const std::string& method, const std::string& path,
                        const std::optional<json>& body, const std::string& token) {
  // No body is sent as empty text, whereas a JSON null would be sent as "null".
  return raw(method, path, body ? body->dump() : "", token);
}

TestServer::Plain TestServer::get(const std::string& path, const std::string& origin,
                                  const std::string& header_name) {
  httplib::Headers headers;
  if (!origin.empty()) headers.emplace("Origin", origin);
  auto r = http_->client->Get(path, headers);
  if (!r) return {};
  return Plain{r->status, header_name.empty() ? "" : r->get_header_value(header_name), r->body};
}

TestServer::Plain TestServer::confirm_link(const std::string& path, const std::string& token) {
  return get(path + "?token=" + token);
}

std::vector<std::string> TestServer::mails() const {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code, a missing outbox gives an empty list rather than an exception.
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "outbox", ec)) {
    if (e.path().extension() == ".eml") files.push_back(e.path());
  }
  // Directory order is unspecified. Callers take the last name as the newest mail, which relies on
  // names that sort in sending order.
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& f : files) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back(ss.str());
  }
  return out;
}

std::string TestServer::last_link_token() const {
  auto all = mails();
  if (all.empty()) return "";
  std::smatch m;
  static const std::regex link(R"(token=([A-Za-z0-9_-]+))");
  return std::regex_search(all.back(), m, link) ? m[1].str() : "";
}

std::string TestServer::last_code() const {
  auto all = mails();
  if (all.empty()) return "";
  std::smatch m;
  // The word boundaries demand exactly six digits: 123456 matches, 1234567 does not.
  static const std::regex code(R"(\b([0-9]{6})\b)");
  return std::regex_search(all.back(), m, code) ? m[1].str() : "";
}

Result<json> TestServer::admin(const std::string& command, const json& args) {
  // A second connection, as the admin command opens while the service runs.
  NV_TRY(db, Db::open((dir_ / "service.db").string()));
  // The command gets the test clock's time, so it agrees with the service after the clock has been
  // moved.
  return run_admin(*db, command, args, iso_time(clock_.load()));
}

void TestServer::create_account(const std::string& email, unsigned char secret) {
  auto a = call("POST", "/api/desktop/signup", signup_body(email, secret, secret));
  ASSERT_EQ(a.status, 200) << a.body;
  auto r = confirm_link("/account/confirm", last_link_token());
  ASSERT_EQ(r.status, 200);
}

json TestServer::sign_in(const std::string& email, unsigned char secret,
                         const std::optional<std::string>& device_id) {
  json body{{"email", email},
            {"authHash", b64(32, secret)},
            {"deviceName", "Nuvrel — Linux"},
            {"replaceDevice", false}};
  if (device_id) body["deviceId"] = *device_id;
  auto a = call("POST", "/api/desktop/login", body);
  EXPECT_EQ(a.status, 200) << a.body;
  // After a refused sign-in the object is empty, so a caller's at("token") throws.
  return a.status == 200 ? a.data() : json::object();
}

std::pair<Bytes, std::vector<std::string>> TestServer::enable_totp(const std::string& token) {
  auto setup = call("POST", "/api/account/2fa/totp/setup", json::object(), token);
  EXPECT_EQ(setup.status, 200) << setup.body;
  auto secret = base32_decode(setup.data().at("secret").get<std::string>()).value_or(Bytes{});
  auto confirm =
      call("POST", "/api/account/2fa/totp/confirm", json{{"code", next_totp(secret)}}, token);
  EXPECT_EQ(confirm.status, 200) << confirm.body;
  return {secret, confirm.data().at("backupCodes").get<std::vector<std::string>>()};
}

std::string TestServer::next_totp(const Bytes& secret) {
  advance_ms(30000);  // a code is good once; each use takes a fresh step
  // Whole 30-second steps: a clock at 95000 ms moves to 125000, and the step goes from 3 to 4.
  return hotp(secret, static_cast<std::uint64_t>(clock_.load() / 1000 / 30));
}

}  // namespace nuvrel::server::testing
