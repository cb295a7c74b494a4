#pragma once

#include <sodium.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nuvrel {

// Overwrites memory that held a secret; the compiler may not drop the writes.
inline void wipe(void* data, size_t size) {
  if (data != nullptr && size != 0) sodium_memzero(data, size);
}

template <typename Char>
void wipe(std::basic_string<Char>& text) {
  wipe(text.data(), text.size() * sizeof(Char));
  text.clear();
}

inline void wipe(std::vector<uint8_t>& bytes) {
  wipe(bytes.data(), bytes.size());
  bytes.clear();
}

// Zeroes a string or a byte buffer when it goes out of scope, on every path.
template <typename Buffer>
class WipeOnExit {
 public:
  explicit WipeOnExit(Buffer& buffer) : buffer_(buffer) {}
  ~WipeOnExit() { wipe(buffer_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Buffer& buffer_;
};

}  // namespace nuvrel
