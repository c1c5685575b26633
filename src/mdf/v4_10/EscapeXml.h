#pragma once

#include <string>

namespace mdf_v4_10 {

// A Windows-1252 text as UTF-8 XML element content, for every text placed into an MD comment:
// the five characters with a meaning in XML become their entity references, and control
// characters that XML 1.0 cannot carry at all (below 0x20 except tab, line feed and carriage
// return) become U+FFFD, so the comment stays well-formed for every XML reader.
std::string escapeXmlText(std::string text);

} // namespace mdf_v4_10
