#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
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

// Where the first colon of an element name is, or npos. Asked for every element by the walk and
// by each parser that looks at it; names are a few dozen letters without a colon, and a library
// search costs more than the name: eight letters are looked at together, the last eight of a
// longer name overlapping the ones before, so that nothing beyond the name is read.
inline size_t firstColon(std::string_view name) {
  const size_t size = name.size();
  if constexpr (std::endian::native != std::endian::little) return name.find(':');
  if (size < 8) {
    for (size_t i = 0; i < size; ++i) {
      if (name[i] == ':') return i;
    }
    return std::string_view::npos;
  }
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  constexpr uint64_t kColons = kOnes * uint8_t{':'};
  for (size_t i = 0;; i += 8) {
    const size_t at = i + 8 <= size ? i : size - 8;
    uint64_t word;
    std::memcpy(&word, name.data() + at, sizeof word);
    // A byte that is a colon becomes zero; the lowest flag set marks the first such byte exactly.
    const uint64_t x = word ^ kColons;
    if (const uint64_t found = (x - kOnes) & ~x & kHighs) return at + size_t(std::countr_zero(found)) / 8;
    if (at + 8 >= size) return std::string_view::npos;
  }
}

// The name after the prefix and its colon; empty for nodes without a name (texts).
inline std::string_view localName(const XmlNode* node) {
  const std::string_view name(node->name(), node->name_size());
  const size_t colon = firstColon(name);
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
