/*
 * Assembles the start-up context from build constants and embedded assets, and runs a given
 * builder on a thread with a larger stack. The job record in the caller's frame carries the
 * builder in and its result out.
 */
#include "page/app_context.h"

#include <pthread.h>

#include <exception>
#include <optional>

#include "base/build_config.h"

namespace nuvrel {

AppContext buildAppContext() {
  AppContext context{
      .productName = build::kProductName,
      .version = build::kVersion,
      .identifier = build::kIdentifier,
      .serviceOrigin = build::kServiceOrigin,
      .window = {},
      .assets = embeddedAssets(),
      .developerTools = !build::kReleaseBuild,
  };
  context.window.title = context.productName;
  return context;
}

namespace {

struct LargeStackJob {
  const std::function<AppContext()>* build;
  std::optional<AppContext> context;
  bool panicked = false;
};

void* runLargeStackJob(void* argument) {
  auto* job = static_cast<LargeStackJob*>(argument);
  // An exception leaving a thread's start function would end the process, so it becomes a flag
  // instead.
  try {
    job->context = (*job->build)();
  } catch (...) {
    job->panicked = true;
  }
  return nullptr;
}

}  // namespace

Result<AppContext> buildOnLargeStack(const std::function<AppContext()>& build) {
  constexpr size_t kStackSize = 8 * 1024 * 1024;
  LargeStackJob job{&build, std::nullopt};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return Error{kThreadFailure};
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, kStackSize) == 0 &&
                 pthread_create(&thread, &attributes, runLargeStackJob, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return Error{kThreadFailure};
  // Must come before `job` is read or goes out of scope, because the thread writes into it.
  pthread_join(thread, nullptr);
  if (job.panicked || !job.context) return Error{kContextPanic};
  return std::move(*job.context);
}

}  // namespace nuvrel
