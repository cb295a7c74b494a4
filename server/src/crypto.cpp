/*
 * Wraps libsodium so that callers deal in strings, byte vectors and optionals. Two internal
 * helpers, encode and hex, size the buffers and cut the terminating NUL for the functions that
 * produce text. The plain and keyed hashes give the same output for the same input, so results can
 * be compared directly, while the slow hash is salted and has to be checked through slow_verify.
 */
#include "crypto.h"

#include <sodium.h>

#include <cstdio>

namespace nuvrel::server {

bool crypto_init() { return sodium_init() >= 0; }

Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  randombytes_buf(out.data(), n);
  return out;
}

namespace {
std::string encode(const Bytes& bytes, int variant) {
  // The length libsodium reports includes the terminating NUL, which it also writes.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.resize(out.size() - 1);  // drop the terminating NUL
  return out;
}
}  // namespace

std::string base64_encode(const Bytes& bytes) {
  return encode(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string base64url_nopad(const Bytes& bytes) {
  return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Four characters hold at most three bytes. The extra byte keeps the buffer non-empty for empty
  // text, which decodes to zero bytes.
  Bytes out(text.size() / 4 * 3 + 1);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character it cannot decode and still
  // reports success, so the pointer must be compared with the end of the text to reject trailing
  // junk.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  // Unused bits must be zero: only the canonical text of the bytes passes.
  if (base64_encode(out) != text) return std::nullopt;
  return out;
}

std::string new_token(std::string_view prefix) {
  Bytes raw = random_bytes(32);
  std::string t = std::string(prefix) + base64url_nopad(raw);
  // Clears the raw bytes before the vector frees them; a plain fill could be optimised away.
  sodium_memzero(raw.data(), raw.size());
  return t;
}

namespace {
std::string hex(const unsigned char* p, std::size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.resize(n * 2);
  return out;
}
}  // namespace

std::string token_hash(std::string_view token) {
  unsigned char h[32];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return hex(h, sizeof h);
}

std::string keyed_hash(const Bytes& key, std::string_view value) {
  unsigned char h[32];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(value.data()),
                     value.size(), key.data(), key.size());
  return hex(h, sizeof h);
}

Bytes keyed_bytes(const Bytes& key, std::string_view value, std::size_t n) {
  Bytes out(n);
  // BLAKE2b mixes the output length into the hash, so a shorter result is not a prefix of a longer
  // one for the same key and value.
  crypto_generichash(out.data(), n, reinterpret_cast<const unsigned char*>(value.data()),
                     value.size(), key.data(), key.size());
  return out;
}

std::optional<std::string> slow_hash(std::string_view secret, HashCost cost) {
  char out[crypto_pwhash_STRBYTES];
  unsigned long long ops =
      cost == HashCost::fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  std::size_t mem =
      cost == HashCost::fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  // Fails mainly when the memory the cost asks for cannot be allocated. The resulting string
  // carries its own salt and cost settings, which is why slow_verify takes no cost and hashes made
  // at either cost keep verifying.
  if (crypto_pwhash_str(out, secret.data(), secret.size(), ops, mem) != 0) return std::nullopt;
  return std::string(out);
}

bool slow_verify(const std::string& stored, std::string_view secret) {
  return crypto_pwhash_str_verify(stored.c_str(), secret.data(), secret.size()) == 0;
}

bool equal_ct(std::string_view a, std::string_view b) {
  // sodium_memcmp needs equal lengths. A length mismatch returns early, so only the contents are
  // compared in constant time, not the length.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string uuid_v4() {
  Bytes b = random_bytes(16);
  // The high four bits become version 4 and, in byte 8, the top two bits become the standard
  // variant: 0xff turns into 0x4f here and into 0xbf there.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  std::string h = hex(b.data(), b.size());
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20, 12);
}

std::string random_digits(int count) {
  std::string out;
  // randombytes_uniform avoids the bias that a random byte modulo 10 would have.
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return out;
}

void wipe(std::string& s) {
  // Must come before clear, which resets the length but leaves the characters in memory.
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

}  // namespace nuvrel::server
