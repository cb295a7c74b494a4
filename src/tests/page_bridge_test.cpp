/*
 * Sends the page's JSON messages through the bridge and checks the answers, the routing and the
 * order in which commands run. A message goes to a registered command, to the HTTP gateway or, in
 * a test bridge, back out as an event, and the reply callback receives an envelope with ok and
 * either value or error. Executors are queues that the test empties by hand, so it decides when a
 * worker or the UI thread gets its turn. The large-message fixture uses two such queues to show
 * where a command ran, and one test uses a real worker pool for the wait in settle.
 */
#include "bridge/page_bridge.h"

#include <gtest/gtest.h>

#include <atomic>

#include "bridge/worker_pool.h"
#include "fakes.h"

namespace nuvrel {
namespace {

// Answers with a fixed 204 and counts the calls, so a test can tell a request that was sent from
// one refused earlier.
class NoTransport final : public HttpTransport {
 public:
  Result<HttpResponse> perform(const HttpRequest&, const std::atomic<bool>&) override {
    ++calls;
    return HttpResponse{204, {}, ""};
  }
  int calls = 0;
};

class RecordingEvents final : public EventSink {
 public:
  void emit(std::string_view name, const Json& payload) override {
    events.emplace_back(std::string(name), payload);
  }
  std::vector<std::pair<std::string, Json>> events;
};

class Bridge : public ::testing::Test {
 protected:
  // One command is enough for the routing tests: it knows a single key and fails on others, which
  // gives both kinds of envelope.
  Bridge() {
    dispatcher.add({"store_get",
                    CommandKind::Synchronous,
                    {{"key", ArgumentType::Text}},
                    [](const Json& args) -> Answer {
                      if (args["key"] == "session") return Json("stored \"text\"");
                      return Error{"unknown key"};
                    }});
    bridge.setEvents(&events);
  }

  // Every message gets exactly one answer; returns it parsed.
  Json send(std::string_view message, PageBridge& to) {
    std::vector<std::string> replies;
    to.handle(std::string(message),
              [&replies](std::string text) { replies.push_back(std::move(text)); });
    // Work handed to the workers runs here, so its reply has arrived before the replies are
    // counted.
    workers.runAll();
    EXPECT_EQ(replies.size(), 1u) << message;
    // Without a reply the result is a null value: the test then fails on its comparison instead of
    // reading past the end of the list.
    return replies.empty() ? Json() : Json::parse(replies[0]);
  }
  Json send(std::string_view message) { return send(message, bridge); }

  static Json failure(const std::string& text) { return Json{{"ok", false}, {"error", text}}; }

  // The order of these members counts: the dispatcher and the gateway are given the workers, and
  // the bridge is given both of them.
  testing::QueuedExecutor workers;
  Dispatcher dispatcher{workers};
  NoTransport transport;
  HttpGateway http{{"http://127.0.0.1:47613", true}, transport, workers};
  RecordingEvents events;
  // The last argument turns test events on. It is false here, so the malformed-message table
  // expects "test_event" to be an unknown kind.
  PageBridge bridge{dispatcher, http, false};
};

TEST_F(Bridge, CommandAnswersTravelInAnEnvelope) {
  EXPECT_EQ(send(R"({"kind":"command","name":"store_get","args":{"key":"session"}})"),
            (Json{{"ok", true}, {"value", "stored \"text\""}}));
  EXPECT_EQ(send(R"({"kind":"command","name":"store_get","args":{"key":"token"}})"),
            failure("unknown key"));
  // A message without args is treated as having none, so the complaint is about the missing
  // argument and not about the message's form.
  EXPECT_EQ(send(R"({"kind":"command","name":"store_get"})"),
            failure(R"(missing argument "key" for command "store_get")"));
}

TEST_F(Bridge, EveryMalformedMessageIsAnsweredOnce) {
  const std::pair<const char*, const char*> rows[] = {
      {"", "malformed request"},
      {"not json", "malformed request"},
      {"[1,2]", "malformed request"},
      {R"({"name":"store_get"})", "malformed request"},
      {R"({"kind":7})", "malformed request"},
      {R"({"kind":"command"})", "malformed request"},
      {R"({"kind":"command","name":5})", "malformed request"},
      {R"({"kind":"command","name":"rm_rf"})", R"(unknown command "rm_rf")"},
      {R"({"kind":"command","name":"__proto__"})", R"(unknown command "__proto__")"},
      {R"({"kind":"http"})", "malformed request"},
      {R"({"kind":"http_cancel"})", "malformed request"},
      {R"({"kind":"test_event","name":"nuvrel://lock"})", "unknown request kind"},
      {R"({"kind":"eval","script":"x"})", "unknown request kind"},
  };
  for (const auto& [message, error] : rows) EXPECT_EQ(send(message), failure(error)) << message;
  // The refused test_event row must not have reached the page's event sink either.
  EXPECT_TRUE(events.events.empty());
}

TEST_F(Bridge, DeepNestingIsRefusedWithoutCrashing) {
  const auto nested = [](size_t depth) {
    // Two objects surround the arrays, the message and its args, so the total depth is depth + 2.
    // That is why kMaxJsonDepth - 2 below sits exactly on the limit.
    return R"({"kind":"command","name":"store_get","args":{"key":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}}";
  };
  // 100 KB nested 50,000 deep: parsing or wiping it by recursion overflows the stack.
  EXPECT_EQ(send(nested(50'000)), failure("malformed request: nested deeper than " +
                                          std::to_string(kMaxJsonDepth) + " levels"));
  // Up to the limit it reaches the command, whose argument check answers.
  EXPECT_EQ(send(nested(kMaxJsonDepth - 2)),
            failure(R"(argument "key" of command "store_get" must be a text)"));
  // Brackets inside strings do not count.
  EXPECT_EQ(send(R"({"kind":"command","name":"store_get","args":{"key":")" + std::string(100, '[') +
                 R"("}})"),
            failure("unknown key"));
}

TEST(WipeJson, ZeroesEveryTextHoweverDeep) {
  Json value = "secret";
  // Each round moves the value into a new array, so the text ends up 200,000 levels deep without a
  // copy of the growing tree.
  for (int level = 0; level < 200'000; ++level) value = Json::array({std::move(value), "x"});
  wipeJson(value);
  const Json* inner = &value;
  // The check walks down with a pointer in a loop, since recursion at this depth could exhaust the
  // stack. It ends at the innermost text, which has to be empty as well.
  while (inner->is_array()) {
    EXPECT_EQ((*inner)[1], "");
    inner = &(*inner)[0];
  }
  EXPECT_EQ(*inner, "");
}

TEST_F(Bridge, HttpRequestsAndCancelsAreRouted) {
  EXPECT_EQ(
      send(
          R"({"kind":"http","id":"1","request":{"method":"GET","url":"http://127.0.0.1:47613/api"}})"),
      (Json{{"ok", true},
            {"value", {{"status", 204}, {"headers", Json::object()}, {"body", ""}}}}));
  EXPECT_EQ(
      send(R"({"kind":"http","id":"2","request":{"method":"GET","url":"http://evil.example/"}})"),
      failure("URL refused: outside the service origin"));
  // Cancelling an id that no request used is still answered with success.
  EXPECT_EQ(send(R"({"kind":"http_cancel","id":"3"})"), (Json{{"ok", true}, {"value", nullptr}}));
  // Just the first request reached the transport; the foreign address was refused before it.
  EXPECT_EQ(transport.calls, 1);
}

TEST_F(Bridge, TestBuildsCanPushAnEventBack) {
  // A second bridge over the same dispatcher and gateway, this time with test events turned on.
  PageBridge testBridge{dispatcher, http, true};
  testBridge.setEvents(&events);
  EXPECT_EQ(send(R"({"kind":"test_event","name":"nuvrel://lock","payload":"tray"})", testBridge),
            (Json{{"ok", true}, {"value", nullptr}}));
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0], (std::pair<std::string, Json>{"nuvrel://lock", "tray"}));
}

// A large message is parsed by a worker and whatever arrives behind it waits its turn, so the UI
// thread never walks the large text and the page's order holds (a copy, then its deletion).
class LargeMessages : public Bridge {
 protected:
  LargeMessages() {
    // Both commands share one handler and differ in kind, so a different place in the log can come
    // only from the kind.
    for (auto [name, kind] : {std::pair{"keep_any", CommandKind::AnyThread},
                              std::pair{"keep_ui", CommandKind::Synchronous}}) {
      dispatcher.add({name, kind, {{"value", ArgumentType::Text}}, [this, name](const Json& a) {
                        log.push_back(
                            std::string(name) + ":" +
                            std::to_string(a["value"].get_ref<const std::string&>().size()) +
                            (inParser ? "@worker" : "@ui"));
                        return Answer(Json(nullptr));
                      }});
    }
    ordered.parseLargeOn(parser, ui);
  }

  void post(const std::string& message) {
    ordered.handle(message, [this](std::string text) { replies.push_back(Json::parse(text)); });
  }
  // The flag is set just while the parser's queue is being run, which is how the handler knows
  // whether to log "@worker" or "@ui".
  void runParser() {
    inParser = true;
    parser.runAll();
    inParser = false;
  }
  // bytes is the length of the value alone. The JSON around it makes the message longer, so
  // kLargeMessageBytes here is enough for a large message.
  static std::string command(const std::string& name, size_t bytes) {
    return Json{{"kind", "command"}, {"name", name}, {"args", {{"value", std::string(bytes, 'x')}}}}
        .dump();
  }

  testing::QueuedExecutor parser;
  testing::QueuedExecutor ui;
  PageBridge ordered{dispatcher, http, false};
  std::vector<std::string> log;
  std::vector<Json> replies;
  bool inParser = false;
};

TEST_F(LargeMessages, AreParsedByAWorkerAndTheMessagesBehindThemWait) {
  const size_t large = kLargeMessageBytes;
  const struct {
    const char* command;
    // Where the large message's command runs, and the log once the parser has run.
    const char* runs;
    std::vector<std::string> afterParser;
  } rows[] = {
      {"keep_any", "@worker", {"keep_any:" + std::to_string(large) + "@worker"}},
      {"keep_ui", "@ui", {}},
  };
  // With keep_any the large command runs as soon as the parser has read it, so the log has one
  // entry before the UI queue runs. With keep_ui the log is still empty then, because the command
  // waits for the UI. In both cases the small message behind it runs in the UI's turn.
  for (const auto& row : rows) {
    log.clear();
    replies.clear();
    post(command(row.command, large));
    post(command("keep_any", 3));
    EXPECT_TRUE(log.empty()) << "the UI thread handled the large message itself";
    runParser();
    EXPECT_EQ(log, row.afterParser) << row.command;
    ui.runAll();
    EXPECT_EQ(log, (std::vector<std::string>{
                       std::string(row.command) + ":" + std::to_string(large) + row.runs,
                       "keep_any:3@ui"}));
    EXPECT_EQ(replies.size(), 2u);
    // Once settled, a small message is routed at once again.
    post(command("keep_any", 4));
    // Neither queue was run after this post, so the entry proves direct handling.
    EXPECT_EQ(log.back(), "keep_any:4@ui");
  }
}

TEST_F(LargeMessages, TwoLargeMessagesKeepTheirOrderAndABadOneIsAnswered) {
  // A brace followed by kLargeMessageBytes spaces is large enough for the parser but is not valid
  // JSON.
  const std::string junk = "{" + std::string(kLargeMessageBytes, ' ');
  post(command("keep_ui", kLargeMessageBytes));
  post(junk);
  post(command("keep_any", kLargeMessageBytes + 1));
  // One at a time: the second large message waits until the first has been handed on.
  while (!parser.queue.empty() || !ui.queue.empty()) {
    runParser();
    ui.runAll();
  }
  EXPECT_EQ(log, (std::vector<std::string>{
                     "keep_ui:" + std::to_string(kLargeMessageBytes) + "@ui",
                     "keep_any:" + std::to_string(kLargeMessageBytes + 1) + "@worker"}));
  ASSERT_EQ(replies.size(), 3u);
  // The bad message was second and its answer is second too: a refusal keeps its place in the
  // order.
  EXPECT_EQ(replies[1], failure("malformed request"));
}

TEST_F(Bridge, SettlingWaitsForTheMessageBeingParsed) {
  // Atomic because the pool's thread raises it while the test's thread reads it.
  std::atomic<int> kept = 0;
  dispatcher.add(
      {"keep", CommandKind::AnyThread, {{"value", ArgumentType::Text}}, [&kept](const Json&) {
         ++kept;
         return Answer(Json(nullptr));
       }});
  WorkerPool pool(1);
  testing::QueuedExecutor ui;
  PageBridge real{dispatcher, http, false};
  real.parseLargeOn(pool, ui);
  // The pool is a real thread, so the rounds repeat to give different timings a chance.
  for (int i = 0; i < 20; ++i) {
    const std::string message = Json{{"kind", "command"},
                                     {"name", "keep"},
                                     {"args", {{"value", std::string(kLargeMessageBytes, 'c')}}}}
                                    .dump();
    real.handle(message, [](std::string) {});
    // What a lock does before it writes the newest copy.
    real.settle();
    // The UI queue has not been run yet in this round, so the command must have finished during
    // settle, on the worker's side.
    EXPECT_EQ(kept, i + 1);
    // Clears what this round queued for the UI before the next message is sent.
    ui.runAll();
  }
}

TEST(AnswerEnvelope, InvalidUtf8InAnErrorTextIsReplacedNotThrown) {
  // FF cannot occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD. The keys come out in
  // alphabetical order, so error stands before ok.
  EXPECT_EQ(answerEnvelope(Error{"bad \xFF"}), "{\"error\":\"bad \xEF\xBF\xBD\",\"ok\":false}");
}

}  // namespace
}  // namespace nuvrel
