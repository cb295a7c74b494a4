// nuvrel-server: the reference service, or its admin sub-command.
#include "admin.h"
#include "http_server.h"
#include "options.h"
#include "schema.h"
#include "service.h"

#include <malloc.h>
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <thread>

using namespace nuvrel::server;

namespace {

int run_admin_command(const AdminOptions& opt) {
  std::string text = opt.json_arg;
  if (text == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  json args = json::parse(text, nullptr, false);
  if (args.is_discarded() || !args.is_object()) {
    std::fprintf(stderr, "nuvrel-server admin: the argument must be a JSON object\n");
    return 2;
  }
  if (!crypto_init()) return 1;
  auto db = Db::open(opt.db_path);
  if (!db) return 1;
  if (!migrate(**db)) return 1;
  auto result = run_admin(**db, opt.command, args,
                          iso_time(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count()));
  if (!result) {
    json error = result.error().extra;
    error["code"] = result.error().code;
    std::cout << json{{"ok", false}, {"error", error}}.dump() << std::endl;
    return 1;
  }
  std::cout << json{{"ok", true}, {"data", *result}}.dump() << std::endl;
  return 0;
}

int serve(const ServeOptions& opt) {
  // Signals are taken by one thread with sigwait, which then stops the server cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // Bodies of up to a few megabytes are read on many worker threads. glibc would keep what they
  // freed cached in an arena per thread, and its growing mmap threshold would move such blocks
  // into those arenas: the process would hold many times what it uses.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);

  std::error_code ec;
  auto parent = std::filesystem::absolute(opt.db_path, ec).parent_path();
  if (!ec) std::filesystem::create_directories(parent, ec);

  Config config;
  config.db_path = opt.db_path;
  config.outbox_dir = opt.outbox_dir.empty()
                          ? std::filesystem::absolute(opt.db_path).parent_path() / "outbox"
                          : opt.outbox_dir;
  config.hash_cost = opt.fast_hash ? HashCost::fast : HashCost::normal;
  config.token_idle_ms = opt.token_idle_seconds * 1000;
  auto service = Service::open(config);
  if (!service) return 1;
  HttpServer http(**service, opt.release_dir);
  auto port = http.bind(opt.host, opt.port);
  if (!port) {
    std::fprintf(stderr, "nuvrel-server: cannot listen on %s:%d\n", opt.host.c_str(), opt.port);
    return 1;
  }
  std::string host = opt.host.find(':') != std::string::npos ? "[" + opt.host + "]" : opt.host;
  std::string origin = "http://" + host + ":" + std::to_string(*port);
  // Links in mails use the origin the service is reached at.
  (*service)->set_public_origin(opt.public_origin.empty() ? origin : opt.public_origin);
  std::printf("nuvrel-server: listening on %s (database %s, outbox %s)\n", origin.c_str(),
              opt.db_path.c_str(), config.outbox_dir.c_str());
  std::fflush(stdout);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    http.stop();
  });
  bool ran = http.run();
  if (waiter.joinable()) {
    // run() can also end without a signal; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  }
  return ran ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = parse_options(args);
  if (auto* err = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "nuvrel-server: %s\n%s", err->c_str(), kUsage);
    return 2;
  }
  if (std::holds_alternative<HelpRequested>(parsed)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (auto* adm = std::get_if<AdminOptions>(&parsed)) return run_admin_command(*adm);
  return serve(std::get<ServeOptions>(parsed));
}
