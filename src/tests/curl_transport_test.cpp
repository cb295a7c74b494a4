#include "http/curl_transport.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "http/http_gateway.h"
#include "loopback_server.h"

namespace nuvrel {
namespace {

// The gateway and libcurl against a real server on loopback.
class CurlOverLoopback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initialiseCurl(); }

  CurlOverLoopback() {
    server.server.Post(
        "/api/echo", [](const httplib::Request& request, httplib::Response& response) {
          response.status = 200;
          response.set_header("X-Seen-Authorization", request.get_header_value("Authorization"));
          response.set_header("X-Seen-Content-Type", request.get_header_value("Content-Type"));
          response.set_content(request.body, "application/json");
        });
    server.server.Get("/api/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/api/echo");
    });
    server.server.Delete(
        "/api/item", [](const httplib::Request& request, httplib::Response& response) {
          response.status = 404;
          response.set_content(request.method + " " + std::to_string(request.body.size()),
                               "text/plain");
        });
  }

  Answer fetch(Json request) {
    testing::Answers answers;
    gateway.fetch("1", std::move(request), answers.reply());
    EXPECT_EQ(answers.received.size(), 1u);
    return answers.received.empty() ? Answer(Error{"no answer"}) : answers.received[0];
  }

  testing::LoopbackServer server;
  CurlTransport transport{false, true};
  testing::InlineExecutor workers;
  HttpGateway gateway{{server.origin(), true}, transport, workers};
};

TEST_F(CurlOverLoopback, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
  Answer answer = fetch(
      {{"method", "POST"},
       {"url", server.origin() + "/api/echo"},
       {"headers", {{"authorization", "Bearer nvd_abc"}, {"content-type", "application/json"}}},
       {"body", R"({"pin":"١٢٣٤"})"}});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ((*answer)["status"], 200);
  EXPECT_EQ((*answer)["body"], R"({"pin":"١٢٣٤"})");
  EXPECT_EQ((*answer)["headers"]["x-seen-authorization"], "Bearer nvd_abc");
  EXPECT_EQ((*answer)["headers"]["x-seen-content-type"], "application/json");
}

TEST_F(CurlOverLoopback, ErrorStatusesAreAnswersAndDeleteSendsNoForm) {
  Answer answer = fetch({{"method", "DELETE"}, {"url", server.origin() + "/api/item"}});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ((*answer)["status"], 404);
  EXPECT_EQ((*answer)["body"], "DELETE 0");
}

TEST_F(CurlOverLoopback, ARedirectIsNotFollowed) {
  Answer answer = fetch({{"method", "GET"}, {"url", server.origin() + "/api/moved"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, "redirect refused");
}

TEST_F(CurlOverLoopback, NothingListeningIsAFailureWithCurlsText) {
  HttpGateway closed{{"http://127.0.0.1:9", true}, transport, workers};
  testing::Answers answers;
  closed.fetch("1", {{"method", "GET"}, {"url", "http://127.0.0.1:9/api"}}, answers.reply());
  ASSERT_EQ(answers.received.size(), 1u);
  ASSERT_FALSE(answers.received[0].ok());
  EXPECT_NE(answers.received[0].error().message.find("127.0.0.1"), std::string::npos)
      << answers.received[0].error().message;
}

TEST_F(CurlOverLoopback, AnHttpsOnlyTransportRefusesPlainHttp) {
  CurlTransport httpsOnly{true, true};
  std::atomic<bool> cancelled{false};
  Result<HttpResponse> response =
      httpsOnly.perform({"GET", server.origin() + "/api/moved", {}, std::nullopt}, cancelled);
  ASSERT_FALSE(response.ok());
}

TEST_F(CurlOverLoopback, ACancelledTransferStops) {
  std::atomic<bool> cancelled{true};
  Result<HttpResponse> response =
      transport.perform({"GET", server.origin() + "/api/moved", {}, std::nullopt}, cancelled);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message, "cancelled");
}

}  // namespace
}  // namespace nuvrel
