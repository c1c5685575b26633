#pragma once

#include <string>
#include <string_view>

// Checks shared by the DBC writer's classes. A refusal is reported as one "[ERROR] " line on
// standard error; the writer never uses the client log.
class DBCUtilities {
 public:
  // A DBC identifier: 1 to 32 characters, an ASCII letter or "_" first, then ASCII letters,
  // digits and "_".
  static bool isValidName(const std::string& name);
  // A quoted text of a CM_ line: fewer than 256 characters.
  static bool checkComment(const std::string& text);
  // The same for a zero-terminated text; a null pointer counts as the empty text.
  static bool checkComment(const char* text);
};

namespace dbcgen {

// One diagnostic line, its line end added, written whole and flushed on the chosen stream.
void writeErrorLine(bool toStandardError, std::string_view line);

// Appends a factor, offset or limit as the file writes it: general notation, six significant
// digits, no trailing zeros (1, 0.01, 1e+06), in every locale.
void appendReal(std::string& out, double value);

}  // namespace dbcgen
