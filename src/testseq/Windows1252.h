#pragma once

#include <string>
#include <string_view>

namespace testseq {

// Converts a reply text from UTF-8 to Windows-1252, one byte per character. A character the
// code page cannot show becomes "?": the C1 control points U+0080..U+009F too, since the bytes
// 0x80..0x9F are printable characters there (0x80 is the euro sign) or undefined. Bytes that
// are not well-formed UTF-8 (stray or missing continuation bytes, overlong forms, surrogates,
// values above U+10FFFF) come back unchanged, as the server may send texts that were never
// UTF-8. Embedded NUL bytes are kept.
std::string toWindows1252(std::string_view utf8);

}  // namespace testseq
