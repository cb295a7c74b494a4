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

// Sign-up, sign-in with its second step, sign-out, the vault-key record (auth_handlers.cpp).
Result<json> prelogin(Context& ctx, const Call& c);
Result<json> login(Context& ctx, const Call& c);
Result<json> login_second_factor(Context& ctx, const Call& c);
Result<json> login_email_code(Context& ctx, const Call& c);
Result<json> signup(Context& ctx, const Call& c);
Result<json> logout(Context& ctx, const Call& c);
Result<json> vault_key(Context& ctx, const Call& c);

// Account functions of the settings screens (account_handlers.cpp).
Result<json> recovery_status(Context& ctx, const Call& c);
Result<json> save_recovery_key(Context& ctx, const Call& c);
Result<json> set_recovery_email(Context& ctx, const Call& c);
Result<json> two_factor_status(Context& ctx, const Call& c);
Result<json> totp_setup(Context& ctx, const Call& c);
Result<json> totp_confirm(Context& ctx, const Call& c);
Result<json> two_factor_disable(Context& ctx, const Call& c);
Result<json> email_fallback(Context& ctx, const Call& c);
Result<json> list_devices(Context& ctx, const Call& c);
Result<json> revoke_device(Context& ctx, const Call& c);
Result<json> get_preferences(Context& ctx, const Call& c);
Result<json> set_preferences(Context& ctx, const Call& c);
Result<json> get_auto_save(Context& ctx, const Call& c);
Result<json> set_auto_save(Context& ctx, const Call& c);
Result<json> delete_account(Context& ctx, const Call& c);

}  // namespace nuvrel::server
