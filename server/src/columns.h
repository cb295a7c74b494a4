// A record read from one table by named columns. The SELECT list and the reader are made from a
// single table of {column, member}, so a column's name and its position cannot part.
#pragma once

#include "db.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace nuvrel::server {

template <class Record>
class Columns {
 public:
  using Member = std::variant<std::int64_t Record::*, bool Record::*, std::string Record::*,
                              std::optional<std::string> Record::*>;
  struct Column {
    const char* name;
    Member member;
  };

  Columns(std::initializer_list<Column> columns) : columns_(columns) {
    for (const Column& c : columns_) {
      if (!list_.empty()) list_ += ", ";
      list_ += c.name;
    }
  }

  // "SELECT a, b, c FROM table " followed by `rest`.
  std::string select(const char* table, const char* rest) const {
    return std::string("SELECT ") + list_ + " FROM " + table + " " + rest;
  }

  Record read(const Row& row) const {
    Record record;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      std::visit(
          [&](auto member) {
            using Field = std::remove_reference_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<Field, std::int64_t>) {
              record.*member = row.integer(i);
            } else if constexpr (std::is_same_v<Field, bool>) {
              record.*member = row.integer(i) != 0;
            } else if constexpr (std::is_same_v<Field, std::string>) {
              record.*member = row.text(i);
            } else {
              record.*member = row.opt_text(i);
            }
          },
          columns_[i].member);
    }
    return record;
  }

 private:
  std::vector<Column> columns_;
  std::string list_;
};

}  // namespace nuvrel::server
