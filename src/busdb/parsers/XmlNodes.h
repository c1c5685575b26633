#pragma once

#include <string>
#include <string_view>

#include <rapidxml/rapidxml.hpp>

namespace KRNXClientParser {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// What the readers of bus descriptions look at in the DOM. The DOM keeps qualified names; an
// element is known by its local name, the part after its namespace prefix, so that "fx:FRAME",
// "FRAME" and "x:FRAME" are the same element. Attributes are found by their whole name as
// written ("ID", "xsi:schemaLocation"). Every comparison is exact and case-sensitive, and texts
// are used as written.
namespace Xml {

// The name after the prefix and its colon; empty for nodes without a name (texts).
inline std::string_view localName(const XmlNode* node) {
  const std::string_view name(node->name(), node->name_size());
  // Asked once per element and parser. A prefix is a few letters ("fx:", "ho:"): a loop finds
  // its colon at once. A name without one is searched to its end, and memchr looks at a name of
  // a few dozen letters at once where the loop took a step per letter.
  constexpr size_t kShortPrefix = 4;
  const size_t head = name.size() < kShortPrefix ? name.size() : kShortPrefix;
  for (size_t i = 0; i < head; ++i) {
    if (name[i] == ':') return name.substr(i + 1);
  }
  const size_t colon = name.find(':', head);
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An element's text (that of its first text child) or a text node's; empty when there is none.
inline std::string_view text(const XmlNode* node) { return std::string_view(node->value(), node->value_size()); }
inline std::string textString(const XmlNode* node) { return std::string(text(node)); }

inline bool isElement(const XmlNode* node) { return node != nullptr && node->type() == rapidxml::node_element; }

// The first attribute with exactly this qualified name, or none.
inline const XmlAttribute* attribute(const XmlNode* node, std::string_view name) {
  if (name.empty()) return nullptr;
  return node->first_attribute(name.data(), name.size());
}

// The attribute's value into value; false (value unchanged) without the attribute.
inline bool attributeText(const XmlNode* node, std::string_view name, std::string& value) {
  const XmlAttribute* found = attribute(node, name);
  if (found == nullptr) return false;
  value.assign(found->value(), found->value_size());
  return true;
}

// The first direct child element with this local name, or none.
inline const XmlNode* firstChildNamed(const XmlNode* node, std::string_view name) {
  for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
    if (isElement(child) && localName(child) == name) return child;
  }
  return nullptr;
}

// Whether the node's first child node exists and is an element: only such elements are walked
// through to find the elements below them.
inline bool firstChildIsElement(const XmlNode* node) { return isElement(node->first_node()); }

}  // namespace Xml
}  // namespace KRNXClientParser
