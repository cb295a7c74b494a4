// Randomness, encodings and hashes the service needs, all from libsodium.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::server {

using Bytes = std::vector<unsigned char>;

// Must run once before any other function here; false when libsodium cannot start.
bool crypto_init();

Bytes random_bytes(std::size_t n);
std::string base64_encode(const Bytes& bytes);
// Standard alphabet with canonical padding only; anything else is nullopt.
std::optional<Bytes> base64_decode(std::string_view text);
std::string base64url_nopad(const Bytes& bytes);

// An access token: "nvd_" and 43 URL-safe characters of 32 random bytes.
std::string new_token(std::string_view prefix);
// Tokens, tickets and one-time links are stored only as this hash (hex BLAKE2b-256); they carry
// 256 bits of randomness, so a fast hash is enough.
std::string token_hash(std::string_view token);
// Keyed hash for values with little entropy (backup and e-mail codes), so a copy of the database
// alone cannot test guesses.
std::string keyed_hash(const Bytes& key, std::string_view value);
Bytes keyed_bytes(const Bytes& key, std::string_view value, std::size_t n);

enum class HashCost { normal, fast };
// Slow, salted hash for verifiers the client derived (authHash, pinAuth, recoveryAuthHash).
std::optional<std::string> slow_hash(std::string_view secret, HashCost cost);
bool slow_verify(const std::string& stored, std::string_view secret);

bool equal_ct(std::string_view a, std::string_view b);
std::string uuid_v4();
// Six decimal digits, uniformly drawn.
std::string random_digits(int count);
void wipe(std::string& s);

}  // namespace nuvrel::server
