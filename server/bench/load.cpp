// Load on the reference service, on this machine only, in scenarios that each print their
// figures; nothing here judges times.
// - writers: one account of 40,000 items, then 16 writers making 200 saves each over HTTP, half
//   new items and half edits. Latency, errors and lost writes (every acknowledged save is read
//   back afterwards), against one writer alone as the reference.
// - stall: 24 threads of one signed-in account setting up the authenticator (a password hash
//   each) as fast as they are answered, while another account lists its vault; the listing's
//   latency against the same listing alone.
// - slow: 300 connections sending one byte of a request head every 3 s and 200 silent ones,
//   each opened again as soon as the service drops it, while another account lists its vault.
// - nested: 100 bodies of unclosed brackets, four at a time, to the sign-in endpoint and to the
//   item endpoint; the service's resident memory before, at its peak and after.
//   nuvrel-server-load SERVER_BIN [ITEMS WRITERS SAVES] [--only=SCENARIO]
#include "admin.h"
#include "crypto.h"
#include "db.h"
#include "schema.h"
#include "service.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Drives a real service process over loopback HTTP and prints latency, error and memory figures.
// main starts one service in a temporary directory and runs the chosen scenarios in turn against
// that same process, so later ones meet the accounts and rows left by earlier ones. Each scenario
// takes a reference figure before its load and sets the loaded figure beside it. Seeding and
// address confirmation open the service's database file directly, while the service is running. A
// set-up step that fails inside a scenario throws through die, and unwinding past the Running
// object stops the child process.
constexpr const char* kEmail = "load@example.test";

// Thrown, so that the service started is stopped on the way out.
[[noreturn]] void die(const std::string& why) { throw std::runtime_error(why); }

// The service as users run it (normal password hashing), on a free loopback port.
class Running {
 public:
  // Starts the child with its stdout on a pipe and reads until the port is announced. Port 0 lets
  // the system choose a free one, so that line is where the real number comes from.
  Running(const std::string& binary, const fs::path& dir) {
    int out[2];
    if (::pipe(out) != 0) die("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) die("fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // seed and new_account open this same service.db under dir, so the file name must stay the
      // same in all three places.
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
    // Text gathers over several reads, so an announcement that arrives in pieces is still found.
    // The match m points into text, which must therefore stay unchanged until the port has been
    // taken from it.
    while (!std::regex_search(text, m, listening)) {
      ssize_t got = ::read(out[0], buf, sizeof buf);
      // Zero means that the child closed its stdout, for instance because exec failed and it
      // exited. This end of file can only arrive because the parent has closed its own copy of the
      // write end.
      if (got <= 0) die("the service did not start");
      text.append(buf, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    port_ = std::stoi(m[1].str());
  }
  // Waits for the child after the signal, so the service has ended before main removes the
  // directory that holds its database.
  ~Running() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }
  // Resident memory of the service, in MiB.
  double rss_mib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // The kernel gives this figure in units of 1024 bytes, so a line reading 51200 kB becomes 50
      // MiB. atof skips the blanks before the number and ignores the unit after it.
      if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The argument counts raw bytes, not characters: b64(12) gives 16 characters of text.
std::string b64(std::size_t n) { return base64_encode(random_bytes(n)); }

// The ciphertext is fresh random data each time, so the final comparison in writers_scenario can
// tell one save from another. base is the version the save builds on: 0 for a new item, 1 for an
// edit of a seeded row, which seed stores at version 1.
json sealed_item(std::int64_t base) {
  return {{"ciphertext", b64(96)},    {"iv", b64(12)},     {"tag", b64(16)},
          {"encryptedName", b64(24)}, {"nameIv", b64(12)}, {"nameTag", b64(16)},
          {"baseVersion", base}};
}

// Sets status to 0 when no HTTP answer came, as after a refused connection or a timeout. A body
// that is not JSON yields a discarded value instead of an exception, so callers look at the status
// or is_object() before reading fields. A GET ignores the body argument, and a method other than
// GET or PUT is sent as POST.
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
  // The account must have been signed up before seeding, because its row id is the owner written
  // into each item.
  auto account = (*db)->one("SELECT id FROM accounts WHERE email_norm = ?", {kEmail});
  if (!account || !*account) die("the account is missing");
  std::int64_t id = (**account).integer(0);
  std::string now = iso_time(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
  // Row n gets revision n, so 40,000 items carry the revisions 1 to 40,000. The version is 1
  // throughout, which is what write_load names as the base of its edits.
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
  // Brings the account's counter level with the last row's revision. It belongs to the same
  // transaction as the rows, so the running service does not see one without the other.
  if (!(*db)->exec("UPDATE accounts SET revision = ? WHERE id = ?", {count, id}) ||
      !(*tx)->commit()) {
    die("seeding failed");
  }
}

// What a later listing must show for a save answered with 200: the ciphertext as sent and the
// version as the service gave it.
struct Acknowledged {
  std::string id, ciphertext;
  std::int64_t version = 0;
};

// Failed saves are timed as well, so the number of latencies equals errors plus the size of saved.
// seconds is the wall time from before the first thread starts until the last one is joined.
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
    // Each writer gets its own slice of saves / 2 ids, and next_seeded carries on into the next
    // call. With 200 saves the lone writer edits items 0 to 99 and the first of the 16 edits 100
    // to 199. If two writers shared an item, the second edit would name base version 1 when that
    // was no longer current. The caller must supply enough seeded ids, which main checks.
    std::vector<std::string> mine(seeded.begin() + static_cast<long>(next_seeded),
                                  seeded.begin() + static_cast<long>(next_seeded + saves / 2));
    next_seeded += static_cast<std::size_t>(saves / 2);
    // mine is captured by copy because the loop's vector ends with its iteration. The captures by
    // reference stay valid because the threads are joined before this function returns.
    threads.emplace_back([&, mine] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);  // as the program's HTTP client (libcurl) does
      client.set_read_timeout(30, 0);
      std::vector<double> latencies;
      std::vector<Acknowledged> acknowledged;
      int errors = 0;
      for (int i = 0; i < saves; ++i) {
        // Even rounds create and odd rounds edit: round 0 is new, round 1 edits mine[0], round 2
        // is new, round 3 edits mine[1].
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
        // An answer without a version is recorded as 0, which cannot equal a stored version of 1
        // or more, so the save is later counted as lost.
        acknowledged.push_back({id, body["ciphertext"].get<std::string>(),
                                answer["data"]["item"].value("version", std::int64_t{0})});
      }
      // Each thread collects its own figures and merges them once at the end, so the writers do
      // not wait for this lock between timed saves.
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

// Works on a copy, because sorting the caller's vector would lose the order in which the values
// were taken. An empty list gives 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank, where adding 0.999999 before the cast rounds up: the 50th percentile of 3 values
  // is 1.5, becomes 2.499999, and picks rank 2. The clamp keeps the rank between 1 and the size,
  // so 100 gives the largest value and 0 the smallest.
  auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size()) + 0.999999);
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Bodies of nothing but opening brackets, as a hostile client without an account sends them: the
// size the issue was found with to the sign-in endpoint, and the largest an item save takes to
// that endpoint. Four at a time, as the service's memory is watched.
void nested_scenario(const Running& service, const std::string& token) {
  constexpr int kRequests = 100, kAtOnce = 4;
  // Built once and only read by the sender threads, so the benchmark does not allocate the bodies
  // again for each request.
  const std::string huge(16u << 20, '['), largest(kLargestBody, '[');
  // peak needs no lock: once the watcher runs, only that thread touches it, and it is read here
  // again after the join.
  double before = service.rss_mib(), peak = before;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      peak = std::max(peak, service.rss_mib());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::map<int, int> statuses;
  std::mutex mutex;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRequests / kAtOnce; ++round) {
    std::vector<std::thread> senders;
    for (int i = 0; i < kAtOnce; ++i) {
      senders.emplace_back([&, i] {
        httplib::Client client("127.0.0.1", service.port());
        client.set_read_timeout(60, 0);
        client.set_write_timeout(60, 0);
        // In each group of four, senders 1 and 3 go to the item endpoint with a token, and senders
        // 0 and 2 go to sign-in without one. Over 25 rounds that makes 50 requests of each kind.
        bool to_items = i % 2 == 1;
        httplib::Headers headers;
        if (to_items) headers.emplace("Authorization", "Bearer " + token);
        auto r = to_items ? client.Put("/api/vault/items/" + uuid_v4(), headers, largest,
                                       "application/json")
                          : client.Post("/api/desktop/login", headers, huge, "application/json");
        std::lock_guard lock(mutex);
        // Requests that got no HTTP answer are counted under 0, which the summary prints as "no
        // answer".
        ++statuses[r ? r->status : 0];
      });
    }
    for (auto& t : senders) t.join();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Gives the service a moment after the last answer before the watcher ends and the closing
  // figure is read. done must be set before the join, or the watcher would loop for ever.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  done = true;
  watcher.join();
  double after = service.rss_mib();
  std::string answers;
  for (const auto& [status, count] : statuses) {
    answers += (answers.empty() ? "" : ", ") + std::to_string(count) + " x " +
               (status ? std::to_string(status) : std::string("no answer"));
  }
  std::printf(
      "nested JSON: %d bodies of unclosed brackets (16 MiB to sign-in, %.1f MiB to an item save), "
      "%d at a time, in %.1f s; answers: %s\n",
      kRequests, static_cast<double>(largest.size()) / (1 << 20), kAtOnce, seconds,
      answers.c_str());
  std::printf(
      "nested JSON: resident memory %.1f MiB before, %.1f MiB at the peak, %.1f MiB after: "
      "%+.1f MiB (goal: within 20 MB)\n",
      before, peak, after, after - before);
}

// A failed listing adds both a latency and an error, so the number of latencies is the number of
// requests made.
struct Listing {
  std::vector<double> latencies_ms;
  int errors = 0;
};

// Lists the vault of `token` one request after another for `seconds`.
Listing list_for(int port, const std::string& token, double seconds) {
  Listing out;
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(15, 0);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The time is checked only between requests, so the last one may run past the end, and even a
  // slow service is asked at least once for a positive duration.
  while (std::chrono::steady_clock::now() < end) {
    auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    call(client, "GET", "/api/vault/items", nullptr, token, &status);
    out.latencies_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (status != 200) ++out.errors;
    // The pause lies outside the timed span, so it limits the pace to at most 50 listings a second
    // without adding to the latencies.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return out;
}

void print_listing(const char* scenario, const char* what, const Listing& l) {
  std::printf("%s: %s: %zu listings, p50 %.1f ms, p99 %.1f ms, max %.1f ms, errors %d\n", scenario,
              what, l.latencies_ms.size(), percentile(l.latencies_ms, 50),
              percentile(l.latencies_ms, 99), percentile(l.latencies_ms, 100), l.errors);
}

// Signs up, confirms and signs in `email`; answers its token.
std::string new_account(const Running& service, const fs::path& dir, const std::string& email) {
  httplib::Client client("127.0.0.1", service.port());
  client.set_read_timeout(60, 0);
  int status = 0;
  // The same Bytes(32, 9) is sent again at the sign-in below and by the flood in stall_scenario,
  // so the three must change together.
  json signup{{"email", email},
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
    // Confirms the address with an admin command on the database file, so no mailed link has to be
    // followed. The block closes this second connection before the sign-in that depends on the
    // confirmation.
    auto db = Db::open((dir / "service.db").string());
    if (!db || !run_admin(**db, "verify-email", {{"email", email}}, "")) die("confirm failed");
  }
  json session =
      call(client, "POST", "/api/desktop/login",
           {{"email", email}, {"authHash", base64_encode(Bytes(32, 9))}, {"deviceName", "load"}},
           "", &status);
  if (status != 200) die("sign-in failed");
  return session["data"]["token"].get<std::string>();
}

void writers_scenario(const Running& service, const fs::path& dir, const std::string& token,
                      int items, int writers, int saves) {
  httplib::Client client("127.0.0.1", service.port());
  client.set_read_timeout(60, 0);
  int status = 0;
  auto seed_start = std::chrono::steady_clock::now();
  // Seeding is timed apart from the writers, and the rows are committed before the listing below
  // asks the service for their ids.
  seed(dir / "service.db", items);
  double seed_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - seed_start).count();

  json listing = call(client, "GET", "/api/vault/items", nullptr, token, &status);
  if (status != 200) die("listing failed");
  std::vector<std::string> seeded;
  for (const auto& item : listing["data"]["items"]) seeded.push_back(item["id"]);
  // Passed by reference to both runs, so the loaded run starts its edits where the lone writer
  // stopped.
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
      // A save is lost when its id is missing or when the ciphertext or version differs. This
      // holds because each id is saved at most once during the runs, so no later save could
      // rightly have replaced it.
      if (it == stored.end() || it->second.first != a.ciphertext ||
          it->second.second != a.version) {
        ++lost;
      }
    }
  }
  double p99 = percentile(loaded.latencies_ms, 99), p99_alone = percentile(alone.latencies_ms, 99);
  std::printf(
      "service load: %d items seeded in %.1f s; %d writers x %d saves (half new, half "
      "edits), loopback\n",
      items, seed_s, writers, saves);
  // The rate is taken from the latencies, so it covers every request made, including those counted
  // as errors.
  std::printf(
      "service load: p50 %.1f ms, p99 %.1f ms, max %.1f ms, %.0f saves/s; errors %d, "
      "lost writes %d of %zu acknowledged (goal: p99 under 100 ms, no errors, none "
      "lost)\n",
      percentile(loaded.latencies_ms, 50), p99, percentile(loaded.latencies_ms, 100),
      static_cast<double>(loaded.latencies_ms.size()) / loaded.seconds, loaded.errors, lost,
      alone.saved.size() + loaded.saved.size());
  // The ratio is printed as 0.00 when the lone writer's p99 is zero, which avoids a division by
  // zero.
  std::printf(
      "service load: one writer alone p50 %.1f ms, p99 %.1f ms; p99 ratio (%d writers / "
      "one): %.2f\n",
      percentile(alone.latencies_ms, 50), p99_alone, writers,
      p99_alone > 0 ? p99 / p99_alone : 0.0);
}

// An account with a vault of a usual size (200 items) to list; answers its token.
std::string listing_account(const Running& service, const fs::path& dir, const std::string& email) {
  std::string token = new_account(service, dir, email);
  httplib::Client client("127.0.0.1", service.port());
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    call(client, "PUT", "/api/vault/items/" + uuid_v4(), sealed_item(0), token, &status);
    // A refused save ends the scenario, so the latencies are measured on a vault that really holds
    // the 200 items.
    if (status != 200) die("seeding the listing account failed");
  }
  return token;
}

void stall_scenario(const Running& service, const fs::path& dir) {
  constexpr int kFlooders = 24;
  constexpr double kSeconds = 8;
  std::string flooder = new_account(service, dir, "flood@example.test");
  std::string other = listing_account(service, dir, "other@example.test");
  // The quiet reference runs for 2 s, before a flood thread exists, on the same account and vault
  // as the later measurement.
  Listing alone = list_for(service.port(), other, 2);
  std::atomic<bool> stop{false};
  std::map<int, int> answers;
  std::mutex mutex;
  std::vector<std::thread> flood;
  for (int i = 0; i < kFlooders; ++i) {
    flood.emplace_back([&] {
      httplib::Client client("127.0.0.1", service.port());
      client.set_keep_alive(true);
      client.set_read_timeout(30, 0);
      std::map<int, int> mine;
      // Each thread sends its next request as soon as the last is answered, so up to 24 are open
      // at once. stop is looked at between requests, so the join waits for those still under way.
      while (!stop) {
        int status = 0;
        call(client, "POST", "/api/desktop/hello/setup",
             {{"authHash", base64_encode(Bytes(32, 9))}}, flooder, &status);
        ++mine[status];
      }
      std::lock_guard lock(mutex);
      for (const auto& [status, count] : mine) answers[status] += count;
    });
  }
  // The listing runs on this thread while the flood goes on. stop is set only after it returns, so
  // the flood covers the whole measurement.
  Listing flooded = list_for(service.port(), other, kSeconds);
  stop = true;
  for (auto& t : flood) t.join();
  std::string summary;
  for (const auto& [status, count] : answers) {
    summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " x " +
               (status ? std::to_string(status) : std::string("no answer"));
  }
  std::printf(
      "stall: %d threads of one account on POST /api/desktop/hello/setup (right password, "
      "normal hash cost) for %.0f s; their answers: %s\n",
      kFlooders, kSeconds, summary.c_str());
  print_listing("stall", "another account alone", alone);
  print_listing("stall", "another account under the flood (goal: p99 under 250 ms, no error)",
                flooded);
  double p99_alone = percentile(alone.latencies_ms, 99);
  std::printf("stall: p99 ratio (flooded / alone): %.2f\n",
              p99_alone > 0 ? percentile(flooded.latencies_ms, 99) / p99_alone : 0.0);
}

// Begins a connection without waiting for it. EINPROGRESS is the normal result of a non-blocking
// connect, so the descriptor returned may not be connected yet, and a later failure shows up
// through poll. An immediate failure gives -1.
int open_connection(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void slow_scenario(const Running& service, const fs::path& dir) {
  constexpr int kSlow = 300, kSilent = 200;
  constexpr double kSeconds = 20;
  // The text stops inside a header value and has no closing blank line, so the request is never
  // complete. Once it has been sent, the loop keeps adding 'x' to that value.
  const std::string head = "GET /api/vault/items HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  std::string token = listing_account(service, dir, "lister@example.test");
  Listing alone = list_for(service.port(), token, 2);
  double before = service.rss_mib();
  std::atomic<bool> stop{false};
  std::atomic<int> dropped{0}, opened{0};
  std::thread attacker([&] {
    // fd is -1 when the connection could not be opened. sent is the position in head and starts
    // again at 0 with each new connection.
    struct Hostile {
      int fd;
      bool slow;
      std::size_t sent;
    };
    std::vector<Hostile> all;
    for (int i = 0; i < kSlow + kSilent; ++i) {
      all.push_back({open_connection(service.port()), i < kSlow, 0});
      ++opened;
    }
    auto next_byte = std::chrono::steady_clock::now();
    while (!stop) {
      std::vector<pollfd> polls;
      // One entry per connection in the same order as all, so that polls[i] belongs to all[i] in
      // the loop below. poll skips negative descriptors, and its 100 ms limit lets the loop notice
      // stop and the next due byte.
      for (const auto& h : all) polls.push_back({h.fd, POLLIN, 0});
      ::poll(polls.data(), polls.size(), 100);
      for (std::size_t i = 0; i < all.size(); ++i) {
        char buf[512];
        // recv gives 0 when the service has closed the connection and a negative value on an
        // error. Bytes of an answer are read and dropped, which leaves the connection open until
        // its close is seen.
        bool gone = all[i].fd < 0 || ((polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                                      ::recv(all[i].fd, buf, sizeof buf, MSG_DONTWAIT) <= 0);
        if (!gone) continue;
        // Dropped by the service: opened again at once.
        if (all[i].fd >= 0) ::close(all[i].fd);
        ++dropped;
        // The replacement keeps its kind, so the mix stays at 300 slow and 200 silent, and a slow
        // one starts the head from its first byte.
        all[i] = {open_connection(service.port()), all[i].slow, 0};
        ++opened;
      }
      if (std::chrono::steady_clock::now() >= next_byte) {
        for (auto& h : all) {
          if (!h.slow || h.fd < 0) continue;
          char c = h.sent < head.size() ? head[h.sent] : 'x';
          // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
          // that would end the benchmark. sent advances only when the byte was taken, so no byte
          // of the head is skipped.
          if (::send(h.fd, &c, 1, MSG_NOSIGNAL) == 1) ++h.sent;
        }
        // Counts from the previous due time, not from now, so delays in the loop do not add up and
        // stretch the 3 s pace.
        next_byte += std::chrono::seconds(3);
      }
    }
    for (const auto& h : all) {
      if (h.fd >= 0) ::close(h.fd);
    }
  });
  // Leaves the other thread half a second to open its connections, so that the measurement starts
  // under load.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Listing attacked = list_for(service.port(), token, kSeconds);
  stop = true;
  attacker.join();
  // The connections were closed before the join, and the service gets a moment to let go of them
  // before its memory is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  double after = service.rss_mib();
  std::printf(
      "slow: %d connections sending a head byte every 3 s and %d silent ones for %.0f s, each "
      "opened again when dropped: %d opened, %d dropped by the service\n",
      kSlow, kSilent, kSeconds, opened.load(), dropped.load());
  print_listing("slow", "a normal client alone", alone);
  print_listing("slow", "a normal client meanwhile (goal: p99 under 250 ms, no error)", attacked);
  std::printf("slow: resident memory %.1f MiB before, %.1f MiB after: %+.1f MiB\n", before, after,
              after - before);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--only=", 0) == 0) {
      only = arg.substr(7);
    } else {
      args.push_back(arg);
    }
  }
  // Either the binary alone, with the default sizes, or the binary with all three numbers.
  if (args.size() != 1 && args.size() != 4) {
    std::fprintf(stderr,
                 "usage: nuvrel-server-load SERVER_BIN [ITEMS WRITERS SAVES] "
                 "[--only=writers|stall|slow|nested]\n");
    return 2;
  }
  int items = args.size() == 4 ? std::atoi(args[1].c_str()) : 40000;
  int writers = args.size() == 4 ? std::atoi(args[2].c_str()) : 16;
  int saves = args.size() == 4 ? std::atoi(args[3].c_str()) : 200;
  // The lone run and each writer need saves / 2 seeded items of their own: the defaults need 17
  // times 200 / 2, or 1,700 of the 40,000. Without this, write_load would slice past the end of
  // the list.
  if (items < (writers + 1) * saves / 2 || writers < 1 || saves < 2) die("too few items to edit");
  // Comes before the first use of uuid_v4 and random_bytes.
  if (!crypto_init()) die("libsodium failed to start");
  auto runs = [&](const char* name) { return only.empty() || only == name; };
  std::error_code ec;
  fs::path dir = fs::temp_directory_path() / ("nuvrel-load-" + uuid_v4());
  fs::create_directories(dir);
  int result = 0;
  try {
    // Declared inside the try block, so the service is stopped at the end of the block or on an
    // exception, in both cases before the directory is removed below.
    Running service(args[0], dir);
    std::string token = new_account(service, dir, kEmail);
    if (runs("writers")) writers_scenario(service, dir, token, items, writers, saves);
    if (runs("stall")) stall_scenario(service, dir);
    if (runs("slow")) slow_scenario(service, dir);
    if (runs("nested")) nested_scenario(service, token);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "service load: %s\n", e.what());
    result = 1;
  }
  // With ec the call reports a failure there instead of throwing, so a failed clean-up does not
  // change the result.
  fs::remove_all(dir, ec);
  return result;
}
