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

// The own vault: items, change feed, folders (vault_handlers.cpp).
Result<json> list_items(Context& ctx, const Call& c);
Result<json> sync(Context& ctx, const Call& c);
Result<json> put_item(Context& ctx, const Call& c);
Result<json> delete_item(Context& ctx, const Call& c);
Result<json> get_folders(Context& ctx, const Call& c);
Result<json> put_folders(Context& ctx, const Call& c);

// Shared collections as a member sees them (sharing_handlers.cpp).
Result<json> shared(Context& ctx, const Call& c);
Result<json> put_shared_item(Context& ctx, const Call& c);
Result<json> delete_shared_item(Context& ctx, const Call& c);

}  // namespace nuvrel::server
