// Runs the service in-process on an ephemeral loopback port, with a private database and outbox,
// a movable clock and the fast slow-hash, and speaks real HTTP to it.
#pragma once

#include "front_door.h"
#include "service.h"
#include "temp_folder.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nuvrel::server::testing {

using nlohmann::json;

struct Answer {
  int status = 0;
  json body;
  std::string code() const;  // the error envelope's code, "" for a success
  const json& data() const { return body.at("data"); }
};

// base64 of `n` bytes all equal to `fill`.
std::string b64(std::size_t n, unsigned char fill);

// A valid sign-up: the password's hash made of `secret`, the salt of `salt`, a fixed wrapped key.
json signup_body(const std::string& email, unsigned char secret = 9, unsigned char salt = 4,
                 const std::string& locale = "en");

class TestServer {
 public:
  explicit TestServer(int feed_page_size = 500);
  // With settings of the service changed before it opens, and the HTTP front's limits.
  explicit TestServer(const std::function<void(Config&)>& adjust, DoorLimits limits = {});
  ~TestServer();

  Answer call(const std::string& method, const std::string& path,
              const std::optional<json>& body = std::nullopt, const std::string& token = "");
  Answer raw(const std::string& method, const std::string& path, const std::string& body,
             const std::string& token = "");
  // A request as if it came from `remote` (this machine's clients all share the loopback one).
  Answer from_address(const std::string& remote, const std::string& method, const std::string& path,
                      const json& body);
  // GET with extra headers; answers status, a header value and the body.
  struct Plain {
    int status = 0;
    std::string header, body;
  };
  Plain get(const std::string& path, const std::string& origin = "",
            const std::string& header_name = "");

  std::vector<std::string> mails() const;
  // The token of the last link in the newest mail, or the 6-digit code in it.
  std::string last_link_token() const;
  std::string last_code() const;
  // Opens a mailed link, as a browser would.
  Plain confirm_link(const std::string& path, const std::string& token);

  void advance_ms(std::int64_t ms) { clock_ += ms; }
  std::int64_t now_ms() const { return clock_; }
  Result<json> admin(const std::string& command, const json& args);
  std::filesystem::path release_dir() const { return dir_ / "release"; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  Service& service() { return *service_; }

  // Signs up and confirms an account whose authHash is 32 bytes of `secret`.
  void create_account(const std::string& email, unsigned char secret);
  // Signs in without a second step; answers {token, deviceId}.
  json sign_in(const std::string& email, unsigned char secret,
               const std::optional<std::string>& device_id = std::nullopt);
  // Turns authenticator codes on; answers the secret and the backup codes.
  std::pair<Bytes, std::vector<std::string>> enable_totp(const std::string& token);
  // The current code for `secret`, stepping the clock past the last one used.
  std::string next_totp(const Bytes& secret);

 private:
  // First, so that it goes last: after the service has closed its database.
  nuvrel::testing::TempFolder dir_;
  std::atomic<std::int64_t> clock_;
  std::unique_ptr<Service> service_;
  struct Http;
  std::unique_ptr<Http> http_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace nuvrel::server::testing
