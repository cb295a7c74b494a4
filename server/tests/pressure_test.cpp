// The service under pressure: password hashes that must not stall other requests, limits per
// client address, slow clients, a listener that holds a burst, and writers that share commits.
#include "test_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace nuvrel::server::testing {
namespace {

json login_body(const std::string& email) {
  return {{"email", email}, {"authHash", b64(32, 9)}, {"deviceName", "Nuvrel — Linux"}};
}

// Holds every password hash at its start while closed, and tells when one is waiting there.
class HashDoor {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  bool someone_waits() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int waiting_ = 0;
};

TEST(Pressure, PasswordHashesRunOutsideTheLockAndAreBounded) {
  HashDoor door;
  TestServer s([&](Config& c) {
    c.hashes_running = 1;
    c.hashes_waiting = 0;
    c.before_hash = [&] { door.pass(); };
  });
  s.create_account("ann@example.org", 9);
  std::string token = s.sign_in("ann@example.org", 9).at("token");

  door.close();
  auto held = std::async(std::launch::async, [&] {
    return s.call("POST", "/api/desktop/signup", signup_body("bob@example.org"));
  });
  ASSERT_TRUE(door.someone_waits());
  // While that hash runs, requests that need no hash are answered...
  EXPECT_EQ(s.call("GET", "/api/vault/items", std::nullopt, token).status, 200);
  // ...and ones that need a hash find the gate full and are turned away at once.
  EXPECT_EQ(s.call("POST", "/api/desktop/signup", signup_body("cy@example.org")).status, 429);
  EXPECT_EQ(s.call("POST", "/api/desktop/login", login_body("ann@example.org")).code(),
            "rate_limited");
  door.open();
  EXPECT_EQ(held.get().status, 200);
  EXPECT_EQ(s.call("POST", "/api/desktop/login", login_body("ann@example.org")).status, 200);
}

// Attempts sent at once, all held at the hash: only as many as the limit may reach it, the rest
// are refused at once.
TEST(Pressure, AttemptsAtOnceCannotPassTheirLimit) {
  HashDoor door;
  TestServer s([&](Config& c) {
    c.hashes_running = 2;
    c.hashes_waiting = 32;  // the gate turns none away here
    c.before_hash = [&] { door.pass(); };
  });
  s.create_account("ann@example.org", 9);
  json session = s.sign_in("ann@example.org", 9);
  std::string token = session.at("token"), device = session.at("deviceId");
  auto pin = s.call("POST", "/api/pin/setup",
                    json{{"authHash", b64(32, 9)}, {"pinAuth", b64(32, 5)}}, token);
  ASSERT_EQ(pin.status, 200) << pin.body;
  s.enable_totp(token);
  // A sign-in whose second step may be this device's PIN: tries of it come from no account yet.
  json login{{"email", "ann@example.org"}, {"authHash", b64(32, 9)}, {"deviceId", device}};
  auto first = s.call("POST", "/api/desktop/login", login);
  ASSERT_EQ(first.code(), "two_factor_required") << first.body;
  std::string ticket = first.body.at("error").at("ticket");

  struct Case {
    const char* what;
    int attempts;
    std::function<Answer()> attempt;
    // code (with attempts left) -> how many
    std::function<void(const std::map<std::string, int>&)> check;
  };
  json wrong_login{{"email", "ann@example.org"}, {"authHash", b64(32, 8)}, {"deviceName", "d"}};
  json wrong_pin{{"ticket", ticket}, {"pinAuth", b64(32, 6)}};
  const Case cases[] = {
      {"wrong passwords", 18, [&] { return s.call("POST", "/api/desktop/login", wrong_login); },
       [](const std::map<std::string, int>& answers) {
         EXPECT_EQ(answers,
                   (std::map<std::string, int>{{"invalid_credentials", 10}, {"rate_limited", 8}}));
       }},
      {"wrong PINs", 8, [&] { return s.call("POST", "/api/desktop/login/2fa", wrong_pin); },
       // Five tries are counted; a try whose hash ends after the fifth was counted may already be
       // answered as locked, so only the count of tries that were not locked out is fixed.
       [](const std::map<std::string, int>& answers) {
         int wrong = 0;
         for (const auto& [code, count] : answers) {
           if (code == "pin_locked") continue;
           EXPECT_TRUE(code.starts_with("invalid_pin ") && code != "invalid_pin 0") << code;
           EXPECT_EQ(count, 1) << code;
           wrong += count;
         }
         EXPECT_LE(wrong, 4);
         EXPECT_EQ(wrong + (answers.contains("pin_locked") ? answers.at("pin_locked") : 0), 8);
       }},
  };
  for (const Case& c : cases) {
    door.close();
    std::vector<std::future<Answer>> sent;
    for (int i = 0; i < c.attempts; ++i) sent.push_back(std::async(std::launch::async, c.attempt));
    ASSERT_TRUE(door.someone_waits()) << c.what;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    door.open();
    std::map<std::string, int> answers;
    for (auto& f : sent) {
      Answer a = f.get();
      std::string code = a.code();
      if (a.body.is_object() && a.body["error"].contains("attemptsLeft")) {
        code += " " + std::to_string(a.body["error"]["attemptsLeft"].get<int>());
      }
      ++answers[code];
    }
    SCOPED_TRACE(c.what);
    c.check(answers);
  }
  // The fifth wrong PIN turned it off: the right one no longer opens anything.
  EXPECT_EQ(
      s.call("POST", "/api/desktop/login/2fa", json{{"ticket", ticket}, {"pinAuth", b64(32, 5)}})
          .code(),
      "pin_locked");
}

TEST(Pressure, ARightAnswerClearsTheCountOfWrongOnes) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  std::string token = s.sign_in("ann@example.org", 9).at("token");
  auto pin = s.call("POST", "/api/pin/setup",
                    json{{"authHash", b64(32, 9)}, {"pinAuth", b64(32, 5)}}, token);
  ASSERT_EQ(pin.status, 200) << pin.body;
  struct Case {
    const char* what;
    int limit;
    std::function<Answer(bool right)> attempt;
    const char *wrong, *refused;
  };
  json login{{"email", "ann@example.org"}, {"deviceName", "d"}};
  const Case cases[] = {
      {"sign-in", 10,
       [&](bool right) {
         login["authHash"] = b64(32, right ? 9 : 8);
         return s.call("POST", "/api/desktop/login", login);
       },
       "invalid_credentials", "rate_limited"},
      {"PIN", 5,
       [&](bool right) {
         return s.call("POST", "/api/pin/unlock", json{{"pinAuth", b64(32, right ? 5 : 6)}}, token);
       },
       "invalid_pin", "pin_locked"},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.limit - 1; ++i) ASSERT_EQ(c.attempt(false).code(), c.wrong) << c.what;
    ASSERT_EQ(c.attempt(true).status, 200) << c.what;
    for (int i = 0; i < c.limit - 1; ++i) EXPECT_EQ(c.attempt(false).code(), c.wrong) << c.what;
    EXPECT_EQ(c.attempt(false).code(), c.limit == 5 ? c.refused : c.wrong) << c.what;
    EXPECT_EQ(c.attempt(false).code(), c.refused) << c.what;
  }
}

TEST(Pressure, SignUpsAndUnknownSignInsAreLimitedPerClientAddress) {
  TestServer s;
  struct Case {
    const char* what;
    const char* path;
    std::function<json(int)> body;
    const char* answer;  // the code of each allowed attempt, "" for success
  };
  const Case cases[] = {
      {"sign-ups", "/api/desktop/signup",
       [](int i) { return signup_body("new" + std::to_string(i) + "@example.org"); }, ""},
      {"sign-ins to unknown addresses", "/api/desktop/login",
       [](int i) { return login_body("nobody" + std::to_string(i) + "@example.org"); },
       "invalid_credentials"},
  };
  int remote = 0;
  for (const Case& c : cases) {
    // Each attempt names a new address, so only the client address can hold them back.
    std::string from = "203.0.113." + std::to_string(++remote);
    for (int i = 0; i < 50; ++i) {
      auto a = s.from_address(from, "POST", c.path, c.body(i));
      ASSERT_EQ(a.code(), c.answer) << c.what << " " << i;
    }
    EXPECT_EQ(s.from_address(from, "POST", c.path, c.body(50)).status, 429) << c.what;
    EXPECT_EQ(s.from_address("198.51.100.7", "POST", c.path, c.body(51)).code(), c.answer)
        << c.what << " from another client";
    s.advance_ms(15 * 60 * 1000);
    EXPECT_EQ(s.from_address(from, "POST", c.path, c.body(52)).code(), c.answer)
        << c.what << " after the window";
  }
}

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(Pressure, SlowClientsNeitherFreezeTheServiceNorKeepTheirWorkers) {
  TestServer s;
  // Clients that start a request and then send nothing more, more of them than the library's
  // default workers.
  std::vector<int> slow;
  for (int i = 0; i < 24; ++i) {
    int fd = connect_to(s.port());
    ASSERT_GE(fd, 0);
    const char partial[] = "GET /settings HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_EQ(::send(fd, partial, sizeof partial - 1, 0), static_cast<ssize_t>(sizeof partial - 1));
    slow.push_back(fd);
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.get("/settings").status, 200);

  // Each is dropped once its headers are overdue, long before 30 s.
  for (int fd : slow) {
    pollfd p{fd, POLLIN, 0};
    auto spent = std::chrono::steady_clock::now() - start;
    int left = 20000 - static_cast<int>(
                           std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
    ASSERT_EQ(::poll(&p, 1, std::max(left, 0)), 1) << "a stalled request still holds its worker";
    char buf[512];
    ssize_t got = 0;
    while ((got = ::recv(fd, buf, sizeof buf, 0)) > 0) {
    }
    EXPECT_EQ(got, 0);
    ::close(fd);
  }
}

// A connection from `source` (any address of the loopback network), or -1.
int connect_from(const char* source, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the service closed `fd` within `ms`, reading (and dropping) whatever it answered.
bool closed_within(int fd, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buf[4096];
    ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got <= 0) return true;
  }
}

// Not closed by the service: nothing to read yet, or an answer waiting to be read.
bool still_open(int fd) {
  char c;
  ssize_t got = ::recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
  return got > 0 || (got < 0 && errno == EAGAIN);
}

std::string request(const std::string& path, const std::string& token) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\n\r\n";
}

// Deadlines are totals: bytes that keep trickling in do not extend them.
TEST(Pressure, RequestsMustArriveWithinTheirDeadlines) {
  DoorLimits limits;
  limits.head_time = std::chrono::milliseconds(1000);
  limits.body_time = std::chrono::milliseconds(1000);
  TestServer s([](Config&) {}, limits);
  s.create_account("ann@example.org", 9);
  std::string token = s.sign_in("ann@example.org", 9).at("token");
  struct Case {
    const char* what;
    std::string first;  // sent at once
    bool trickle;       // then one more byte every 200 ms
  };
  const std::string put =
      "PUT /api/vault/items/0b0f7c3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 400\r\nAuthorization: Bearer " +
      token + "\r\n\r\n";
  const Case cases[] = {
      {"silent", "", false},
      {"a head that trickles", "GET /api/vault/items HTTP/1.1\r\n", true},
      {"idle after an answered request", request("/api/vault/items", token), false},
      {"a body that trickles", put + "{", true},
  };
  for (const Case& c : cases) {
    int fd = connect_to(s.port());
    ASSERT_GE(fd, 0);
    if (!c.first.empty()) ::send(fd, c.first.data(), c.first.size(), MSG_NOSIGNAL);
    std::atomic<bool> done{false};
    std::thread trickler([&] {
      while (c.trickle && !done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::send(fd, " ", 1, MSG_NOSIGNAL);
      }
    });
    EXPECT_TRUE(closed_within(fd, 8000)) << c.what << " still holds its connection";
    done = true;
    trickler.join();
    ::close(fd);
  }
}

TEST(Pressure, SilentAndSlowConnectionsHoldNoWorker) {
  DoorLimits limits;
  limits.workers = 4;
  limits.head_time = std::chrono::seconds(60);
  TestServer s([](Config&) {}, limits);
  s.create_account("ann@example.org", 9);
  std::string token = s.sign_in("ann@example.org", 9).at("token");
  // Many times the workers: silent ones, ones with half a head, and ones idle between requests.
  std::vector<int> hostile;
  for (int i = 0; i < 60; ++i) {
    int fd = connect_to(s.port());
    ASSERT_GE(fd, 0);
    std::string part = i % 3 == 0   ? ""
                       : i % 3 == 1 ? "GET /api/vault/items HTTP/1.1\r\nHost: x\r\n"
                                    : request("/api/vault/items", token);
    if (!part.empty()) ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    hostile.push_back(fd);
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s.call("GET", "/api/vault/items", std::nullopt, token).status, 200) << i;
  }
  // Answered while every one of them still waits: none was dropped to make room.
  int open = 0;
  for (int fd : hostile) {
    open += still_open(fd) ? 1 : 0;
    ::close(fd);
  }
  EXPECT_EQ(open, 60);
}

TEST(Pressure, ConnectionsAreCappedPerClientAddress) {
  DoorLimits limits;
  limits.per_address = 3;
  TestServer s([](Config&) {}, limits);
  std::vector<int> fds;
  for (int i = 0; i < 5; ++i) {
    int fd = connect_from("127.0.0.2", s.port());
    if (fd < 0) GTEST_SKIP() << "no second loopback address to connect from";
    fds.push_back(fd);
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(closed_within(fds[static_cast<std::size_t>(i)], 500), i >= 3) << i;
  }
  // The address all of this machine's clients share is not capped.
  std::vector<int> local;
  for (int i = 0; i < 5; ++i) local.push_back(connect_to(s.port()));
  EXPECT_EQ(s.get("/settings").status, 200);
  for (int fd : local) EXPECT_TRUE(still_open(fd));
  for (int fd : fds) ::close(fd);
  for (int fd : local) ::close(fd);
  // A closed connection gives its place back.
  int again = connect_from("127.0.0.2", s.port());
  ASSERT_GE(again, 0);
  EXPECT_FALSE(closed_within(again, 300));
  ::close(again);
}

TEST(Pressure, RequestsSentTogetherOnOneConnectionAreEachAnswered) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  std::string token = s.sign_in("ann@example.org", 9).at("token");
  int fd = connect_to(s.port());
  ASSERT_GE(fd, 0);
  std::string two = request("/api/vault/items", token) + request("/api/devices", token);
  ASSERT_EQ(::send(fd, two.data(), two.size(), MSG_NOSIGNAL), static_cast<ssize_t>(two.size()));
  std::string answers;
  char buf[4096];
  while (answers.find("\"devices\"") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) break;
    ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got <= 0) break;
    answers.append(buf, static_cast<std::size_t>(got));
  }
  ::close(fd);
  EXPECT_NE(answers.find("\"items\""), std::string::npos) << answers;
  EXPECT_NE(answers.find("\"devices\""), std::string::npos) << answers;
}

TEST(Pressure, ListenerHoldsABurstOfConnections) {
  TestServer s;
  // For a listening socket, `ss` reports the accept backlog as Send-Q.
  std::string command = "ss -Hltn 'sport = :" + std::to_string(s.port()) + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe.get()), nullptr) << "ss found no listener";
  char state[32] = {};
  long recv_q = 0, send_q = 0;
  ASSERT_EQ(std::sscanf(line, "%31s %ld %ld", state, &recv_q, &send_q), 3) << line;
  EXPECT_GE(send_q, 512) << line;

  // And a burst of clients that each save at once all get through.
  s.create_account("ann@example.org", 9);
  std::string token = s.sign_in("ann@example.org", 9).at("token");
  constexpr int kClients = 48;
  std::vector<std::future<int>> answers;
  for (int i = 0; i < kClients; ++i) {
    answers.push_back(std::async(std::launch::async, [&, i] {
      char id[37];
      std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i);
      json item{{"ciphertext", b64(40, 7)}, {"iv", b64(12, 7)},
                {"tag", b64(16, 7)},        {"encryptedName", b64(20, 7)},
                {"nameIv", b64(12, 7)},     {"nameTag", b64(16, 7)},
                {"baseVersion", 0}};
      return s.call("PUT", std::string("/api/vault/items/") + id, item, token).status;
    }));
  }
  int saved = 0;
  for (auto& a : answers) saved += a.get() == 200 ? 1 : 0;
  EXPECT_EQ(saved, kClients);
}

// Saves from many clients at once share commits, yet each is answered only once it is committed:
// another connection to the database sees it as soon as the answer arrives. A writer whose request
// fails on the way (here a stale edit) takes nothing of the others' with it.
TEST(Pressure, SharedCommitsAnswerEverySaveOnlyOnceCommitted) {
  TestServer s;
  s.create_account("ann@example.org", 9);
  std::string token = s.sign_in("ann@example.org", 9).at("token");
  constexpr int kWriters = 12, kSaves = 20;
  std::atomic<int> refused{0}, unseen{0}, other_failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      auto reader = Db::open(s.service().config().db_path);
      if (!reader) {
        ++other_failures;
        return;
      }
      httplib::Client client("127.0.0.1", s.port());
      httplib::Headers headers{{"Authorization", "Bearer " + token}};
      for (int i = 0; i < kSaves; ++i) {
        std::string id = uuid_v4();
        // Every third one edits a version that does not exist, and is refused.
        bool stale = i % 3 == 2;
        json item{{"ciphertext", b64(40, 7)},    {"iv", b64(12, 7)},     {"tag", b64(16, 7)},
                  {"encryptedName", b64(20, 7)}, {"nameIv", b64(12, 7)}, {"nameTag", b64(16, 7)},
                  {"baseVersion", stale ? 5 : 0}};
        auto r = client.Put("/api/vault/items/" + id, headers, item.dump(), "application/json");
        int status = r ? r->status : 0;
        if (stale) {
          if (status == 404)
            ++refused;
          else
            ++other_failures;
          continue;
        }
        if (status != 200) {
          ++other_failures;
          continue;
        }
        auto row = (*reader)->one("SELECT version FROM items WHERE id = ?", {id});
        if (!row || !*row || (**row).integer(0) != 1) ++unseen;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(other_failures.load(), 0);
  EXPECT_EQ(refused.load(), kWriters * (kSaves / 3));
  EXPECT_EQ(unseen.load(), 0) << "a save was answered before it was committed";
  auto listing = s.call("GET", "/api/vault/items", std::nullopt, token);
  ASSERT_EQ(listing.status, 200);
  EXPECT_EQ(listing.data().at("items").size(),
            static_cast<std::size_t>(kWriters * (kSaves - kSaves / 3)));
}

}  // namespace
}  // namespace nuvrel::server::testing
