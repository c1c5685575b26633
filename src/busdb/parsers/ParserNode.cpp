#include "busdb/parsers/ParserNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "busdb/model/CommonNames.h"
#include "busdb/model/ModelNumbers.h"

namespace KRNXClientParser {

namespace parsernode_detail {

std::string_view attributeView(const XmlAttribute* attribute) {
  return std::string_view(attribute->value(), attribute->value_size());
}

// Gives the object its ID: kept in the text store of the result's map, which outlives every
// object the walk registers or keeps aside; a copy of its own without a map.
ParserNode::HashedId assignId(IReferrable* referrable, ParseResult* result, std::string_view id) {
  if (ReferrableMap* map = result->getReferrableMap()) {
    const std::string_view kept = map->keepText(id);
    referrable->setIdView(kept);
    // Registered once the element's children are read: its slot is fetched meanwhile.
    return ParserNode::HashedId{kept, map->prefetch(kept)};
  }
  referrable->setId(std::string(id));
  return {};
}

// The same for the ID made of the short-name path: "/" and the entries joined by "/", written
// straight into the store.
ParserNode::HashedId assignPathId(IReferrable* referrable, ParseResult* result, const ShortNamePath& path) {
  ReferrableMap* map = result->getReferrableMap();
  if (map == nullptr || path.empty()) {
    referrable->setId(ParserNode::joinShortNamePath(path));
    return {};
  }
  size_t size = 0;
  for (const std::string_view entry : path) size += entry.size() + 1;
  char* const start = map->textSpace(size);
  char* out = start;
  for (const std::string_view entry : path) {
    *out++ = '/';
    out = std::copy(entry.begin(), entry.end(), out);
  }
  const std::string_view id(start, size);
  referrable->setIdView(id);
  return ParserNode::HashedId{id, map->prefetch(id)};
}

// The map whose store the objects of this thread's walk come from, or none.
thread_local ReferrableMap* currentWalkStore = nullptr;

// Pops, on every way out of an element, the short names the element pushed.
class PathEntries {
 public:
  explicit PathEntries(ShortNamePath& path) : path_(path) {}
  ~PathEntries() {
    for (; pushed_ > 0; --pushed_) path_.pop_back();
  }
  PathEntries(const PathEntries&) = delete;
  PathEntries& operator=(const PathEntries&) = delete;

  void push(std::string_view name) {
    path_.emplace_back(name);
    ++pushed_;
  }

 private:
  ShortNamePath& path_;
  size_t pushed_ = 0;
};

}  // namespace parsernode_detail

using namespace parsernode_detail;

void IElementParser::reportValue(const XmlNode* node, std::string_view why) const {
  if (result_ == nullptr || node == nullptr) return;
  std::string text(Xml::localName(node));
  text.append(" \"").append(Xml::text(node)).append("\" in ");
  text.append(path_ != nullptr ? ParserNode::joinShortNamePath(*path_) : std::string("/"));
  text.append(" ").append(why);
  result_->addProblem(ParserProblem::kWarning, std::move(text));
}

double IElementParser::readNumber(const XmlNode* node, bool anyForm) const {
  double value = 0.0;
  switch (ModelNumbers::clampedDouble(Xml::text(node), anyForm, value)) {
    case ModelNumbers::ClampedNumber::kRead:
      return value;
    case ModelNumbers::ClampedNumber::kClamped: {
      const char* read = std::isinf(value) ? (value < 0 ? "-inf" : "inf") : (std::signbit(value) ? "-0" : "0");
      reportValue(node, std::string("is beyond the range of a number: read as ") + read);
      return value;
    }
    case ModelNumbers::ClampedNumber::kNotANumber:
      break;
  }
  throw std::invalid_argument("invalid stod argument");
}

std::optional<int32_t> IElementParser::readWholeInt32(const XmlNode* node, bool hexadecimal) const {
  int64_t value = 0;
  switch (ModelNumbers::wholeInt64(Xml::text(node), hexadecimal, value)) {
    case ModelNumbers::WholeInteger::kNotANumber:
      reportValue(node, "is no number: not read");
      return std::nullopt;
    case ModelNumbers::WholeInteger::kOutOfRange:
      break;
    case ModelNumbers::WholeInteger::kRead:
      if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        return static_cast<int32_t>(value);
      }
      break;
  }
  reportValue(node, "does not fit 32 bits: not read");
  return std::nullopt;
}

ParserNode::ParserNode(std::unique_ptr<IElementParser> parser, unsigned maxDepth)
    : parser_(std::move(parser)), maxDepth_(maxDepth) {}

ParserNode::~ParserNode() {
  children_.clear();
  parser_.reset();
}

ParserNode* ParserNode::makeChildrenAndFind(std::string_view name) {
  childrenMade_ = true;
  if (parser_->hasChildParsers()) {
    for (auto& child : parser_->getChildParsers()) {
      if (!child) continue;
      const std::string_view childName = child->getElementName();
      // The first parser of a name handles every element of that name.
      if (findChild(childName) != nullptr) continue;
      children_.push_back(Child{childName.size(), endsOf(childName), std::string(childName),
                                std::make_unique<ParserNode>(std::move(child), maxDepth_)});
    }
  }
  return findChild(name);
}

uint64_t ParserNode::endsOf(std::string_view name) {
  // The first four and the last four bytes (overlapping in names shorter than eight).
  if (name.size() < 4) {
    uint64_t ends = 0;
    for (const char c : name) ends = ends << 8 | static_cast<unsigned char>(c);
    return ends;
  }
  uint32_t first = 0, last = 0;
  std::memcpy(&first, name.data(), 4);
  std::memcpy(&last, name.data() + name.size() - 4, 4);
  return uint64_t{first} << 32 | last;
}

ParserNode* ParserNode::findChild(std::string_view name) const {
  const uint64_t ends = endsOf(name);
  for (const Child& child : children_) {
    if (child.size == name.size() && child.ends == ends && child.name == name) return child.node.get();
  }
  return nullptr;
}

std::string ParserNode::joinShortNamePath(const ShortNamePath& path) {
  if (path.empty()) return "/";
  // Sized first: one allocation per ID.
  size_t size = 0;
  for (const std::string_view entry : path) size += entry.size() + 1;
  std::string joined;
  joined.reserve(size);
  for (const std::string_view entry : path) {
    joined += '/';
    joined += entry;
  }
  return joined;
}

ReferrableMap* IElementParser::walkStore() { return parsernode_detail::currentWalkStore; }

ParserNode::ObjectsInStore::ObjectsInStore(ReferrableMap& map) : previous_(currentWalkStore) { currentWalkStore = &map; }

ParserNode::ObjectsInStore::~ObjectsInStore() { currentWalkStore = previous_; }

std::unique_ptr<IValidateable> ParserNode::createResultObject() {
  std::unique_ptr<IValidateable> object;
  try {
    // Only the object of the element (and what its constructor makes, which it owns): a parser
    // may make objects of its own that outlive the walk.
    std::optional<ReferrableMap::ObjectScope> scope;
    if (currentWalkStore != nullptr) scope.emplace(*currentWalkStore);
    object = parser_->createModelObject();
  } catch (...) {
    throw kNoInstance;
  }
  if (!object) throw kNoInstance;
  return object;
}

void ParserNode::checkDepth(unsigned depth) const {
  if (depth > maxDepth_) {
    throw std::runtime_error("elements nested deeper than " + std::to_string(maxDepth_) + " levels");
  }
}

IValidateable* ParserNode::parse(ParseResult* result, const XmlNode* element, ShortNamePath& path) {
  if (result == nullptr || element == nullptr) return nullptr;
  Parsed parsed = parseAt(result, element, path, 1);
  // The caller takes what the result does not own.
  parsed.owned.release();
  return parsed.object;
}

std::unique_ptr<IValidateable> ParserNode::parseOwned(ParseResult* result, const XmlNode* element,
                                                      ShortNamePath& path) {
  if (result == nullptr || element == nullptr) return nullptr;
  return parseAt(result, element, path, 1).owned;
}

bool ParserNode::walkThrough(ParseResult* result, IValidateable* parent, const XmlNode* element, ShortNamePath& path) {
  if (result == nullptr || parent == nullptr || element == nullptr) return false;
  walkThroughAt(result, keeperOf(parent), element, path, 1);
  return true;
}

ParserNode::Parsed ParserNode::parseAt(ParseResult* result, const XmlNode* element, ShortNamePath& path,
                                       unsigned depth) {
  checkDepth(depth);
  Parsed parsed;
  parsed.owned = createResultObject();
  parsed.object = parsed.owned.get();
  IValidateable* object = parsed.object;
  // Asked once per element: whether it is mapped (gets an ID and a short name) and whether it
  // keeps the objects of its children.
  IReferrable* const named = object->asReferrable();
  IReferrable* const referrable = named != nullptr && object->isMapped() ? named : nullptr;
  parsed.mapped = referrable;
  IReferrable* const keeper = named != nullptr && object->hasChilds() ? named : nullptr;
  PathEntries pushed(path);
  parser_->setReport(result, &path);

  // The ID is made once, in the object: no text in between to copy it from.
  if (referrable != nullptr) {
    if (const XmlAttribute* id = Xml::attribute(element, CommonNames::ID)) {
      parsed.id = assignId(referrable, result, attributeView(id));
    }
  }
  parser_->parseNode(element, object);

  for (const XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling()) {
    const XmlAttribute* childId = referrable != nullptr ? Xml::attribute(child, CommonNames::ID) : nullptr;
    if (childId != nullptr) {
      parsed.id = assignId(referrable, result, attributeView(childId));
      parser_->parseNode(child, object);
      continue;
    }
    const std::string_view name = Xml::localName(child);
    if (referrable != nullptr && name == CommonNames::SHORT_NAME) {
      const std::string_view shortName = Xml::text(child);
      referrable->setShortName(std::string(shortName));
      pushed.push(shortName);
      if (referrable->getIdView().empty()) parsed.id = assignPathId(referrable, result, path);
      continue;
    }
    if (ParserNode* childNode = Xml::isElement(child) ? getChildNode(name) : nullptr) {
      linkChild(keeper, childNode->parseAt(result, child, path, depth + 1));
      continue;
    }
    parser_->parseNode(child, object);
    if (Xml::isElement(child) && Xml::firstChildIsElement(child)) walkThroughAt(result, keeper, child, path, depth + 1);
  }

  registerObject(parsed, result);
  return parsed;
}

void ParserNode::walkThroughAt(ParseResult* result, IReferrable* keeper, const XmlNode* element, ShortNamePath& path,
                               unsigned depth) {
  checkDepth(depth);
  PathEntries pushed(path);
  for (const XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling()) {
    if (!Xml::isElement(child)) continue;
    const std::string_view name = Xml::localName(child);
    // Short names of elements without a parser (packages) reach the path of what lies below.
    if (name == CommonNames::SHORT_NAME) pushed.push(Xml::text(child));
    if (ParserNode* childNode = getChildNode(name)) {
      linkChild(keeper, childNode->parseAt(result, child, path, depth + 1));
    } else if (Xml::firstChildIsElement(child)) {
      walkThroughAt(result, keeper, child, path, depth + 1);
    }
  }
}

IReferrable* ParserNode::keeperOf(IValidateable* object) {
  return object != nullptr && object->hasChilds() ? object->asReferrable() : nullptr;
}

void ParserNode::linkChild(IReferrable* keeper, Parsed child) {
  if (keeper == nullptr || child.object == nullptr) return;
  if (child.validity == Parsed::Validity::kUnasked) {
    child.validity = child.object->isValid() ? Parsed::Validity::kValid : Parsed::Validity::kInvalid;
  }
  if (child.validity != Parsed::Validity::kValid) return;
  // A kept child the map does not hold is the parent's from now on.
  if (keeper->keepChild(child.object)) child.owned.release();
}

void ParserNode::registerObject(Parsed& parsed, ParseResult* result) {
  IReferrable* const referrable = parsed.mapped;
  if (referrable == nullptr) return;
  parsed.validity = parsed.object->isValid() ? Parsed::Validity::kValid : Parsed::Validity::kInvalid;
  if (parsed.validity == Parsed::Validity::kInvalid) {
    result->addProblem(ParserProblem::kInfo, referrable->getId() + kNotAddedSuffix);
    // The caller may keep it beyond the result: it takes a copy of its ID from the store.
    referrable->setId(referrable->getId());
    return;
  }
  // The result takes the object whether its map does or not. The hash made when the ID was given
  // stands only while the object still views that same text: a parser may have set another ID.
  const std::string_view id = referrable->getIdView();
  if (parsed.id.text.data() != nullptr && id.data() == parsed.id.text.data() && id.size() == parsed.id.text.size()) {
    result->addReferrableLate(referrable, parsed.id.hash);
  } else {
    result->addReferrableLate(referrable);
  }
  parsed.owned.release();
}

}  // namespace KRNXClientParser
