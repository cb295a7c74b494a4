#pragma once

// The minisign fixtures (tests/fixtures/minisign/), read as the updater receives them.
#include <sodium.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace nuvrel::test_support {

inline std::string minisignFixture(const std::string& name) {
  std::ifstream in(std::string(NUVREL_FIXTURES) + "/minisign/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard base64 with padding: the form the public key takes as a build setting.
inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace nuvrel::test_support
