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

// Success value or Error; the host's stand-in for std::expected until C++23 is available.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const Error& error() const { return std::get<Error>(state_); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace nuvrel
