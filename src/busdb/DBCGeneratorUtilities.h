#pragma once

#include <string>
#include <string_view>

// Checks shared by the DBC writer's classes. A refusal is reported as one "[ERROR] " line on
// standard error; the writer never uses the client log.
class DBCUtilities {
 public:
  // A DBC identifier: 1 to 32 characters, an ASCII letter or "_" first, then ASCII letters,
  // digits and "_"; none of the format's keywords, which readers take for the keyword.
  static bool isValidName(const std::string& name);
  // A quoted text of a CM_ line: fewer than 256 characters that a reader gets back unchanged
  // (see dbcgen::isQuotableText).
  static bool checkComment(const std::string& text);
  // The same for a zero-terminated text; a null pointer counts as the empty text.
  static bool checkComment(const char* text);
};

namespace dbcgen {

// One diagnostic line, its line end added, written whole and flushed on the chosen stream.
void writeErrorLine(bool toStandardError, std::string_view line);

// Whether a text survives a double-quoted field of the file unchanged: no double quote (the
// file has no escape for it), no line break (the file's line ends are CR LF, so a lone LF
// would come back changed), no NUL (readers stop there), and no backslash at the end (readers
// take backslash and the closing quote for an escaped quote).
bool isQuotableText(std::string_view text);
// Whether the text holds a double quote, CR, LF or NUL: what no quoted field or unit carries.
bool holdsUnquotableChar(std::string_view text);

// Appends a finite factor, offset or limit as the file writes it: general notation, no
// trailing zeros (1, 0.01, 1e+06), in every locale. Six significant digits where they give the
// value back exactly, else as many as it takes (4294967295, 0.30000000000000004), so a reader
// gets the double that was handed in.
void appendReal(std::string& out, double value);

}  // namespace dbcgen
