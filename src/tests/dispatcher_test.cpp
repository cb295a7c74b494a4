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

TEST(Dispatcher, AddingANameTwiceIsAProgrammingError) {
  QueuedExecutor workers;
  Dispatcher dispatcher(workers);
  const auto handler = [](const Json&) -> Answer { return Json(1); };
  dispatcher.add({"store_get", CommandKind::Synchronous, {}, handler});
  EXPECT_THROW(dispatcher.add({"store_get", CommandKind::Asynchronous, {}, handler}),
               std::logic_error);
  // The first registration stands.
  Answers answers;
  dispatcher.dispatch("store_get", nullptr, answers.reply());
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(*answers.received[0], 1);
}

class HostCommandSet : public ::testing::Test {
 protected:
  testing::FakeHost host;
};

TEST_F(HostCommandSet, RegistersEachCommandOfThePageOnce) {
  // Registering twice would have thrown while the host was built.
  std::vector<std::string> names = host.dispatcher.names();
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected{
      "cache_delete", "cache_read",      "cache_write",        "clipboard_copy",
      "file_save",    "hello_available", "hello_create",       "hello_sign",
      "kdf_argon2id", "open_legal_page", "open_settings_page", "shortcut_trigger",
      "store_delete", "store_get",       "store_set",          "tray_labels",
      "update_check", "update_install",
  };
  EXPECT_EQ(names, expected);
}

TEST(HostCommandSetOfATestBuild, AddsTheMainLoopProbe) {
  testing::FakeHost host("https://service.test", true);
  const std::vector<std::string> names = host.dispatcher.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "main_loop_probe"), 1);
  EXPECT_EQ(host.send("main_loop_probe", nullptr)->at("ticks"), 0);
}

// The limits of the table, checked by the dispatcher before any handler runs: the limit itself
// passes, a byte more is refused in the command's own words and reaches nothing behind it.
TEST_F(HostCommandSet, EveryLimitOfTheTableRefusesAByteMoreInTheCommandsWords) {
  std::string twoByteText;
  for (int i = 0; i < 1000; ++i) twoByteText += "é";
  const std::string longestName(255, 'a');
  const struct {
    const char* what;
    const char* command;
    Json arguments;
    const char* error;  // nullptr: answered by the handler
  } rows[] = {
      {"2000 bytes to store", "store_set", {{"key", "pin"}, {"value", twoByteText}}, nullptr},
      {"2001 bytes to store, even under an unknown key",
       "store_set",
       {{"key", "token"}, {"value", "a" + twoByteText}},
       "value too large"},
      {"an offline copy of 64 MiB",
       "cache_write",
       {{"value", std::string(67108864, 'a')}},
       nullptr},
      {"a byte more", "cache_write", {{"value", std::string(67108865, 'a')}}, "value too large"},
      {"20000 bytes to copy", "clipboard_copy", {{"text", std::string(20000, 'a')}}, nullptr},
      {"20001 bytes to copy",
       "clipboard_copy",
       {{"text", std::string(19999, 'b') + "é"}},
       "too long"},
      {"a file name of 255 bytes", "file_save", {{"name", longestName}, {"data", ""}}, nullptr},
      {"256 bytes",
       "file_save",
       {{"name", longestName + "a"}, {"data", ""}},
       "name must be at most 255 bytes, got 256"},
  };
  for (const auto& row : rows) {
    Answer answer = host.send(row.command, row.arguments);
    if (row.error == nullptr) {
      EXPECT_TRUE(answer.ok()) << row.what << ": " << answer.error().message;
    } else {
      ASSERT_FALSE(answer.ok()) << row.what;
      EXPECT_EQ(answer.error().message, row.error) << row.what;
    }
  }
  EXPECT_EQ(host.store.calls, 1);
  EXPECT_EQ(host.clipboard.content, std::string(20000, 'a'));
  EXPECT_EQ(host.saver.suggested, std::vector<std::string>{longestName});
}

TEST_F(HostCommandSet, EveryCommandReachesItsRealHandler) {
  // One call per command, each answered by the facility behind it rather than a stand-in.
  EXPECT_EQ(*host.send("hello_available", nullptr), true);
  EXPECT_EQ(*host.send("hello_create", nullptr), true);
  EXPECT_EQ(host.send("tray_labels", Json{{"open", "O"}, {"lock", "L"}, {"quit", "Q"}})->dump(),
            "null");
  EXPECT_EQ(host.tray.labels, (std::array<std::string, 3>{"O", "L", "Q"}));
  EXPECT_EQ(host.send("update_check", nullptr).error().message, "connection refused");
  EXPECT_EQ(*host.send("store_get", Json{{"key", "session"}}), nullptr);
  // Argument rules are part of each registration.
  EXPECT_EQ(host.send("tray_labels", Json{{"open", "o"}, {"lock", "l"}}).error().message,
            R"(missing argument "quit" for command "tray_labels")");
  EXPECT_EQ(
      host.send("hello_sign", Json{{"challenge", {300}}}).error().message,
      R"(argument "challenge" of command "hello_sign" must be an array of integers 0 to 255)");
}

TEST_F(HostCommandSet, TheSettingsPageOpensTheServiceOriginOrAnswersOpenFailed) {
  EXPECT_TRUE(host.send("open_settings_page", nullptr).ok());
  host.browser.failure = "no handler for https";
  EXPECT_EQ(host.send("open_settings_page", nullptr).error().message, "open_failed");
  EXPECT_EQ(host.browser.opened, (std::vector<std::string>{"https://service.test/settings",
                                                           "https://service.test/settings"}));
}

TEST_F(HostCommandSet, LegalPagesOpenFixedAddressesOnly) {
  // The page names a page; anything else, however address-like, opens nothing.
  EXPECT_TRUE(host.send("open_legal_page", Json{{"page", "terms"}}).ok());
  EXPECT_TRUE(host.send("open_legal_page", Json{{"page", "privacy"}}).ok());
  for (const char* page : {"", "Terms", "terms/../admin", "https://evil.test/", "/settings"}) {
    EXPECT_EQ(host.send("open_legal_page", Json{{"page", page}}).error().message, "unknown_page")
        << page;
  }
  EXPECT_FALSE(host.send("open_legal_page", nullptr).ok());
  host.browser.failure = "no handler for https";
  EXPECT_EQ(host.send("open_legal_page", Json{{"page", "terms"}}).error().message, "open_failed");
  EXPECT_EQ(host.browser.opened,
            (std::vector<std::string>{"https://service.test/terms", "https://service.test/privacy",
                                      "https://service.test/terms"}));
}

}  // namespace
}  // namespace nuvrel
