// Time-based one-time codes (RFC 6238 over RFC 4226, HMAC-SHA-1, 30-second steps).
#pragma once

#include "crypto.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvrel::server {

std::string base32_encode(const Bytes& bytes);  // RFC 4648 alphabet, no padding
std::optional<Bytes> base32_decode(std::string_view text);

// The HOTP value of `counter`, as `digits` decimal digits with leading zeros.
std::string hotp(const Bytes& secret, std::uint64_t counter, int digits = 6);

// Checks a 6-digit code against the steps around `unix_seconds` (one step of clock drift each
// way) and returns the matching step. Steps at or before `last_used_step` are refused so that a
// code cannot be replayed.
std::optional<std::int64_t> totp_match(const Bytes& secret, std::string_view code,
                                       std::int64_t unix_seconds, std::int64_t last_used_step);

}  // namespace nuvrel::server
