#include "device/base/XmlDomErrorHandler.h"

#include <string>

#include <xercesc/sax/SAXParseException.hpp>

#include "common/ClientLogHandler.h"

void XmlDomErrorHandler::fatalError(const xercesc::SAXParseException& exc) {
  ++fatalErrors_;
  // The message alone: the file's text (which may hold hashes) never goes into the log.
  ClientLogHandler::log(LogLevel::Error, "XmlDomErrorHandler::fatalError",
                        "Fatal parsing error at line " + std::to_string(exc.getLineNumber()));
}
