/*
 * Builds INSERT and UPDATE statements from a list of columns and turns result rows back into
 * record fields. Each column carries the address of a field in the bound record; the shifted
 * variants add a byte distance to it and so work on another record of the same type. Statement
 * text and bound values are made in separate passes over the list, so both must skip the same
 * columns, or values would land on the wrong "?". For reading, reorderColumns gives a list in
 * result order, and readRowShifted walks it in step with the row's values.
 */
#include "rdb/SqlTblBase.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>

#include "common/ConsoleOutput.h"

namespace {

// Skips leading white space and one '+', then reads digits up to the first other character: "12ab"
// gives 12, "-1" fails. The target is written only at the end, so a failure leaves it alone.
template <typename T>
int32_t castUnsigned(const char* text, T* target, const char* typeName) {
  if (text == nullptr) return -1;
  const char* p = text;
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+') ++p;
  bool ok = std::isdigit(static_cast<unsigned char>(*p)) != 0;
  uint64_t value = 0;
  for (; ok && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    // Tested before the multiplication, so the 64-bit value cannot wrap. For uint16_t and the
    // value 6553, a next digit 5 passes (65530 / 10 = 6553) and gives 65535, while a 6 fails
    // (65529 / 10 = 6552).
    if (value > (std::numeric_limits<T>::max() - digit) / 10) {
      ok = false;
      break;
    }
    value = value * 10 + digit;
  }
  if (!ok) {
    SqlTblBase::printError(std::string("casting value \"") + text + "\", typeid=" + typeName);
    return -1;
  }
  *target = static_cast<T>(value);
  return 0;
}

}  // namespace

SqlTblBase::SqlTblBase(std::string tableName) : tableName_(std::move(tableName)) {}

SqlTblBase::~SqlTblBase() = default;

// The list is emptied first because defineColumns fills it only when it is empty. Lists handed out
// earlier by reorderColumns are copies and do not change.
void SqlTblBase::resetColumns(const std::string& version) {
  columns_.clear();
  defineColumns(version);
}

void SqlTblBase::writeCustomValue(std::ostream& os, int32_t /*kind*/, const void* /*field*/) const { os << "n/a"; }

void SqlTblBase::readCustomValue(int32_t /*kind*/, const char* /*text*/, void* /*field*/) {}

// The SQL type decides the form bound, the value kind how the field is read. Key and placeholder
// columns append nothing, so the statement text must not hold a "?" for them.
bool SqlTblBase::bindValue(const column_t& c, std::vector<SqlValue>& params) const {
  if (c.sqlType == SQL_VARCHAR) {
    if (c.field == nullptr) {
      // A column without a field binds the four letters "null", not SQL NULL; valuesOfShifted does
      // the same, so both ways to insert store equal rows.
      params.push_back(SqlValue::text("null"));
    } else if (c.valueKind == KIND_TEXT) {
      params.push_back(SqlValue::text(*static_cast<const std::string*>(c.field)));
    } else if (c.valueKind == KIND_SHARED_TEXT) {
      params.push_back(SqlValue::text(static_cast<const RdbText*>(c.field)->str()));
    } else {
      std::ostringstream os;
      writeCustomValue(os, c.valueKind, c.field);
      params.push_back(SqlValue::text(os.str()));
    }
    return true;
  }
  if (c.sqlType == SQL_INTEGER) {
    if (c.field == nullptr) {
      params.push_back(SqlValue::integer(0));
    } else if (c.valueKind == KIND_UINT64) {
      params.push_back(SqlValue::unsignedInteger(*static_cast<const uint64_t*>(c.field)));
    } else if (c.valueKind == KIND_UINT32) {
      params.push_back(SqlValue::integer(*static_cast<const uint32_t*>(c.field)));
    } else if (c.valueKind == KIND_UINT16) {
      params.push_back(SqlValue::integer(*static_cast<const uint16_t*>(c.field)));
    } else {
      // A binding's own kind is bound as text here too; a column declared INTEGER turns text that
      // looks like a number into an integer when SQLite stores it.
      std::ostringstream os;
      writeCustomValue(os, c.valueKind, c.field);
      params.push_back(SqlValue::text(os.str()));
    }
    return true;
  }
  return false;
}

std::string SqlTblBase::insertStatementText() const {
  std::string names;
  std::string values;
  bool first = true;
  for (const column_t& c : columns_) {
    // Placeholder columns describe a result, not the table: they never reach a statement.
    if (!insertNames(c)) continue;
    // Only a warning: the column stays in the statement and gets the replacement value that
    // bindValue chooses for a missing field.
    if (c.field == nullptr) printWarning("value nullptr in column " + c.name);
    names += first ? " " : ",";
    values += first ? " " : ",";
    first = false;
    names += c.name;
    // A literal null makes SQLite assign the next key. It takes no "?", which is why the passes
    // that collect the values leave the key out.
    values += c.sqlType == SQL_KEY ? "null" : "?";
  }
  return "INSERT INTO " + tableName_ + " (" + names + ") VALUES(" + values + ")";
}

SqlCommand SqlTblBase::getSqlInsertValues() const {
  SqlCommand cmd(insertStatementText());
  for (const column_t& c : columns_) {
    // The same choice of columns as in insertStatementText, so that the values match its "?" marks
    // in number and order.
    if (insertNames(c) && c.sqlType != SQL_KEY) bindValue(c, cmd.params);
  }
  return cmd;
}

void SqlTblBase::valuesOfShifted(uintptr_t shift, std::vector<SqlValueView>& out,
                                 std::vector<std::string>& scratch) const {
  out.clear();
  scratch.clear();
  // Views into scratch must survive its growth: room for one text per column up front.
  scratch.reserve(columns_.size());
  // A short string keeps its characters inside the string object, so moving the object would leave
  // the view pointing at the old place. Each column writes at most one text, which stays within
  // the reserved room.
  auto written = [&scratch](std::string text) -> std::string_view { return scratch.emplace_back(std::move(text)); };
  for (const column_t& c : columns_) {
    if (!insertNames(c) || c.sqlType == SQL_KEY) continue;
    // Unsigned arithmetic wraps, so a record below the bound one works as well: with the bound
    // record at 0x5000, its field at 0x5010 and the other record at 0x2000, the sum wraps to
    // 0x2010. A null field is tested first, as adding the shift would make it look like an
    // address.
    const void* const field =
        c.field == nullptr ? nullptr : reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(c.field) + shift);
    SqlValueView& v = out.emplace_back();
    if (c.sqlType == SQL_VARCHAR) {
      v.isText = true;
      if (field == nullptr) {
        v.text = "null";
      } else if (c.valueKind == KIND_TEXT) {
        v.text = *static_cast<const std::string*>(field);
      } else if (c.valueKind == KIND_SHARED_TEXT) {
        v.text = static_cast<const RdbText*>(field)->str();
      } else {
        std::ostringstream os;
        writeCustomValue(os, c.valueKind, field);
        v.text = written(os.str());
      }
      continue;
    }
    if (field == nullptr) {
      v.number = 0;
    } else if (c.valueKind == KIND_UINT64) {
      // The signed integer of the same bits, as SqlValue::unsignedInteger binds it.
      v.number = static_cast<int64_t>(*static_cast<const uint64_t*>(field));
    } else if (c.valueKind == KIND_UINT32) {
      v.number = *static_cast<const uint32_t*>(field);
    } else if (c.valueKind == KIND_UINT16) {
      v.number = *static_cast<const uint16_t*>(field);
    } else {
      std::ostringstream os;
      writeCustomValue(os, c.valueKind, field);
      // Marks the value as text; otherwise the unset number 0 would be bound in its place.
      v.isText = true;
      v.text = written(os.str());
    }
  }
}

// The values of the SET list come first in params. A caller that adds a condition must append its
// values after them, since "?" marks are numbered from left to right.
SqlCommand SqlTblBase::getSqlUpdateValues() const {
  SqlCommand cmd;
  cmd.sql = "UPDATE " + tableName_ + " SET";
  bool first = true;
  for (const column_t& c : columns_) {
    // Placeholders have no field by design and give no warning; a key without one does, although
    // the UPDATE leaves it out.
    if (c.field == nullptr && c.sqlType != SQL_NONE) printWarning("value nullptr in column " + c.name);
    if (c.sqlType != SQL_VARCHAR && c.sqlType != SQL_INTEGER) continue;
    cmd.sql += first ? " " : ",";
    first = false;
    cmd.sql += c.name + "=?";
    bindValue(c, cmd.params);
  }
  writeConsoleLine("[INFO] getSqlUpdateValues() cmd=" + cmd.sql);
  return cmd;
}

// Matches names exactly, including case. With A, B, C defined, a result C, X, A gives C, a
// placeholder for X, then A. B is not in that list, so a read leaves its field as it was. A name
// that occurs twice in the result fills the same field twice, and the later value stays.
SqlTblBase::ColumnList SqlTblBase::reorderColumns(const std::vector<std::string>& resultNames) const {
  if (resultNames.empty() || columns_.empty()) return columns_;
  ColumnList reordered;
  reordered.reserve(resultNames.size());
  for (const std::string& name : resultNames) {
    bool found = false;
    for (const column_t& c : columns_) {
      if (c.name == name) {
        reordered.push_back(c);
        found = true;
        break;
      }
    }
    if (!found) reordered.emplace_back(name, SQL_NONE, KIND_NONE, nullptr);
  }
  return reordered;
}

namespace {

// An integer value read without its text gets one here, for the columns that want text.
struct SqlTblBaseFieldText {
  const char* text;
  size_t size;
  // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the ending NUL fits
  // too. Since `text` may point in here, an object of this type must not be copied.
  char digits[24];

  explicit SqlTblBaseFieldText(const SqlField& value) : text(value.text), size(value.size) {
    if (value.isInteger && value.text == nullptr) {
      char* end = std::to_chars(digits, digits + sizeof digits - 1, value.integer).ptr;
      *end = '\0';
      text = digits;
      size = static_cast<size_t>(end - digits);
    }
  }
};

// An integer in range is taken directly; anything else goes through castValue as text, and a
// failure there gives 0. For uint16_t, 70000 exceeds 65535, so it becomes "70000", which castValue
// refuses with an error line. SQL NULL gives 0 without one.
template <typename T>
void readSmallUnsigned(const SqlField& value, T* target) {
  if (value.isInteger && value.integer >= 0 && static_cast<uint64_t>(value.integer) <= std::numeric_limits<T>::max()) {
    *target = static_cast<T>(value.integer);
  } else if (SqlTblBase::castValue(SqlTblBaseFieldText(value).text, target) < 0) {
    *target = 0;
  }
}

}  // namespace

// Position i of `columns` belongs to position i of `values`, so the row must have at least as many
// values as the list has columns.
void SqlTblBase::readRowShifted(const ColumnList& columns, const SqlField* values, uintptr_t shift) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const column_t& c = columns[i];
    const SqlField& value = values[i];
    if (c.field == nullptr) continue;
    void* const field = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(c.field) + shift);
    switch (c.valueKind) {
      case KIND_UINT64: {
        auto* target = static_cast<uint64_t*>(field);
        // Written as the signed integer of the same bits: the cast gives the value back.
        if (value.isInteger) {
          *target = static_cast<uint64_t>(value.integer);
        } else if (castValue(value.text, target) < 0) {
          *target = 0;
        }
        break;
      }
      case KIND_UINT32:
        readSmallUnsigned(value, static_cast<uint32_t*>(field));
        break;
      case KIND_UINT16:
        readSmallUnsigned(value, static_cast<uint16_t*>(field));
        break;
      case KIND_TEXT:
        if (value.text != nullptr || value.isInteger) {
          // The stored length is used rather than the first NUL, so a text with NUL bytes inside
          // arrives whole.
          const SqlTblBaseFieldText text(value);
          static_cast<std::string*>(field)->assign(text.text, text.size);
        } else {
          *static_cast<std::string*>(field) = "n/a";
        }
        break;
      case KIND_SHARED_TEXT: {
        auto* target = static_cast<RdbText*>(field);
        const SqlTblBaseFieldText text(value);
        if (text.text == nullptr) {
          *target = RdbText();
          break;
        }
        // The slots belong to result positions and outlive a single query. A hit needs the full
        // text to be equal, so slots filled by a differently shaped result still give right
        // values.
        if (recentSharedTexts_.size() < columns.size()) recentSharedTexts_.resize(columns.size());
        RecentTexts& recent = recentSharedTexts_[i];
        const RdbText* found = nullptr;
        for (const RdbText& t : recent.texts) {
          if (t.size() == text.size && t.str().compare(0, text.size, text.text, text.size) == 0) {
            found = &t;
            break;
          }
        }
        // The four slots are replaced in turn: the fifth different text takes the place of the
        // first. A hit does not renew a slot's turn.
        if (found == nullptr) {
          RdbText& slot = recent.texts[recent.next];
          recent.next = (recent.next + 1) % std::size(recent.texts);
          slot = RdbText(text.text, text.size);
          found = &slot;
        }
        *target = *found;
        break;
      }
      default:
        if (value.text != nullptr || value.isInteger) {
          // The binding's reader gets the text without its length and so can rely only on the
          // ending NUL. For SQL NULL it is not called, and the field keeps its value.
          readCustomValue(c.valueKind, SqlTblBaseFieldText(value).text, field);
        } else {
          printWarning("unknown type");
        }
        break;
    }
  }
}

// The fields made here never count as integers, so numeric columns are parsed by castValue.
void SqlTblBase::readRow(const ColumnList& columns, const char* const* values) {
  std::vector<SqlField> fields(columns.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].text = values[i];
    fields[i].size = values[i] != nullptr ? std::strlen(values[i]) : 0;
  }
  readRow(columns, fields.data());
}

int32_t SqlTblBase::castValue(const char* text, uint64_t* target) { return castUnsigned(text, target, "uint64_t"); }
int32_t SqlTblBase::castValue(const char* text, uint32_t* target) { return castUnsigned(text, target, "uint32_t"); }
int32_t SqlTblBase::castValue(const char* text, uint16_t* target) { return castUnsigned(text, target, "uint16_t"); }

void SqlTblBase::printError(const std::string& text) { writeConsoleLine("[ERROR] printError() " + text); }

void SqlTblBase::printWarning(const std::string& text) { writeConsoleLine("[WARNING] printWarning() " + text); }

uint64_t SqlTblBase::versionToNumber(const std::string& version) {
  uint64_t result = 0;
  size_t start = 0;
  // After an ending dot, start equals the size, which substr still accepts; the empty piece counts
  // as 0.
  for (int part = 0; part < 4 && start <= version.size(); ++part) {
    const size_t dot = version.find('.', start);
    const std::string piece = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Base 0 lets the prefix choose: "0x10" is 16 and "010" is octal 8.
    const uint64_t value = std::strtoull(piece.c_str(), nullptr, 0) & 0xFFFFu;
    result |= value << (48 - 16 * part);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return result;
}

// AUTOINCREMENT makes SQLite keep the table sqlite_sequence, which Sqlite3Db treats apart when it
// copies a database into memory.
const char* SqlTblBase::writeSqlType(int32_t sqlType) {
  switch (sqlType) {
    case SQL_VARCHAR: return "VARCHAR";
    case SQL_INTEGER: return "INTEGER";
    case SQL_KEY: return "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL";
    default: return "";
  }
}
