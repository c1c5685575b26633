// The document walk over small parsers of its own: IDs from attributes and short-name paths,
// which elements become objects, which reach the parsers, which children their parents keep,
// that every object is freed once, and what an exception or a deep nesting does.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/MappedAbstractReferrableWithChilds.h"
#include "busdb/model/ParseResult.h"
#include "busdb/parsers/ParserNode.h"
#include "common/RapidXmlParse.h"

namespace parsernodetest {

using namespace KRNXClientParser;

int alive = 0;

constexpr int32_t kBoxType = 1000;
constexpr int32_t kItemType = 1001;
constexpr int32_t kStrayType = 1002;

// A non-mapped child that boxes keep and own.
class Item : public AbstractReferrableNoChilds {
 public:
  Item() : AbstractReferrableNoChilds(kItemType) { ++alive; }
  ~Item() override { --alive; }
  std::vector<std::string> seen;  // local names handed to the parser
};

// A non-mapped child that no box keeps.
class Stray : public AbstractReferrableNoChilds {
 public:
  Stray() : AbstractReferrableNoChilds(kStrayType) { ++alive; }
  ~Stray() override { --alive; }
};

// A mapped object that keeps items (owned) and boxes (the map's).
class Box : public MappedAbstractReferrableWithChilds {
 public:
  Box() : MappedAbstractReferrableWithChilds(kBoxType) { ++alive; }
  ~Box() override { --alive; }
  bool isValid() const override { return valid; }
  bool keepChild(IValidateable* child) override {
    if (auto* item = dynamic_cast<Item*>(child)) {
      items.emplace_back(item);
      return true;
    }
    if (auto* box = dynamic_cast<Box*>(child)) {
      boxes.push_back(box);
      return true;
    }
    return false;
  }
  bool valid = true;
  std::vector<std::string> seen;
  std::vector<std::unique_ptr<Item>> items;
  std::vector<Box*> boxes;
};

std::string nameOf(const XmlNode* node) { return std::string(Xml::localName(node)); }

class ItemParser : public IParser<Item> {
 public:
  explicit ItemParser(std::string name = "ITEM") : name_(std::move(name)) {}
  std::string_view getElementName() const override { return name_; }
  bool hasChildParsers() const override { return false; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override { return {}; }
  bool parseElement(const XmlNode* node, Item* item) override {
    item->seen.push_back(nameOf(node));
    // An object of the parser's own, beyond every walk, as a shared default object is.
    if (shareOne) {
      if (!shared) shared = std::make_unique<Item>();
      shared->seen.push_back(nameOf(node));
    }
    return true;
  }
  std::unique_ptr<Item> createObject() override { return std::make_unique<Item>(); }
  static inline bool shareOne = false;
  static inline std::unique_ptr<Item> shared;

 private:
  std::string name_;
};

class StrayParser : public IParser<Stray> {
 public:
  explicit StrayParser(std::string name = "STRAY") : name_(std::move(name)) {}
  std::string_view getElementName() const override { return name_; }
  bool hasChildParsers() const override { return false; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override { return {}; }
  bool parseElement(const XmlNode*, Stray*) override { return true; }
  std::unique_ptr<Stray> createObject() override {
    if (failCreation) throw std::bad_alloc();
    return std::make_unique<Stray>();
  }
  static inline bool failCreation = false;

 private:
  std::string name_;
};

// BOX elements hold BOX, ITEM and STRAY elements (and a second "ITEM" parser that makes strays,
// which must never be used). valid="no" makes a box invalid; rename="X" gives it the ID X after
// the walk gave it one; a FAIL child raises a standard
// exception, a THROW child a text.
class BoxParser : public IParser<Box> {
 public:
  explicit BoxParser(std::string name = "BOX") : name_(std::move(name)) {}
  std::string_view getElementName() const override { return name_; }
  bool hasChildParsers() const override { return true; }
  std::vector<std::unique_ptr<IElementParser>> getChildParsers() override {
    std::vector<std::unique_ptr<IElementParser>> parsers;
    parsers.push_back(std::make_unique<BoxParser>());
    parsers.push_back(std::make_unique<ItemParser>());
    parsers.push_back(std::make_unique<StrayParser>("ITEM"));
    parsers.push_back(std::make_unique<StrayParser>());
    return parsers;
  }
  bool parseElement(const XmlNode* node, Box* box) override {
    box->seen.push_back(nameOf(node));
    if (const XmlAttribute* valid = Xml::attribute(node, "valid"); valid && std::string(valid->value()) == "no") {
      box->valid = false;
    }
    if (const XmlAttribute* rename = Xml::attribute(node, "rename")) box->setId(std::string(rename->value()));
    if (Xml::localName(node) == "FAIL") throw std::runtime_error("failing element");
    if (Xml::localName(node) == "THROW") throw "text thrown";
    return true;
  }
  std::unique_ptr<Box> createObject() override { return std::make_unique<Box>(); }

 private:
  std::string name_;
};

// A document read with a ROOT box node.
struct Walk {
  explicit Walk(std::string xml, unsigned maxDepth = ParserNode::kDefaultMaxDepth)
      : text(std::move(xml)), root(std::make_unique<BoxParser>("ROOT"), maxDepth) {
    std::string error;
    RapidXmlParse::Limits limits = RapidXmlParse::defaultLimits();
    limits.maxDepth = 100000;  // the walk's own bound is under test
    EXPECT_TRUE(RapidXmlParse::parseInPlace(text, document, error, limits)) << error;
  }
  // Walks the root element; the object the result does not own is dropped.
  void run() { root.parseOwned(&result, document.first_node(), path); }
  Box* box(const std::string& id) { return result.getReferrableMap()->getReferrableById<Box>(id); }
  std::vector<std::string> problems() const {
    std::vector<std::string> texts;
    for (const ParserProblem* problem : result.getProblems()) texts.push_back(problem->getText());
    return texts;
  }

  std::string text;
  rapidxml::xml_document<> document;
  ParserNode root;
  ShortNamePath path;
  ParseResult result{std::make_unique<ReferrableMap>()};
};

TEST(ParserNodeWalk, ShortNamesOfPackagesAndObjectsMakeThePathIds) {
  alive = 0;
  {
    Walk walk(
        "<ROOT><PKG><SHORT-NAME>A</SHORT-NAME><ELEMENTS>"
        "<BOX><SHORT-NAME>B</SHORT-NAME><BOX><SHORT-NAME>C</SHORT-NAME></BOX></BOX>"
        "</ELEMENTS></PKG><BOX><BOX><SHORT-NAME>early</SHORT-NAME></BOX><SHORT-NAME>late</SHORT-NAME></BOX></ROOT>");
    walk.run();
    ASSERT_NE(nullptr, walk.box("/A/B"));
    EXPECT_EQ("B", walk.box("/A/B")->getShortName());
    ASSERT_NE(nullptr, walk.box("/A/B/C"));
    // The inner box's short name came before the outer one's.
    EXPECT_NE(nullptr, walk.box("/early"));
    EXPECT_NE(nullptr, walk.box("/late"));
    EXPECT_TRUE(walk.path.empty());
    // Mapped children stay the map's; the parent holds them as well.
    ASSERT_EQ(1u, walk.box("/A/B")->boxes.size());
    EXPECT_EQ(walk.box("/A/B/C"), walk.box("/A/B")->boxes[0]);
  }
  EXPECT_EQ(0, alive);
  EXPECT_EQ("/", ParserNode::joinShortNamePath({}));
  EXPECT_EQ("/", ParserNode::joinShortNamePath({""}));
  EXPECT_EQ("/Pkg/Sub/Elem", ParserNode::joinShortNamePath({"Pkg", "Sub", "Elem"}));
}

// The walk registers an object under the ID it holds when its element ends, whatever ID the
// walk gave it first.
TEST(ParserNodeWalk, AnIdTheParserSetsIsTheOneRegistered) {
  Walk walk(R"(<ROOT ID="R"><ELEMENTS><BOX ID="B1" rename="B2"/><BOX ID="B3"/></ELEMENTS></ROOT>)");
  walk.run();
  EXPECT_NE(nullptr, walk.box("R"));
  EXPECT_NE(nullptr, walk.box("B2"));
  EXPECT_EQ(nullptr, walk.box("B1"));
  EXPECT_NE(nullptr, walk.box("B3"));
}

TEST(ParserNodeWalk, WhatReachesTheParsers) {
  Walk walk(
      "<ROOT><ELEMENTS><BOX ID=\"own\"><SHORT-NAME>b</SHORT-NAME>hello<NOTE ID=\"n1\"/><ITEM ID=\"i1\"/>"
      "<WRAP>text first<BOX><SHORT-NAME>hidden</SHORT-NAME></BOX></WRAP>"
      "<ITEM><SHORT-NAME>item name</SHORT-NAME></ITEM></BOX></ELEMENTS></ROOT>");
  walk.run();
  // The last direct child with an ID gives the ID, and is read by the box's parser even where
  // a parser of its own exists; the own ID attribute and the short name path do not count then.
  Box* box = walk.box("i1");
  ASSERT_NE(nullptr, box);
  EXPECT_EQ((std::vector<std::string>{"BOX", "", "NOTE", "ITEM", "WRAP"}), box->seen);
  // An element whose first child is text is not walked through.
  EXPECT_EQ(nullptr, walk.box("/b/hidden"));
  EXPECT_EQ(nullptr, walk.box("/hidden"));
  // The one ITEM with a parser of its own: made by the first parser of the name; a non-mapped
  // object gets no name from the walk, its SHORT-NAME reaches its parser.
  ASSERT_EQ(1u, box->items.size());
  EXPECT_EQ("", box->items[0]->getShortName());
  EXPECT_EQ((std::vector<std::string>{"ITEM", "SHORT-NAME"}), box->items[0]->seen);
}

TEST(ParserNodeWalk, InvalidObjectsAreReportedAndEveryObjectIsFreedOnce) {
  alive = 0;
  {
    Walk walk(
        "<ROOT><ELEMENTS><BOX ID=\"same\"><STRAY/><ITEM/></BOX><BOX ID=\"same\"><ITEM/></BOX>"
        "<BOX valid=\"no\"><ITEM/></BOX><BOX valid=\"no\" ID=\"bad\"/></ELEMENTS><PROJECT ID=\"root\"/></ROOT>");
    walk.run();
    EXPECT_EQ((std::vector<std::string>{
                  "ID same is given to more than one object; references to it are left unresolved",
                  " is not valid and is not added to object list.", "bad is not valid and is not added to object list."}),
              walk.problems());
    // The first box of an ID stays registered, the second lives in the result, and the ID finds
    // neither.
    EXPECT_EQ(nullptr, walk.box("same"));
    const auto boxes = walk.result.getReferrableMap()->getReferrablesByType<Box>(kBoxType);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("same", boxes[1]->getId());
    EXPECT_EQ(1u, boxes[1]->items.size());
    // A direct child with an ID gives the root its ID.
    EXPECT_NE(nullptr, walk.box("root"));
    EXPECT_EQ(2u, walk.result.getReferrableMap()->size());
    // Alive: root, two boxes "same", their two items. Strays and invalid boxes are gone.
    EXPECT_EQ(5, alive);
  }
  EXPECT_EQ(0, alive);
}

// A walk whose objects come from the map's store: they go with the map, each destroyed once,
// while an object a parser made of its own still lives after the map.
TEST(ParserNodeWalk, ObjectsFromTheMapsStoreGoWithItAndAParsersOwnObjectOutlivesIt) {
  alive = 0;
  ItemParser::shareOne = true;
  {
    Walk walk("<ROOT><ELEMENTS><BOX ID=\"b\"><ITEM/><STRAY/></BOX><BOX ID=\"b\"/></ELEMENTS><ITEM/></ROOT>");
    {
      ParserNode::ObjectsInStore objects(*walk.result.getReferrableMap());
      walk.run();
    }
    // The first box of the ID is the map's (the ID, given twice, finds neither), after the root.
    const auto boxes = walk.result.getReferrableMap()->getReferrablesByType<Box>(kBoxType);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("b", boxes[1]->getId());
    EXPECT_EQ(1u, boxes[1]->items.size());
  }
  ItemParser::shareOne = false;
  ASSERT_NE(nullptr, ItemParser::shared);
  EXPECT_EQ(1, alive);
  EXPECT_EQ((std::vector<std::string>{"ITEM", "ITEM"}), ItemParser::shared->seen);
  ItemParser::shared.reset();
  EXPECT_EQ(0, alive);
}

TEST(ParserNodeWalk, AnObjectLeftToTheCallerKeepsItsIdBeyondTheResult) {
  alive = 0;
  std::unique_ptr<IValidateable> kept;
  const std::string longName = "a box name longer than any text a string keeps inline";
  {
    Walk walk("<ROOT valid=\"no\"><SHORT-NAME>" + longName + "</SHORT-NAME><BOX><SHORT-NAME>" + longName +
              "</SHORT-NAME></BOX></ROOT>");
    // The invalid root is the caller's; the valid box the result's, under an ID made by the walk.
    kept.reset(walk.root.parse(&walk.result, walk.document.first_node(), walk.path));
    ASSERT_NE(nullptr, walk.box("/" + longName + "/" + longName));
  }
  // The result and its map are gone; the root's ID is still its own.
  ASSERT_NE(nullptr, kept);
  ASSERT_NE(nullptr, kept->asReferrable());
  EXPECT_EQ("/" + longName, kept->asReferrable()->getId());
  kept.reset();
  EXPECT_EQ(0, alive);
}

TEST(ParserNodeWalk, AStandardExceptionFreesTheObjectsBeingReadAndRestoresThePath) {
  alive = 0;
  {
    Walk walk(
        "<ROOT><PKG><SHORT-NAME>P</SHORT-NAME><BOX><SHORT-NAME>done</SHORT-NAME></BOX>"
        "<BOX><SHORT-NAME>open</SHORT-NAME><ITEM/><BOX><SHORT-NAME>inner</SHORT-NAME><FAIL/></BOX></BOX></PKG></ROOT>");
    try {
      walk.run();
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("failing element", e.what());
    }
    EXPECT_TRUE(walk.path.empty());
    EXPECT_NE(nullptr, walk.box("/P/done"));
    EXPECT_EQ(nullptr, walk.box("/P/open"));
    EXPECT_EQ(1, alive);  // the box registered before
  }
  EXPECT_EQ(0, alive);
}

TEST(ParserNodeWalk, OtherExceptionsPassUnchangedAndFreeAsWell) {
  alive = 0;
  {
    Walk walk("<ROOT><BOX><SHORT-NAME>x</SHORT-NAME><THROW/></BOX></ROOT>");
    EXPECT_THROW(walk.run(), const char*);
    EXPECT_TRUE(walk.path.empty());
    EXPECT_EQ(0, alive);
  }
  {
    Walk walk("<ROOT><STRAY/></ROOT>");
    StrayParser::failCreation = true;
    try {
      walk.run();
      ADD_FAILURE() << "no exception";
    } catch (const char* text) {
      EXPECT_STREQ("Could not make instance of result object", text);
    }
    StrayParser::failCreation = false;
  }
  EXPECT_EQ(0, alive);
}

TEST(ParserNodeWalk, TheWalkRefusesElementsNestedDeeperThanItsBound) {
  alive = 0;
  std::string nested;
  for (int i = 0; i < 6; ++i) nested += "<BOX>";
  for (int i = 0; i < 6; ++i) nested += "</BOX>";
  std::string wrapped = "<W><W><W><W><W><BOX/></W></W></W></W></W>";
  for (const std::string& inner : {nested, wrapped}) {
    Walk walk("<ROOT>" + inner + "</ROOT>", 6);
    try {
      walk.run();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("elements nested deeper than 6 levels", e.what());
    }
    Walk shallow("<ROOT>" + inner + "</ROOT>", 7);
    EXPECT_NO_THROW(shallow.run());
  }
  EXPECT_EQ(0, alive);
}

}  // namespace parsernodetest
