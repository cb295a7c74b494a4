// Errors as values: every fallible step of the service returns a Result, and the HTTP layer turns
// a Failure into the error envelope exactly once.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <variant>

namespace nuvrel::server {

struct Failure {
  int status = 500;
  std::string code = "error";
  // Extra members of the envelope's `error` object (`ticket`, `methods`, `attemptsLeft`).
  nlohmann::json extra = nlohmann::json::object();
};

inline Failure fail(int status, std::string code) { return Failure{status, std::move(code), {}}; }
inline Failure bad_request() { return fail(400, "bad_request"); }
inline Failure internal_error() { return fail(500, "error"); }
inline Failure storage_full() { return fail(507, "storage_full"); }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(Failure failure) : v_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return v_.index() == 0; }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const Failure& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

struct Done {};
using Status = Result<Done>;
inline Status ok() { return Done{}; }

}  // namespace nuvrel::server

// Unwraps a Result into `name`, or returns its Failure from the enclosing function.
#define NV_CAT_(a, b) a##b
#define NV_CAT(a, b) NV_CAT_(a, b)
#define NV_TRY(name, expr)                                            \
  auto NV_CAT(name, _result_) = (expr);                               \
  if (!NV_CAT(name, _result_)) return NV_CAT(name, _result_).error(); \
  auto& name = *NV_CAT(name, _result_)
#define NV_CHECK(expr)                          \
  do {                                          \
    auto nv_status_ = (expr);                   \
    if (!nv_status_) return nv_status_.error(); \
  } while (false)
