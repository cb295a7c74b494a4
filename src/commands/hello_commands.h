/*
 * Stateless handlers that pass an authenticator's result or error on as an answer; signing can
 * answer null.
 */
#pragma once

#include "base/json.h"
#include "platform/authenticator.h"

namespace nuvrel {

// "hello_available", "hello_create" and "hello_sign".
Answer helloAvailable(Authenticator& authenticator);
Answer helloCreate(Authenticator& authenticator);
Answer helloSign(Authenticator& authenticator, const Json& arguments);

}  // namespace nuvrel
