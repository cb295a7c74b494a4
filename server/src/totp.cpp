/*
 * Makes and checks numeric codes from a shared secret: totp_match turns the clock into step
 * numbers and hotp turns each into a code. Nothing is remembered between calls, so the caller must
 * keep the returned step and pass it back as last_used_step.
 */
#include "totp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace nuvrel::server {
namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}

std::string base32_encode(const Bytes& bytes) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      out.push_back(kAlphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // Left-over bits are padded with zeros on the right: the byte 0xFF gives 7 for its first five
  // bits and 4 for the remaining 111, taken as 11100.
  if (bits > 0) out.push_back(kAlphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

std::optional<Bytes> base32_decode(std::string_view text) {
  Bytes out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    auto pos = kAlphabet.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<unsigned>(pos);
    bits += 5;
    if (bits >= 8) {
      out.push_back(static_cast<unsigned char>((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

std::string hotp(const Bytes& secret, std::uint64_t counter, int digits) {
  unsigned char msg[8];
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(counter & 0xff);
    counter >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  if (!HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), msg, sizeof msg, mac,
            &mac_len) ||
      mac_len < 20) {
    return {};
  }
  // Four bits make the offset at most 15, so offset + 3 is at most 18, inside the 20 bytes
  // demanded above.
  int offset = mac[mac_len - 1] & 0x0f;
  std::uint32_t value = (static_cast<std::uint32_t>(mac[offset] & 0x7f) << 24) |
                        (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                        (static_cast<std::uint32_t>(mac[offset + 2]) << 8) |
                        static_cast<std::uint32_t>(mac[offset + 3]);
  // Needs digits from 1 to 9, as ten to the tenth power does not fit in 32 bits.
  std::uint32_t mod = 1;
  for (int i = 0; i < digits; ++i) mod *= 10;
  std::string out = std::to_string(value % mod);
  return std::string(static_cast<std::size_t>(digits) - out.size(), '0') + out;
}

std::optional<std::int64_t> totp_match(const Bytes& secret, std::string_view code,
                                       std::int64_t unix_seconds, std::int64_t last_used_step) {
  if (code.size() != 6) return std::nullopt;
  std::int64_t now_step = unix_seconds / 30;
  for (std::int64_t step = now_step - 1; step <= now_step + 1; ++step) {
    // At 59 seconds now_step is 1 and steps 0 to 2 are tried; with last_used_step 1 only step 2 is
    // left.
    if (step <= last_used_step || step < 0) continue;
    if (equal_ct(hotp(secret, static_cast<std::uint64_t>(step)), code)) return step;
  }
  return std::nullopt;
}

}  // namespace nuvrel::server
