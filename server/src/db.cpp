/*
 * Runs SQL over SQLite connections and hands results back as rows of plain values. exec, all and
 * one go through run, which prepares, binds, steps and finalises a statement within a single call;
 * script hands its text straight to SQLite. Transaction sends its SQL through the same Db it
 * guards. Checkpointer links two threads: commits on the writer set a flag under a mutex, and a
 * background thread clears it and checkpoints over its own connection.
 */
#include "db.h"

#include <sqlite3.h>

#include <cstdio>

namespace nuvrel::server {
namespace {

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Must be called before anything else uses the connection, since it reads the last error from
// there. Extended codes keep the primary code in the low byte, hence the mask: 266, a read error,
// reduces to 10, the general I/O error.
Failure db_failure(sqlite3* db, const char* what) {
  // The message names the failing statement's problem, never a bound value.
  std::fprintf(stderr, "nuvrel-server: database %s failed: %s\n", what, sqlite3_errmsg(db));
  // A client can tell its user that the service is out of space, which passes by itself.
  if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_FULL) return storage_full();
  return internal_error();
}

}  // namespace

// A position past the last column counts as null.
bool Row::is_null(std::size_t i) const {
  return i >= cols_.size() || std::holds_alternative<std::nullptr_t>(cols_[i].v);
}

std::int64_t Row::integer(std::size_t i) const {
  if (i >= cols_.size()) return 0;
  if (auto* p = std::get_if<std::int64_t>(&cols_[i].v)) return *p;
  return 0;
}

std::string Row::text(std::size_t i) const {
  if (i >= cols_.size()) return {};
  if (auto* p = std::get_if<std::string>(&cols_[i].v)) return *p;
  // An integer column read as text becomes its decimal form, 42 giving "42". The reverse does not
  // hold: integer() answers 0 for a text column.
  if (auto* p = std::get_if<std::int64_t>(&cols_[i].v)) return std::to_string(*p);
  return {};
}

std::optional<std::string> Row::opt_text(std::size_t i) const {
  if (is_null(i)) return std::nullopt;
  return text(i);
}

Result<std::unique_ptr<Db>> Db::open(const std::string& path) {
  sqlite3* handle = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &handle,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  std::unique_ptr<Db> db(new Db(handle));  // owns the handle even when opening failed
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "nuvrel-server: cannot open database %s: %s\n", path.c_str(),
                 handle ? sqlite3_errmsg(handle) : "out of memory");
    return internal_error();
  }
  // Waits up to five seconds for a lock held by another connection before reporting busy.
  sqlite3_busy_timeout(handle, 5000);
  sqlite3_extended_result_codes(handle, 1);
  NV_TRY(mode, db->all("PRAGMA journal_mode=WAL"));
  (void)mode;
  // WAL mode is recorded in the database file, but this setting and the next belong to the
  // connection, so each open has to apply them again.
  NV_CHECK(db->exec("PRAGMA foreign_keys=ON"));
  // A save the client was told succeeded must survive a power loss: every commit reaches the disk.
  NV_CHECK(db->exec("PRAGMA synchronous=FULL"));
  return db;
}

Db::~Db() {
  if (db_) sqlite3_close_v2(db_);
}

std::int64_t Db::changes() const { return sqlite3_changes64(db_); }

bool Db::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Status Db::script(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "nuvrel-server: database script failed: %s\n", err ? err : "?");
    sqlite3_free(err);
    return internal_error();
  }
  return ok();
}

Status Db::exec(std::string_view sql, const Params& params) { return run(sql, params, nullptr); }

Result<std::vector<Row>> Db::all(std::string_view sql, const Params& params) {
  std::vector<Row> rows;
  NV_CHECK(run(sql, params, &rows));
  return rows;
}

Result<std::optional<Row>> Db::one(std::string_view sql, const Params& params) {
  NV_TRY(rows, all(sql, params));
  // No row is a success holding an empty optional, distinct from a failure. all() has already
  // fetched every row, so a query matching many should carry its own LIMIT.
  if (rows.empty()) return std::optional<Row>{};
  return std::optional<Row>{std::move(rows.front())};
}

Status Db::run(std::string_view sql, const Params& params, std::vector<Row>* rows) {
  sqlite3_stmt* raw = nullptr;
  // Only the first statement in sql is compiled; text after it is ignored.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    return db_failure(db_, "prepare");
  }
  StmtPtr stmt(raw);
  for (std::size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] binds to the first placeholder.
    int idx = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    const auto& v = params[i].v;
    if (std::holds_alternative<std::nullptr_t>(v)) {
      rc = sqlite3_bind_null(raw, idx);
    } else if (auto* n = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(raw, idx, *n);
    } else {
      const auto& s = std::get<std::string>(v);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
      rc = sqlite3_bind_text64(raw, idx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) return db_failure(db_, "bind");
  }
  for (;;) {
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return db_failure(db_, "step");
    // Without a row vector the statement is still stepped to its end, so its effects complete and
    // its rows are dropped.
    if (!rows) continue;
    int n = sqlite3_column_count(raw);
    std::vector<Value> cols;
    cols.reserve(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
      switch (sqlite3_column_type(raw, c)) {
        case SQLITE_NULL:
          cols.emplace_back(nullptr);
          break;
        case SQLITE_INTEGER:
          cols.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(raw, c)));
          break;
        default: {
          // Floats and blobs are read as text too. sqlite3_column_text has to come before
          // sqlite3_column_bytes, because it may convert the value and the length must be that of
          // the converted text; taking the length also keeps embedded NULs.
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
          int len = sqlite3_column_bytes(raw, c);
          cols.emplace_back(std::string(p ? p : "", static_cast<std::size_t>(len)));
        }
      }
    }
    rows->emplace_back(std::move(cols));
  }
  return ok();
}

Result<std::unique_ptr<Transaction>> Transaction::begin(Db& db) {
  bool nested = db.in_transaction();
  // IMMEDIATE takes the write lock at the start, so contention shows up here and not at a later
  // write. Nested savepoints may share the name tx, since SQLite resolves it to the innermost one.
  NV_CHECK(db.exec(nested ? "SAVEPOINT tx" : "BEGIN IMMEDIATE"));
  return std::unique_ptr<Transaction>(new Transaction(db, nested));
}

Transaction::~Transaction() {
  if (done_) return;
  // ROLLBACK TO undoes the writes but leaves the savepoint open, so it must be released as well.
  if (!nested_) {
    (void)db_.exec("ROLLBACK");
  } else if (db_.exec("ROLLBACK TO tx")) {
    (void)db_.exec("RELEASE tx");
  }
}

Status Transaction::commit() {
  NV_CHECK(db_.exec(nested_ ? "RELEASE tx" : "COMMIT"));
  // Set only after success, so a failed commit still rolls back in the destructor.
  done_ = true;
  return ok();
}

namespace {
// SQLite's own threshold for its automatic checkpoint, in pages of the log.
constexpr int kCheckpointPages = 1000;
}  // namespace

Result<std::unique_ptr<Checkpointer>> Checkpointer::start(Db& writer, const std::string& path) {
  NV_TRY(own, Db::open(path));
  std::unique_ptr<Checkpointer> checkpointer(new Checkpointer(writer, std::move(own)));
  // The thread and the hook below both hold the raw pointer. It stays valid when the unique_ptr is
  // moved to the caller, as the object itself does not move.
  checkpointer->thread_ = std::thread([c = checkpointer.get()] { c->run(); });
  // Replaces the automatic checkpoint, which is itself a hook of this kind.
  sqlite3_wal_hook(writer.db_, &Checkpointer::on_commit, checkpointer.get());
  return checkpointer;
}

Checkpointer::~Checkpointer() {
  // Installing the automatic checkpoint replaces the hook, so later commits no longer reach this
  // object. This must precede stopping the thread and destroying the members.
  sqlite3_wal_autocheckpoint(writer_.db_, kCheckpointPages);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

int Checkpointer::on_commit(void* self, sqlite3*, const char*, int pages) {
  // Runs inside the writer's commit, so it only raises a flag. pages is the current length of the
  // log: 999 does nothing, 1000 wakes the thread.
  if (pages >= kCheckpointPages) {
    auto* c = static_cast<Checkpointer*>(self);
    {
      std::lock_guard lock(c->mutex_);
      c->due_ = true;
    }
    c->wake_.notify_one();
  }
  return SQLITE_OK;
}

void Checkpointer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The flag keeps a request raised during a checkpoint from being lost, and several raised
    // meanwhile collapse into one run. Stopping wins over a pending request.
    wake_.wait(lock, [this] { return due_ || stopping_; });
    if (stopping_) return;
    due_ = false;
    // Released during the copy, so that on_commit never waits for the checkpoint to finish.
    lock.unlock();
    // Passive: copies what it can without waiting for, or holding up, the writer.
    int rc =
        sqlite3_wal_checkpoint_v2(own_->db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Busy is not an error here: the log stays long, and the next commit past the threshold asks
    // again.
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) (void)db_failure(own_->db_, "checkpoint");
    lock.lock();
  }
}

}  // namespace nuvrel::server
