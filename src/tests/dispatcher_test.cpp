#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "commands/command_set.h"
#include "fakes.h"

namespace nuvrel {
namespace {

using testing::Answers;
using testing::QueuedExecutor;

TEST(Dispatcher, AnUnknownNameIsNotHandledAndNotAnswered) {
  QueuedExecutor workers;
  Dispatcher dispatcher(workers);
  Answers answers;
  EXPECT_FALSE(dispatcher.dispatch("store_get", Json::object(), answers.reply()));
  EXPECT_TRUE(answers.received.empty());
}

TEST(Dispatcher, ABadArgumentIsAnsweredWithoutRunningTheHandler) {
  QueuedExecutor workers;
  Dispatcher dispatcher(workers);
  int runs = 0;
  for (CommandKind kind : {CommandKind::Synchronous, CommandKind::Asynchronous}) {
    dispatcher.add({kind == CommandKind::Synchronous ? "sync" : "async",
                    kind,
                    {{"text", ArgumentType::Text}},
                    [&runs](const Json&) -> Answer {
                      ++runs;
                      return Json(true);
                    }});
  }
  for (const char* name : {"sync", "async"}) {
    Answers answers;
    ASSERT_TRUE(dispatcher.dispatch(name, Json{{"text", 1}}, answers.reply()));
    workers.runAll();
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_EQ(answers.received[0].error().message,
              std::string("argument \"text\" of command \"") + name + "\" must be a text");
  }
  EXPECT_EQ(runs, 0);
}

TEST(Dispatcher, SynchronousAnswersBeforeReturningAsynchronousOnTheWorkers) {
  QueuedExecutor workers;
  Dispatcher dispatcher(workers);
  const auto echo = [](const Json& args) -> Answer { return args.at("text"); };
  dispatcher.add({"sync", CommandKind::Synchronous, {{"text", ArgumentType::Text}}, echo});
  dispatcher.add({"async", CommandKind::Asynchronous, {{"text", ArgumentType::Text}}, echo});

  Answers sync;
  dispatcher.dispatch("sync", Json{{"text", "now"}}, sync.reply());
  ASSERT_EQ(sync.received.size(), 1u);
  EXPECT_EQ(*sync.received[0], "now");
  EXPECT_TRUE(workers.queue.empty());

  Answers async;
  dispatcher.dispatch("async", Json{{"text", "later"}}, async.reply());
  EXPECT_TRUE(async.received.empty());
  workers.runAll();
  ASSERT_EQ(async.received.size(), 1u);
  EXPECT_EQ(*async.received[0], "later");
}

TEST(Dispatcher, AThrowingHandlerBecomesAnErrorAnswer) {
  testing::InlineExecutor workers;
  Dispatcher dispatcher(workers);
  dispatcher.add({"boom", CommandKind::Asynchronous, {}, [](const Json&) -> Answer {
                    throw std::runtime_error("exploded");
                  }});
  Answers answers;
  dispatcher.dispatch("boom", nullptr, answers.reply());
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0].error().message, "internal error: exploded");
}

class HostCommandSet : public ::testing::Test {
 protected:
  HostCommandSet() {
    registerHostCommands(dispatcher, {"com.nuvrel.desktop", "https://service.test"},
                         {store, dataDir, files, guard, browser});
  }

  Answer send(std::string_view name, Json args) {
    Answers answers;
    EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), answers.reply()));
    workers.runAll();
    EXPECT_EQ(answers.received.size(), 1u);
    return answers.received.empty() ? Answer(Error{"no answer"}) : answers.received[0];
  }

  QueuedExecutor workers;
  Dispatcher dispatcher{workers};
  testing::FakeCredentialStore store;
  testing::FixedDataDir dataDir{Error{"unused"}};
  std::unique_ptr<FileStore> fileStore = createFileStore();
  FileStore& files = *fileStore;
  testing::FakeClipboard clipboard;
  testing::FakeScheduler scheduler;
  ClipboardGuard guard{clipboard, scheduler};
  testing::FakeBrowser browser;
};

TEST_F(HostCommandSet, RegistersExactlyTheFourteenNames) {
  std::vector<std::string> names = dispatcher.names();
  std::vector<std::string> expected(kHostCommandNames.begin(), kHostCommandNames.end());
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST_F(HostCommandSet, CommandsOfLaterFacilitiesAnswerThatTheyAreNotAvailableYet) {
  const std::pair<const char*, Json> rows[] = {
      {"tray_labels", Json{{"open", "o"}, {"lock", "l"}, {"quit", "q"}}},
      {"hello_available", nullptr},
      {"hello_create", nullptr},
      {"hello_sign", Json{{"challenge", {1, 2, 3}}}},
      {"update_check", nullptr},
      {"update_install", nullptr},
  };
  for (const auto& [name, args] : rows) {
    Answer answer = send(name, args);
    ASSERT_FALSE(answer.ok()) << name;
    EXPECT_EQ(answer.error().message,
              std::string("the command \"") + name + "\" is not available yet");
  }
  // Their argument rules already hold.
  EXPECT_EQ(send("tray_labels", Json{{"open", "o"}, {"lock", "l"}}).error().message,
            R"(missing argument "quit" for command "tray_labels")");
  EXPECT_EQ(
      send("hello_sign", Json{{"challenge", {300}}}).error().message,
      R"(argument "challenge" of command "hello_sign" must be an array of integers 0 to 255)");
}

TEST_F(HostCommandSet, AFacilitysOwnHandlerReplacesItsPlaceholder) {
  dispatcher.add({"hello_available", CommandKind::Asynchronous, {}, [](const Json&) -> Answer {
                    return Json(false);
                  }});
  EXPECT_EQ(dispatcher.names().size(), kHostCommandNames.size());
  EXPECT_EQ(*send("hello_available", nullptr), false);
}

TEST_F(HostCommandSet, TheSettingsPageOpensTheServiceOriginOrAnswersOpenFailed) {
  EXPECT_TRUE(send("open_settings_page", nullptr).ok());
  browser.failure = "no handler for https";
  EXPECT_EQ(send("open_settings_page", nullptr).error().message, "open_failed");
  EXPECT_EQ(browser.opened, (std::vector<std::string>{"https://service.test/settings",
                                                      "https://service.test/settings"}));
}

}  // namespace
}  // namespace nuvrel
