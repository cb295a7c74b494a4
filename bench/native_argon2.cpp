// Benchmark reference: libsodium's Argon2id at the parameters the web view is measured with.
// The first derivation of the process is reported apart from the later ones, as in the web view,
// and the tag is printed so that a run can be checked against the web view's bytes.
//   native_argon2 PASSWORD SALT_HEX MEMORY_KIB ITERATIONS DERIVATIONS
// Prints: first_ms=F later_ms=L1,L2,... tag=HEX
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kTagBytes = 32;

std::optional<std::vector<unsigned char>> fromHex(std::string_view hex) {
  std::vector<unsigned char> bytes(hex.size() / 2);
  size_t written = 0;
  if (hex.size() % 2 != 0 ||
      sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &written,
                     nullptr) != 0 ||
      written != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<unsigned long long> positive(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || value == 0) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s PASSWORD SALT_HEX MEMORY_KIB ITERATIONS DERIVATIONS\n",
                 argv[0]);
    return 2;
  }
  const std::string password = argv[1];
  const auto salt = fromHex(argv[2]);
  const auto memoryKib = positive(argv[3]);
  const auto iterations = positive(argv[4]);
  const auto derivations = positive(argv[5]);
  if (!salt || salt->size() != crypto_pwhash_SALTBYTES || !memoryKib || !iterations ||
      !derivations) {
    std::fprintf(stderr, "native_argon2: bad arguments (the salt is %u bytes in hex)\n",
                 crypto_pwhash_SALTBYTES);
    return 2;
  }

  // Started before sodium_init: the web view's first figure includes its own set-up too.
  auto start = std::chrono::steady_clock::now();
  if (sodium_init() < 0) {
    std::fprintf(stderr, "native_argon2: sodium_init failed\n");
    return 1;
  }
  std::array<unsigned char, kTagBytes> tag{};
  std::vector<double> times;
  for (unsigned long long i = 0; i < *derivations; ++i) {
    if (i > 0) start = std::chrono::steady_clock::now();
    // libsodium's Argon2id has one lane, the parallelism the vault uses.
    if (crypto_pwhash(tag.data(), tag.size(), password.data(), password.size(), salt->data(),
                      *iterations, static_cast<size_t>(*memoryKib) * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
      std::fprintf(stderr, "native_argon2: crypto_pwhash failed (out of memory?)\n");
      return 1;
    }
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }

  std::array<char, kTagBytes * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), tag.data(), tag.size());
  sodium_memzero(tag.data(), tag.size());
  std::printf("first_ms=%.1f later_ms=", times.front());
  for (size_t i = 1; i < times.size(); ++i) std::printf(i == 1 ? "%.1f" : ",%.1f", times[i]);
  std::printf(" tag=%s\n", hex.data());
  return 0;
}
