#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "busdb/model/CommonNames.h"
#include "busdb/model/autosar/LimitRange.h"
#include "busdb/parsers/IElementParser.h"
#include "busdb/parsers/XmlNodes.h"

namespace KRNXClientParser::Autosar {

// How the AUTOSAR parsers read element texts. Integers never fail: leading white space, a sign,
// digits up to the first other character, no digits giving 0. One beyond its field is not kept:
// the parser reports it (a warning naming the element and where it lies) and the object keeps
// what it had, rather than a value the document does not hold. Floating-point numbers that do
// not convert raise "invalid stod argument", which ends the document's reading with an error;
// one beyond the range of a double is read as the C library reads it (an infinity, or a zero
// below the smallest) and reported, so that one such limit does not refuse the whole document.
// Flags are true only for the exact text "true".

std::optional<int32_t> readInt32(const IElementParser& parser, const XmlNode* node);
std::optional<int64_t> readInt64(const IElementParser& parser, const XmlNode* node);
// The same with the base told by a "0x" or "0" prefix.
std::optional<int32_t> readAutoBaseInt32(const IElementParser& parser, const XmlNode* node);
std::optional<int64_t> readAutoBaseInt64(const IElementParser& parser, const XmlNode* node);
bool readFlag(const XmlNode* node);
inline std::string readText(const XmlNode* node) { return Xml::textString(node); }
// The node's text kept in the store of the walk (IElementParser::walkStore), which the object
// being read does not outlive; none outside such a walk, where the object keeps a copy.
std::optional<std::string_view> keptInWalk(const XmlNode* node);
// The node's DEST attribute into dest; false (dest unchanged) without one.
bool readDest(const XmlNode* node, std::string& dest);
// The INTERVAL-TYPE attribute of a limit, "CLOSED" without one.
std::string readIntervalType(const XmlNode* node);

// 0 "MOST-SIGNIFICANT-BYTE-FIRST", 1 "MOST-SIGNIFICANT-BYTE-LAST", 2 "OPAQUE"; the default for
// an empty or any other text.
int32_t parseByteOrder(std::string_view text, int32_t byteOrder);

// Calls add with the text of each direct child element of the node named name, in order.
template <class Add>
void forEachReference(const XmlNode* node, std::string_view name, Add add) {
  for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
    if (Xml::isElement(child) && Xml::localName(child) == name) add(readText(child));
  }
}

// A LOWER-LIMIT or UPPER-LIMIT node into the object's limit and interval type; false for a node
// of another name. The number (decimal or hexadecimal notation, exponent, "inf" and "nan" in any
// case, the rest ignored: IElementParser::readNumber) is read before its interval type.
bool readLimit(const IElementParser& parser, const XmlNode* node, std::string_view name, LimitRange& object);

}  // namespace KRNXClientParser::Autosar
