#pragma once

#include <sodium.h>

#include <string>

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

// Zeroes a string when it goes out of scope, on every path.
template <typename Char>
class WipeOnExit {
 public:
  explicit WipeOnExit(std::basic_string<Char>& text) : text_(text) {}
  ~WipeOnExit() { wipe(text_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::basic_string<Char>& text_;
};

}  // namespace nuvrel
