// The model bases, the ID map and the parse result: what every model object answers by its
// class, how the map finds, orders and owns its objects, and what a result reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "busdb/model/ParseResult.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/CompuInternalToPhys.h"
#include "busdb/model/autosar/CompuScale.h"
#include "busdb/model/autosar/SwDataDefPropsConditional.h"
#include "busdb/model/autosar/SystemSignalAr4.h"
#include "busdb/model/fibex/AbsolutelyScheduledTiming.h"
#include "busdb/model/fibex/CanCluster.h"
#include "busdb/model/fibex/Coding.h"
#include "busdb/model/fibex/CompuMethod.h"
#include "busdb/model/fibex/CompuNumerator.h"
#include "busdb/model/fibex/CompuScale.h"
#include "busdb/model/fibex/Connector.h"
#include "busdb/model/fibex/DynamicPart.h"
#include "busdb/model/fibex/Ecu.h"
#include "busdb/model/fibex/FIBEX.h"
#include "busdb/model/fibex/FIBEXChannel.h"
#include "busdb/model/fibex/FlexRayCluster.h"
#include "busdb/model/fibex/Frame.h"
#include "busdb/model/fibex/FrameTriggering.h"
#include "busdb/model/fibex/LinCluster.h"
#include "busdb/model/fibex/Multiplexer.h"
#include "busdb/model/fibex/Output.h"
#include "busdb/model/fibex/OutputPort.h"
#include "busdb/model/fibex/Pdu.h"
#include "busdb/model/fibex/PduInstance.h"
#include "busdb/model/fibex/PduTriggering.h"
#include "busdb/model/fibex/SegmentPosition.h"
#include "busdb/model/fibex/Signal.h"
#include "busdb/model/fibex/SignalInstance.h"
#include "busdb/model/fibex/StaticPart.h"
#include "busdb/model/fibex/StaticPduInstance.h"
#include "busdb/model/fibex/Switch.h"
#include "busdb/model/fibex/SwitchedPduInstance.h"
#include "busdb/model/fibex/Unit.h"

namespace modelobjectstest {

using namespace KRNXClientParser;
using namespace KRNXClientParser::FIBEX;

// Counts the objects alive, so that a test sees each one freed exactly once.
int alive = 0;

class CountedSignal : public Signal {
 public:
  CountedSignal() { ++alive; }
  ~CountedSignal() override { --alive; }
};

template <class T>
std::unique_ptr<T> withId(const std::string& id) {
  auto object = std::make_unique<T>();
  object->setId(id);
  return object;
}

// ---- classes

TEST(ModelClasses, EachClassHasItsTypeNumberAndFlags) {
  struct Case {
    const char* name;
    std::unique_ptr<IValidateable> object;
    int32_t typeId;
    bool mapped;
    bool childs;
  };
  Case cases[] = {
      {"FIBEX", std::make_unique<FIBEX::FIBEX>(), 1, true, false},
      {"FlexRayCluster", std::make_unique<FlexRayCluster>(), 3, true, false},
      {"CanCluster", std::make_unique<CanCluster>(), 4, true, false},
      {"LinCluster", std::make_unique<LinCluster>(), 5, true, false},
      {"FIBEXChannel", std::make_unique<FIBEXChannel>(), 6, true, true},
      {"Ecu", std::make_unique<Ecu>(), 7, true, true},
      {"Pdu", std::make_unique<Pdu>(), 8, true, true},
      {"Frame", std::make_unique<Frame>(), 9, true, true},
      {"Signal", std::make_unique<Signal>(), 10, true, false},
      {"Coding", std::make_unique<Coding>(), 11, true, true},
      {"Unit", std::make_unique<Unit>(), 12, true, false},
      {"PduInstance", std::make_unique<PduInstance>(), 13, false, false},
      {"FrameTriggering", std::make_unique<FrameTriggering>(), 14, false, true},
      {"PduTriggering", std::make_unique<PduTriggering>(), 15, false, false},
      {"AbsolutelyScheduledTiming", std::make_unique<AbsolutelyScheduledTiming>(), 16, false, false},
      {"Connector", std::make_unique<Connector>(), 18, false, true},
      {"Output", std::make_unique<Output>(), 19, false, true},
      {"OutputPort", std::make_unique<OutputPort>(), 20, false, false},
      {"SignalInstance", std::make_unique<SignalInstance>(), 21, false, false},
      {"Multiplexer", std::make_unique<Multiplexer>(), 22, false, true},
      {"Switch", std::make_unique<Switch>(), 23, false, false},
      {"DynamicPart", std::make_unique<DynamicPart>(), 24, false, true},
      {"StaticPart", std::make_unique<StaticPart>(), 25, false, true},
      {"SegmentPosition", std::make_unique<SegmentPosition>(), 26, false, false},
      {"SwitchedPduInstance", std::make_unique<SwitchedPduInstance>(), 27, false, false},
      {"StaticPduInstance", std::make_unique<StaticPduInstance>(), 28, true, false},
      {"CompuMethod", std::make_unique<CompuMethod>(), 31, false, true},
      {"CompuScale", std::make_unique<CompuScale>(), 32, false, true},
      {"CompuNumerator", std::make_unique<CompuNumerator>(), 33, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.typeId, c.object->getTypeId());
    EXPECT_EQ(c.mapped, c.object->isMapped());
    EXPECT_EQ(c.childs, c.object->hasChilds());
    if (auto* referrable = dynamic_cast<IReferrable*>(c.object.get())) {
      EXPECT_EQ("", referrable->getId());
      EXPECT_EQ("", referrable->getShortName());
      // A null child: true where nothing is kept, false where children are.
      EXPECT_EQ(!c.childs, referrable->addChild(nullptr));
    }
  }
}

TEST(ModelClasses, ChildrenOfAnotherTypeAreNeitherKeptNorTakenOver) {
  Output output;
  SignalInstance stranger;
  EXPECT_TRUE(output.addChild(&stranger));
  EXPECT_FALSE(output.keepChild(&stranger));
  EXPECT_TRUE(output.getOutputPorts().empty());
  // A class without children answers true for anything and keeps nothing.
  OutputPort port;
  EXPECT_TRUE(port.addChild(&stranger));
  EXPECT_FALSE(port.keepChild(&stranger));
}

TEST(ModelClasses, ListsKeepDocumentOrderAndCopiesLeaveTheOwnListAlone) {
  FIBEXChannel channel;
  std::vector<FrameTriggering*> made;
  for (const char* id : {"FT2", "FT1", "FT3"}) {
    auto triggering = withId<FrameTriggering>(id);
    made.push_back(triggering.get());
    ASSERT_TRUE(channel.keepChild(triggering.release()));
  }
  auto pduTriggering = std::make_unique<PduTriggering>();
  ASSERT_TRUE(channel.keepChild(pduTriggering.release()));
  std::vector<FrameTriggering*> copy = channel.getFrameTriggerings();
  EXPECT_EQ(made, copy);
  copy.clear();
  EXPECT_EQ(3u, channel.getFrameTriggerings().size());
  EXPECT_EQ(1u, channel.getPduTriggerings().size());
}

TEST(ModelClasses, AMultiplexerReplacesAPartItHoldsAndNeedsSwitchAndDynamicPart) {
  Multiplexer multiplexer;
  EXPECT_FALSE(multiplexer.isValid());
  auto first = std::make_unique<Switch>();
  first->setBitLength(4);
  ASSERT_TRUE(multiplexer.keepChild(first.release()));
  auto second = std::make_unique<Switch>();
  second->setBitLength(8);
  ASSERT_TRUE(multiplexer.keepChild(second.release()));  // the first is freed here
  EXPECT_EQ(8, multiplexer.getSwitch()->getBitLength());
  ASSERT_TRUE(multiplexer.keepChild(new StaticPart()));
  EXPECT_FALSE(multiplexer.isValid());
  ASSERT_TRUE(multiplexer.keepChild(new DynamicPart()));
  EXPECT_TRUE(multiplexer.isValid());
}

TEST(ModelClasses, AStaticPartPointsAtItsLastPduInstanceWithoutOwningIt) {
  StaticPduInstance first;
  StaticPduInstance second;
  StaticPart part;
  EXPECT_TRUE(part.keepChild(&first));
  EXPECT_TRUE(part.keepChild(&second));
  EXPECT_EQ(&second, part.getStaticPduInstance());
  // Both instances live on the stack: the part must not free them.
}

// ---- the ID map

TEST(ReferrableMapTest, FindsByExactIdAndNeverByAnEmptyOne) {
  ReferrableMap map;
  EXPECT_TRUE(map.addReferrable(withId<Signal>("").release()));
  EXPECT_TRUE(map.addReferrable(withId<Signal>("SIG").release()));
  EXPECT_FALSE(map.addReferrable(nullptr));
  EXPECT_EQ(nullptr, map.findReferrableById(""));
  EXPECT_NE(nullptr, map.findReferrableById("SIG"));
  EXPECT_EQ(nullptr, map.findReferrableById("sig"));
  EXPECT_EQ(nullptr, map.findReferrableById("SIG "));
}

// An ID given twice: the first object stays the map's and the second the caller's, but neither is
// found by the ID, with or without a prefetched hash: a reference to it cannot say which it means.
// The other IDs are found as before.
TEST(ReferrableMapTest, AnIdGivenTwiceFindsNeitherObjectAndTheSecondIsTheCallers) {
  ReferrableMap map;
  auto first = withId<Signal>("S");
  first->setDesc("first");
  ASSERT_TRUE(map.addReferrable(first.release()));
  ASSERT_TRUE(map.addReferrable(withId<Signal>("T").release()));
  EXPECT_NE(nullptr, map.getReferrableById<Signal>("S"));
  EXPECT_EQ(0u, map.ambiguousIdCount());
  auto second = withId<Signal>("S");
  EXPECT_FALSE(map.addReferrable(second.get()));
  auto third = withId<Signal>("S");
  EXPECT_FALSE(map.addReferrable(third.get(), map.prefetch("S")));
  EXPECT_EQ(1u, map.ambiguousIdCount());
  EXPECT_EQ(nullptr, map.findReferrableById("S"));
  EXPECT_EQ(nullptr, map.findReferrableById("S", map.prefetch("S")));
  EXPECT_THROW(map.resolveReference<Signal>("S"), std::invalid_argument);
  EXPECT_NE(nullptr, map.getReferrableById<Signal>("T"));
  EXPECT_EQ(2u, map.getReferrablesByType(TypeId::FIBEX_SIGNAL).size());
  EXPECT_EQ("first", map.getReferrablesByType<Signal>(TypeId::FIBEX_SIGNAL).front()->getDesc());
  // Empty IDs find nothing in any case and are not counted.
  ASSERT_TRUE(map.addReferrable(withId<Signal>("").release()));
  auto unnamed = withId<Signal>("");
  EXPECT_FALSE(map.addReferrable(unnamed.get()));
  EXPECT_EQ(1u, map.ambiguousIdCount());
}

TEST(ReferrableMapTest, ObjectsOfATypeComeInByteOrderOfTheirIds) {
  ReferrableMap map;
  for (const char* id : {"b", "B", "a", "\xC3\xA4", "_"}) ASSERT_TRUE(map.addReferrable(withId<Signal>(id).release()));
  ASSERT_TRUE(map.addReferrable(withId<Unit>("0").release()));
  std::vector<std::string> ids;
  for (IReferrable* object : map.getReferrablesByType(TypeId::FIBEX_SIGNAL)) ids.push_back(object->getId());
  EXPECT_EQ((std::vector<std::string>{"B", "_", "a", "b", "\xC3\xA4"}), ids);
  for (int32_t none : {0, 2, 17, 29, 30, -1, 85, 1000}) EXPECT_TRUE(map.getReferrablesByType(none).empty()) << none;
  // An object added after a question is in the next answer.
  ASSERT_TRUE(map.addReferrable(withId<Signal>("A").release()));
  EXPECT_EQ(6u, map.getReferrablesByType<Signal>(TypeId::FIBEX_SIGNAL).size());
}

TEST(ReferrableMapTest, TypedLookUpsRefuseAnObjectOfAnotherClass) {
  ReferrableMap map;
  ASSERT_TRUE(map.addReferrable(withId<Pdu>("X").release()));
  EXPECT_NE(nullptr, map.getReferrableById<Pdu>("X"));
  EXPECT_EQ(nullptr, map.getReferrableById<Frame>("X"));
  try {
    map.resolveReference<Frame>("X");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("Could not resolve XML reference", e.what());
  }
  EXPECT_THROW(map.resolveReference<Pdu>("missing"), std::invalid_argument);
  EXPECT_THROW(map.resolveReference<Pdu>(""), std::invalid_argument);
  EXPECT_NE(nullptr, map.resolveReference<Pdu>("X"));
}

TEST(ReferrableMapTest, ObjectsStayFoundAcrossReservesAndRehashes) {
  ReferrableMap map;
  map.prefetch("nothing yet");  // no table to look in
  map.reserve(0);
  std::vector<std::string> ids;
  for (int i = 0; i < 5000; ++i) {
    ids.push_back("/Frames/F_" + std::to_string(i));
    // Every other one with the hash of a prefetch made before the add, which may rehash.
    if (i % 2 == 0) {
      ASSERT_TRUE(map.addReferrable(withId<Signal>(ids.back()).release())) << ids.back();
    } else {
      const ReferrableMap::IdHash hash = map.prefetch(ids.back());
      ASSERT_TRUE(map.addReferrable(withId<Signal>(ids.back()).release(), hash)) << ids.back();
    }
    // A hint below what the map holds does not shrink it; one beyond any document is capped.
    if (i == 10) map.reserve(3);
    if (i == 1000) map.reserve(size_t{1} << 40);
  }
  auto again = withId<Signal>(ids[4321]);
  EXPECT_FALSE(map.addReferrable(again.get()));
  EXPECT_FALSE(map.addReferrable(again.get(), map.prefetch(ids[4321])));
  auto evenAgain = withId<Signal>(ids[1234]);
  EXPECT_FALSE(map.addReferrable(evenAgain.get(), map.prefetch(ids[1234])));
  for (const std::string& id : ids) {
    const ReferrableMap::IdHash hash = map.prefetch(id);
    const IReferrable* found = map.findReferrableById(id);
    // The two IDs given again find nothing.
    if (id == ids[4321] || id == ids[1234]) {
      EXPECT_EQ(nullptr, found) << id;
      EXPECT_EQ(nullptr, map.findReferrableById(id, hash)) << id;
      continue;
    }
    ASSERT_NE(nullptr, found) << id;
    EXPECT_EQ(id, found->getId());
    EXPECT_EQ(found, map.findReferrableById(id, hash)) << id;
    EXPECT_EQ(found, map.getReferrableById<Signal>(id, hash)) << id;
    EXPECT_EQ(nullptr, map.getReferrableById<Unit>(id, hash)) << id;
  }
  EXPECT_EQ(nullptr, map.findReferrableById("/Frames/F_5000"));
  EXPECT_EQ(nullptr, map.findReferrableById("/Frames/F_5000", map.prefetch("/Frames/F_5000")));
  EXPECT_EQ(nullptr, map.findReferrableById("", map.prefetch("")));
  EXPECT_EQ(ids.size(), map.getReferrablesByType(TypeId::FIBEX_SIGNAL).size());
}

TEST(ReferrableMapTest, ObjectsFoundByIdsKeptInItsTextStore) {
  // Texts of every kind the store meets: empty, short, longer than a string keeps inline, one
  // longer than a block of the store, and enough of them to fill many blocks.
  std::vector<std::string> ids{"", "s", "/Package/Element/Signal_with_a_long_name", std::string(100000, 'x')};
  for (int i = 0; i < 20000; ++i) ids.push_back("/Signals/S_" + std::to_string(i));
  ReferrableMap map;
  std::vector<std::string_view> kept;
  for (const std::string& id : ids) {
    kept.push_back(map.keepText(id));
    auto signal = std::make_unique<Signal>();
    signal->setIdView(kept.back());
    ASSERT_TRUE(map.addReferrable(signal.release())) << id.substr(0, 40);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i], kept[i]);
    if (ids[i].empty()) continue;
    // The copy is the store's, not the caller's text.
    EXPECT_NE(ids[i].data(), kept[i].data());
    const IReferrable* found = map.findReferrableById(ids[i]);
    ASSERT_NE(nullptr, found) << ids[i].substr(0, 40);
    EXPECT_EQ(ids[i], found->getId());
  }
  // Space asked for is written by the caller and stays apart from the texts before it.
  char* space = map.textSpace(3);
  std::copy_n("abc", 3, space);
  EXPECT_EQ("/Signals/S_19999", kept.back());
}

// ---- the parse result

TEST(ParseResultTest, ErrorsAreProblemsOfLevelZero) {
  ParseResult result(std::make_unique<ReferrableMap>());
  result.addProblem(ParserProblem::kWarning, "w");
  result.addProblem(ParserProblem::kInfo, "i");
  EXPECT_FALSE(result.hasErrors());
  EXPECT_EQ(nullptr, result.getFirstError());
  result.addProblem(ParserProblem::kError, "first error");
  result.addProblem(ParserProblem::kError, "second error");
  EXPECT_TRUE(result.hasErrors());
  ASSERT_NE(nullptr, result.getFirstError());
  EXPECT_EQ("first error", result.getFirstError()->getText());
  const std::vector<const ParserProblem*> problems = result.getProblems();
  ASSERT_EQ(4u, problems.size());
  EXPECT_EQ("w", problems[0]->getText());
}

TEST(ParseResultTest, AProblemPrintsItsLevelTag) {
  struct Case {
    int32_t level;
    const char* printed;
  };
  for (const Case c :
       {Case{0, "[E] text"}, Case{1, "[W] text"}, Case{2, "[I] text"}, Case{7, "[I] text"}, Case{-1, "[I] text"}}) {
    std::ostringstream out;
    out << ParserProblem(c.level, "text");
    EXPECT_EQ(c.printed, out.str()) << c.level;
  }
}

TEST(ParseResultTest, EveryObjectOfferedIsFreedOnceWithTheResult) {
  alive = 0;
  {
    ParseResult result(std::make_unique<ReferrableMap>());
    auto a = withId<CountedSignal>("A");
    auto again = withId<CountedSignal>("A");
    EXPECT_TRUE(result.addReferrable(a.release()));
    // Refused by the map, kept by the result, and named in one warning however often it comes.
    EXPECT_FALSE(result.addReferrable(again.release()));
    EXPECT_FALSE(result.addReferrable(withId<CountedSignal>("A").release(), result.getReferrableMap()->prefetch("A")));
    EXPECT_EQ(3, alive);
    EXPECT_EQ(1u, result.getReferrableMap()->size());
    ASSERT_EQ(1u, result.getProblemCount());
    EXPECT_EQ(ParserProblem::kWarning, result.getProblems()[0]->getLevel());
    EXPECT_EQ("ID A is given to more than one object; references to it are left unresolved",
              result.getProblems()[0]->getText());
  }
  EXPECT_EQ(0, alive);
  {
    ParseResult withoutMap;
    EXPECT_EQ(nullptr, withoutMap.getReferrableMap());
    EXPECT_FALSE(withoutMap.addReferrable(withId<CountedSignal>("B").release()));
    EXPECT_EQ(1, alive);
  }
  EXPECT_EQ(0, alive);
}

// Registrations held back while a scope is open reach the map in the order offered, whether
// the scope ends with the queue full or part full: the first object of an ID stays (found only
// while no other has its ID), the later ones are kept aside, and each is freed once with the
// result. Without a scope, or once it has ended, an object goes in at once.
TEST(ParseResultTest, LateRegistrationsKeepTheOrderOfferedAndFreeEachObjectOnce) {
  for (const size_t count : {size_t{3}, ParseResult::kLateRegistrations, 5 * ParseResult::kLateRegistrations + 7}) {
    alive = 0;
    {
      ParseResult result(std::make_unique<ReferrableMap>());
      ReferrableMap& map = *result.getReferrableMap();
      std::vector<const IReferrable*> firsts;
      std::set<std::string> repeated;
      {
        ParseResult::LateRegistrations late(result);
        for (size_t i = 0; i < count; ++i) {
          // Every third object repeats the ID of the one before it, which must stay.
          const std::string id = "/S/" + std::to_string(i % 3 == 2 ? i - 1 : i);
          auto signal = withId<CountedSignal>(id);
          if (i % 3 != 2) firsts.push_back(signal.get());
          if (i % 3 == 2) repeated.insert(id);
          if (i % 2 == 0) {
            result.addReferrableLate(signal.release(), map.prefetch(id));
          } else {
            result.addReferrableLate(signal.release());
          }
        }
      }
      EXPECT_EQ(firsts.size(), map.size()) << count;
      for (const IReferrable* first : firsts) {
        const bool found = !repeated.contains(std::string(first->getIdView()));
        EXPECT_EQ(found ? first : nullptr, map.findReferrableById(first->getIdView())) << count;
      }
      EXPECT_EQ(repeated.size(), map.ambiguousIdCount()) << count;
      EXPECT_EQ(int(count), alive);
      // After the scope, at once.
      result.addReferrableLate(withId<CountedSignal>("/after").release());
      EXPECT_NE(nullptr, map.findReferrableById("/after"));
    }
    EXPECT_EQ(0, alive) << count;
  }
}


// A system signal holds its first properties in place and moves them into a list at the second:
// every count across that step keeps document order in the copy and the view, and frees each
// child once.
TEST(ModelClasses, ListsThatHoldTheirFirstChildInPlaceKeepOrderAndFreeOnce) {
  struct CountedProps : Autosar::SwDataDefPropsConditional {
    CountedProps() { ++alive; }
    ~CountedProps() override { --alive; }
  };
  for (size_t count : {0u, 1u, 2u, 3u, 4u, 7u}) {
    SCOPED_TRACE(count);
    alive = 0;
    {
      Autosar::SystemSignalAr4 signal;
      std::vector<Autosar::SwDataDefPropsConditional*> made;
      for (size_t i = 0; i < count; ++i) {
        made.push_back(new CountedProps());
        ASSERT_TRUE(signal.keepChild(made.back()));
        ASSERT_EQ(made, signal.getSwDataDefProps());
      }
      std::vector<Autosar::SwDataDefPropsConditional*> viewed;
      for (Autosar::SwDataDefPropsConditional* props : signal.swDataDefProps()) viewed.push_back(props);
      EXPECT_EQ(made, viewed);
      EXPECT_EQ(count, signal.swDataDefProps().size());
      EXPECT_EQ(count == 0, signal.swDataDefProps().empty());
      if (count > 0) {
        EXPECT_EQ(made.front(), signal.swDataDefProps().front());
      }
      EXPECT_EQ(int(count), alive);
    }
    EXPECT_EQ(0, alive);
    // A list reserved at its size, as a computation's scales are, and one reserved too small.
    for (size_t reserved : {count, size_t{2}}) {
      Autosar::CompuInternalToPhys computation;
      computation.reserveScales(reserved);
      std::vector<Autosar::CompuScale*> scales;
      for (size_t i = 0; i < count; ++i) {
        scales.push_back(new Autosar::CompuScale());
        ASSERT_TRUE(computation.keepChild(scales.back()));
      }
      EXPECT_EQ(scales, computation.getCompuScales());
    }
  }
}

// ---- where objects come from

// A signal with a text too long for a string's own buffer: a destructor that did not run leaves
// a block the leak check of the sanitizer build finds.
class CountedLongSignal : public CountedSignal {
 public:
  std::string text = std::string(64, 'x');
};

bool alignedAsFromTheHeap(const void* object) {
  return reinterpret_cast<uintptr_t>(object) % alignof(std::max_align_t) == 0;
}

// Objects made while a map's scope is open come from its store and are destroyed by whoever owns
// them, before or after the scope closes; others come from the heap. Inner scopes hide outer
// ones until they close.
TEST(ModelObjectStore, ObjectsOfAScopeLiveInItsMapAndAreDestroyedByTheirOwners) {
  alive = 0;
  EXPECT_EQ(nullptr, ReferrableMap::objectStore());
  auto fromHeap = std::make_unique<CountedLongSignal>();
  {
    ReferrableMap map;
    std::unique_ptr<CountedLongSignal> outlivesScope;
    {
      ReferrableMap::ObjectScope scope(map);
      EXPECT_EQ(&map, ReferrableMap::objectStore());
      auto registered = withId<CountedLongSignal>("/A");
      EXPECT_TRUE(alignedAsFromTheHeap(registered.get()));
      ASSERT_TRUE(map.addReferrable(registered.get()));
      registered.release();
      {
        ReferrableMap inner;
        ReferrableMap::ObjectScope innerScope(inner);
        EXPECT_EQ(&inner, ReferrableMap::objectStore());
        auto dropped = std::make_unique<CountedLongSignal>();
        EXPECT_EQ(3, alive);
      }
      EXPECT_EQ(2, alive);
      EXPECT_EQ(&map, ReferrableMap::objectStore());
      outlivesScope = withId<CountedLongSignal>("/B");
      // A text given between objects leaves the next one aligned.
      map.keepText("odd");
      outlivesScope.reset(new CountedLongSignal());
      EXPECT_TRUE(alignedAsFromTheHeap(outlivesScope.get()));
    }
    EXPECT_EQ(nullptr, ReferrableMap::objectStore());
    EXPECT_EQ(3, alive);
    EXPECT_EQ("/A", map.findReferrableById("/A")->getId());
    outlivesScope.reset();
    EXPECT_EQ(2, alive);
  }
  EXPECT_EQ(1, alive);
  fromHeap.reset();
  EXPECT_EQ(0, alive);
}

}  // namespace modelobjectstest
