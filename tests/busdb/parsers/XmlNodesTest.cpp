#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "busdb/parsers/XmlNodes.h"

namespace {

using namespace KRNXClientParser;

std::string_view localNameOf(const std::string& name) {
  static rapidxml::xml_document<> document;
  const XmlNode* node = document.allocate_node(rapidxml::node_element, name.data(), nullptr, name.size());
  return Xml::localName(node);
}

TEST(XmlNodesLocalName, ThePrefixGoesUpToTheFirstColonOnly) {
  struct Case {
    std::string name;
    std::string_view local;
  };
  const Case cases[] = {
      {"", ""},
      {"FRAME", "FRAME"},
      {"fx:FRAME", "FRAME"},
      {"x:FRAME", "FRAME"},
      {":FRAME", "FRAME"},
      {"FRAME:", ""},
      {"a:b:c", "b:c"},
      {"I-SIGNAL-TO-I-PDU-MAPPING", "I-SIGNAL-TO-I-PDU-MAPPING"},
      {"namespace:I-SIGNAL-TO-I-PDU-MAPPING", "I-SIGNAL-TO-I-PDU-MAPPING"},
      // Bytes above 0x7f next to where a colon would be, as in UTF-8 names.
      {"\xc3\xa9l\xc3\xa9ment\xba\xbb:X", "X"},
      {"\xba\xba\xba\xba\xba\xba\xba\xba\xba", "\xba\xba\xba\xba\xba\xba\xba\xba\xba"},
  };
  for (const Case& c : cases) EXPECT_EQ(localNameOf(c.name), c.local) << c.name;
}

// Names of every length up to three words, with a colon at each place (or none), beside a plain
// search: the words of eight letters and the overlapping last one find the first colon wherever
// it lies, and nothing beyond the name counts.
TEST(XmlNodesLocalName, EveryLengthAndColonPlaceAgreesWithAPlainSearch) {
  for (size_t size = 0; size <= 24; ++size) {
    for (size_t colon = 0; colon <= size; ++colon) {
      std::string text(size + 8, ':');  // colons after the name must not be found
      for (size_t i = 0; i < size; ++i) text[i] = char('A' + i % 26);
      if (colon < size) text[colon] = ':';
      const std::string name = text.substr(0, size);
      static rapidxml::xml_document<> document;
      // A size of none would have the DOM measure the name to its zero: a node of no name instead.
      const XmlNode* node =
          document.allocate_node(rapidxml::node_element, size > 0 ? text.data() : nullptr, nullptr, size);
      const size_t plain = name.find(':');
      const std::string_view expected =
          plain == std::string::npos ? std::string_view(name) : std::string_view(name).substr(plain + 1);
      EXPECT_EQ(Xml::localName(node), expected) << "size " << size << " colon " << colon;
    }
  }
}

}  // namespace
