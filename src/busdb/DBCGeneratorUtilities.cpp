#include "busdb/DBCGeneratorUtilities.h"

#include <charconv>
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

void appendReal(std::string& out, double value) {
  char text[64];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  out.append(text, written.ptr);
}

}  // namespace dbcgen

namespace dbcutilities {

constexpr size_t kMaxNameLength = 32;
constexpr size_t kMaxCommentLength = 255;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool checkCommentText(std::string_view text) {
  if (text.size() <= kMaxCommentLength) return true;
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
  if (!isAsciiLetter(name[0]) && name[0] != '_') {
    dbcgen::writeErrorLine(true, "[ERROR] DBCUtilities::isValidName: first letter is invalid, name = " + name);
    return false;
  }
  for (size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_') {
      dbcgen::writeErrorLine(true,
                             "[ERROR] DBCUtilities::isValidName: some letter except the first is invalid = " + name);
      return false;
    }
  }
  return true;
}

bool DBCUtilities::checkComment(const std::string& text) { return dbcutilities::checkCommentText(text); }

bool DBCUtilities::checkComment(const char* text) {
  return dbcutilities::checkCommentText(text == nullptr ? std::string_view() : std::string_view(text));
}
