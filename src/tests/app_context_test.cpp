/*
 * Checks that the application context is built on a thread with a large stack, that a builder
 * which throws comes back as an error result, and that the finished context carries the expected
 * identity and window values.
 */
#include "page/app_context.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "base/build_config.h"

namespace nuvrel {
namespace {

TEST(LargeStack, BuildsOnAThreadWithAtLeastEightMiB) {
  size_t stackSize = 0;
  // The builder runs on the thread under test, so pthread_self() measures that thread's stack and
  // not the test's own.
  Result<AppContext> context = buildOnLargeStack([&stackSize] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stackSize);
    pthread_attr_destroy(&attributes);
    return buildAppContext();
  });
  ASSERT_TRUE(context.ok());
  EXPECT_GE(stackSize, 8u * 1024 * 1024);
}

TEST(LargeStack, AFailingBuildIsTheFixedPanicMessage) {
  Result<AppContext> context =
      buildOnLargeStack([]() -> AppContext { throw std::runtime_error("boom"); });
  ASSERT_FALSE(context.ok());
  // The exception's own text, "boom", must not show up in the answer.
  EXPECT_EQ(context.error().message, "the generated context panicked during creation");
}

TEST(AppContext, IdentityAndDerivedSettings) {
  const AppContext context = buildAppContext();
  EXPECT_EQ(context.productName, "Nuvrel");
  EXPECT_EQ(context.version, "0.10.7");
  EXPECT_EQ(context.identifier, "com.nuvrel.desktop");
  EXPECT_EQ(context.serviceOrigin, build::kServiceOrigin);
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.title, "Nuvrel");
  EXPECT_EQ(context.window.width, 1100);
  EXPECT_EQ(context.window.height, 760);
  EXPECT_EQ(context.window.minWidth, 380);
  EXPECT_EQ(context.window.minHeight, 560);
}

}  // namespace
}  // namespace nuvrel
