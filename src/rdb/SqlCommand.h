#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Decimal text of a row id or time stamp written into a statement (numbers only, never
// outside text).
inline std::string sqlNumber(uint64_t v) { return std::to_string(v); }

// One value bound to a "?" of a statement. Values never become part of the SQL text, so
// texts from a logger or a caller cannot change what a statement does.
struct SqlValue {
  enum class Kind { Null, Integer, Text };

  static SqlValue null() { return SqlValue{}; }
  static SqlValue integer(int64_t v) {
    SqlValue s;
    s.kind = Kind::Integer;
    s.number = v;
    return s;
  }
  // Bound as the signed 64-bit integer of the same bits, so the whole unsigned range keeps
  // its exact value (from 2^63 on the file shows it negative); the bindings read it back as
  // unsigned.
  static SqlValue unsignedInteger(uint64_t v);
  static SqlValue text(std::string v) {
    SqlValue s;
    s.kind = Kind::Text;
    s.str = std::move(v);
    return s;
  }

  Kind kind = Kind::Null;
  int64_t number = 0;
  std::string str;
};

// A value bound without a copy of its text: the text belongs to the record it came from and
// must stay in place until the statement has run.
struct SqlValueView {
  bool isText = false;
  int64_t number = 0;
  std::string_view text;
};

// A statement with its bound values, in the order of its "?" marks.
struct SqlCommand {
  SqlCommand() = default;
  SqlCommand(std::string text) : sql(std::move(text)) {}  // NOLINT: plain statements convert
  SqlCommand(std::string text, std::vector<SqlValue> values) : sql(std::move(text)), params(std::move(values)) {}

  // The statement followed by its values, for log lines.
  std::string describe() const;

  std::string sql;
  std::vector<SqlValue> params;
};

// A LIKE pattern that matches the text literally; use it with ESCAPE '\'.
std::string escapeLikePattern(const std::string& text);
