#pragma once

#include <string>
#include <utility>
#include <variant>

namespace nuvrel {

// A failure that crosses a boundary as text: short, lower case, never a secret.
struct Error {
  std::string message;
};

// The value of a success that carries nothing.
using Unit = std::monostate;

// Success value or failure; the stand-in for std::expected until C++23 is available. The host's
// failures are Error; the reference service brings its own failure type (an HTTP status and code).
template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(E error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const E& error() const { return std::get<1>(state_); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> state_;
};

}  // namespace nuvrel
