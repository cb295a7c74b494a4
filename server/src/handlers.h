// The handlers of the service's routes, by area; each runs under the service's lock and answers
// the `data` of the success envelope.
#pragma once

#include "context.h"

namespace nuvrel::server {

// PIN and authenticator unlock (unlock_handlers.cpp).
Result<json> pin_setup(Context& ctx, const Call& c);
Result<json> pin_unlock(Context& ctx, const Call& c);
Result<json> pin_disable(Context& ctx, const Call& c);
Result<json> hello_setup(Context& ctx, const Call& c);
Result<json> hello_unlock(Context& ctx, const Call& c);
Result<json> hello_disable(Context& ctx, const Call& c);

}  // namespace nuvrel::server
