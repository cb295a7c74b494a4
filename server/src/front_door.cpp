/*
 * One poll thread owns every connection and lends it to a pool of workers one request at a time.
 * run() accepts in accept_all() and peeks at arriving bytes in on_readable(), which takes the
 * descriptor out of epoll and queues a job once a head is complete. work() calls the handler and
 * passes the descriptor back through `returned`, waking the poll thread by an eventfd. The
 * connection tables belong to the poll thread alone; the two queues and `stopping` are shared
 * under one mutex. The object must not be destroyed before run() has returned.
 */
#include "front_door.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

namespace nuvrel::server {

using Clock = std::chrono::steady_clock;

// Takes whichever blank line comes first, so a body holding the other kind cannot move the end.
// With "GET / HTTP/1.1\r\n\r\n" the CRLF pair is found at 14 and the answer is 18.
std::size_t head_end(std::string_view bytes) {
  // Lines end in CRLF; a bare LF is taken as well, as the parser behind this does.
  auto crlf = bytes.find("\r\n\r\n");
  auto lf = bytes.find("\n\n");
  std::size_t end = 0;
  if (crlf != std::string_view::npos) end = crlf + 4;
  if (lf != std::string_view::npos && (end == 0 || lf + 2 < end)) end = lf + 2;
  return end;
}

bool is_shared_local_address(const std::string& ip) {
  return ip == "127.0.0.1" || ip == "::1" || ip == "::ffff:127.0.0.1";
}

namespace {

Peer peer_of(const sockaddr_storage& addr) {
  Peer peer;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    peer.port = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    peer.port = ntohs(in6.sin6_port);
  }
  peer.ip = text;
  return peer;
}

struct Conn {
  Peer peer;
  Clock::time_point deadline;
  bool busy = false;  // with a worker, out of the poll set
};

struct Job {
  int fd;
  std::size_t head;
  Peer peer;
};

}  // namespace

struct FrontDoor::Impl {
  int listen_fd;
  DoorLimits limits;
  Serve serve;
  int epoll_fd = -1;
  int wake_fd = -1;

  // The poll thread's alone.
  std::unordered_map<int, Conn> conns;
  // Counts open connections by address, shared local ones left out; an entry is removed at zero,
  // so that the map does not keep addresses that have gone.
  std::unordered_map<std::string, int> per_address;

  // Between the poll thread and the workers.
  std::mutex mutex;
  std::condition_variable ready_changed;
  std::deque<Job> ready;
  std::vector<std::pair<int, bool>> returned;  // fd, whether it may wait for another request
  bool stopping = false;

  // The eventfd adds up wakes until it is read, so several may arrive as one event; the reader
  // therefore takes the whole list.
  void wake() {
    std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }
  // Edge-triggered, because peeked bytes stay in the socket: a level-triggered watch would report
  // an incomplete head over and over.
  void watch(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    ev.data.fd = fd;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev);
  }
  void close_conn(int fd) {
    auto it = conns.find(fd);
    if (it == conns.end()) return;
    if (!it->second.busy) ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
    if (!is_shared_local_address(it->second.peer.ip)) {
      auto count = per_address.find(it->second.peer.ip);
      if (count != per_address.end() && --count->second <= 0) per_address.erase(count);
    }
    conns.erase(it);
    // What the client sent and nobody read would turn the close into a reset; a client that
    // stopped halfway should read a plain end of its connection.
    char drain[4096];
    // At most 16 reads of 4096 bytes, 65536 in all, so that a client that keeps sending cannot
    // hold the poll thread here.
    for (int i = 0; i < 16 && ::recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(fd);
  }
  void accept_all();
  void on_readable(int fd, std::uint32_t events, std::vector<char>& peek);
  void take_returned();
  void sweep();
  void work();
};

void FrontDoor::Impl::accept_all() {
  for (;;) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int fd = ::accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // none left, or out of descriptors: the rest wait in the backlog
    }
    Peer peer = peer_of(addr);
    bool shared = is_shared_local_address(peer.ip);
    if (conns.size() >= static_cast<std::size_t>(limits.max_connections) ||
        (!shared && per_address[peer.ip] >= limits.per_address)) {
      // Reading through [] made an entry of 0 for a new address; a refused connection must not
      // leave it behind.
      if (!shared && per_address[peer.ip] == 0) per_address.erase(peer.ip);
      ::close(fd);
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!shared) ++per_address[peer.ip];
    // The deadline is fixed here and on_readable() never moves it, so trickled bytes buy no time.
    conns[fd] = Conn{std::move(peer), Clock::now() + limits.head_time, false};
    watch(fd);
  }
}

void FrontDoor::Impl::on_readable(int fd, std::uint32_t events, std::vector<char>& peek) {
  auto it = conns.find(fd);
  if (it == conns.end() || it->second.busy) return;
  // Looked at, not taken: the worker reads the head itself.
  ssize_t got = ::recv(fd, peek.data(), peek.size(), MSG_PEEK);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
    if (events & (EPOLLHUP | EPOLLERR)) close_conn(fd);
    return;
  }
  if (got <= 0) {
    close_conn(fd);
    return;
  }
  std::size_t end = head_end(std::string_view(peek.data(), static_cast<std::size_t>(got)));
  if (end == 0) {
    // Incomplete: wait for more, unless it is already too long or the client stopped sending.
    if (static_cast<std::size_t>(got) > limits.max_head ||
        (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
      close_conn(fd);
    }
    return;
  }
  ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
  // From here until take_returned() the worker alone uses the socket; the flag keeps sweep() from
  // closing it in mid-request.
  it->second.busy = true;
  {
    std::lock_guard lock(mutex);
    ready.push_back(Job{fd, end, it->second.peer});
  }
  ready_changed.notify_one();
}

void FrontDoor::Impl::take_returned() {
  // The counter is cleared before the list is taken. The other way round, a result added between
  // the two would lose its wake and lie there until the next one.
  std::uint64_t count = 0;
  (void)!::read(wake_fd, &count, sizeof count);
  std::vector<std::pair<int, bool>> back;
  {
    std::lock_guard lock(mutex);
    back.swap(returned);
  }
  for (auto [fd, keep] : back) {
    auto it = conns.find(fd);
    if (it == conns.end()) continue;
    if (!keep) {
      close_conn(fd);
      continue;
    }
    it->second.busy = false;
    it->second.deadline = Clock::now() + limits.head_time;
    // Adding reports data that is already there (a next request sent at once).
    watch(fd);
  }
}

void FrontDoor::Impl::sweep() {
  auto now = Clock::now();
  // Collected first, since close_conn() erases from the map being walked.
  std::vector<int> overdue;
  for (const auto& [fd, conn] : conns) {
    if (!conn.busy && conn.deadline <= now) overdue.push_back(fd);
  }
  for (int fd : overdue) close_conn(fd);
}

void FrontDoor::Impl::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex);
      ready_changed.wait(lock, [this] { return stopping || !ready.empty(); });
      // Jobs still queued are dropped; run() closes their connections.
      if (stopping) return;
      job = std::move(ready.front());
      ready.pop_front();
    }
    bool keep = false;
    // An exception leaving a thread would end the whole process; here it costs the one connection.
    try {
      keep = serve(job.fd, job.head, job.peer);
    } catch (...) {
      keep = false;
    }
    {
      std::lock_guard lock(mutex);
      returned.emplace_back(job.fd, keep);
    }
    wake();
  }
}

FrontDoor::FrontDoor(int listen_fd, DoorLimits limits, Serve serve)
    : impl_(std::make_unique<Impl>()) {
  impl_->listen_fd = listen_fd;
  impl_->limits = limits;
  impl_->serve = std::move(serve);
  impl_->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
  impl_->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FrontDoor::~FrontDoor() {
  if (impl_->epoll_fd >= 0) ::close(impl_->epoll_fd);
  if (impl_->wake_fd >= 0) ::close(impl_->wake_fd);
}

// May come from another thread and before run(): the flag is never cleared, so a later run() ends
// at its first look.
void FrontDoor::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->ready_changed.notify_all();
  impl_->wake();
}

bool FrontDoor::run() {
  Impl& d = *impl_;
  if (d.epoll_fd < 0 || d.wake_fd < 0 || d.listen_fd < 0) return false;
  int flags = ::fcntl(d.listen_fd, F_GETFL);
  // accept_all() loops until accept fails, and on a blocking socket would wait there for the next
  // client.
  if (flags < 0 || ::fcntl(d.listen_fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  for (int fd : {d.listen_fd, d.wake_fd}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (::epoll_ctl(d.epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  }
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < d.limits.workers; ++i) workers.emplace_back([&d] { d.work(); });

  std::vector<char> peek(d.limits.max_head + 1);
  std::vector<epoll_event> events(256);
  auto next_sweep = Clock::now();
  for (;;) {
    {
      std::lock_guard lock(d.mutex);
      if (d.stopping) break;
    }
    // Waits 100 ms at most, so that deadlines are swept while nothing happens.
    int n = ::epoll_wait(d.epoll_fd, events.data(), static_cast<int>(events.size()), 100);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      int fd = events[static_cast<std::size_t>(i)].data.fd;
      if (fd == d.listen_fd) {
        d.accept_all();
      } else if (fd == d.wake_fd) {
        d.take_returned();
      } else {
        d.on_readable(fd, events[static_cast<std::size_t>(i)].events, peek);
      }
    }
    if (Clock::now() >= next_sweep) {
      d.sweep();
      next_sweep = Clock::now() + std::chrono::milliseconds(100);
    }
  }
  {
    std::lock_guard lock(d.mutex);
    // Needed when epoll_wait failed and nobody called stop(): the workers would otherwise wait for
    // ever and the joins with them.
    d.stopping = true;
  }
  d.ready_changed.notify_all();
  for (auto& t : workers) t.join();
  std::vector<int> open;
  for (const auto& [fd, conn] : d.conns) open.push_back(fd);
  for (int fd : open) {
    d.conns[fd].busy = false;
    d.close_conn(fd);
  }
  return true;
}

}  // namespace nuvrel::server
