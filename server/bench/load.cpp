// Load on the reference service, on this machine only: one account of 40,000 items, then 16
// writers making 200 saves each over HTTP, half new items and half edits. Prints latency, errors
// and lost writes (every acknowledged save is read back afterwards), against one writer alone as
// the reference. Figures only; nothing here judges times.
//   nuvrel-server-load SERVER_BIN [ITEMS WRITERS SAVES]
#include "admin.h"
#include "crypto.h"
#include "db.h"
#include "schema.h"
#include "service.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace nuvrel::server;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kEmail = "load@example.test";

// Thrown, so that the service started is stopped on the way out.
[[noreturn]] void die(const std::string& why) { throw std::runtime_error(why); }

// The service as users run it (normal password hashing), on a free loopback port.
class Running {
 public:
  Running(const std::string& binary, const fs::path& dir) {
    int out[2];
    if (::pipe(out) != 0) die("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) die("fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::string db = (dir / "service.db").string(), outbox = (dir / "outbox").string();
      ::execl(binary.c_str(), binary.c_str(), "--db", db.c_str(), "--listen", "127.0.0.1:0",
              "--outbox", outbox.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    std::smatch m;
    static const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
    while (!std::regex_search(text, m, listening)) {
      ssize_t got = ::read(out[0], buf, sizeof buf);
      if (got <= 0) die("the service did not start");
      text.append(buf, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    port_ = std::stoi(m[1].str());
  }
  ~Running() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string b64(std::size_t n) { return base64_encode(random_bytes(n)); }

json sealed_item(std::int64_t base) {
  return {{"ciphertext", b64(96)},    {"iv", b64(12)},     {"tag", b64(16)},
          {"encryptedName", b64(24)}, {"nameIv", b64(12)}, {"nameTag", b64(16)},
          {"baseVersion", base}};
}

json call(httplib::Client& client, const char* method, const std::string& path, const json& body,
          const std::string& token, int* status) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  std::string text = body.is_null() ? "" : body.dump();
  httplib::Result r = std::string(method) == "GET" ? client.Get(path, headers)
                      : std::string(method) == "PUT"
                          ? client.Put(path, headers, text, "application/json")
                          : client.Post(path, headers, text, "application/json");
  *status = r ? r->status : 0;
  return r ? json::parse(r->body, nullptr, false) : json();
}

// 40,000 saves over HTTP would take minutes of fsyncs; the rows are written in one transaction,
// in the form the service itself stores (what a save of each would have left).
void seed(const fs::path& db_path, int count) {
  auto db = Db::open(db_path.string());
  if (!db) die("cannot open the database to seed it");
  auto tx = Transaction::begin(**db);
  if (!tx) die("cannot seed");
  auto account = (*db)->one("SELECT id FROM accounts WHERE email_norm = ?", {kEmail});
  if (!account || !*account) die("the account is missing");
  std::int64_t id = (**account).integer(0);
  std::string now = iso_time(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
  for (int n = 1; n <= count; ++n) {
    json item = sealed_item(0);
    if (!(*db)->exec(
            "INSERT INTO items (account_id, id, ciphertext, iv, tag, encrypted_name, "
            "name_iv, name_tag, version, revision, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
            {id, uuid_v4(), item["ciphertext"].get<std::string>(), item["iv"].get<std::string>(),
             item["tag"].get<std::string>(), item["encryptedName"].get<std::string>(),
             item["nameIv"].get<std::string>(), item["nameTag"].get<std::string>(), n, now})) {
      die("seeding failed");
    }
  }
  if (!(*db)->exec("UPDATE accounts SET revision = ? WHERE id = ?", {count, id}) ||
      !(*tx)->commit()) {
    die("seeding failed");
  }
}

struct Acknowledged {
  std::string id, ciphertext;
  std::int64_t version = 0;
};

struct Run {
  std::vector<double> latencies_ms;
  int errors = 0;
  std::vector<Acknowledged> saved;
  double seconds = 0;
};

// `writers` threads, each with its own connection, making `saves` saves: new items and edits of
// seeded items, which no other writer touches.
Run write_load(int port, const std::string& token, const std::vector<std::string>& seeded,
               std::size_t& next_seeded, int writers, int saves) {
  Run run;
  std::mutex mutex;
  std::vector<std::thread> threads;
  auto start = std::chrono::steady_clock::now();
  for (int w = 0; w < writers; ++w) {
    std::vector<std::string> mine(seeded.begin() + static_cast<long>(next_seeded),
                                  seeded.begin() + static_cast<long>(next_seeded + saves / 2));
    next_seeded += static_cast<std::size_t>(saves / 2);
    threads.emplace_back([&, mine] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);  // as the program's HTTP client (libcurl) does
      client.set_read_timeout(30, 0);
      std::vector<double> latencies;
      std::vector<Acknowledged> acknowledged;
      int errors = 0;
      for (int i = 0; i < saves; ++i) {
        bool edit = i % 2 == 1 && static_cast<std::size_t>(i / 2) < mine.size();
        std::string id = edit ? mine[static_cast<std::size_t>(i / 2)] : uuid_v4();
        json body = sealed_item(edit ? 1 : 0);
        auto t0 = std::chrono::steady_clock::now();
        int status = 0;
        json answer = call(client, "PUT", "/api/vault/items/" + id, body, token, &status);
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        if (status != 200 || !answer.is_object()) {
          ++errors;
          continue;
        }
        acknowledged.push_back({id, body["ciphertext"].get<std::string>(),
                                answer["data"]["item"].value("version", std::int64_t{0})});
      }
      std::lock_guard lock(mutex);
      run.latencies_ms.insert(run.latencies_ms.end(), latencies.begin(), latencies.end());
      run.saved.insert(run.saved.end(), acknowledged.begin(), acknowledged.end());
      run.errors += errors;
    });
  }
  for (auto& t : threads) t.join();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size()) + 0.999999);
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr, "usage: nuvrel-server-load SERVER_BIN [ITEMS WRITERS SAVES]\n");
    return 2;
  }
  int items = argc == 5 ? std::atoi(argv[2]) : 40000;
  int writers = argc == 5 ? std::atoi(argv[3]) : 16;
  int saves = argc == 5 ? std::atoi(argv[4]) : 200;
  if (items < (writers + 1) * saves / 2 || writers < 1 || saves < 2) die("too few items to edit");
  if (!crypto_init()) die("libsodium failed to start");
  std::error_code ec;
  fs::path dir = fs::temp_directory_path() / ("nuvrel-load-" + uuid_v4());
  fs::create_directories(dir);
  int result = 0;
  try {
    Running service(argv[1], dir);
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(60, 0);
    int status = 0;
    json signup{{"email", kEmail},
                {"locale", "en"},
                {"authHash", base64_encode(Bytes(32, 9))},
                {"kdfSalt", b64(16)},
                {"kdfParams", {{"memoryKib", 65536}, {"iterations", 3}, {"parallelism", 1}}},
                {"wrappedVaultKey", b64(32)},
                {"wrapIv", b64(12)},
                {"wrapTag", b64(16)}};
    call(client, "POST", "/api/desktop/signup", signup, "", &status);
    if (status != 200) die("sign-up failed");
    {
      auto db = Db::open((dir / "service.db").string());
      if (!db || !run_admin(**db, "verify-email", {{"email", kEmail}}, "")) die("confirm failed");
    }
    auto seed_start = std::chrono::steady_clock::now();
    seed(dir / "service.db", items);
    double seed_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - seed_start).count();
    json session =
        call(client, "POST", "/api/desktop/login",
             {{"email", kEmail}, {"authHash", base64_encode(Bytes(32, 9))}, {"deviceName", "load"}},
             "", &status);
    if (status != 200) die("sign-in failed");
    std::string token = session["data"]["token"].get<std::string>();

    json listing = call(client, "GET", "/api/vault/items", nullptr, token, &status);
    if (status != 200) die("listing failed");
    std::vector<std::string> seeded;
    for (const auto& item : listing["data"]["items"]) seeded.push_back(item["id"]);
    std::size_t next_seeded = 0;

    Run alone = write_load(service.port(), token, seeded, next_seeded, 1, saves);
    Run loaded = write_load(service.port(), token, seeded, next_seeded, writers, saves);

    // Every save the service acknowledged must be there, with what was sent.
    listing = call(client, "GET", "/api/vault/items", nullptr, token, &status);
    if (status != 200) die("the final listing failed");
    std::map<std::string, std::pair<std::string, std::int64_t>> stored;
    for (const auto& item : listing["data"]["items"]) {
      stored[item["id"]] = {item["ciphertext"], item["version"]};
    }
    int lost = 0;
    for (const Run* run : {&alone, &loaded}) {
      for (const auto& a : run->saved) {
        auto it = stored.find(a.id);
        if (it == stored.end() || it->second.first != a.ciphertext ||
            it->second.second != a.version) {
          ++lost;
        }
      }
    }
    double p99 = percentile(loaded.latencies_ms, 99),
           p99_alone = percentile(alone.latencies_ms, 99);
    std::printf(
        "service load: %d items seeded in %.1f s; %d writers x %d saves (half new, half "
        "edits), loopback\n",
        items, seed_s, writers, saves);
    std::printf(
        "service load: p50 %.1f ms, p99 %.1f ms, max %.1f ms, %.0f saves/s; errors %d, "
        "lost writes %d of %zu acknowledged (goal: p99 under 100 ms, no errors, none "
        "lost)\n",
        percentile(loaded.latencies_ms, 50), p99, percentile(loaded.latencies_ms, 100),
        static_cast<double>(loaded.latencies_ms.size()) / loaded.seconds, loaded.errors, lost,
        alone.saved.size() + loaded.saved.size());
    std::printf(
        "service load: one writer alone p50 %.1f ms, p99 %.1f ms; p99 ratio (%d writers / "
        "one): %.2f\n",
        percentile(alone.latencies_ms, 50), p99_alone, writers,
        p99_alone > 0 ? p99 / p99_alone : 0.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "service load: %s\n", e.what());
    result = 1;
  }
  fs::remove_all(dir, ec);
  return result;
}
