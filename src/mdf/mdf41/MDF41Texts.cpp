/*
 * Builds the XML comments by plain concatenation: the tags are literals, and each inserted value
 * passes through escapeXml, so a name cannot break the markup.
 */
#include "mdf/mdf41/MDF41Texts.h"

#include "common/LibraryVersion.h"
#include "mdf/v4_10/EscapeXml.h"

namespace mdf41 {

namespace texts {
constexpr const char* kToolId = "Tavrelo";
constexpr const char* kToolVendor = "Harvold Ostrelin GmbH";
} // namespace texts

std::string escapeXml(std::string_view text) {
  // Without a NUL, find returns npos and substr keeps the whole text; a fixed-size buffer padded
  // with NULs loses its padding here.
  const std::size_t end = text.find('\0');
  return mdf_v4_10::escapeXmlText(std::string(text.substr(0, end)));
}

std::string createFileHistoryComment() {
  std::string xml = "<FHcomment>\r\n<TX>created by</TX>\r\n<tool_id>";
  xml += escapeXml(texts::kToolId);
  xml += "</tool_id>\r\n<tool_vendor>";
  xml += escapeXml(texts::kToolVendor);
  xml += "</tool_vendor>\r\n<tool_version>";
  xml += escapeXml(libraryVersion());
  xml += "</tool_version>\r\n</FHcomment>";
  return xml;
}

std::string createChannelComment(std::string_view text, std::string_view displayName) {
  std::string xml = "<CNcomment>\r\n<TX>";
  xml += escapeXml(text);
  xml += "</TX>";
  // An empty name leaves out the whole names element.
  if (!displayName.empty()) {
    xml += "\r\n<names>\r\n<display>";
    xml += escapeXml(displayName);
    xml += "</display>\r\n</names>";
  }
  xml += "\r\n</CNcomment>";
  return xml;
}

} // namespace mdf41
