#pragma once

// A real HTTP server on 127.0.0.1 for the HTTP client's tests.

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace nuvrel::testing {

class LoopbackServer {
 public:
  LoopbackServer() {
    port = server.bind_to_any_port("127.0.0.1");
    // Bound and listening already: connections wait until the thread accepts them.
    thread = std::thread([this] { server.listen_after_bind(); });
    // stop() does nothing to a server that has not started its loop yet.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    server.stop();
    thread.join();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

  httplib::Server server;
  int port = 0;
  std::thread thread;
};

}  // namespace nuvrel::testing
