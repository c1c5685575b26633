#pragma once

#include <string>
#include <string_view>

namespace testseq {

// Converts a reply text from UTF-8 to Windows-1252, one byte per character. A character the
// code page cannot show becomes "?", except the C1 control points U+0080..U+009F, which become
// the byte of the same value. Bytes that are not well-formed UTF-8 (stray or missing
// continuation bytes, overlong forms, surrogates, values above U+10FFFF) come back unchanged,
// as the server may send texts that were never UTF-8. Embedded NUL bytes are kept.
std::string toWindows1252(std::string_view utf8);

}  // namespace testseq
