// A thin owning layer over SQLite: one connection, prepared statements, transactions that roll
// back unless committed. Every call answers with a Result; nothing here throws.
#pragma once

#include "result.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

struct sqlite3;

namespace nuvrel::server {

struct Value {
  std::variant<std::nullptr_t, std::int64_t, std::string> v;
  Value(std::nullptr_t) : v(nullptr) {}                       // NOLINT
  Value(std::int64_t i) : v(i) {}                             // NOLINT
  Value(int i) : v(static_cast<std::int64_t>(i)) {}           // NOLINT
  Value(bool b) : v(static_cast<std::int64_t>(b ? 1 : 0)) {}  // NOLINT
  Value(std::string s) : v(std::move(s)) {}                   // NOLINT
  Value(std::string_view s) : v(std::string(s)) {}            // NOLINT
  Value(const char* s) : v(std::string(s)) {}                 // NOLINT
  template <class T>
  Value(const std::optional<T>& o) : v(nullptr) {  // NOLINT
    if (o) *this = Value(*o);
  }
};

class Row {
 public:
  explicit Row(std::vector<Value> cols) : cols_(std::move(cols)) {}
  bool is_null(std::size_t i) const;
  std::int64_t integer(std::size_t i) const;  // 0 for null
  std::string text(std::size_t i) const;      // "" for null
  std::optional<std::string> opt_text(std::size_t i) const;

 private:
  std::vector<Value> cols_;
};

using Params = std::vector<Value>;

class Db {
 public:
  static Result<std::unique_ptr<Db>> open(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Status exec(std::string_view sql, const Params& params = {});
  Result<std::vector<Row>> all(std::string_view sql, const Params& params = {});
  Result<std::optional<Row>> one(std::string_view sql, const Params& params = {});
  // Number of rows the last exec changed.
  std::int64_t changes() const;
  // Whether a transaction is open on the connection.
  bool in_transaction() const;
  // Runs a script of statements without parameters (migrations).
  Status script(const std::string& sql);

 private:
  friend class Checkpointer;
  explicit Db(sqlite3* handle) : db_(handle) {}
  Status run(std::string_view sql, const Params& params, std::vector<Row>* rows);
  sqlite3* db_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless commit() succeeded, so an early
// return on any failure leaves the database as it was. Inside a transaction already open (the
// service's shared one), a savepoint: its rollback undoes this one's writes alone.
class Transaction {
 public:
  static Result<std::unique_ptr<Transaction>> begin(Db& db);
  ~Transaction();
  Status commit();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  Transaction(Db& db, bool nested) : db_(db), nested_(nested) {}
  Db& db_;
  bool nested_;
  bool done_ = false;
};

// Copies the write-ahead log into the database file on a thread and connection of its own, in
// place of SQLite's automatic checkpoint, which runs inside the commit that fills the log and so
// holds up every request waiting on that commit. Commits stay durable without it (each reaches
// the log on disk); the checkpoint only keeps the log short.
class Checkpointer {
 public:
  // Takes over from the automatic checkpoint of `writer` (a connection to `path`) until destroyed.
  static Result<std::unique_ptr<Checkpointer>> start(Db& writer, const std::string& path);
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

 private:
  Checkpointer(Db& writer, std::unique_ptr<Db> own) : writer_(writer), own_(std::move(own)) {}
  static int on_commit(void* self, struct sqlite3*, const char*, int pages);
  void run();

  Db& writer_;
  std::unique_ptr<Db> own_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false, stopping_ = false;
  std::thread thread_;
};

}  // namespace nuvrel::server
