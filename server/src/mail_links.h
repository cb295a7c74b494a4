// Mails the service sends, and the one-time links in them that confirm an address.
#pragma once

#include "context.h"

#include <filesystem>
#include <string>

namespace nuvrel::server {

// 503 "mailer_not_configured" when the service has no outbox.
Result<std::filesystem::path> send_mail(Context& ctx, const std::string& to,
                                        const std::string& subject, const std::string& body);
// A link token for `purpose`, valid for `ttl_ms`; it carries `payload` to the link's action.
Result<std::string> new_mail_link(Context& ctx, std::int64_t account_id, const std::string& purpose,
                                  const std::string& payload, std::int64_t ttl_ms);
// Commits the transaction whose writes `mail` speaks of; when that fails, the mail is taken back.
Status commit_with_mail(Transaction& tx, const std::filesystem::path& mail);
std::string link_url(const Context& ctx, const std::string& path, const std::string& token);
// Uses a link for "confirm" (sign-up) or "recovery-email" in a transaction of its own; answers
// the text to show, or 404 "not_found" for a link unknown, used or expired.
Result<std::string> follow_link(Context& ctx, const std::string& purpose, const std::string& token);

}  // namespace nuvrel::server
