/*
 * Issues and redeems the one-time links sent by mail. new_mail_link stores a hash of the token and
 * returns the token itself, which link_url puts into the address; follow_link hashes the token it
 * is given to find the row again. The database therefore never holds a token that could be used as
 * it stands.
 */
#include "mail_links.h"

namespace nuvrel::server {

Result<std::filesystem::path> send_mail(Context& ctx, const std::string& to,
                                        const std::string& subject, const std::string& body) {
  if (ctx.config.outbox_dir.empty()) return fail(503, "mailer_not_configured");
  return ctx.outbox.send(to, subject, body);
}

Result<std::string> new_mail_link(Context& ctx, std::int64_t account_id, const std::string& purpose,
                                  const std::string& payload, std::int64_t ttl_ms) {
  std::string token = new_token("");
  // Expired rows are cleared whenever a link is made, so links nobody follows don't pile up.
  NV_CHECK(ctx.db.exec("DELETE FROM mail_links WHERE expires_at < ?", {ctx.now_ms()}));
  NV_CHECK(
      ctx.db.exec("INSERT INTO mail_links (token_hash, account_id, purpose, payload, expires_at) "
                  "VALUES (?, ?, ?, ?, ?)",
                  {token_hash(token), account_id, purpose, payload, ctx.now_ms() + ttl_ms}));
  return token;
}

Status commit_with_mail(Transaction& tx, const std::filesystem::path& mail) {
  auto committed = tx.commit();
  if (!committed) Outbox::discard(mail);
  return committed;
}

std::string link_url(const Context& ctx, const std::string& path, const std::string& token) {
  return ctx.config.public_origin + path + "?token=" + token;
}

Result<std::string> follow_link(Context& ctx, const std::string& purpose,
                                const std::string& token) {
  Db& db = ctx.db;
  NV_TRY(tx, Transaction::begin(db));
  NV_TRY(row, db.one("SELECT account_id, payload, expires_at FROM mail_links "
                     "WHERE token_hash = ? AND purpose = ?",
                     {token_hash(token), purpose}));
  if (!row || row->integer(2) < ctx.now_ms()) return fail(404, "not_found");
  // Removing the row is what makes the link work once. The removal and the account update take
  // effect together, at the commit below.
  NV_CHECK(db.exec("DELETE FROM mail_links WHERE token_hash = ?", {token_hash(token)}));
  std::string message;
  if (purpose == "confirm") {
    NV_CHECK(db.exec("UPDATE accounts SET email_verified = 1 WHERE id = ?", {row->integer(0)}));
    message = "Your e-mail address is confirmed. You can now sign in.";
  } else {
    // Any purpose other than "confirm" ends up here, so a new kind of link needs its own branch.
    // The payload is the address to store.
    NV_CHECK(db.exec("UPDATE accounts SET recovery_email = ? WHERE id = ?",
                     {row->text(1), row->integer(0)}));
    message = "Your recovery e-mail address is confirmed.";
  }
  NV_CHECK(tx->commit());
  return message;
}

}  // namespace nuvrel::server
