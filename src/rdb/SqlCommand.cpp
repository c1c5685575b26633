/*
 * Builds SQL text together with the values bound to its placeholders, and lets unsigned 64-bit
 * numbers be compared in signed integer columns. Each value adds one "?" and one parameter in the
 * same step, so their order matches. The comparisons split the number range at 2^63, where the
 * stored value turns negative.
 */
#include "rdb/SqlCommand.h"

// The bits are kept and only the sign is read differently: 2^64-1 is bound as -1.
SqlValue SqlValue::unsignedInteger(uint64_t v) { return integer(static_cast<int64_t>(v)); }

namespace {

constexpr uint64_t kSqlSignBit = uint64_t{1} << 63;

}  // namespace

SqlBuilder& SqlBuilder::text(std::string_view text) {
  command_.sql += text;
  return *this;
}

SqlBuilder& SqlBuilder::value(SqlValue value) {
  command_.sql += '?';
  command_.params.push_back(std::move(value));
  return *this;
}

SqlBuilder& SqlBuilder::compare(std::string_view column, const char* op, uint64_t v) {
  return text(column).text(op).value(SqlValue::unsignedInteger(v));
}

SqlBuilder& SqlBuilder::equal(std::string_view column, uint64_t v) { return compare(column, "=", v); }

SqlBuilder& SqlBuilder::atLeast(std::string_view column, uint64_t v) {
  // Values from 2^63 on are stored negative: above every bound under 2^63, and ordered among
  // themselves as the signed values are.
  if (v < kSqlSignBit) return text("(").compare(column, ">=", v).text(" OR ").text(column).text("<0)");
  // For 2^64-1 the bound is -1, so only a stored -1 passes.
  return text("(").compare(column, ">=", v).text(" AND ").text(column).text("<0)");
}

SqlBuilder& SqlBuilder::atMost(std::string_view column, uint64_t v) {
  // The test for >=0 keeps out the large values: a stored -1 means 2^64-1 and would otherwise pass
  // as <=5.
  if (v < kSqlSignBit) return text("(").text(column).text(">=0 AND ").compare(column, "<=", v).text(")");
  return text("(").text(column).text(">=0 OR ").compare(column, "<=", v).text(")");
}

SqlBuilder& SqlBuilder::above(std::string_view column, uint64_t v) {
  // Nothing is greater than the maximum, and v + 1 would wrap to 0 and match every number.
  if (v == UINT64_MAX) return text("0");
  return atLeast(column, v + 1);
}

SqlBuilder& SqlBuilder::below(std::string_view column, uint64_t v) {
  // Likewise, v - 1 would wrap to the maximum for 0.
  if (v == 0) return text("0");
  return atMost(column, v - 1);
}

SqlBuilder& SqlBuilder::between(std::string_view column, uint64_t from, uint64_t to) {
  if (from > to) return text("0");
  // Both bounds in one half: one signed range. Across 2^63: the top of the lower half or the
  // bottom of the upper one.
  const bool sameHalf = (from < kSqlSignBit) == (to < kSqlSignBit);
  // From 10 to 2^63+5 the text uses OR: stored values from 10 up, or negative ones up to the bound
  // of 2^63+5.
  return text("(").compare(column, ">=", from).text(sameHalf ? " AND " : " OR ").compare(column, "<=", to).text(")");
}

// The expression is called three times and must append the same text and values each time.
SqlBuilder& SqlBuilder::atLeastExpression(std::string_view column, const std::function<void(SqlBuilder&)>& expression) {
  // a >= b unsigned: a from 2^63 on and b below it, or both in one half and a >= b signed.
  text("((").text(column).text("<0)>((");
  expression(*this);
  text(")<0) OR ((").text(column).text("<0)=((");
  expression(*this);
  text(")<0) AND ").text(column).text(">=(");
  expression(*this);
  return text(")))");
}

// Stored negative values are the larger ones, so their maximum is tried first. MAX over no rows is
// NULL, and COALESCE then takes the lower half; if both are empty the result is NULL. The "where"
// callback runs twice.
SqlBuilder& SqlBuilder::unsignedMax(std::string_view column, std::string_view table,
                                    const std::function<void(SqlBuilder&)>& where) {
  text("COALESCE((SELECT MAX(").text(column).text(") FROM ").text(table).text(" WHERE ").text(column).text("<0 AND (");
  where(*this);
  text(")),(SELECT MAX(").text(column).text(") FROM ").text(table).text(" WHERE ").text(column).text(">=0 AND (");
  where(*this);
  return text(")))");
}

// The mirror of unsignedMax: the lower half is tried first, because any value in it is smaller
// than a stored negative one.
SqlBuilder& SqlBuilder::unsignedMin(std::string_view column, std::string_view table,
                                    const std::function<void(SqlBuilder&)>& where) {
  text("COALESCE((SELECT MIN(").text(column).text(") FROM ").text(table).text(" WHERE ").text(column).text(">=0 AND (");
  where(*this);
  text(")),(SELECT MIN(").text(column).text(") FROM ").text(table).text(" WHERE ").text(column).text("<0 AND (");
  where(*this);
  return text(")))");
}

// Meant for log lines, not for execution: quotes inside texts are not escaped, and numbers appear
// signed.
std::string SqlCommand::describe() const {
  std::string out = sql;
  if (params.empty()) return out;
  out += " [";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += ", ";
    const SqlValue& p = params[i];
    switch (p.kind) {
      case SqlValue::Kind::Null: out += "NULL"; break;
      case SqlValue::Kind::Integer: out += std::to_string(p.number); break;
      case SqlValue::Kind::Text: out += "'" + p.str + "'"; break;
    }
  }
  out += "]";
  return out;
}

// Turns "50%_a" into "50\%\_a". The result works only in a LIKE that names the backslash with
// ESCAPE.
std::string escapeLikePattern(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}
