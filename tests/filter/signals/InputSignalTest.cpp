/*
 * Exercises how input signals get their values from messages: analog, GPIO, keyboard and system.
 * Most tests build a payload byte by byte, decode it through decodeRecord, pass the message to
 * InputSignal::decodeMessage and compare the reported ids with the raw word, validity flag and
 * time stamp of the signals. A signal enters itself on construction in the registry it is given
 * and in a container shared by all registries, and leaves both on destruction, so lifetimes and
 * construction order inside a test matter. Analog and GPIO messages go through the overload that
 * also takes a qlxId, the others through the one without.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filter/signals/AnalogSignal.h"
#include "filter/signals/DigitalSignal.h"
#include "filter/signals/BaseSignalTestSupport.h"
#include "filter/signals/InputSignalTestSupport.h"
#include "filter/signals/KeyboardSignal.h"
#include "filter/signals/LoggerStatusSignal.h"
#include "filter/signals/PseudoSignalTables.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/inputs/KeyboardMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemUsageMessage.h"

namespace InputSignalTest {
namespace {

using signaltest::CapturedConsole;
using inputsignaltest::decodeRecord;
using inputsignaltest::inputDef;
using msgtest::append16;
using msgtest::append32;
using msgtest::append8;
using msgtest::appendText;
using msgtest::Bytes;
using Ids = std::vector<uint64_t>;

// One port entry of an analog record. The scaled value is value times ten to the power of
// exponent, so 1234 with exponent -3 is 1.234. Direction 1 marks an input and 2 an output, a
// difference that signalsInUse looks at and decodeMessage does not.
struct AnalogEntry {
  uint16_t port;
  int32_t value;
  int8_t exponent;
  uint8_t direction = 1;
};

// Packs the entries back to back with no count in front: port, direction, value, exponent and
// unit, nine bytes each. The field order and widths are what the decoder expects, so a change here
// shifts the fields that follow. An empty list gives an empty payload.
Bytes analogPayload(const std::vector<AnalogEntry>& entries) {
  Bytes payload;
  for (const AnalogEntry& e : entries) {
    append16(payload, e.port);
    append8(payload, e.direction);
    // The cast keeps the bit pattern of a negative value: -5 is written as 0xFFFFFFFB and has to
    // come back sign-extended.
    append32(payload, static_cast<uint32_t>(e.value));
    append8(payload, static_cast<uint8_t>(e.exponent));
    append8(payload, 2);  // volt
  }
  return payload;
}

// A single port entry of seven bytes. Mask and data are sent separately, and combining them is
// left to the code under test.
Bytes gpioPayload(uint16_t port, uint16_t mask, uint16_t data, uint8_t direction = 1) {
  Bytes payload;
  append16(payload, port);
  append8(payload, direction);
  append16(payload, mask);
  append16(payload, data);
  return payload;
}

// The subtype byte comes first, the text follows it. The subtype decides which logger signal the
// text is meant for.
Bytes systemPayload(uint8_t subtype, const std::string& text) {
  Bytes payload{subtype};
  appendText(payload, text);
  return payload;
}

using Value = signaltest::RawValue;
using signaltest::readRaw;

// gtest builds a new fixture for each test, so the registry starts empty. Signals declared in a
// test body are destroyed before the fixture, which lets their destructors still take themselves
// out of the registry.
class InputSignals : public ::testing::Test {
 protected:
  signalRegistry_t registry;
};

TEST(PseudoSignalTables, KeysAndTexts) {
  // Ten function keys and the trigger.
  EXPECT_EQ(remoteControlKeyIds().size(), 11u);
  EXPECT_EQ(remoteControlKeyIds().at("RC.F1"), 0x0800000000000001ull);
  EXPECT_EQ(remoteControlKeyIds().at("RC.F10"), 0x080000000000000Aull);
  // The trigger key is recorded with code 16, not the 11 that would follow F10.
  EXPECT_EQ(remoteControlKeyIds().at("RC.TRG"), 0x0800000000000000ull + KeyboardMessage::KEY_TRIGGER);
  // The lookup distinguishes upper and lower case.
  EXPECT_EQ(remoteControlKeyIds().count("rc.f1"), 0u);

  EXPECT_EQ(loggerSignalIds().size(), 5u);
  EXPECT_EQ(loggerSignalIds().at("Logger.Status"), 0x0100000000000000ull);
  EXPECT_EQ(loggerSignalIds().at("Logger.Start"), 0x0100000000000001ull);
  EXPECT_EQ(loggerSignalIds().at("Logger.IntMemory"), 0x0100000000000002ull);
  // Both memories have the same key, so the key alone does not tell them apart; a writer has to
  // give the name as well, as WriteValueByNameAndKey shows.
  EXPECT_EQ(loggerSignalIds().at("Logger.ExtMemory"), 0x0100000000000002ull);
  EXPECT_EQ(loggerSignalIds().at("Logger.Timer"), 0x0100000000000003ull);

  const std::map<uint64_t, std::string> status{{0, "OK"},       {1, "ERROR"},  {2, "NoSync"}, {3, "Warning"},
                                               {4, "FWUpdate"}, {5, "Memory"}, {6, "Ring"}};
  EXPECT_EQ(loggerStatusTexts(), status);
  // 255 is the one value with a text; ordinary percentages have none.
  EXPECT_EQ(memoryUsageTexts(), (std::map<uint64_t, std::string>{{255, "N/C"}}));
}

// Analog records write the first entry's value into every signal of its port, by the
// signal's value type: integer types the raw value (exponent ignored), float and double the
// scaled value.
TEST_F(InputSignals, AnalogValueWordByType) {
  // The word is the stored 64-bit raw value, physical is what the read overload for double makes
  // of it. The two differ wherever the type is not an integer that fits.
  struct Case {
    const char* what;
    int32_t type;
    int32_t raw;
    int8_t exponent;
    uint64_t word;
    double physical;
  };
  // In the first case -5 is stored as 0xFFFFFFFFFFFFFFFB, which read as an unsigned number is
  // about 1.8446744073709552e19, not -5. The lowest 32-bit value is written as a subtraction
  // because the literal 2147483648 does not fit an int. The float case expects double(1.234f),
  // since the nearest single differs from 1.234 by more than the tolerance used below.
  const Case cases[] = {
      {"unsigned keeps the sign-extended raw value", SVT_UNSIGNED, -5, 0, 0xFFFFFFFFFFFFFFFBull, 1.8446744073709552e19},
      {"signed ignores the exponent", SVT_SIGNED, 1234, -3, 1234, 1234.0},
      {"signed negative", SVT_SIGNED, -2147483647 - 1, 2, 0xFFFFFFFF80000000ull, -2147483648.0},
      {"double scales down", SVT_DOUBLE, 1234, -3, inputsignaltest::doubleBits(1.234), 1.234},
      {"double scales up", SVT_DOUBLE, -7, 2, inputsignaltest::doubleBits(-700.0), -700.0},
      {"float is the nearest single", SVT_FLOAT, 1234, -3, inputsignaltest::floatBits(1.234f), double(1.234f)},
      {"float beyond its range is infinite", SVT_FLOAT, 2147483647, 127,
       inputsignaltest::floatBits(std::numeric_limits<float>::infinity()), std::numeric_limits<double>::infinity()},
      {"double at the largest exponent", SVT_DOUBLE, 1, 127, inputsignaltest::doubleBits(1e127), 1e127},
      {"double at the smallest exponent", SVT_DOUBLE, 1, -128, inputsignaltest::doubleBits(1.0 / std::pow(10.0, 128)),
       1e-128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case because the type comes with the definition. The previous signal is
    // gone by then, so port 3 has one signal at a time and exactly one id is expected.
    AnalogSignal signal(inputDef("AI.3", 3, c.type), false, &registry);
    const auto message = decodeRecord<AnalogTraceMessage>(MSGID_ANALOG, 777, analogPayload({{3, c.raw, c.exponent}}));
    ASSERT_TRUE(message);
    // The stray 42 must disappear: decodeMessage replaces the contents of the list instead of
    // appending to it.
    Ids ids{42};
    EXPECT_TRUE(InputSignal::decodeMessage(*message, ids, 0, &registry));
    EXPECT_EQ(ids, Ids{signal.getId()});
    const Value v = readRaw(signal);
    EXPECT_TRUE(v.valid);
    EXPECT_EQ(v.raw, c.word);
    EXPECT_EQ(v.timestamp, 777u);
    double physical = 0;
    uint64_t timestamp = 0;
    signal.read(physical, timestamp);
    // The difference of two infinities is not a number, so infinite results are compared for
    // equality. The tolerance for the others is relative, as the values run from 1e-128 to 1e127.
    if (std::isinf(c.physical))
      EXPECT_EQ(physical, c.physical);
    else
      EXPECT_NEAR(physical, c.physical, std::fabs(c.physical) * 1e-12);
  }
}

// Which signals an analog or GPIO record reaches: the first entry's port, the caller's qlxId.
TEST_F(InputSignals, PortKeysSelectSignals) {
  AnalogSignal first(inputDef("AI.5", 5, SVT_SIGNED), false, &registry);
  AnalogSignal second(inputDef("AI.5b", 5, SVT_SIGNED), false, &registry);
  // Same port as the first two, but registered for qlxId 2, so a message decoded with qlxId 0 must
  // pass it by.
  AnalogSignal member(inputDef("AI.5q", 5, SVT_SIGNED, 2), false, &registry);
  // 300 % 256 is 44, the port that 300 would turn into if it were cut to one byte. The case with
  // port 300 must leave this signal alone.
  AnalogSignal highPort(inputDef("AI.44", 300 % 256, SVT_SIGNED), false, &registry);
  // Shares the port number 5 with the analog signals, yet no analog record may write it.
  DigitalSignal digital(inputDef("DI.5", 5), false, &registry);
  const std::vector<BaseSignal*> all{&first, &second, &member, &highPort, &digital};
  // The top byte of an id gives the kind of signal: 0x02 for analog, 0x04 for digital.
  EXPECT_EQ(first.getId() & 0xFF00000000000000ull, 0x0200000000000000ull);
  EXPECT_EQ(digital.getId() & 0xFF00000000000000ull, 0x0400000000000000ull);

  struct Case {
    const char* what;
    std::vector<AnalogEntry> entries;
    uint8_t qlxId;
    std::vector<BaseSignal*> written;
  };
  const Case cases[] = {
      {"both signals of the port, in order of construction", {{5, 11, 0}}, 0, {&first, &second}},
      {"another cluster member", {{5, 12, 0}}, 2, {&member}},
      {"only the first entry counts", {{7, 13, 0}, {5, 14, 0}}, 0, {}},
      {"the direction is not looked at", {{5, 15, 0, 2}}, 0, {&first, &second}},
      {"a port beyond 255 reaches no signal of a lower port", {{300, 16, 0}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A value written in an earlier case would stay valid and look like a hit in this one.
    for (BaseSignal* s : all) s->reset();
    const auto message = decodeRecord<AnalogTraceMessage>(MSGID_ANALOG, 5, analogPayload(c.entries));
    ASSERT_TRUE(message);
    Ids ids;
    // The result is true exactly when at least one signal was written.
    EXPECT_EQ(InputSignal::decodeMessage(*message, ids, c.qlxId, &registry), !c.written.empty());
    Ids expected;
    for (BaseSignal* s : c.written) expected.push_back(s->getId());
    EXPECT_EQ(ids, expected);
    // Goes over all signals, not just the expected ones, so that a write to a wrong signal is
    // noticed too.
    for (BaseSignal* s : all) {
      const bool wanted = std::find(c.written.begin(), c.written.end(), s) != c.written.end();
      EXPECT_EQ(readRaw(*s).valid, wanted) << s->getName();
    }
  }
}

// A message without a port entry carries no value: it must not write port 0's signals with
// the 0 its empty accessors give.
TEST_F(InputSignals, MessagesWithoutEntriesWriteNothing) {
  // Signals on port 0 have to exist here, otherwise a wrong write would find no target and go
  // unseen.
  AnalogSignal analog(inputDef("AI.0", 0), false, &registry);
  DigitalSignal digital(inputDef("DI.0", 0), false, &registry);
  Ids ids{1};
  // Constructed directly instead of decoded, which leaves the message without entries. The id list
  // must be emptied even though the result is false.
  EXPECT_FALSE(InputSignal::decodeMessage(AnalogTraceMessage(9), ids, 0, &registry));
  EXPECT_TRUE(ids.empty());
  ids = {1};
  EXPECT_FALSE(InputSignal::decodeMessage(GpioTraceMessage(9), ids, 0, &registry));
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(readRaw(analog).valid);
  EXPECT_FALSE(readRaw(digital).valid);
}

TEST_F(InputSignals, GpioWritesDataMaskedByMask) {
  DigitalSignal signal(inputDef("DI.9", 9), false, &registry);
  struct Case {
    uint16_t mask, data;
    uint64_t value;
  };
  // The value is data AND mask: 0x00FF with mask 0x0F0F leaves 0x000F. A mask of 0 still counts as
  // a write, with value 0 and the id reported.
  for (const Case& c : {Case{0x0F0F, 0x00FF, 0x000F}, Case{0xFFFF, 0x8001, 0x8001}, Case{0x0000, 0xFFFF, 0}}) {
    const auto message = decodeRecord<GpioTraceMessage>(MSGID_GPIO, 31, gpioPayload(9, c.mask, c.data));
    ASSERT_TRUE(message);
    Ids ids;
    EXPECT_TRUE(InputSignal::decodeMessage(*message, ids, 0, &registry));
    EXPECT_EQ(ids, Ids{signal.getId()});
    const Value v = readRaw(signal);
    EXPECT_EQ(v.raw, c.value) << std::hex << c.mask << " " << c.data;
    EXPECT_EQ(v.timestamp, 31u);
  }
}

TEST_F(InputSignals, KeyboardRecordsWriteTheKeyState) {
  // The key name alone selects the signal; the definition needs no port.
  KeyboardSignal trigger(inputDef("RC.TRG"), false, &registry);
  KeyboardSignal f1(inputDef("RC.F1"), false, &registry);
  EXPECT_EQ(trigger.getId() & 0xFF00000000000000ull, 0x0800000000000000ull);
  struct Case {
    uint8_t code, state;
    KeyboardSignal* written;
  };
  // The state is stored as it comes, so state 0 is a written value and not a missing one. Code 11
  // follows F10 but belongs to no key, as the trigger has 16; code 0 has no key either.
  const Case cases[] = {{16, 2, &trigger}, {1, 1, &f1}, {1, 0, &f1}, {11, 1, nullptr}, {0, 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    trigger.reset();
    f1.reset();
    const auto message = decodeRecord<KeyboardMessage>(MSGID_KEYBOARD, 64, Bytes{c.code, c.state});
    ASSERT_TRUE(message);
    Ids ids;
    EXPECT_EQ(InputSignal::decodeMessage(*message, ids, &registry), c.written != nullptr);
    // Without a matching signal the list must be empty and both signals must still be invalid
    // after their reset.
    if (c.written == nullptr) {
      EXPECT_TRUE(ids.empty());
      EXPECT_FALSE(readRaw(trigger).valid || readRaw(f1).valid);
      continue;
    }
    EXPECT_EQ(ids, Ids{c.written->getId()});
    EXPECT_EQ(readRaw(*c.written).raw, c.state);
    EXPECT_EQ(readRaw(*c.written).timestamp, 64u);
  }
}

// Names outside the pseudo-signal tables give an object with id 0 that no record reaches.
TEST_F(InputSignals, UnknownPseudoSignalNames) {
  // Set up before the signals, since the error lines are printed while they are constructed.
  CapturedConsole console;
  KeyboardSignal key(inputDef("RC.F11"), false, &registry);
  LoggerStatusSignal logger(inputDef("Logger.Voltage"), false, &registry);
  EXPECT_EQ(console.lines(), (std::vector<std::string>{
                               "[ERROR] KeyboardSignal() RC.F11 not found in predefined input lists, gpId = 0",
                               "[ERROR] LoggerStatusSignal() Logger.Voltage not found in predefined input lists, "
                               "gpId = 0",
                           }));
  EXPECT_EQ(key.getId(), 0u);
  EXPECT_EQ(logger.getId(), 0u);
  // The object can still be found by its name, although it is missing from both maps that go by
  // id.
  EXPECT_EQ(BaseSignal::findSignal("RC.F11", &registry), &key);
  EXPECT_TRUE(registry.inputSignals.empty());
  EXPECT_TRUE(registry.byId.empty());
  Ids ids;
  // The codes 0 to 19 cover all keys of the table, 1 to 10 and 16, and the gaps between them,
  // including the 11 that the name RC.F11 suggests.
  for (uint8_t code = 0; code < 20; ++code) {
    const auto message = decodeRecord<KeyboardMessage>(MSGID_KEYBOARD, 1, Bytes{code, 1});
    InputSignal::decodeMessage(*message, ids, &registry);
  }
  EXPECT_FALSE(readRaw(key).valid);
}

// System records: status, start and timer texts read as numbers the way atoi reads them; the
// usage record's memory percentages.
TEST_F(InputSignals, SystemRecordsWriteLoggerValues) {
  // All five exist in every case, so a record that reaches one signal too many shows up as an
  // extra id.
  LoggerStatusSignal status(inputDef("Logger.Status"), false, &registry);
  LoggerStatusSignal start(inputDef("Logger.Start"), false, &registry);
  LoggerStatusSignal timer(inputDef("Logger.Timer"), false, &registry);
  LoggerStatusSignal internal(inputDef("Logger.IntMemory"), false, &registry);
  LoggerStatusSignal external(inputDef("Logger.ExtMemory"), false, &registry);

  struct Case {
    const char* what;
    uint8_t subtype;
    std::string text;
    std::vector<std::pair<LoggerStatusSignal*, uint64_t>> written;  // in the order of the ids
  };
  // Subtype 16 feeds the status, 30 the start, 31 the timer and 2 the memory usage. The -7 is
  // stored in two's complement as 0xFFFFFFFFFFFFFFF9, and the 23 nines are held at
  // 9223372036854775807. In a usage text, entry 0 is the internal memory; the external one is
  // entry 1, or entry 2 if entry 1 is a dash. Its id is reported before the internal one, although
  // it stands later in the text.
  const Case cases[] = {
      {"status number", 16, "3", {{&status, 3}}},
      {"status text without a number", 16, "running", {{&status, 0}}},
      {"leading blanks, sign, trailing text", 30, "  -7 s", {{&start, static_cast<uint64_t>(-7)}}},
      {"a number beyond 64 bits gives the limit", 31, "99999999999999999999999",
       {{&timer, static_cast<uint64_t>(std::numeric_limits<int64_t>::max())}}},
      {"usage: external from entry 1", 2, "40%/-;55%/-;70%/-;-/-;-/-;", {{&external, 55}, {&internal, 40}}},
      {"usage: external from entry 2 when entry 1 has none", 2, "40%/-;-/-;70%/-;-/-;-/-;",
       {{&external, 70}, {&internal, 40}}},
      {"usage: no external memory", 2, "40%/-;-/-;-/-;-/-;-/-;", {{&internal, 40}}},
      {"usage: unreadable text writes 255 as internal", 2, "garbage", {{&internal, 255}}},
      {"another system type", 1, "5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (BaseSignal* s : {&status, &start, &timer, &internal, &external}) s->reset();
    const auto message = decodeRecord<SystemMessage>(MSGID_SYSTEMMESSAGE, 99, systemPayload(c.subtype, c.text));
    ASSERT_TRUE(message);
    // The 5 must be gone afterwards, also for the record of another type that writes nothing.
    Ids ids{5};
    EXPECT_EQ(InputSignal::decodeMessage(*message, ids, &registry), !c.written.empty());
    Ids expected;
    for (const auto& [signal, value] : c.written) {
      expected.push_back(signal->getId());
      const Value v = readRaw(*signal);
      EXPECT_TRUE(v.valid) << signal->getName();
      EXPECT_EQ(v.raw, value) << signal->getName();
      EXPECT_EQ(v.timestamp, 99u);
    }
    EXPECT_EQ(ids, expected);
  }
  EXPECT_EQ(status.getValueDescription(3), "Warning");
  EXPECT_EQ(status.getValueDescription(0), "OK");
  // This is the text shown for the 255 that an unreadable usage record leaves behind.
  EXPECT_EQ(internal.getValueDescription(255), "N/C");

  // A usage message that is not of the usage class reaches nothing.
  Ids ids;
  // The text would give 40 for the internal memory in a decoded usage record. Here the usage type
  // alone, on a plain SystemMessage, is not enough.
  EXPECT_FALSE(InputSignal::decodeMessage(SystemMessage(SYSMSG_USAGE, "40%/-;-/-;-/-;-/-;-/-;", 1), ids, &registry));
  EXPECT_TRUE(ids.empty());
}

// Construction completes logger definitions: status texts, memory texts and units, the timer's
// unit.
TEST_F(InputSignals, LoggerDefinitionsAreCompleted) {
  struct Case {
    const char* name;
    std::string unit;
    std::map<uint64_t, std::string> table;
    std::string unitAfter;
    std::map<uint64_t, std::string> tableAfter;
  };
  const std::map<uint64_t, std::string> own{{1, "one"}};
  // The timer's unit is replaced even if one was configured, so "ms" becomes "s". The memory unit
  // and the text tables are filled in only where the definition left them empty: "kB" and an own
  // table stay. Logger.Start is left as configured.
  const Case cases[] = {
      {"Logger.Timer", "ms", {}, "s", {}},
      {"Logger.Timer", "", {}, "s", {}},
      {"Logger.IntMemory", "", {}, "%", memoryUsageTexts()},
      {"Logger.ExtMemory", "kB", own, "kB", own},
      {"Logger.Status", "", {}, "", loggerStatusTexts()},
      {"Logger.Status", "", own, "", own},
      {"Logger.Start", "x", {}, "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inputSignalDef_t def = inputDef(c.name);
    def.unit = c.unit;
    def.valueDescriptionTable = c.table;
    LoggerStatusSignal signal(def, false, &registry);
    EXPECT_EQ(signal.getUnit(), c.unitAfter);
    // The unit is kept in two definitions, and both must show the completed one.
    EXPECT_EQ(signal.getInputDefinition().unit, c.unitAfter);
    EXPECT_EQ(signal.getDefinition().valueDescriptionTable, c.tableAfter);
    // The input copy keeps the configured descriptions.
    EXPECT_EQ(signal.getInputDefinition().valueDescriptionTable, c.table);
  }
}

TEST_F(InputSignals, WriteValueByNameAndKey) {
  LoggerStatusSignal internal(inputDef("Logger.IntMemory"), false, &registry);
  const uint64_t key = loggerSignalIds().at("Logger.IntMemory");
  Ids ids{7};
  // The key matches but the name does not: Logger.ExtMemory shares this key, so the name has to
  // keep its value out of the internal signal.
  EXPECT_FALSE(InputSignal::writeValue(key, 1, 2, ids, &registry, "Logger.ExtMemory"));
  EXPECT_FALSE(InputSignal::writeValue(key + 100, 1, 2, ids, &registry, nullptr));
  // Failed writes leave the list as it was. Unlike decodeMessage, writeValue does not clear it,
  // which lets a caller collect the ids of several writes.
  EXPECT_EQ(ids, Ids{7});
  EXPECT_FALSE(readRaw(internal).valid);
  // A null name accepts whatever signal is registered under the key.
  EXPECT_TRUE(InputSignal::writeValue(key, 33, 2, ids, &registry, nullptr));
  EXPECT_EQ(ids, (Ids{7, internal.getId()}));
  EXPECT_EQ(readRaw(internal).raw, 33u);
}

// Signals of private registries and of the process-wide one share the input container.
TEST_F(InputSignals, EveryRegistryIsWritten) {
  AnalogSignal own(inputDef("AI.12", 12), false, &registry);
  // A null registry stands for the process-wide one.
  AnalogSignal global(inputDef("AI.12", 12), false, nullptr);
  EXPECT_EQ(BaseSignal::findSignal("AI.12", nullptr), &global);
  const auto message = decodeRecord<AnalogTraceMessage>(MSGID_ANALOG, 3, analogPayload({{12, 8, 0}}));
  Ids ids;
  EXPECT_TRUE(InputSignal::decodeMessage(*message, ids, 0, &registry));
  // Both are written although the call names just one registry, in the order of their
  // construction.
  EXPECT_EQ(ids, (Ids{own.getId(), global.getId()}));
}

// Destroying a signal takes it out of its key's list and its registry; the key goes with the
// last signal.
TEST_F(InputSignals, DestructionLeavesTheOthers) {
  // The key is put together from the kind in the top byte, the qlxId from bit 16 up and the port
  // below it: kind 0x04, member 3 and port 17 give 0x0400000000030011.
  const uint64_t key = 0x0400000000000000ull + (3ull << 16) + 17;
  auto a = std::make_unique<DigitalSignal>(inputDef("DI.17a", 17, SVT_UNSIGNED, 3), false, &registry);
  auto b = std::make_unique<DigitalSignal>(inputDef("DI.17b", 17, SVT_UNSIGNED, 3), false, &registry);
  // Copied now because the signal is gone when the maps are searched for its id.
  const uint64_t idA = a->getId();
  ASSERT_EQ(InputSignal::inputContainer().count(key), 1u);
  a.reset();
  ASSERT_EQ(InputSignal::inputContainer().count(key), 1u);
  EXPECT_EQ(InputSignal::inputContainer().at(key), (std::vector<InputSignal*>{b.get()}));
  EXPECT_EQ(registry.inputSignals.count(idA), 0u);
  EXPECT_EQ(registry.byId.count(idA), 0u);
  EXPECT_EQ(BaseSignal::findSignal("DI.17a", &registry), nullptr);
  const auto message = decodeRecord<GpioTraceMessage>(MSGID_GPIO, 3, gpioPayload(17, 1, 1));
  Ids ids;
  EXPECT_TRUE(InputSignal::decodeMessage(*message, ids, 3, &registry));
  EXPECT_EQ(ids, Ids{b->getId()});
  b.reset();
  EXPECT_EQ(InputSignal::inputContainer().count(key), 0u);
  EXPECT_TRUE(registry.inputSignals.empty());
  // The same message that reached b a moment ago now finds no signal.
  EXPECT_FALSE(InputSignal::decodeMessage(*message, ids, 3, &registry));
}

// A signal whose id is taken already is refused: error line, id all ones, no container entry,
// and nothing of it left in the registry's lists, so that nothing points at it once it is gone.
TEST_F(InputSignals, DuplicateIdIsRefused) {
  // The function builds a signal from a fixed definition, so calling it twice on one registry
  // gives two signals that differ in nothing but the id drawn from the counter.
  struct Case {
    const char* className;
    std::function<std::unique_ptr<InputSignal>(signalRegistry_t*)> make;
  };
  const Case cases[] = {
      {"AnalogSignal",
       [](signalRegistry_t* r) { return std::make_unique<AnalogSignal>(inputDef("AI.1", 1), false, r); }},
      {"DigitalSignal",
       [](signalRegistry_t* r) { return std::make_unique<DigitalSignal>(inputDef("DI.1", 1), false, r); }},
      {"KeyboardSignal",
       [](signalRegistry_t* r) { return std::make_unique<KeyboardSignal>(inputDef("RC.F2"), false, r); }},
      {"LoggerStatusSignal",
       [](signalRegistry_t* r) { return std::make_unique<LoggerStatusSignal>(inputDef("Logger.Timer"), false, r); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    signalRegistry_t local;
    // Remembered before the first construction, so that storing it back makes the second signal
    // draw the same number and run into the taken id.
    const uint64_t counter = signalIdCounter.load();
    auto holder = c.make(&local);
    const uint64_t id = holder->getId();
    signalIdCounter.store(counter);  // the next signal takes the same id
    // Started after the first signal, so that its output cannot be mistaken for the refusal.
    CapturedConsole console;
    std::unique_ptr<InputSignal> refused = c.make(&local);
    std::ostringstream line;
    line << "[ERROR] " << c.className << "() gpId 0x" << std::hex << id << " already exists";
    ASSERT_GE(console.lines().size(), 1u);
    // Compares the last line only; other lines may come before it.
    EXPECT_EQ(console.lines().back(), line.str());
    EXPECT_EQ(refused->getId(), kRefusedSignalId);
    // The entries of the first signal must survive the refusal unchanged.
    EXPECT_EQ(local.byId.at(id), holder.get());
    EXPECT_EQ(local.inputSignals.at(id), (std::vector<BaseSignal*>{holder.get()}));
    for (const auto& [key, list] : InputSignal::inputContainer())
      EXPECT_EQ(std::count(list.begin(), list.end(), refused.get()), 0) << std::hex << key;
    // The refused signal goes first, while the holder is still registered under the id they
    // competed for; after both are gone the registry must be empty.
    refused.reset();
    holder.reset();
    EXPECT_TRUE(local.inputSignals.empty());
    EXPECT_TRUE(local.byId.empty());
  }
}

// The pre-check on raw records: would the record reach an input signal?
TEST_F(InputSignals, SignalsInUseFromRawRecords) {
  {
    const Bytes record = msgtest::buildRecord(MSGID_ANALOG, 1, analogPayload({{2, 1, 0}}));
    // Runs in a block before any signal is constructed, since the answer for an empty registry can
    // only be seen here.
    EXPECT_FALSE(InputSignal::signalsInUse(record.data(), record.data() + record.size(), 0, &registry))
        << "no input signal in the registry";
  }
  AnalogSignal analog(inputDef("AI.2", 2), false, &registry);
  DigitalSignal digital(inputDef("DI.4", 4, SVT_UNSIGNED, 1), false, &registry);
  KeyboardSignal key(inputDef("RC.F3"), false, &registry);

  // inUse is the answer for a record long enough to be judged; for shorter cuts the loop below
  // expects false.
  struct Case {
    const char* what;
    Bytes record;
    uint8_t qlxId;
    bool inUse;
  };
  // An output port counts as not in use here, although decodeMessage would write the signals of
  // that port. The GPIO pair sends the same record twice and changes only the qlxId, as the
  // digital signal belongs to member 1.
  const Case cases[] = {
      {"analog input port", msgtest::buildRecord(MSGID_ANALOG, 1, analogPayload({{2, 1, 0}})), 0, true},
      {"analog output port", msgtest::buildRecord(MSGID_ANALOG, 1, analogPayload({{2, 1, 0, 2}})), 0, false},
      {"analog port without signal", msgtest::buildRecord(MSGID_ANALOG, 1, analogPayload({{3, 1, 0}})), 0, false},
      {"GPIO input port of member 1", msgtest::buildRecord(MSGID_GPIO, 1, gpioPayload(4, 1, 1)), 1, true},
      {"GPIO of member 0", msgtest::buildRecord(MSGID_GPIO, 1, gpioPayload(4, 1, 1)), 0, false},
      {"keyboard key with a signal", msgtest::buildRecord(MSGID_KEYBOARD, 1, Bytes{3, 1}), 0, true},
      {"keyboard key without a signal", msgtest::buildRecord(MSGID_KEYBOARD, 1, Bytes{4, 1}), 0, false},
      {"other message id", msgtest::buildRecord(MSGID_GPS, 1, analogPayload({{2, 1, 0}})), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every cut of the record, each in a block of its own so that a read past it shows.
    for (size_t n = 0; n <= c.record.size(); ++n) {
      std::unique_ptr<uint8_t[]> copy(new uint8_t[n + 1]);
      std::copy(c.record.begin(), c.record.begin() + static_cast<std::ptrdiff_t>(n), copy.get());
      // The first 16 or 17 bytes, depending on the byte at offset 3, are enough for the answer.
      // Shorter cuts must give false, and longer ones must not change the result, even while the
      // rest of the record is still incomplete.
      const bool whole = n >= (c.record[3] == 0x31 ? 16u : 17u);
      EXPECT_EQ(InputSignal::signalsInUse(copy.get(), copy.get() + n, c.qlxId, &registry), whole && c.inUse) << n;
    }
  }
  // A null range is treated like an empty record, without being read.
  EXPECT_FALSE(InputSignal::signalsInUse(nullptr, nullptr, 0, &registry));
}

TEST_F(InputSignals, SetAllTimestampsReachesEveryLoggerSignal) {
  // The second signal lives in another registry because setAllTimestamps takes none and has to
  // reach the logger signals of all of them.
  signalRegistry_t other;
  LoggerStatusSignal status(inputDef("Logger.Status"), false, &registry);
  LoggerStatusSignal timer(inputDef("Logger.Timer"), false, &other);
  LoggerStatusSignal::setAllTimestamps(12345);
  for (LoggerStatusSignal* s : {&status, &timer}) {
    const Value v = readRaw(*s);
    EXPECT_EQ(v.timestamp, 12345u);
    // Setting the time stamp is not a write: a signal without a value stays invalid.
    EXPECT_FALSE(v.valid);
  }
}

}  // namespace
}  // namespace InputSignalTest
