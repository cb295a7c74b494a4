#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/json.h"
#include "base/result.h"
#include "commands/command_table.h"

namespace nuvrel {

// Argon2id v1.3 work factors, as the page names them.
struct KdfParams {
  uint64_t memoryKib;
  uint64_t iterations;
  uint64_t parallelism;
};

// The page's bounds, from the same table: a hostile service answer must not choose the work factor.
inline constexpr KdfParams kMinKdfParams{command_table::kKdfMin[0], command_table::kKdfMin[1],
                                         command_table::kKdfMin[2]};
inline constexpr KdfParams kMaxKdfParams{command_table::kKdfMax[0], command_table::kKdfMax[1],
                                         command_table::kKdfMax[2]};
inline constexpr size_t kKdfSaltBytes = 16;
inline constexpr size_t kKdfTagBytes = 32;

using KdfTag = std::array<uint8_t, kKdfTagBytes>;

// Reads {memoryKib, iterations, parallelism} from JSON; the first member that is missing, not an
// integer or out of bounds is named in the same words the page uses.
Result<KdfParams> readKdfParams(const Json& params);

// Argon2id v1.3, 32-byte raw tag. One lane runs on libsodium, more lanes on the reference
// library with a thread per lane. The work memory is wiped and handed back to the system before
// this returns; the caller wipes the password and the tag.
Result<KdfTag> deriveArgon2id(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                              const KdfParams& params);

// kdf_argon2id {password: base64, salt: base64, params: {memoryKib, iterations, parallelism}}
// answers the tag in base64. For the worker pool: a derivation takes a good part of a second.
Answer kdfArgon2id(const Json& args);

}  // namespace nuvrel
