#pragma once

#include <memory>

#include "busdb/parsers/ModelFileReader.h"
#include "busdb/parsers/autosar/AutosarRootParser.h"

namespace KRNXClientParser {

// The reader of an AUTOSAR system description for one bus: the bus's factory decides the
// releases it reads (CAN and FlexRay 3 and 4, Ethernet 4) and the elements that become objects.
// A release the bus does not read, or a root without a schema location, raises the root
// parser's std::string text (ModelFileReader lets it pass).
class AutosarReader : public ModelFileReader {
 public:
  explicit AutosarReader(std::unique_ptr<AutosarRootParser> root);
};

// New readers, owned by the caller.
std::unique_ptr<AutosarReader> createAutosarCanReader();
std::unique_ptr<AutosarReader> createAutosarEthernetReader();
std::unique_ptr<AutosarReader> createAutosarFlexRayReader();

}  // namespace KRNXClientParser
