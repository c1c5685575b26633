#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "busdb/model/IReferrable.h"
#include "busdb/model/ParseResult.h"
#include "busdb/parsers/IElementParser.h"

namespace KRNXClientParser {

// One node of the document walk: a parser and, made at the first look-up, the nodes of its child
// parsers by element name. parse turns one element into a model object: it creates the object,
// gives it its ID (an "ID" attribute, or the path of short names) and short name, lets the parser
// read the element and its direct children, makes child objects of the child elements that have
// a parser (through elements that have none), keeps the valid ones in their parent, and
// registers a valid mapped object in the result's ID map. An invalid mapped object is reported
// (level 2) and dropped.
//
// Every object has one owner: the ID map (or, when the map refuses it, the result) for a valid
// mapped object, its parent for a child the parent keeps; any other object is freed by the walk.
// A standard exception ends the walk of the element: its object and those of the elements around
// it are freed, the path is restored, and the exception passes on; so does any other exception.
//
// The walk is recursive; it refuses elements nested deeper than maxDepth with a std::runtime_error.
class ParserNode {
 public:
  explicit ParserNode(std::unique_ptr<IElementParser> parser, unsigned maxDepth = kDefaultMaxDepth);
  ~ParserNode();
  ParserNode(const ParserNode&) = delete;
  ParserNode& operator=(const ParserNode&) = delete;

  static constexpr unsigned kDefaultMaxDepth = 256;

  bool matchesElement(std::string_view name) const { return parser_->getElementName() == name; }
  bool hasChildParser(std::string_view name) { return getChildNode(name) != nullptr; }
  // The child node for the element name, or none; it stays owned by this node.
  ParserNode* getChildNode(std::string_view name) {
    // Most elements of a document are leaves of parsers without children: asked for every
    // child element, they answer without a call.
    if (childrenMade_) return children_.empty() ? nullptr : findChild(name);
    return makeChildrenAndFind(name);
  }
  IElementParser& getParser() const { return *parser_; }

  // The object of the element: owned by the result when it is mapped and valid, by the caller
  // otherwise (the caller may then drop it).
  IValidateable* parse(ParseResult* result, const XmlNode* element, ShortNamePath& path);
  // The same, for a caller that drops the object: it is handed over only when the caller owns it.
  std::unique_ptr<IValidateable> parseOwned(ParseResult* result, const XmlNode* element, ShortNamePath& path);
  // Makes child objects of parent from the elements below element (which has no parser of its
  // own). False when result, parent or element is missing.
  bool walkThrough(ParseResult* result, IValidateable* parent, const XmlNode* element, ShortNamePath& path);

  // While it lives, the objects the walks of its thread make for their elements come from the
  // map's store (ReferrableMap::ObjectScope) and go with the map: for a caller that keeps no
  // object beyond the result the map belongs to. What parsers make on their own, shared or
  // kept elsewhere, still comes from the heap.
  class ObjectsInStore {
   public:
    explicit ObjectsInStore(ReferrableMap& map);
    ~ObjectsInStore();
    ObjectsInStore(const ObjectsInStore&) = delete;
    ObjectsInStore& operator=(const ObjectsInStore&) = delete;

   private:
    ReferrableMap* previous_;
  };

  // "/" and the entries joined by "/" ("/Pkg/Sub/Elem"); "/" for an empty path.
  static std::string joinShortNamePath(const ShortNamePath& path);

  static constexpr const char* kNotAddedSuffix = " is not valid and is not added to object list.";
  static constexpr const char* kNoInstance = "Could not make instance of result object";

  // An ID in the map's text store and the hash its prefetch made, for the registration after.
  struct HashedId {
    std::string_view text;
    ReferrableMap::IdHash hash;
  };

 private:
  // An object as parse hands it on: owned is set when the caller owns it.
  struct Parsed {
    IValidateable* object = nullptr;
    std::unique_ptr<IValidateable> owned;
    IReferrable* mapped = nullptr;  // the object as a mapped one, or none
    // Whether the object is valid, once asked: a mapped one is asked as it is registered, and
    // its parent need not ask again.
    enum class Validity : uint8_t { kUnasked, kValid, kInvalid } validity = Validity::kUnasked;
    HashedId id;  // the ID last given in the map's text store, with its hash
  };

  Parsed parseAt(ParseResult* result, const XmlNode* element, ShortNamePath& path, unsigned depth);
  // keeper: the parent as an object that keeps children, or none (the children are still read).
  void walkThroughAt(ParseResult* result, IReferrable* keeper, const XmlNode* element, ShortNamePath& path,
                     unsigned depth);
  std::unique_ptr<IValidateable> createResultObject();
  // The object as one that keeps children, or none: asked once per element, not per child.
  static IReferrable* keeperOf(IValidateable* object);
  // Gives a valid child to the parent's keeper; a child nobody owns then is freed.
  static void linkChild(IReferrable* keeper, Parsed child);
  // Registers a valid mapped object (the result then owns it) or reports an invalid one.
  static void registerObject(Parsed& parsed, ParseResult* result);
  void checkDepth(unsigned depth) const;
  ParserNode* findChild(std::string_view name) const;
  ParserNode* makeChildrenAndFind(std::string_view name);

  std::unique_ptr<IElementParser> parser_;
  unsigned maxDepth_;
  bool childrenMade_ = false;
  // A handful per node, looked up for every child element: a short list beats a tree. Many
  // names of a document share their first letters ("COMPU-", "I-SIGNAL-"): a child is passed
  // over by its length and its first and last letters before its name is compared.
  struct Child {
    size_t size;
    uint64_t ends;
    std::string name;
    std::unique_ptr<ParserNode> node;
  };
  static uint64_t endsOf(std::string_view name);
  std::vector<Child> children_;
};

}  // namespace KRNXClientParser
