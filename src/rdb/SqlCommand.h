#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// Builds a statement piece by piece, every number bound as a value in the order the pieces are
// added. Ids, times and sizes are unsigned 64-bit values that the file holds as the signed
// integer of the same bits (negative from 2^63 on). Written into the text, a number from 2^63
// on would be read as a REAL, which equals no stored integer; bound plainly, it would compare
// below every value under 2^63. The comparisons here keep the unsigned order on both sides of
// 2^63, and for bounds below 2^63 reduce to the plain comparisons an index serves.
class SqlBuilder {
 public:
  explicit SqlBuilder(std::string text = {}) { command_.sql = std::move(text); }

  SqlBuilder& text(std::string_view text);
  // A "?" bound to the value.
  SqlBuilder& value(SqlValue value);
  // column = v
  SqlBuilder& equal(std::string_view column, uint64_t v);
  // column >= v, column <= v, column > v, column < v (unsigned)
  SqlBuilder& atLeast(std::string_view column, uint64_t v);
  SqlBuilder& atMost(std::string_view column, uint64_t v);
  SqlBuilder& above(std::string_view column, uint64_t v);
  SqlBuilder& below(std::string_view column, uint64_t v);
  // from <= column <= to (unsigned); false for from > to.
  SqlBuilder& between(std::string_view column, uint64_t from, uint64_t to);
  // column >= the value of the expression that `expression` adds (unsigned; it is added three
  // times, and a NULL expression selects nothing).
  SqlBuilder& atLeastExpression(std::string_view column, const std::function<void(SqlBuilder&)>& expression);
  // The unsigned largest (smallest) value of the column over the rows of `table` that the
  // condition `where` adds selects; NULL when it selects none. Two MAX (MIN) look-ups, one per
  // half, each served by an index on the column.
  SqlBuilder& unsignedMax(std::string_view column, std::string_view table,
                          const std::function<void(SqlBuilder&)>& where);
  SqlBuilder& unsignedMin(std::string_view column, std::string_view table,
                          const std::function<void(SqlBuilder&)>& where);

  const SqlCommand& command() const { return command_; }
  SqlCommand take() { return std::move(command_); }

 private:
  SqlBuilder& compare(std::string_view column, const char* op, uint64_t v);

  SqlCommand command_;
};
