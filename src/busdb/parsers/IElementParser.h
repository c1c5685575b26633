#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "busdb/model/IValidateable.h"
#include "busdb/parsers/XmlNodes.h"

namespace KRNXClientParser {

class ParseResult;
class ReferrableMap;

// The SHORT-NAME texts of the elements around the one being read, outermost first. They are
// views of the document's text, which outlives the walk: a path entry costs no allocation.
using ShortNamePath = std::vector<std::string_view>;

// The parser of one XML element type as the document walk sees it, whatever model class the
// parser fills: IParser<T> below gives each parser its typed form. Parsers hold no document
// state; the walk owns them.
class IElementParser {
 public:
  IElementParser() = default;
  virtual ~IElementParser() = default;
  IElementParser(const IElementParser&) = delete;
  IElementParser& operator=(const IElementParser&) = delete;

  // The local name of the element the parser handles.
  virtual std::string_view getElementName() const = 0;
  // Whether getChildParsers has anything to give.
  virtual bool hasChildParsers() const = 0;
  // New parsers for the child elements that become objects of their own; the caller owns them.
  virtual std::vector<std::unique_ptr<IElementParser>> getChildParsers() = 0;
  // The typed operations through the model base (the object is one that createModelObject made).
  virtual bool parseNode(const XmlNode* node, IValidateable* object) = 0;
  virtual std::unique_ptr<IValidateable> createModelObject() = 0;

  // Where a parser reports a value it reads but cannot keep as the document writes it (a number
  // beyond its field): the walk sets the result and the short-name path before each element.
  void setReport(ParseResult* result, const ShortNamePath* path) {
    result_ = result;
    path_ = path;
  }
  // A warning problem naming the node, its text and where it lies, followed by why; nothing
  // without a result set.
  void reportValue(const XmlNode* node, std::string_view why) const;
  // The node's text as a number (ModelNumbers::decimalDouble, or anyDouble with anyForm), but one
  // beyond the range of a double is read as the C library reads it (an infinity, or a zero below
  // the smallest) and reported: one such limit does not refuse the whole document. A text that
  // is no number raises std::invalid_argument "invalid stod argument".
  double readNumber(const XmlNode* node, bool anyForm) const;
  // The node's text as a whole number of 32 bits (ModelNumbers::wholeInt64, hexadecimal with a
  // "0x" form allowed), or none: a text that is no number, or one beyond 32 bits, is reported and
  // not read.
  std::optional<int32_t> readWholeInt32(const XmlNode* node, bool hexadecimal) const;
  // The map whose store the walk makes its objects in (ParserNode::ObjectsInStore), or none: a
  // text kept there lives as long as the object being read, which then need not copy it.
  static ReferrableMap* walkStore();

 protected:
  // The result the walk reads into (none outside a walk): a parser may keep texts in its map.
  ParseResult* result() const { return result_; }

 private:
  ParseResult* result_ = nullptr;
  const ShortNamePath* path_ = nullptr;
};

// The parser of one element type for the model class T. parseElement reads one node, the
// element itself or one of its direct children, into the object; false only for a missing node
// or object. createObject makes a default object, owned by the caller.
template <class T>
class IParser : public IElementParser {
 public:
  virtual bool parseElement(const XmlNode* node, T* object) = 0;
  virtual std::unique_ptr<T> createObject() = 0;

  bool parseNode(const XmlNode* node, IValidateable* object) final {
    return parseElement(node, static_cast<T*>(object));
  }
  std::unique_ptr<IValidateable> createModelObject() final { return createObject(); }
};

}  // namespace KRNXClientParser
