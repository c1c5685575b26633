/*
 * Builds one reader per bus by nesting three objects: a bus-specific factory inside a root parser
 * inside the reader. The bus is fixed at compile time by the template argument, and nothing is
 * read until a document is given to the reader.
 */
#include "busdb/parsers/AutosarReader.h"

#include <utility>

#include "busdb/parsers/autosar/AutosarRootParserChildFactoryCan.h"
#include "busdb/parsers/autosar/AutosarRootParserChildFactoryEthernet.h"
#include "busdb/parsers/autosar/AutosarRootParserChildFactoryFlexRay.h"

namespace KRNXClientParser {

namespace autosarreader_detail {

// Factory must be default-constructible and accepted by AutosarRootParser as an owned pointer.
template <class Factory>
std::unique_ptr<AutosarReader> readerWith() {
  return std::make_unique<AutosarReader>(std::make_unique<AutosarRootParser>(std::make_unique<Factory>()));
}

}  // namespace autosarreader_detail

using autosarreader_detail::readerWith;

// The base takes the root parser over and wraps it in the ParserNode that starts the walk.
AutosarReader::AutosarReader(std::unique_ptr<AutosarRootParser> root) : ModelFileReader(std::move(root)) {}

std::unique_ptr<AutosarReader> createAutosarCanReader() {
  return readerWith<Autosar::AutosarRootParserChildFactoryCan>();
}

std::unique_ptr<AutosarReader> createAutosarEthernetReader() {
  return readerWith<Autosar::AutosarRootParserChildFactoryEthernet>();
}

std::unique_ptr<AutosarReader> createAutosarFlexRayReader() {
  return readerWith<Autosar::AutosarRootParserChildFactoryFlexRay>();
}

}  // namespace KRNXClientParser
