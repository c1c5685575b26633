#pragma once

// The limit of the benchmarks of the configuration readers: one validating SAX2 parse of the
// same file with the same features and schema and an empty handler, what any reader on the XML
// library costs at least.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include "common/SchemaEntityResolver.h"
#include "common/XmlSafety.h"

namespace benchsupport {

// Seconds of the parse of document against schemaFile (from schemaFolder, with the shared
// schemas it includes); negative when the document did not validate.
inline double bareValidatingParseSeconds(const std::string& schemaFolder, const std::string& schemaFile,
                                         const std::filesystem::path& document) {
  const auto start = std::chrono::steady_clock::now();
  xercesc::SecurityManager manager;
  SchemaEntityResolver resolver({schemaFolder}, {schemaFile, "Globals.xsd", "CANTypes.xsd"});
  xercesc::SAX2XMLReaderImpl reader;
  using xercesc::XMLUni;
  reader.setFeature(XMLUni::fgSAX2CoreValidation, true);
  reader.setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
  reader.setFeature(XMLUni::fgXercesSchema, true);
  reader.setFeature(XMLUni::fgXercesValidationErrorAsFatal, true);
  XmlSafety::configureSax2Reader(reader, manager);
  xercesc::DefaultHandler handler;
  reader.setContentHandler(&handler);
  reader.setErrorHandler(&handler);
  reader.setXMLEntityResolver(&resolver);
  std::unique_ptr<xercesc::InputSource> schema(resolver.openSchema(schemaFile));
  reader.loadGrammar(*schema, xercesc::Grammar::SchemaGrammarType, true);
  reader.setFeature(XMLUni::fgXercesUseCachedGrammarInParse, true);
  const auto path = XmlSafety::fromUtf8(document.string());
  reader.parse(path.c_str());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return reader.getErrorCount() == 0 ? took.count() : -1;
}

}  // namespace benchsupport
