#include "http/http_gateway.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace nuvrel {
namespace {

// Records what would have gone on the wire and answers from a script.
class ScriptedTransport final : public HttpTransport {
 public:
  Result<HttpResponse> perform(const HttpRequest& request,
                               const std::atomic<bool>& cancelled) override {
    sent.push_back(request);
    if (cancelled.load()) return Error{"cancelled"};
    return answer;
  }
  std::vector<HttpRequest> sent;
  Result<HttpResponse> answer = HttpResponse{200, {{"content-type", "application/json"}}, "{}"};
};

Json request(std::string url, std::string method = "GET") {
  return Json{{"method", method}, {"url", url}, {"headers", Json::object()}, {"body", nullptr}};
}

class Gateway : public ::testing::Test {
 protected:
  Answer fetch(Json body, const std::string& id = "1") {
    testing::Answers answers;
    gateway.fetch(id, std::move(body), answers.reply());
    workers.runAll();
    EXPECT_EQ(answers.received.size(), 1u);
    return answers.received.empty() ? Answer(Error{"no answer"}) : answers.received[0];
  }

  ScriptedTransport transport;
  testing::QueuedExecutor workers;
  HttpGateway gateway{{"http://127.0.0.1:47613", true}, transport, workers};
};

TEST_F(Gateway, AnswersStatusHeadersAndBody) {
  transport.answer = HttpResponse{
      201, {{"x-a", "1"}, {"x-a", "2"}, {"content-type", "application/json"}}, R"({"ok":true})"};
  Json sent = request("http://127.0.0.1:47613/api/desktop/auth/login", "POST");
  sent["headers"] = {{"Authorization", "Bearer nvd_x"}, {"content-type", "application/json"}};
  sent["body"] = R"({"email":"a@b.c"})";
  Answer answer = fetch(sent);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(*answer, (Json{{"status", 201},
                           {"headers", {{"x-a", "1, 2"}, {"content-type", "application/json"}}},
                           {"body", R"({"ok":true})"}}));
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.sent[0].method, "POST");
  EXPECT_EQ(transport.sent[0].headers,
            (HttpHeaders{{"authorization", "Bearer nvd_x"}, {"content-type", "application/json"}}));
}

TEST_F(Gateway, RefusedRequestsNeverReachTheTransport) {
  const std::pair<Json, const char*> rows[] = {
      {request("http://127.0.0.1:47614/api"), "URL refused: outside the service origin"},
      {request("https://127.0.0.1:47613/api"), "URL refused: outside the service origin"},
      {request("http://127.0.0.1:47613@evil.example/"), "URL refused: user info not allowed"},
      {request("http://127.0.0.1:47613/a%2Fb"), "URL refused: encoded separator in the path"},
      {request("http://127.0.0.1:47613/a", "PATCH"), "method not allowed"},
      {request("http://127.0.0.1:47613/a", "get"), "method not allowed"},
      {Json{{"method", "GET"}}, "the request has no url"},
      {Json("GET /"), "the request must be a JSON object"},
      {[] {
         Json r = request("http://127.0.0.1:47613/a");
         r["body"] = "x";
         return r;
       }(),
       "a GET request has no body"},
      {[] {
         Json r = request("http://127.0.0.1:47613/a");
         r["headers"] = {{"Host", "evil.example"}};
         return r;
       }(),
       "header not allowed: host"},
      {[] {
         Json r = request("http://127.0.0.1:47613/a");
         r["headers"] = {{"x-a", "1\r\nx-b: 2"}};
         return r;
       }(),
       "bad header value"},
      {[] {
         Json r = request("http://127.0.0.1:47613/a");
         r["headers"] = {{"bad name", "1"}};
         return r;
       }(),
       "bad header name"},
      {[] {
         Json r = request("http://127.0.0.1:47613/a");
         r["headers"] = {{"Authorization", "Bearer a"}, {"authorization", "Bearer b"}};
         return r;
       }(),
       "duplicate header: authorization"},
  };
  for (const auto& [body, error] : rows) {
    Answer answer = fetch(body);
    ASSERT_FALSE(answer.ok()) << body.dump();
    EXPECT_EQ(answer.error().message, error) << body.dump();
  }
  EXPECT_TRUE(transport.sent.empty());
}

TEST_F(Gateway, ARedirectIsAFailedRequest) {
  for (long status : {301L, 302L, 303L, 307L, 308L}) {
    transport.answer = HttpResponse{status, {{"location", "https://evil.example/"}}, ""};
    Answer answer = fetch(request("http://127.0.0.1:47613/api"));
    ASSERT_FALSE(answer.ok()) << status;
    EXPECT_EQ(answer.error().message, "redirect refused");
  }
}

TEST_F(Gateway, AnswersThatAreNotUtf8AreDecodedWithReplacements) {
  transport.answer = HttpResponse{200,
                                  {},
                                  "a\xFF"
                                  "b"};
  EXPECT_EQ((*fetch(request("http://127.0.0.1:47613/api")))["body"],
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(Gateway, CancelBeforeTheWorkerRunsAnswersCancelled) {
  testing::Answers answers;
  gateway.fetch("7", request("http://127.0.0.1:47613/slow"), answers.reply());
  gateway.cancel("7");
  gateway.cancel("unknown");
  workers.runAll();
  ASSERT_EQ(answers.received.size(), 1u);
  EXPECT_EQ(answers.received[0].error().message, "cancelled");
}

TEST(GatewayOrigin, PlainHttpOnlyForLoopbackInDevelopmentBuilds) {
  ScriptedTransport transport;
  testing::InlineExecutor workers;
  const std::tuple<const char*, bool, bool> rows[] = {
      {"http://127.0.0.1:47613", true, true},
      {"http://127.0.0.1:47613", false, false},
      {"http://vault.example.com", true, false},
      {"https://vault.example.com", false, true},
  };
  for (const auto& [origin, allowLoopback, usable] : rows) {
    HttpGateway gateway({origin, allowLoopback}, transport, workers);
    testing::Answers answers;
    gateway.fetch("1", request(std::string(origin) + "/api"), answers.reply());
    ASSERT_EQ(answers.received.size(), 1u);
    EXPECT_EQ(answers.received[0].ok(), usable) << origin << " " << allowLoopback;
  }
}

}  // namespace
}  // namespace nuvrel
