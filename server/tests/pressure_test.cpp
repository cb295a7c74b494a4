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
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace nuvrel::server::testing {
namespace {

json signup_body(const std::string& email) {
  return {{"email", email},
          {"locale", "en"},
          {"authHash", b64(32, 9)},
          {"kdfSalt", b64(16, 4)},
          {"kdfParams", {{"memoryKib", 65536}, {"iterations", 3}, {"parallelism", 1}}},
          {"wrappedVaultKey", b64(32, 1)},
          {"wrapIv", b64(12, 2)},
          {"wrapTag", b64(16, 3)}};
}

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
