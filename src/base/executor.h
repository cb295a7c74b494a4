#pragma once

#include <functional>

namespace nuvrel {

// Runs work somewhere else: a worker pool, or inline in tests.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void submit(std::function<void()> work) = 0;
};

}  // namespace nuvrel
