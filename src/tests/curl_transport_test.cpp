#include "http/curl_transport.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes.h"
#include "http/http_gateway.h"
#include "loopback_server.h"
#include "temp_folder.h"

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

// A self-signed certificate for 127.0.0.1 (made with openssl req -x509, P-256, 100 years): a peer
// that no trusted authority vouches for.
constexpr const char* kSelfSignedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUQ+NpfXqa+kmzPdcP6eJyEFcg8kowCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjEwMDQyMFoYDzIxMjYxMTIy
MTAwNDIwWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAS/RSUGyt3efHj142BqvGatbw6G1nQPSAsj7lAFJmDf2unrgEBhb0GW
9uvaZIfM9Winv7iEF6ObnUe/4V/3j0q9o2QwYjAdBgNVHQ4EFgQUuk/7Con175o7
8nIQ0XaWnNdWiBMwHwYDVR0jBBgwFoAUuk/7Con175o78nIQ0XaWnNdWiBMwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IGkm+dKZxE5o7z13BYmOXerIZ50wvL8VW8zvgJ5vFDNxAiEAiBir9542M2zoE825
uJO4GQIPSlv7CdtvN2QkXdIvhmE=
-----END CERTIFICATE-----)";
constexpr const char* kSelfSignedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgOEWY59QfDW6uz/og
BnHj/e7u8gBSgLQIcoz6P0xQFiyhRANCAAS/RSUGyt3efHj142BqvGatbw6G1nQP
SAsj7lAFJmDf2unrgEBhb0GW9uvaZIfM9Winv7iEF6ObnUe/4V/3j0q9
-----END PRIVATE KEY-----)";

TEST(CurlOverTls, AnUntrustedCertificateIsRefused) {
  initialiseCurl();
  const testing::TempFolder folder;
  const std::string certificate = folder / "cert.pem";
  const std::string key = folder / "key.pem";
  std::ofstream(certificate) << kSelfSignedCertificate << "\n";
  std::ofstream(key) << kSelfSignedKey << "\n";

  httplib::SSLServer server(certificate.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  int requests = 0;
  server.Get("/api", [&requests](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_content("{}", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  CurlTransport transport{true, true};
  std::atomic<bool> cancelled{false};
  Result<HttpResponse> response = transport.perform(
      {"GET", "https://127.0.0.1:" + std::to_string(port) + "/api", {}, std::nullopt}, cancelled);
  server.stop();
  thread.join();

  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().message.find("certificate"), std::string::npos)
      << response.error().message;
  EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace nuvrel
