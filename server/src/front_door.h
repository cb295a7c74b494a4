// Accepts connections and waits for each request's head on one thread, so that connections that
// are silent, slow or idle between requests hold no worker. A connection reaches a worker only
// once its whole request head has arrived (still unread, in the socket's buffer), and returns
// here after each answer to wait for its next request.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace nuvrel::server {

struct DoorLimits {
  // From accepting a connection (or answering its previous request) to the end of the next
  // request's head, bytes trickling in or not.
  std::chrono::milliseconds head_time{5000};
  std::size_t max_head = 16 * 1024;
  // A body must arrive within this time and more for its size, at this rate at least: a client
  // that trickles one holds a worker for a bounded time. (Kept by the worker's reader.)
  std::chrono::milliseconds body_time{5000};
  std::size_t body_bytes_per_second = 64 * 1024;
  // Open connections per client address; the address every client on this machine shares is
  // not limited.
  int per_address = 64;
  int max_connections = 8192;
  std::size_t workers = 64;
};

struct Peer {
  std::string ip;
  int port = 0;
};

class FrontDoor {
 public:
  // Runs on a worker for a connection whose request head (`head_size` bytes) has arrived; answers
  // whether the connection may wait for another request.
  using Serve = std::function<bool(int fd, std::size_t head_size, const Peer& peer)>;

  // Takes over `listen_fd` (bound and listening; closed by its owner after run() ends).
  FrontDoor(int listen_fd, DoorLimits limits, Serve serve);
  ~FrontDoor();
  FrontDoor(const FrontDoor&) = delete;
  FrontDoor& operator=(const FrontDoor&) = delete;

  // Serves until stop(); false when it could not start.
  bool run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where a request head ends in `bytes` (just past its blank line), or 0 while it is incomplete.
std::size_t head_end(std::string_view bytes);
// Whether connections from `ip` are this machine's own (127.0.0.1, ::1).
bool is_shared_local_address(const std::string& ip);

}  // namespace nuvrel::server
