#include "busdb/parsers/autosar/IntegerTypeParser.h"

#include "busdb/model/AutosarNames.h"
#include "busdb/parsers/autosar/AutosarTexts.h"

namespace KRNXClientParser::Autosar {

namespace N = AutosarNames;

std::string_view IntegerTypeParser::getElementName() const { return AutosarNames::INTEGER_TYPE; }

bool IntegerTypeParser::parseElement(const XmlNode* node, IntegerType* object) {
  if (node == nullptr || object == nullptr) return false;
  const std::string_view name = Xml::localName(node);
  if (name == N::SW_DATA_DEF_PROPS) {
    if (const XmlNode* method = Xml::firstChildNamed(node, N::COMPU_METHOD_REF)) {
      object->setCompuMethodRef(readText(method));
    }
    if (const XmlNode* baseType = Xml::firstChildNamed(node, N::BASE_TYPE_REF)) {
      object->setBaseTypeRef(readText(baseType));
    }
  } else {
    readLimit(*this, node, name, *object);
  }
  return true;
}

}  // namespace KRNXClientParser::Autosar
