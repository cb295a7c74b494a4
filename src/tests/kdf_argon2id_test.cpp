#include "commands/kdf_argon2id.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "tests/fakes.h"

namespace nuvrel {
namespace {

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string hex(std::span<const uint8_t> data) {
  std::string out(data.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data.data(), data.size());
  out.pop_back();
  return out;
}

std::string base64(std::string_view text) { return encodeBase64(text); }

// Made by Debian's `argon2` command (the reference library), e.g.
//   printf '%s' 'correct horse battery staple' |
//     argon2 nuvrel-kat-salt1 -id -t 2 -k 19456 -p 3 -l 32 -r
// The page's tests hold the same vectors for its WebAssembly build.
struct KnownAnswer {
  const char* name;
  std::string password;
  const char* salt;
  KdfParams params;
  const char* tag;
};

const KnownAnswer kKnownAnswers[] = {
    {"minimum", "correct horse battery staple", "nuvrel-kat-salt1", kMinKdfParams,
     "69f14ab414a01b44e763ed0893a7f34858c2379c75f2e44a665dcecef2529913"},
    {"two lanes",
     "correct horse battery staple",
     "nuvrel-kat-salt2",
     {19456, 2, 2},
     "936e4f6d5adc75ee9d8631e736c048fbd4c325d9fb15db349a3fa10b968ec884"},
    {"three lanes",
     "correct horse battery staple",
     "nuvrel-kat-salt1",
     {19456, 2, 3},
     "4b35cca55929e206d937bd0efd5059157cdf9c79439b735ac7f46f5bd45ec0d3"},
    {"four lanes",
     "correct horse battery staple",
     "nuvrel-kat-salt1",
     {19456, 2, 4},
     "6753a018400ab381eb5e0586d9305fcfb451c0cf59a77e98c4cfb0183cdf27a6"},
    {"ten iterations",
     "correct horse battery staple",
     "nuvrel-kat-salt1",
     {19456, 10, 1},
     "0760870c5084b1fe25fcb7f707dc5229c284078169baa3322e9748b03463c8ef"},
    {"default parameters",
     "benchmark password",
     "nuvrel-kat-salt1",
     {65536, 3, 1},
     "f8fe6cca106a84fdded6a685ac871d15f5a5000c8b1beb9a2bb4fd45f00d27d4"},
    // NFKC of "\uFB01\uFF11\uFF12\uFF13" and of "\u0633\uFEFB\u0645", as the page sends them.
    {"normalised ligature", "fi123", "nuvrel-kat-salt1", kMinKdfParams,
     "36e24a630485434d54d4a2c868b0a4578804abb5689c320621e0483e00ca621f"},
    {"normalised Arabic", "\u0633\u0644\u0627\u0645", "nuvrel-kat-salt1", kMinKdfParams,
     "515e14e01378599bd229c4edc2f9272725c2ba08dac6ec92d04d2cd0862924b5"},
    {"one space", " ", "nuvrel-kat-salt1", kMinKdfParams,
     "8f18d23d75dd8ac87ae2792bb4c31f50ca5a2c6e8efa0ecfad60138ecd2853b9"},
};

TEST(KdfArgon2id, MatchesTheReferenceLibraryOnEveryLaneCount) {
  for (const KnownAnswer& row : kKnownAnswers) {
    Result<KdfTag> tag = deriveArgon2id(bytes(row.password), bytes(row.salt), row.params);
    ASSERT_TRUE(tag.ok()) << row.name << ": " << tag.error().message;
    EXPECT_EQ(hex(*tag), row.tag) << row.name;
  }
}

// Through the host's own registration, so that the table's arguments and worker flag are tested.
class KdfCommand : public ::testing::Test {
 protected:
  std::optional<Answer> send(const Json& args) {
    std::optional<Answer> answer;
    host.dispatcher.dispatch("kdf_argon2id", args, [&](Answer a) { answer = std::move(a); });
    host.workers.runAll();
    return answer;
  }

  static Json args(Json params, std::string salt = base64("nuvrel-kat-salt1")) {
    return {{"password", base64("correct horse battery staple")},
            {"salt", std::move(salt)},
            {"params", std::move(params)}};
  }

  testing::FakeHost host;
};

TEST_F(KdfCommand, DerivesOnTheWorkerPoolAndAnswersTheTagInBase64) {
  std::optional<Answer> answer;
  host.dispatcher.dispatch("kdf_argon2id",
                           args({{"memoryKib", 19456}, {"iterations", 2}, {"parallelism", 1}}),
                           [&](Answer a) { answer = std::move(a); });
  EXPECT_FALSE(answer) << "derived on the thread that delivered the request";
  ASSERT_EQ(host.workers.queue.size(), 1u);
  host.workers.runAll();
  ASSERT_TRUE(answer && answer->ok()) << (answer ? answer->error().message : "no answer");
  std::vector<uint8_t> tag(32);
  const std::string text = answer->value().get<std::string>();
  ASSERT_EQ(sodium_base642bin(tag.data(), tag.size(), text.data(), text.size(), nullptr, nullptr,
                              nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(hex(tag), kKnownAnswers[0].tag);
}

TEST_F(KdfCommand, RefusesWhatThePageRefusesWithTheSameWords) {
  const Json good = {{"memoryKib", 19456}, {"iterations", 2}, {"parallelism", 1}};
  const auto with = [&](const char* name, Json value) {
    Json params = good;
    params[name] = std::move(value);
    return params;
  };
  const std::pair<Json, std::string> rows[] = {
      {with("memoryKib", 19455), R"("memoryKib" is out of range, got 19455)"},
      {with("memoryKib", 1048577), R"("memoryKib" is out of range, got 1048577)"},
      // Refused before any of the terabyte is asked for.
      {with("memoryKib", 1ull << 40), R"("memoryKib" is out of range, got 1099511627776)"},
      {with("memoryKib", 19456.5), R"("memoryKib" is out of range, got 19456.5)"},
      {with("memoryKib", -19456), R"("memoryKib" is out of range, got -19456)"},
      {with("memoryKib", "19456"), R"("memoryKib" is out of range, got "19456")"},
      {with("iterations", 1), R"("iterations" is out of range, got 1)"},
      {with("iterations", 11), R"("iterations" is out of range, got 11)"},
      {with("iterations", nullptr), R"("iterations" is out of range, got null)"},
      {with("parallelism", 0), R"("parallelism" is out of range, got 0)"},
      {with("parallelism", 5), R"("parallelism" is out of range, got 5)"},
      {Json{{"memoryKib", 0}, {"iterations", 0}, {"parallelism", 0}},
       R"("memoryKib" is out of range, got 0)"},
      {Json::object(), R"("memoryKib" is out of range, got nothing)"},
      {nullptr, R"("memoryKib" is out of range, got nothing)"},
  };
  for (const auto& [params, message] : rows) {
    std::optional<Answer> answer = send(args(params));
    ASSERT_TRUE(answer && !answer->ok()) << params.dump();
    EXPECT_EQ(answer->error().message, "KDF parameter " + message) << params.dump();
  }
  // A whole number sent as a double is the same number to the page.
  EXPECT_TRUE(send(args(with("memoryKib", 19456.0)))->ok());
}

TEST_F(KdfCommand, SaysWhatArrivedWhenTheInputsAreWrong) {
  const Json params = {{"memoryKib", 19456}, {"iterations", 2}, {"parallelism", 1}};
  const std::pair<Json, std::string> rows[] = {
      {args(params, base64("twelve bytes")), "KDF salt must be 16 bytes, got 12"},
      {args(params, base64("seventeen-bytes!!")), "KDF salt must be 16 bytes, got 17"},
      {args(params, "not base64!"), "salt must be base64"},
      {Json{{"password", "%%%"}, {"salt", base64("nuvrel-kat-salt1")}, {"params", params}},
       "password must be base64"},
      {Json{{"salt", base64("nuvrel-kat-salt1")}, {"params", params}},
       R"(missing argument "password" for command "kdf_argon2id")"},
  };
  for (const auto& [request, message] : rows) {
    std::optional<Answer> answer = send(request);
    ASSERT_TRUE(answer && !answer->ok()) << message;
    EXPECT_EQ(answer->error().message, message);
  }
}

size_t residentKib() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

TEST(KdfArgon2id, SetsUpLibsodiumSoThatItPicksTheProcessorsArgon2Code) {
  // In a process of its own: other tests may have set the library up already.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const bool derived = deriveArgon2id(bytes("pw"), bytes("nuvrel-kat-salt1"), kMinKdfParams).ok();
    // 1: already set up, by the derivation.
    _exit(derived && sodium_init() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(KdfArgon2id, GivesTheWorkMemoryBackToTheSystem) {
  // 128 MiB of work memory on one lane (libsodium) and on two (the reference library).
  for (uint64_t lanes : {1, 2}) {
    const size_t before = residentKib();
    Result<KdfTag> tag = deriveArgon2id(bytes("pw"), bytes("nuvrel-kat-salt1"), {131072, 2, lanes});
    ASSERT_TRUE(tag.ok()) << tag.error().message;
    EXPECT_LT(residentKib(), before + 16 * 1024) << lanes << " lane(s)";
  }
}

}  // namespace
}  // namespace nuvrel
