#pragma once

#include <string>
#include <string_view>

// The XML comment texts shared by the MDF 4.1 writers. Elements are separated by CR LF and every
// inserted value is escaped, so the comments stay well-formed whatever the names hold.
namespace mdf41 {

// The text up to its first NUL character, as XML element content (see mdf_v4_10::escapeXmlText:
// the five XML characters become entity references, Windows-1252 becomes UTF-8).
std::string escapeXml(std::string_view text);

// The file-history comment: creating tool, vendor and version.
std::string createFileHistoryComment();

// "<CNcomment>" with the escaped text, and a display name element only when one is given.
std::string createChannelComment(std::string_view text, std::string_view displayName);

} // namespace mdf41
