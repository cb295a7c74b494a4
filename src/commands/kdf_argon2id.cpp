#include "commands/kdf_argon2id.h"

#include <argon2.h>
#include <malloc.h>
#include <sodium.h>
#include <sys/mman.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/secure_wipe.h"
#include "bridge/arguments.h"

namespace nuvrel {
namespace {

// Written as the page writes it: "nothing" when absent, else the value as JSON.
std::string outOfRange(std::string_view name, const Json& params) {
  const auto member = params.is_object() ? params.find(name) : params.end();
  const std::string arrived =
      params.is_object() && member != params.end() ? member->dump() : "nothing";
  return "KDF parameter \"" + std::string(name) + "\" is out of range, got " + arrived;
}

std::optional<uint64_t> boundedInteger(const Json& params, const char* name, uint64_t min,
                                       uint64_t max) {
  if (!params.is_object()) return std::nullopt;
  auto member = params.find(name);
  if (member == params.end()) return std::nullopt;
  // 19456.0 is the same number to the page, where every number is a double.
  double value = 0;
  if (member->is_number_unsigned()) {
    const uint64_t whole = member->get<uint64_t>();
    if (whole < min || whole > max) return std::nullopt;
    return whole;
  }
  if (!member->is_number()) return std::nullopt;
  value = member->get<double>();
  if (!(value >= static_cast<double>(min) && value <= static_cast<double>(max)) ||
      value != static_cast<double>(static_cast<uint64_t>(value))) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(value);
}

// The reference library's work memory comes straight from the kernel and goes straight back:
// nothing of it stays in the allocator's free lists, and it is kept out of core dumps.
int mapWorkMemory(uint8_t** memory, size_t bytes) {
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    *memory = nullptr;
    return ARGON2_MEMORY_ALLOCATION_ERROR;
  }
  madvise(pages, bytes, MADV_DONTDUMP);
  *memory = static_cast<uint8_t*>(pages);
  return ARGON2_OK;
}

void unmapWorkMemory(uint8_t* memory, size_t bytes) {
  if (memory != nullptr) munmap(memory, bytes);
}

Result<KdfTag> deriveWithLanes(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                               const KdfParams& params) {
  KdfTag tag{};
  argon2_context context{};
  context.out = tag.data();
  context.outlen = static_cast<uint32_t>(tag.size());
  // Read only: the password-clearing flag stays off, the caller owns and wipes the bytes.
  context.pwd = const_cast<uint8_t*>(password.data());
  context.pwdlen = static_cast<uint32_t>(password.size());
  context.salt = const_cast<uint8_t*>(salt.data());
  context.saltlen = static_cast<uint32_t>(salt.size());
  context.t_cost = static_cast<uint32_t>(params.iterations);
  context.m_cost = static_cast<uint32_t>(params.memoryKib);
  context.lanes = static_cast<uint32_t>(params.parallelism);
  context.threads = context.lanes;
  context.version = ARGON2_VERSION_13;
  context.allocate_cbk = mapWorkMemory;
  context.free_cbk = unmapWorkMemory;
  context.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&context, Argon2_id);
  if (rc != ARGON2_OK) {
    wipe(tag.data(), tag.size());
    return Error{rc == ARGON2_MEMORY_ALLOCATION_ERROR
                     ? "Argon2id failed: out of memory"
                     : std::string("Argon2id failed: ") + argon2_error_message(rc)};
  }
  return tag;
}

Result<std::vector<uint8_t>> fromBase64(const std::string& text, std::string_view name) {
  std::optional<std::vector<uint8_t>> bytes = decodeBase64(text);
  if (!bytes) return Error{std::string(name) + " must be base64"};
  return std::move(*bytes);
}

}  // namespace

Result<KdfParams> readKdfParams(const Json& params) {
  KdfParams read{};
  const struct {
    const char* name;
    uint64_t KdfParams::*field;
  } order[] = {{"memoryKib", &KdfParams::memoryKib},
               {"iterations", &KdfParams::iterations},
               {"parallelism", &KdfParams::parallelism}};
  for (const auto& [name, field] : order) {
    const std::optional<uint64_t> value =
        boundedInteger(params, name, kMinKdfParams.*field, kMaxKdfParams.*field);
    if (!value) return Error{outOfRange(name, params)};
    read.*field = *value;
  }
  return read;
}

Result<KdfTag> deriveArgon2id(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                              const KdfParams& params) {
  if (salt.size() != kKdfSaltBytes) {
    return Error{"KDF salt must be 16 bytes, got " + std::to_string(salt.size())};
  }
  for (const auto [value, min, max] :
       {std::array{params.memoryKib, kMinKdfParams.memoryKib, kMaxKdfParams.memoryKib},
        std::array{params.iterations, kMinKdfParams.iterations, kMaxKdfParams.iterations},
        std::array{params.parallelism, kMinKdfParams.parallelism, kMaxKdfParams.parallelism}}) {
    if (value < min || value > max) return Error{"KDF parameters are out of range"};
  }
  // Without it libsodium runs its portable Argon2 code, not the vector code this processor has:
  // about a third slower.
  if (sodium_init() < 0) return Error{"Argon2id failed: libsodium is not usable"};
  Result<KdfTag> result = Error{"Argon2id failed"};
  if (params.parallelism == 1) {
    // libsodium's own code is the fastest here; it maps its work memory and unmaps it at the end.
    KdfTag tag{};
    if (crypto_pwhash(tag.data(), tag.size(), reinterpret_cast<const char*>(password.data()),
                      password.size(), salt.data(), params.iterations, params.memoryKib * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) == 0) {
      result = tag;
    } else {
      result = Error{"Argon2id failed: out of memory"};
    }
    wipe(tag.data(), tag.size());
  } else {
    result = deriveWithLanes(password, salt, params);
  }
  // Anything the libraries took from the allocator goes back to the system too.
  malloc_trim(0);
  return result;
}

Answer kdfArgon2id(const Json& args) {
  // The work factor is checked before anything is decoded or allocated.
  const auto member = args.find("params");
  Result<KdfParams> params = readKdfParams(member != args.end() ? *member : Json(nullptr));
  if (!params) return params.error();
  Result<std::vector<uint8_t>> salt = fromBase64(textArgument(args, "salt"), "salt");
  if (!salt) return salt.error();
  Result<std::vector<uint8_t>> decoded = fromBase64(textArgument(args, "password"), "password");
  if (!decoded) return decoded.error();
  WipeOnExit wipePassword(*decoded);
  Result<KdfTag> tag = deriveArgon2id(*decoded, *salt, *params);
  if (!tag) return tag.error();
  Json answer = encodeBase64(*tag);
  wipe(tag->data(), tag->size());
  return answer;
}

}  // namespace nuvrel
