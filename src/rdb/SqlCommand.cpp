#include "rdb/SqlCommand.h"

SqlValue SqlValue::unsignedInteger(uint64_t v) { return integer(static_cast<int64_t>(v)); }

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

std::string escapeLikePattern(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}
