#include "update/updater.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"
#include "tests/minisign_fixtures.h"

#include <chrono>
#include <map>
#include <optional>
#include <thread>

namespace nuvrel {
namespace {

using test_support::base64;

std::string fixture(const std::string& name) { return test_support::minisignFixture(name); }

// Answers by URL and records every request.
struct Web {
  std::map<std::string, HttpResponse> answers;
  std::vector<HttpRequest> requests;
  std::vector<bool> httpsOnly;
};

class ScriptedTransport final : public HttpTransport {
 public:
  explicit ScriptedTransport(Web& web) : web_(web) {}
  Result<HttpResponse> perform(const HttpRequest& request, const std::atomic<bool>&) override {
    web_.requests.push_back(request);
    auto found = web_.answers.find(request.url);
    if (found == web_.answers.end()) return Error{"connection refused"};
    return found->second;
  }

 private:
  Web& web_;
};

constexpr const char* kEndpoint = "http://127.0.0.1:47613/desktop/latest.json";
constexpr const char* kArtifact = "http://127.0.0.1:47613/desktop/nuvrel";

struct Fixture {
  Web web;
  testing::RecordingEvents events;
  testing::RecordingInstaller installer;
  int restarts = 0;

  Updater updater(bool allowPlainLoopback = true) {
    return Updater(
        {kEndpoint, base64(fixture("release.pub")), "0.10.7", "linux-x86_64", allowPlainLoopback},
        [this](bool httpsOnly, bool) {
          web.httpsOnly.push_back(httpsOnly);
          return std::make_unique<ScriptedTransport>(web);
        },
        events, installer, [this] { ++restarts; });
  }

  void offer(const std::string& version, const std::string& signature,
             const std::string& extra = "") {
    Json manifest = {
        {"version", version},
        {"platforms", {{"linux-x86_64", {{"url", kArtifact}, {"signature", signature}}}}}};
    if (!extra.empty()) manifest["notes"] = extra;
    web.answers[kEndpoint] = {200, {}, manifest.dump()};
  }
};

TEST(Updater, CheckAnswersNullOrTheNewerVersion) {
  struct Row {
    const char* what;
    HttpResponse manifest;
    std::optional<Json> answer;  // nullopt: an error
  };
  const Row rows[] = {
      {"no content", {204, {}, ""}, Json(nullptr)},
      {"same version",
       {200, {}, R"({"version":"0.10.7","url":"u","signature":"s"})"},
       Json(nullptr)},
      {"older, no entry", {200, {}, R"({"version":"0.9.0"})"}, Json(nullptr)},
      {"pre-release of the current", {200, {}, R"({"version":"0.10.7-rc.1"})"}, Json(nullptr)},
      {"newer without notes",
       {200, {}, R"({"version":"0.10.8","url":"u","signature":"s"})"},
       Json{{"version", "0.10.8"}, {"notes", nullptr}}},
      {"newer with notes",
       {200, {}, R"({"version":"1.0.0","notes":"n","url":"u","signature":"s"})"},
       Json{{"version", "1.0.0"}, {"notes", "n"}}},
      {"newer without an entry", {200, {}, R"({"version":"0.10.8"})"}, std::nullopt},
      {"server error", {500, {}, ""}, std::nullopt},
      {"invalid manifest", {200, {}, "<html>"}, std::nullopt},
  };
  for (const Row& row : rows) {
    Fixture f;
    f.web.answers[kEndpoint] = row.manifest;
    Answer answer = f.updater().check();
    if (row.answer) {
      ASSERT_TRUE(answer.ok()) << row.what << ": " << answer.error().message;
      EXPECT_EQ(*answer, *row.answer) << row.what;
      EXPECT_EQ(answer->dump(), row.answer->dump()) << row.what;  // member order
    } else {
      EXPECT_FALSE(answer.ok()) << row.what;
    }
    ASSERT_EQ(f.web.requests.size(), 1u);
    EXPECT_EQ(f.web.requests[0].headers, (HttpHeaders{{"accept", "application/json"}}));
    EXPECT_TRUE(f.events.events.empty()) << row.what;
  }
}

TEST(Updater, InstallsOnlyAVerifiedArtifactAfterLocking) {
  const std::string artifact = fixture("release.bin");
  const std::string good = base64(fixture("release.bin.minisig"));
  struct Row {
    const char* what;
    std::string signature;
    HttpResponse download;
    const char* error;  // nullptr: installed
    std::string announced = "0.10.8";
  };
  const Row rows[] = {
      {"good", good, {200, {}, artifact}, nullptr},
      // An older release's genuine file announced as a new version.
      {"rolled back",
       base64(fixture("version-0.10.5.minisig")),
       {200, {}, artifact},
       "the update is signed as version 0.10.5, but version 99.0.0 was announced",
       "99.0.0"},
      {"other version",
       base64(fixture("version-0.10.9.minisig")),
       {200, {}, artifact},
       "the update is signed as version 0.10.9, but version 0.10.8 was announced"},
      {"other platform",
       base64(fixture("other-platform.minisig")),
       {200, {}, artifact},
       "the update is signed for windows-x86_64, not for linux-x86_64"},
      {"no version signed",
       base64(fixture("unbound.minisig")),
       {200, {}, artifact},
       "the update signature does not name its version and platform"},
      {"other key",
       base64(fixture("other-key.minisig")),
       {200, {}, artifact},
       "the update was signed with another key"},
      {"altered artifact",
       good,
       {200, {}, artifact + " "},
       "the update's signature does not match its content"},
      {"missing artifact",
       good,
       {404, {}, ""},
       "Download request failed with status: 404 Not Found"},
      {"odd status", good, {599, {}, ""}, "Download request failed with status: 599"},
  };
  for (const Row& row : rows) {
    Fixture f;
    f.offer(row.announced, row.signature);
    f.web.answers[kArtifact] = row.download;
    Answer answer = f.updater().install();
    EXPECT_EQ(f.events.events, std::vector<std::string>{"nuvrel://lock \"update\""}) << row.what;
    ASSERT_EQ(f.web.requests.size(), 2u) << row.what;
    EXPECT_EQ(f.web.requests[1].headers, (HttpHeaders{{"accept", "application/octet-stream"}}));
    if (row.error == nullptr) {
      ASSERT_TRUE(answer.ok()) << row.what << ": " << answer.error().message;
      EXPECT_EQ(f.installer.installed, std::vector<std::string>{artifact});
      EXPECT_EQ(f.restarts, 1);
    } else {
      ASSERT_FALSE(answer.ok()) << row.what;
      EXPECT_EQ(answer.error().message, row.error) << row.what;
      EXPECT_TRUE(f.installer.installed.empty()) << row.what;
      EXPECT_EQ(f.restarts, 0) << row.what;
    }
  }
}

// Waits for the artefact until the request is cancelled, as a slow download would.
class StalledTransport final : public HttpTransport {
 public:
  explicit StalledTransport(std::atomic<bool>& entered) : entered_(entered) {}
  Result<HttpResponse> perform(const HttpRequest& request,
                               const std::atomic<bool>& cancelled) override {
    if (request.url != kArtifact) return HttpResponse{200, {}, manifest};
    entered_ = true;
    for (int waited = 0; waited < 100 && !cancelled; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (cancelled) return Error{"cancelled"};
    return HttpResponse{200, {}, fixture("release.bin")};
  }
  std::string manifest;

 private:
  std::atomic<bool>& entered_;
};

TEST(Updater, CancelEndsARunningDownloadAndInstallsNothing) {
  Fixture f;
  std::atomic<bool> entered = false;
  f.offer("0.10.8", base64(fixture("release.bin.minisig")));
  const std::string manifest = f.web.answers[kEndpoint].body;
  Updater updater(
      {kEndpoint, base64(fixture("release.pub")), "0.10.7", "linux-x86_64", true},
      [&](bool, bool) {
        auto transport = std::make_unique<StalledTransport>(entered);
        transport->manifest = manifest;
        return transport;
      },
      f.events, f.installer, [&f] { ++f.restarts; });
  std::optional<Answer> answer;
  std::thread download([&] { answer = updater.install(); });
  while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  updater.cancel();
  download.join();
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error().message, "cancelled");
  EXPECT_TRUE(f.installer.installed.empty());
  EXPECT_EQ(f.restarts, 0);
}

TEST(Updater, NothingNewerInstallsNothingAndDoesNotLock) {
  Fixture f;
  f.web.answers[kEndpoint] = {204, {}, ""};
  Answer answer = f.updater().install();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, Json(false));
  EXPECT_TRUE(f.events.events.empty());
  EXPECT_EQ(f.web.requests.size(), 1u);
}

TEST(Updater, PlainHttpOnlyToLoopbackAndOnlyOutsideRelease) {
  Fixture release;
  release.web.answers[kEndpoint] = {204, {}, ""};
  EXPECT_EQ(release.updater(false).check().error().message, "updates are fetched over HTTPS only");
  EXPECT_TRUE(release.web.requests.empty());

  Fixture remote;
  remote.offer("0.10.8", "s");
  remote.web.answers[kEndpoint].body =
      R"({"version":"0.10.8","url":"http://example.com/nuvrel","signature":"s"})";
  EXPECT_EQ(remote.updater().install().error().message, "updates are fetched over HTTPS only");
  EXPECT_EQ(remote.web.requests.size(), 1u);
  EXPECT_EQ(remote.web.httpsOnly, std::vector<bool>{false});
}

}  // namespace
}  // namespace nuvrel
