/*
 * Measures timer lateness with a tick that re-arms itself. Reading returns and clears the figures
 * under the mutex, and the first read starts the chain.
 */
#include "commands/main_loop_probe.h"

namespace nuvrel {

Answer MainLoopProbe::read() {
  std::lock_guard lock(mutex_);
  Json figures{{"maxLateMs", std::chrono::duration<double, std::milli>(maxLate_).count()},
               {"ticks", ticks_}};
  maxLate_ = {};
  ticks_ = 0;
  if (!running_) {
    running_ = true;
    arm(Clock::now() + kMainLoopProbeTick);
  }
  return figures;
}

void MainLoopProbe::arm(Clock::time_point due) {
  scheduler_.runAfter(kMainLoopProbeTick, [weak = weak_from_this(), due] {
    std::shared_ptr<MainLoopProbe> probe = weak.lock();
    if (!probe) return;
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard lock(probe->mutex_);
      probe->maxLate_ = std::max(probe->maxLate_, now - due);
      ++probe->ticks_;
    }
    // Due is counted from this tick's actual time, so one long stall is not counted again by later
    // ticks.
    probe->arm(now + kMainLoopProbeTick);
  });
}

}  // namespace nuvrel
