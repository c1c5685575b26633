#include "device/base/PwdFileParser.h"

#include <cstdint>
#include <stdexcept>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>

#include "common/ClientLogHandler.h"
#include "common/XmlSafety.h"

namespace {

// A refusal raised from inside the parse; it ends the parse and becomes the reader's error.
class PwdFileRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The DOM parser with the document limits enforced where the parser reports the document, so
// that they hold in every encoding: a DOCTYPE ends the parse before its internal subset is read,
// and so do elements nested deeper than the limit (the lookups and the text of an element walk
// the tree recursively) and more text than the file's size cap allows.
class PwdFileDomParser : public xercesc::XercesDOMParser {
 public:
  void doctypeDecl(const xercesc::DTDElementDecl&, const XMLCh* const, const XMLCh* const, const bool,
                   const bool) override {
    throw PwdFileRefused(XmlSafety::kDoctypeRefused);
  }
  void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const XMLCh* const elemPrefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList, const XMLSize_t attrCount,
                    const bool isEmpty, const bool isRoot) override {
    if (++depth_ > XmlSafety::kMaxDepth) throw PwdFileRefused(XmlSafety::depthRefused());
    // For an empty element the base class calls endElement itself.
    xercesc::XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty, isRoot);
  }
  void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId, const bool isRoot,
                  const XMLCh* const elemPrefix) override {
    --depth_;
    xercesc::XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix);
  }
  void docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool cdataSection) override {
    characters_ += length;
    if (characters_ > XmlSafety::kMaxPasswordFileBytes)
      throw PwdFileRefused(XmlSafety::textRefused(XmlSafety::kMaxPasswordFileBytes));
    xercesc::XercesDOMParser::docCharacters(chars, length, cdataSection);
  }

 private:
  unsigned depth_ = 0;
  uint64_t characters_ = 0;
};

std::string pwdFileParserText(const xercesc::DOMNode* node) {
  return node ? XmlSafety::toUtf8(node->getTextContent()) : std::string();
}

const xercesc::DOMElement* pwdFileParserDirectChild(const xercesc::DOMElement* parent, const std::basic_string<XMLCh>& name,
                                                    size_t index) {
  if (!parent) return nullptr;
  for (const xercesc::DOMElement* e = parent->getFirstElementChild(); e; e = e->getNextElementSibling()) {
    if (name == e->getTagName() && index-- == 0) return e;
  }
  return nullptr;
}

}  // namespace

PwdFileParser::PwdFileParser(const std::string& path) {
  std::string text;
  if (!XmlSafety::readRegularFile(path, XmlSafety::kMaxPasswordFileBytes, text, error_)) return;
  parse(text, path);
}

PwdFileParser::PwdFileParser(std::string_view text, const std::string& systemId) {
  if (text.size() > XmlSafety::kMaxPasswordFileBytes) {
    error_ = "password file larger than " + std::to_string(XmlSafety::kMaxPasswordFileBytes) + " bytes";
    return;
  }
  parse(text, systemId);
}

PwdFileParser::~PwdFileParser() {
  // The document goes with the parser, before the platform guard is released.
  parser_.reset();
}

void PwdFileParser::parse(std::string_view text, const std::string& systemId) {
  try {
    platform_ = std::make_unique<XercesPlatformGuard>();
    parser_ = std::make_unique<PwdFileDomParser>();
    parser_->setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    parser_->setDoNamespaces(false);
    parser_->setDoSchema(false);
    XmlSafety::configureDomParser(*parser_, securityManager_);
    parser_->setErrorHandler(&errorHandler_);
    const auto id = XmlSafety::fromUtf8(systemId);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), id.c_str());
    parser_->parse(source);
    parsed_ = errorHandler_.getFatalErrorCount() == 0 && parser_->getErrorCount() == 0 && parser_->getDocument() &&
              parser_->getDocument()->getDocumentElement();
    if (!parsed_) error_ = "not well-formed";
  } catch (const xercesc::XMLException& e) {
    error_ = XmlSafety::toUtf8(e.getMessage());
  } catch (const xercesc::SAXException& e) {
    error_ = XmlSafety::toUtf8(e.getMessage());
  } catch (const xercesc::DOMException& e) {
    error_ = XmlSafety::toUtf8(e.getMessage());
  } catch (const xercesc::OutOfMemoryException&) {
    error_ = "out of memory";
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  if (!parsed_ && error_.empty()) error_ = "not well-formed";
}

unsigned PwdFileParser::getErrorCount() const {
  if (parsed_) return 0;
  const unsigned reported = errorHandler_.getFatalErrorCount();
  return reported ? reported : 1;
}

const xercesc::DOMElement* PwdFileParser::elementAt(const std::string& tag, size_t index) const {
  if (!parsed_) return nullptr;
  const auto name = XmlSafety::fromUtf8(tag);
  const xercesc::DOMNodeList* list = parser_->getDocument()->getElementsByTagName(name.c_str());
  if (!list || index >= list->getLength()) return nullptr;
  return dynamic_cast<const xercesc::DOMElement*>(list->item(index));
}

size_t PwdFileParser::getElementCount(const std::string& tag) const {
  if (!parsed_) return 0;
  const auto name = XmlSafety::fromUtf8(tag);
  const xercesc::DOMNodeList* list = parser_->getDocument()->getElementsByTagName(name.c_str());
  return list ? list->getLength() : 0;
}

size_t PwdFileParser::getChildCount(const std::string& tag, size_t index, const std::string& childTag) const {
  const xercesc::DOMElement* e = elementAt(tag, index);
  if (!e) return 0;
  const auto name = XmlSafety::fromUtf8(childTag);
  const xercesc::DOMNodeList* list = e->getElementsByTagName(name.c_str());
  return list ? list->getLength() : 0;
}

std::string PwdFileParser::getChildText(const std::string& tag, size_t index, const std::string& childTag,
                                        size_t childIndex) const {
  const xercesc::DOMElement* e = elementAt(tag, index);
  if (!e) return {};
  const auto name = XmlSafety::fromUtf8(childTag);
  const xercesc::DOMNodeList* list = e->getElementsByTagName(name.c_str());
  if (!list || childIndex >= list->getLength()) return {};
  return pwdFileParserText(list->item(childIndex));
}

std::string PwdFileParser::getAttribute(const std::string& tag, size_t index, const std::string& attribute) const {
  const xercesc::DOMElement* e = elementAt(tag, index);
  if (!e) return {};
  const auto name = XmlSafety::fromUtf8(attribute);
  return XmlSafety::toUtf8(e->getAttribute(name.c_str()));
}

std::string PwdFileParser::getRootName() const {
  if (!parsed_) return {};
  return XmlSafety::toUtf8(parser_->getDocument()->getDocumentElement()->getTagName());
}

const xercesc::DOMElement* PwdFileParser::follow(const Path& path) const {
  if (!parsed_) return nullptr;
  const xercesc::DOMElement* e = parser_->getDocument()->getDocumentElement();
  for (const auto& [name, index] : path) e = pwdFileParserDirectChild(e, XmlSafety::fromUtf8(name), index);
  return e;
}

size_t PwdFileParser::getDirectChildCount(const Path& path, const std::string& name) const {
  const xercesc::DOMElement* parent = follow(path);
  if (!parent) return 0;
  const auto wanted = XmlSafety::fromUtf8(name);
  size_t n = 0;
  for (const xercesc::DOMElement* e = parent->getFirstElementChild(); e; e = e->getNextElementSibling())
    if (wanted == e->getTagName()) ++n;
  return n;
}

std::string PwdFileParser::getDirectChildText(const Path& path, const std::string& name, size_t index) const {
  return pwdFileParserText(pwdFileParserDirectChild(follow(path), XmlSafety::fromUtf8(name), index));
}
