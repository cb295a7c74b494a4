// The HTTP face of the service. The only place that knows the HTTP library, which stays out of
// this header.
#pragma once

#include "front_door.h"
#include "result.h"

#include <filesystem>
#include <memory>
#include <string>

namespace nuvrel::server {

class Service;

class HttpServer {
 public:
  HttpServer(Service& service, std::filesystem::path release_dir, DoorLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket; port 0 takes a free port. Answers the bound port.
  Result<int> bind(const std::string& host, int port);
  // Serves until stop() (which may come first); false when the server could not run.
  bool run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True for page origins on this machine (http or https, localhost, 127.x.x.x or [::1]).
bool is_loopback_origin(const std::string& origin);

}  // namespace nuvrel::server
