#include "busdb/parsers/ModelFileReader.h"

#include <exception>
#include <optional>
#include <utility>

#include "common/RapidXmlParse.h"

namespace KRNXClientParser {

std::atomic<size_t> ModelFileReader::maxDocumentBytes_{kDefaultMaxDocumentBytes};

size_t ModelFileReader::maxDocumentBytes() { return maxDocumentBytes_.load(std::memory_order_relaxed); }

void ModelFileReader::setMaxDocumentBytes(size_t bytes) { maxDocumentBytes_.store(bytes, std::memory_order_relaxed); }

ModelFileReader::ModelFileReader(std::unique_ptr<IElementParser> rootParser)
    : rootNode_(std::move(rootParser), kMaxDepth) {}

ModelFileReader::~ModelFileReader() = default;

std::unique_ptr<ParseResult> ModelFileReader::readDocument(std::string& text) {
  return readDocument(text.data(), text.size());
}

std::unique_ptr<ParseResult> ModelFileReader::readDocument(char* text, size_t size) {
  auto result = std::make_unique<ParseResult>(std::make_unique<ReferrableMap>());
  parseDocument(text, size, result.get());
  return result;
}

ParseResult* ModelFileReader::parseDocument(std::string& text, ParseResult* result) {
  // A string's characters end in a zero.
  return parseDocument(text.data(), text.size(), result);
}

ParseResult* ModelFileReader::parseDocument(char* text, size_t size, ParseResult* result) {
  if (result == nullptr) return nullptr;
  // The tree of a large description is several times the size of its text: its memory is kept
  // for the next load rather than faulted in afresh (declared first: it goes after the tree).
  ReusedMemory::Arena treeMemory;
  rapidxml::xml_document<> document;
  std::string error;
  RapidXmlParse::Limits limits = RapidXmlParse::defaultLimits();
  limits.memory = &treeMemory;
  limits.maxBytes = maxDocumentBytes();
  limits.maxDepth = kMaxDepth;
  // An empty text, or one of comments only, is a document without elements, not a broken one.
  limits.requireElement = false;
  if (!RapidXmlParse::parseInPlace(text, size, document, error, limits)) {
    result->addProblem(ParserProblem::kError, kDomFailed);
    result->addProblem(ParserProblem::kInfo, error);
    return result;
  }
  if (result->hasErrors()) return result;
  // Descriptions hold an object in every few hundred bytes: a table sized for them at once is
  // not rehashed as it fills.
  constexpr size_t kDocumentBytesPerObject = 512;
  ReferrableMap* map = result->getReferrableMap();
  if (map != nullptr) map->reserve(size / kDocumentBytesPerObject);
  // The objects of the walk come from the map's store (the result owns every one of them, or
  // the walk frees it), so that a load frees them in a few blocks rather than one by one.
  std::optional<ParserNode::ObjectsInStore> objects;
  if (map != nullptr) objects.emplace(*map);
  // Each object is registered a few objects after it got its ID, once its slot has been fetched;
  // all of them by the time the walk ends, however it ends.
  ParseResult::LateRegistrations late(*result);
  try {
    for (const XmlNode* node = document.first_node(); node != nullptr; node = node->next_sibling()) {
      if (Xml::isElement(node) && rootNode_.matchesElement(Xml::localName(node))) {
        rootNode_.parseOwned(result, node, path_);
      } else if (Xml::firstChildIsElement(node)) {
        // A wrapper around the document: its first child is read as the root element, whatever
        // its name, and the walk goes on with that child's siblings.
        node = node->first_node();
        rootNode_.parseOwned(result, node, path_);
      }
    }
  } catch (const std::exception& e) {
    result->addProblem(ParserProblem::kError, e.what());
  }
  return result;
}

}  // namespace KRNXClientParser
