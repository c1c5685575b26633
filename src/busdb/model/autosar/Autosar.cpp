/*
 * Decides the release of a document from its schema location, once, when the location is set on
 * the root object. The later questions about a map go through ReferrableMap to the stored answers.
 */
#include "busdb/model/autosar/Autosar.h"

#include <algorithm>
#include <iterator>

#include "busdb/model/AutosarNames.h"
#include "busdb/model/ReferrableMap.h"

namespace KRNXClientParser::Autosar {

namespace autosar_detail {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether one of the blank-separated words of the text is one of the names.
template <class Names>
bool holdsWord(std::string_view text, const Names& names) {
  size_t i = 0;
  // Each round skips blanks, then takes one word: "a  b " gives "a", "b" and, after the trailing
  // blank, an empty word, which the test below ignores.
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const size_t begin = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    const std::string_view word = text.substr(begin, i - begin);
    if (!word.empty() && std::find(std::begin(names), std::end(names), word) != std::end(names)) return true;
  }
  return false;
}

}  // namespace autosar_detail

bool isAutosar3Namespace(std::string_view schemaLocation) {
  return autosar_detail::holdsWord(schemaLocation, AutosarNames::AUTOSAR3_NAMESPACES);
}

bool isAutosar4Namespace(std::string_view schemaLocation) {
  // An array of one, because holdsWord walks its names with std::begin and std::end.
  const std::string_view names[] = {AutosarNames::AUTOSAR4_NAMESPACE};
  return autosar_detail::holdsWord(schemaLocation, names);
}

Autosar::Autosar() : MappedAbstractReferrableNoChilds(TypeId::AUTOSAR) {}

Autosar::~Autosar() = default;

void Autosar::setSchemaLocation(const std::string& schemaLocation) {
  // Both flags are worked out anew, so a second call leaves nothing of the first.
  schemaLocation_ = schemaLocation;
  autosar3_ = isAutosar3Namespace(schemaLocation_);
  autosar4_ = isAutosar4Namespace(schemaLocation_);
}

bool isAutosar3Document(const ReferrableMap& map) { return map.isAutosar3(); }

bool isAutosar4Document(const ReferrableMap& map) { return map.isAutosar4(); }

}  // namespace KRNXClientParser::Autosar
