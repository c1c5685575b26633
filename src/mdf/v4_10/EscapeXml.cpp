/*
 * Converts text to UTF-8 and escapes it in one pass; text that is already escaped gets escaped
 * again.
 */
#include "mdf/v4_10/EscapeXml.h"

#include "common/TextEncoding.h"

namespace mdf_v4_10 {

std::string escapeXmlText(std::string text) {
  std::string utf8 = ansiToUtf8(text);
  std::string escaped;
  escaped.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '"': escaped += "&quot;"; break;
      case '&': escaped += "&amp;"; break;
      case '\'': escaped += "&apos;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default:
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          escaped += "\xEF\xBF\xBD";
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

} // namespace mdf_v4_10
