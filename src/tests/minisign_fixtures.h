#pragma once

// The minisign fixtures (tests/fixtures/minisign/), read as the updater receives them.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "base/base64.h"

namespace nuvrel::test_support {

inline std::string minisignFixture(const std::string& name) {
  std::ifstream in(std::string(NUVREL_FIXTURES) + "/minisign/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard base64 with padding: the form the public key takes as a build setting.
inline std::string base64(const std::string& bytes) { return encodeBase64(bytes); }

}  // namespace nuvrel::test_support
