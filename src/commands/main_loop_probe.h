#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "base/json.h"
#include "platform/clipboard.h"

namespace nuvrel {

// How long the UI thread's event loop went without running its timers: a timer due every few
// milliseconds notes how late it ran. Test builds only, for the benchmarks: "main_loop_probe"
// answers {"maxLateMs", "ticks"} since the previous call and starts over (the first call starts
// the probe).
class MainLoopProbe final : public std::enable_shared_from_this<MainLoopProbe> {
 public:
  explicit MainLoopProbe(Scheduler& scheduler) : scheduler_(scheduler) {}

  Answer read();

 private:
  using Clock = std::chrono::steady_clock;
  void arm(Clock::time_point due);

  Scheduler& scheduler_;
  std::mutex mutex_;
  bool running_ = false;
  Clock::duration maxLate_{};
  long ticks_ = 0;
};

inline constexpr std::chrono::milliseconds kMainLoopProbeTick{5};

}  // namespace nuvrel
