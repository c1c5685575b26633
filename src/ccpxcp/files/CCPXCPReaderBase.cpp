#include "ccpxcp/files/CCPXCPReaderBase.h"

#include <xercesc/sax/Locator.hpp>

#include "ccpxcp/files/ExactTextParser.h"
#include "common/ClientLogHandler.h"
#include "common/XmlSafety.h"

void CCPXCPReaderBase::setDocumentLocator(const xercesc::Locator* locator) {
  locator_ = locator;
  ConfigFileBase::setDocumentLocator(locator);
}

std::string CCPXCPReaderBase::positionText() const {
  if (locator_ == nullptr || locator_->getLineNumber() == 0) return {};
  return " at line " + std::to_string(locator_->getLineNumber());
}

void CCPXCPReaderBase::endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) {
  ConfigFileBase::endElement(uri, localname, qname);
  // The base hands a parser only the text there is: a keyword element left empty is an unknown
  // keyword, not a kept value.
  if (ExactTextParser* keyword = std::exchange(keyword_, nullptr); keyword && !keyword->sawText()) {
    if (!keyword->parseText({})) valid = false;
  }
  endTag(localname);
}

void CCPXCPReaderBase::endTag(const XMLCh* localname) { endTag(XmlSafety::toUtf8(localname)); }

void CCPXCPReaderBase::logReplaced(std::string_view what, const std::string& key, const char* method) const {
  std::string text = "A later ";
  text.append(what);
  text += " with the key " + key + " replaces the earlier one" + positionText() + ".";
  ClientLogHandler::log(LogLevel::Warning, method, text);
}
