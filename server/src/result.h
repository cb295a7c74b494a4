// Errors as values: every fallible step of the service returns a Result, and the HTTP layer turns
// a Failure into the error envelope exactly once.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "base/result.h"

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

// The one result type of the code base, with the service's own failure.
template <class T>
using Result = nuvrel::Result<T, Failure>;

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
