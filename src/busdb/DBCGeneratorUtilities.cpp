#include "busdb/DBCGeneratorUtilities.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "common/ConsoleOutput.h"

namespace dbcgen {

void writeErrorLine(bool toStandardError, std::string_view line) {
  // The foundation's console lock keeps lines of several threads whole on either stream.
  MutexLocker lock(consoleOutputMutex);
  std::FILE* out = toStandardError ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

bool isQuotableText(std::string_view text) { return !holdsUnquotableChar(text) && (text.empty() || text.back() != '\\'); }

bool holdsUnquotableChar(std::string_view text) {
  // One pass over the text: find_first_of searches the four characters once per character.
  for (const char c : text)
    if (c == '"' || c == '\r' || c == '\n' || c == '\0') return true;
  return false;
}

void appendReal(std::string& out, double value) {
  char text[64];
  std::to_chars_result written{};
  for (int precision = 6; precision <= 17; ++precision) {
    written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    double back = 0;
    std::from_chars(text, written.ptr, back);
    if (back == value) break;
  }
  out.append(text, written.ptr);
}

}  // namespace dbcgen

namespace dbcutilities {

constexpr size_t kMaxNameLength = 32;
constexpr size_t kMaxCommentLength = 255;

// The keywords of the format; a reader takes any of them for the keyword, never for a name.
constexpr std::string_view kKeywords[] = {
    "VERSION",      "NS_",         "NS_DESC_",   "CM_",          "BA_DEF_",        "BA_",
    "VAL_",         "CAT_DEF_",    "CAT_",       "FILTER",       "BA_DEF_DEF_",    "EV_DATA_",
    "ENVVAR_DATA_", "SGTYPE_",     "SGTYPE_VAL_", "BA_DEF_SGTYPE_", "BA_SGTYPE_",  "SIG_TYPE_REF_",
    "VAL_TABLE_",   "SIG_GROUP_",  "SIG_VALTYPE_", "SIGTYPE_VALTYPE_", "BO_TX_BU_", "BA_DEF_REL_",
    "BA_REL_",      "BA_DEF_DEF_REL_", "BU_SG_REL_", "BU_EV_REL_",  "BU_BO_REL_",     "BS_",
    "BU_",          "BO_",         "SG_",        "EV_",          "SG_MUL_VAL_",    "Vector__XXX"};

// Bit 0: a letter or '_' (may open a name); bit 1: a letter, digit or '_' (may follow); bit 2: a
// lower-case letter or a digit, which no keyword but the dummy node name has.
constexpr uint8_t kMayOpen = 1, kMayFollow = 2, kNotInKeyword = 4;
constexpr auto kNameChars = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = kMayOpen | kMayFollow;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = kMayOpen | kMayFollow | kNotInKeyword;
  for (int c = '0'; c <= '9'; ++c) table[c] = kMayFollow | kNotInKeyword;
  table['_'] = kMayOpen | kMayFollow;
  return table;
}();
constexpr std::string_view kDummyNode = "Vector__XXX";

bool checkCommentText(std::string_view text) {
  if (text.size() <= kMaxCommentLength && dbcgen::isQuotableText(text)) return true;
  dbcgen::writeErrorLine(true, "[ERROR] DBCUtilities::checkComment: comment isn't valid");
  return false;
}

}  // namespace dbcutilities

bool DBCUtilities::isValidName(const std::string& name) {
  using namespace dbcutilities;
  if (name.empty() || name.size() > kMaxNameLength) {
    dbcgen::writeErrorLine(true, "[ERROR] DBCUtilities::isValidName: name is empty or too long, name = " + name);
    return false;
  }
  uint8_t seen = kNameChars[static_cast<uint8_t>(name[0])];
  if ((seen & kMayOpen) == 0) {
    dbcgen::writeErrorLine(true, "[ERROR] DBCUtilities::isValidName: first letter is invalid, name = " + name);
    return false;
  }
  for (size_t i = 1; i < name.size(); ++i) {
    const uint8_t c = kNameChars[static_cast<uint8_t>(name[i])];
    seen |= c;
    if ((c & kMayFollow) == 0) {
      dbcgen::writeErrorLine(true,
                             "[ERROR] DBCUtilities::isValidName: some letter except the first is invalid = " + name);
      return false;
    }
  }
  // Most names have a lower-case letter or a digit: of the keywords only the dummy node is left.
  if ((seen & kNotInKeyword) != 0 && name != kDummyNode) return true;
  for (std::string_view keyword : kKeywords) {
    if (name == keyword) {
      dbcgen::writeErrorLine(true, "[ERROR] DBCUtilities::isValidName: name is a keyword of the format, name = " + name);
      return false;
    }
  }
  return true;
}

bool DBCUtilities::checkComment(const std::string& text) { return dbcutilities::checkCommentText(text); }

bool DBCUtilities::checkComment(const char* text) {
  return dbcutilities::checkCommentText(text == nullptr ? std::string_view() : std::string_view(text));
}
