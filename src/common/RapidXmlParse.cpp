#include "common/RapidXmlParse.h"

#include "common/XmlSafety.h"

bool RapidXmlParse::check(std::string_view text, rapidxml::xml_document<>& doc, std::string& error) {
  doc.clear();
  if (text.size() > XmlSafety::kMaxConfigurationBytes) {
    error = "XML text larger than " + std::to_string(XmlSafety::kMaxConfigurationBytes) + " bytes";
    return false;
  }
  error = XmlSafety::preScan(text);
  return error.empty();
}

bool RapidXmlParse::parse(std::string_view text, std::vector<char>& buffer, rapidxml::xml_document<>& doc,
                          std::string& error) {
  if (!check(text, doc, error)) return false;
  buffer.assign(text.begin(), text.end());
  buffer.push_back('\0');
  return parseZeroTerminated(buffer.data(), text.size(), doc, error);
}

bool RapidXmlParse::parseInPlace(std::string& text, rapidxml::xml_document<>& doc, std::string& error) {
  if (!check(text, doc, error)) return false;
  // A string's characters end in a zero the parser may rewrite with zero.
  return parseZeroTerminated(text.data(), text.size(), doc, error);
}

bool RapidXmlParse::parseZeroTerminated(char* text, size_t size, rapidxml::xml_document<>& doc, std::string& error) {
  try {
    doc.parse<0>(text);
  } catch (const rapidxml::parse_error& e) {
    doc.clear();
    const char* where = e.where<char>();
    const size_t offset = where && where >= text && where <= text + size ? static_cast<size_t>(where - text) : 0;
    error = std::string("malformed XML: ") + e.what() + " at offset " + std::to_string(offset);
    return false;
  }
  // An empty text or one of only comments is no document.
  bool hasElement = false;
  for (auto* n = doc.first_node(); n; n = n->next_sibling()) hasElement |= n->type() == rapidxml::node_element;
  if (!hasElement) {
    error = "malformed XML: no root element";
    return false;
  }
  return true;
}
