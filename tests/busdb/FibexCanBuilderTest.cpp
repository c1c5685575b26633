// FIBEX documents of CAN clusters become CAN messages: identifiers and their format, lengths,
// senders, signals with their codings and start bits, value tables, units and multiplexing, and
// what is left out (with a line saying so) when the document names nothing or does not fit.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "busdb/CanPositionField.h"
#include "busdb/FIBEXDatabaseEntry.h"
#include "busdb/FibexTestDocument.h"
#include "support/LogCapture.h"

namespace fibexcantest {

using namespace fibextest;
using Messages = std::vector<std::unique_ptr<CanDBMessage>>;

// A CAN cluster on channel CH with the frame triggerings, and the other elements given.
std::string canDocument(const std::string& triggerings, const std::string& elements, const std::string& processing,
                        const std::string& clusterExtra = "") {
  // The references run by ID from cluster CL to channel CH, from there to each frame triggering
  // and on to the frames in `elements`. The IDs CL and CH are therefore taken, and a test that
  // needs more than one channel builds its document itself.
  return document(group("CLUSTERS", cluster("CL", "CAN", {"CH"}, clusterExtra)) +
                      group("CHANNELS", channel("CH", triggerings)) + elements,
                  processing);
}

// The text is taken by value, so callers can pass a temporary. A wrong result is recorded with
// EXPECT and the messages are still returned, so each test asserts their count before it indexes
// them.
Messages load(std::string text, bool expectSuccess = true) {
  Messages messages;
  EXPECT_EQ(expectSuccess, FIBEXDatabase::createCanDBMessagesForText(text, "test.xml", messages));
  return messages;
}

// Returns the first signal of that name, owned by the message, so the pointer lasts no longer than
// the loaded messages. An unknown name records a failure and gives null; a caller that
// dereferences at once would then crash instead of failing cleanly.
const CanDBSignal* signalNamed(const CanDBMessage& message, const std::string& name) {
  for (const auto& signal : message.getSignals()) {
    if (signal->getName() == name) return signal.get();
  }
  ADD_FAILURE() << "no signal " << name << " in " << message.getName();
  return nullptr;
}

// Reads the first position field without a null check, so the signal must have been placed in a
// message.
int startOf(const DBSignal& signal) { return signal.firstPositionField()->getStartBit(); }

// Keeps the order in which the message holds its signals, so comparing the result checks the load
// order, duplicates and omissions in one step.
std::vector<std::string> namesOf(const CanDBMessage& message) {
  std::vector<std::string> names;
  for (const auto& signal : message.getSignals()) names.push_back(signal->getName());
  return names;
}

// One byte coding and one plain PDU "P" of 8 bytes holding signal S at bit 0.
const std::string kByteSignal = group("SIGNALS", signal("S", "Value", "C8"));
// Goes with kByteSignal: signal S refers to C8, and a signal whose coding is not found is not
// loaded.
const std::string kByteCoding = group("CODINGS", coding("C8", "8"));

// Ten frame triggerings go in and three messages come out, since a message is made per triggering
// and not per frame: F1 gives two messages, under 291 and under 100. The other seven each fail for
// a reason of their own, and none of them makes the load as a whole fail.
TEST(FibexCanMessages, IdentifiersLengthsAndSenders) {
  testsupport::LogCapture log;
  // The fourth argument marks the identifier as extended. FT3 goes without it on purpose: 28036591
  // is above 2047, the largest 11-bit identifier, so it has to load as extended with a warning.
  const std::string triggerings =
      canTriggering("FT1", "F1", "291", "true") + canTriggering("FT2", "F1", "100") +
      canTriggering("FT3", "F2", "28036591") +  // 0x1ABCDEF: extended, though not marked so
      "<fx:FRAME-TRIGGERING ID=\"FT4\"><fx:FRAME-REF ID-REF=\"F2\"/></fx:FRAME-TRIGGERING>" +
      canTriggering("FT5", "missing", "5") + canTriggering("FT6", "F3", "6") + canTriggering("FT10", "F4", "10") +
      canTriggering("FT7", "F2", "536870912", "true") +  // one beyond 29 bits
      // No number, and one beyond 32 bits: not read, so the frames have no identifier.
      canTriggering("FT8", "F1", "0x1G") + canTriggering("FT9", "F1", "99999999999");
  // ECUs name triggerings, not frames, which is why the two messages of F1 can have different
  // senders. The lengths sit on the limits: 64 is accepted, 65 is one too many, and 300 cut down
  // to 8 bits would pass as a believable 44.
  const std::string elements =
      group("ECUS", ecu("E1", "Engine", {"FT1"}) + ecu("E2", "Body", {"FT3", "FT2"}) + ecu("E3", "Later", {"FT2"})) +
      group("FRAMES", frame("F1", "Motor", "8", pduInstance("P", 0)) + frame("F2", "Wide", "64", "") +
                          frame("F3", "Huge", "300", "") + frame("F4", "Wider", "65", "")) +
      group("PDUS", pdu("P", 8, signalInstance("S", "0"))) + kByteSignal;
  const Messages messages = load(canDocument(triggerings, elements, kByteCoding));
  ASSERT_EQ(3u, messages.size());
  struct Row {
    const char* name;
    uint32_t canId;
    bool extended;
    int addressing;
    int length;
    const char* sender;
  };
  // The rows follow the order of the triggerings in the channel. Addressing is 2 where the
  // identifier is extended and 1 where it is standard.
  const Row rows[] = {
      {"Motor", 291, true, 2, 8, "Engine"},
      {"Motor", 100, false, 1, 8, "Later"},  // named by two ECUs: the last in ID order
      {"Wide", 0x1ABCDEF, true, 2, 64, "Body"},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(rows[i].name, messages[i]->getName());
    EXPECT_EQ(rows[i].canId, messages[i]->getCanId());
    EXPECT_EQ(rows[i].extended, messages[i]->isExtended());
    // getCanId gives the bare identifier, while getId also carries the extended mark in bit 31:
    // 291 is 0x123, so the first message has the ID 0x80000123. The standard 100 stays 100.
    EXPECT_EQ(uint64_t{rows[i].canId} | (rows[i].extended ? 0x80000000u : 0u), messages[i]->getId());
    EXPECT_EQ(rows[i].addressing, messages[i]->getAddressingMode());
    EXPECT_EQ(rows[i].length, messages[i]->getLength());
    EXPECT_EQ(rows[i].sender, messages[i]->getTransmitter());
  }
  // Each signal's position names its own message, with the identifier as the database keys it:
  // the first two messages share a name, not a sender.
  for (size_t i = 0; i < 2; ++i) {
    // The loop stops before the third message because frame F2 holds no PDU: its signal list is
    // empty and at(0) would throw. The trace shows the sender, since both messages are named
    // Motor.
    SCOPED_TRACE(rows[i].sender);
    const auto* position =
        dynamic_cast<const CanPositionField*>(messages[i]->getSignals().at(0)->firstPositionField());
    ASSERT_NE(nullptr, position);
    // The position holds the identifier as a signed 32-bit number, so an extended one is negative
    // here: 0x80000123 becomes -2147483357. Without the cast the comparison would mix signed and
    // unsigned values.
    EXPECT_EQ(static_cast<int32_t>(messages[i]->getId()), position->getCanId());
    EXPECT_EQ(rows[i].name, position->getMessageName());
    EXPECT_EQ(rows[i].sender, position->getTransmitter());
  }
  // Pins the value as a literal, so an error that getId and the position have in common would
  // still show. The cast to a reference throws if the field is of another type, where the pointer
  // cast above gives null.
  EXPECT_EQ(static_cast<int32_t>(291u | 0x80000000u),
            dynamic_cast<const CanPositionField&>(*messages[0]->getSignals().at(0)->firstPositionField()).getCanId());
  // Left out with a line: no identifier, one beyond 29 bits, a length beyond 8 bits. The missing
  // frame is skipped silently.
  EXPECT_EQ(1u, log.count("(frame triggering FT4): IDENTIFIER-VALUE -1 is no CAN identifier; not loaded"));
  // The largest 29-bit identifier is 536870911, so this is the smallest value that has to be
  // refused.
  EXPECT_EQ(1u, log.count("(frame triggering FT7): IDENTIFIER-VALUE 536870912 is no CAN identifier"));
  EXPECT_EQ(1u, log.count("IDENTIFIER-VALUE \"0x1G\" in /CH is no number: not read"))
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(1u, log.count("IDENTIFIER-VALUE \"99999999999\" in /CH does not fit 32 bits: not read"));
  // Each unreadable identifier gives two lines: one where the text is refused, and one where the
  // triggering, left with -1 like FT4, is dropped.
  for (const char* triggering : {"FT8", "FT9"}) {
    EXPECT_EQ(1u, log.count(std::string("(frame triggering ") + triggering +
                            "): IDENTIFIER-VALUE -1 is no CAN identifier; not loaded"));
  }
  EXPECT_EQ(1u, log.count("Frame Huge (F3): BYTE-LENGTH 300 does not fit 8 bits; frame not loaded"));
  // No CAN frame carries more than 64 bytes.
  EXPECT_EQ(1u,
            log.count("Frame Wider (F4): BYTE-LENGTH 65 is more than a CAN frame carries (64 bytes); frame not loaded"));
  // This is a warning and not a refusal: FT3 is the third message checked above.
  EXPECT_EQ(1u, log.count("identifier 28036591 is above 2047 without EXTENDED-ADDRESSING"));
}

TEST(FibexCanSignals, CodingsByteOrdersValueTablesAndUnits) {
  // The instances fill the PDU from the front: SPEED in bytes 0 and 1, TEMP in 2 and 3, then one
  // byte each for MODE, TORQUE and LEVEL. The third argument makes TEMP big endian. The second
  // SPEED has a free place at bit 56, so it is skipped for its repeated ID and not for an overlap.
  const std::string pduSignals = signalInstance("SPEED", "0") + signalInstance("TEMP", "24", true) +
                                 signalInstance("MODE", "32") + signalInstance("TORQUE", "40") +
                                 signalInstance("LEVEL", "48") + signalInstance("SPEED", "56");  // again: skipped
  const std::string elements =
      group("FRAMES", frame("F", "Engine", "8", pduInstance("P", 0))) + group("PDUS", pdu("P", 8, pduSignals)) +
      group("SIGNALS", signal("SPEED", "Speed", "C_SPEED") + signal("TEMP", "Temp", "C_TEMP") +
                           signal("MODE", "Mode", "C_MODE") + signal("TORQUE", "Torque", "C_TORQUE") +
                           signal("LEVEL", "Level", "C_LEVEL"));
  // linearMethod takes the offset before the factor: C_SPEED means raw * 0.5 - 40. C_MODE gives
  // the value 1 two texts, to show which one is kept.
  const std::string processing =
      units(unit("U_KMH", "kmh", "km/h") + unit("U_BARE", "percent", "")) +
      group("CODINGS", coding("C_SPEED", "16", linearMethod("-40", "0.5", "U_KMH")) +
                           coding("C_TEMP", "16", linearMethod("0", "0.1", "U_BARE")) +
                           coding("C_MODE", "8", textTableMethod({{"0", "Off"}, {"1", "On"}, {"1", "Again"}})) +
                           coding("C_TORQUE", "8", "", "SIGNED") + coding("C_LEVEL", "8", "", ""));
  testsupport::LogCapture log;
  const Messages messages = load(canDocument(canTriggering("FT", "F", "256"), elements, processing));
  ASSERT_EQ(1u, messages.size());
  const CanDBMessage& message = *messages[0];
  EXPECT_EQ((std::vector<std::string>{"Speed", "Temp", "Mode", "Torque", "Level"}), namesOf(message));
  EXPECT_EQ(1u, log.count("Already added system signalSPEED to frame Engine"));

  const CanDBSignal* speed = signalNamed(message, "Speed");
  EXPECT_EQ(0, startOf(*speed));
  EXPECT_TRUE(speed->isLittleEndian());
  EXPECT_EQ(0.5, speed->getFactor());
  EXPECT_EQ(-40.0, speed->getOffset());
  EXPECT_EQ("km/h", speed->getUnit());
  // Big endian with its lowest bit at 24: its most significant bit is bit 7 of byte 2.
  const CanDBSignal* temp = signalNamed(message, "Temp");
  // A big endian signal starts at its top bit, a little endian one at its lowest. Sixteen bits
  // counted up from bit 0 of byte 3 fill byte 3 and then byte 2, so the start bit is 2 * 8 + 7 =
  // 23.
  EXPECT_EQ(23, startOf(*temp));
  EXPECT_FALSE(temp->isLittleEndian());
  EXPECT_EQ("percent", temp->getUnit());
  const CanDBSignal* mode = signalNamed(message, "Mode");
  // The first text given for a value stays, so "Again" is dropped. A text table brings no scaling,
  // which leaves factor 1 and offset 0.
  EXPECT_EQ((std::map<double, std::string>{{0, "Off"}, {1, "On"}}), mode->getValueDescriptions());
  EXPECT_EQ(1.0, mode->getFactor());
  EXPECT_EQ(0.0, mode->getOffset());
  EXPECT_EQ(DBSignal::kSigned, signalNamed(message, "Torque")->getValueType());
  EXPECT_EQ(DBSignal::kUnsigned, signalNamed(message, "Level")->getValueType());

  // Speed reads 0x64, 0x00 with the low byte first as 100, and Temp reads 0x01, 0x02 with the high
  // byte first as 258. Either one read in the wrong byte order would give a different number. 0xFE
  // is -2 as a signed byte and would be 254 as an unsigned one.
  const std::vector<uint8_t> payload = {0x64, 0x00, 0x01, 0x02, 0x01, 0xFE, 0x07, 0};
  EXPECT_EQ(10.0, speed->decode(payload.data(), payload.size()));         // 100 * 0.5 - 40
  // 0.1 has no exact binary form, so this comparison allows for rounding; the factor 0.5 is exact
  // and needs no such room.
  EXPECT_DOUBLE_EQ(25.8, *temp->decode(payload.data(), payload.size()));  // 0x0102 * 0.1
  EXPECT_EQ(-2.0, signalNamed(message, "Torque")->decode(payload.data(), payload.size()));
}

TEST(FibexCanSignals, EachSignalGetsTheUnitItsMethodNamesAmongMany) {
  // More units than a build keeps at hand, named in an order that comes back to each after
  // others: "U12" names no unit, U5 has no display name (its short name is the unit).
  constexpr int kUnits = 13;
  // One signal per byte: the last starts at bit 8 * 39 = 312 and ends with the 40-byte frame at
  // bit 319.
  constexpr int kSignals = 40;
  std::string unitList, instances, signalList, codings;
  // Stops one short of kUnits, so U12 is referred to by a coding but never defined.
  for (int u = 0; u < kUnits - 1; ++u) {
    const std::string n = std::to_string(u);
    unitList += unit("U" + n, "short" + n, u == 5 ? "" : "display" + n);
  }
  std::vector<std::string> expected;
  for (int s = 0; s < kSignals; ++s) {
    const std::string n = std::to_string(s);
    // 7 and 13 share no factor, so any 13 signals in a row name each unit once, in the order 0, 7,
    // 1, 8 and so on, and signal 13 is back at U0. Signal 10 gets U5 (70 % 13) and signal 11 the
    // undefined U12 (77 % 13), which must load with no unit rather than with that of a neighbour.
    const int u = s * 7 % kUnits;
    expected.push_back(u == kUnits - 1 ? "" : (u == 5 ? "short5" : "display" + std::to_string(u)));
    instances += signalInstance("S" + n, std::to_string(8 * s));
    signalList += signal("S" + n, "Sig" + n, "C" + n);
    codings += coding("C" + n, "8", linearMethod("0", "1", "U" + std::to_string(u)));
  }
  const std::string elements = group("FRAMES", frame("F", "Wide", "40", pduInstance("P", 0))) +
                               group("PDUS", pdu("P", 40, instances)) + group("SIGNALS", signalList);
  const Messages messages =
      load(canDocument(canTriggering("FT", "F", "256"), elements, units(unitList) + group("CODINGS", codings)));
  ASSERT_EQ(1u, messages.size());
  ASSERT_EQ(size_t{kSignals}, messages[0]->getSignals().size());
  for (int s = 0; s < kSignals; ++s) {
    const CanDBSignal* placed = signalNamed(*messages[0], "Sig" + std::to_string(s));
    ASSERT_NE(nullptr, placed);
    EXPECT_EQ(expected[size_t(s)], placed->getUnit()) << "signal " << s;
  }
}

TEST(FibexCanSignals, ASignalInTwoFramesIsPlacedInEachOnItsOwn) {
  // Both frames reach the one SIGNAL element S: F1 directly through P1, F2 through the multiplexer
  // of P2, whose code 3 selects P3.
  const std::string elements =
      group("FRAMES",
            frame("F1", "First", "8", pduInstance("P1", 0)) + frame("F2", "Second", "8", pduInstance("P2", 0))) +
      group("PDUS", pdu("P1", 8, signalInstance("S", "0")) + pdu("P2", 8, "", multiplexer("Sel", 0, 8, {{3, "P3"}})) +
                        pdu("P3", 8, signalInstance("S", "24"))) +
      group("SIGNALS", signal("S", "Shared", "C"));
  const std::string processing = group("CODINGS", coding("C", "8", textTableMethod({{"5", "Five"}})));
  const Messages messages =
      load(canDocument(canTriggering("FT1", "F1", "1") + canTriggering("FT2", "F2", "2"), elements, processing));
  ASSERT_EQ(2u, messages.size());
  const CanDBSignal* first = signalNamed(*messages[0], "Shared");
  const CanDBSignal* second = signalNamed(*messages[1], "Shared");
  ASSERT_NE(first, second);
  // Each has its own message's one position, multiplexing and value table.
  EXPECT_EQ(1u, first->getPositionFieldCount());
  EXPECT_EQ(1u, second->getPositionFieldCount());
  EXPECT_EQ(0, startOf(*first));
  EXPECT_EQ(24, startOf(*second));
  EXPECT_EQ(2u, second->firstPositionField()->getMessageId());
  EXPECT_EQ(DBSignal::kPlain, first->getMultiplexType());
  EXPECT_EQ(DBSignal::kMultiplexed, second->getMultiplexType());
  EXPECT_EQ(3u, second->getMultiplexValue());
  EXPECT_EQ(1u, second->getValueDescriptions().size());
  // Byte 0 holds the switch value 3 that selects P3, and byte 3 holds the 42, where start bit 24
  // points. Read at the first message's start bit 0, the value would be 3.
  const std::vector<uint8_t> payload = {3, 0, 0, 42, 0, 0, 0, 0};
  EXPECT_EQ(42.0, second->decode(payload.data(), payload.size()));
}

TEST(FibexCanSignals, MultiplexersNestedStaticAndExtended) {
  // Two codes are negative: -1 leaves its PDU's signals plain, while -5 is refused. PS is the
  // static PDU, present whatever the switch says, and the last argument asks for extended
  // addressing.
  const std::string muxPdu = pdu(
      "PM", 8, "", multiplexer("Sel", 0, 8, {{0, "PA"}, {5, "PB"}, {7, "PD"}, {-1, "PE"}, {-5, "PF"}}, "PS", "TRUE"));
  const std::string elements =
      group("FRAMES", frame("F", "Mux", "8", pduInstance("PM", 0))) +
      group("PDUS", muxPdu + pdu("PA", 8, signalInstance("A", "8")) +
                        pdu("PB", 8, signalInstance("B", "8"), multiplexer("Inner", 16, 4, {{1, "PC"}})) +
                        pdu("PC", 8, signalInstance("C", "24")) + pdu("PD", 8, signalInstance("D", "32")) +
                        pdu("PE", 8, signalInstance("E", "40")) + pdu("PF", 8, signalInstance("SIG_F", "40")) +
                        pdu("PS", 8, signalInstance("PLAIN", "56"))) +
      group("SIGNALS", signal("A", "A", "C16") + signal("B", "B", "C8") + signal("C", "C", "C8") +
                           signal("D", "D", "C8") + signal("E", "E", "C8") + signal("SIG_F", "F", "C8") +
                           signal("PLAIN", "Plain", "C8"));
  const std::string processing = group("CODINGS", coding("C8", "8") + coding("C16", "16"));
  testsupport::LogCapture log;
  const Messages messages = load(canDocument(canTriggering("FT", "F", "512"), elements, processing));
  ASSERT_EQ(1u, messages.size());
  const CanDBMessage& message = *messages[0];
  // The static PDU first, then each switched PDU (a nested multiplexer after its PDU's signals,
  // its switch after what it multiplexes), the switch last.
  EXPECT_EQ((std::vector<std::string>{"Plain", "A", "B", "C", "Inner_multiplexer", "D", "E", "Sel_multiplexer"}),
            namesOf(message));
  // The types are 0 for a plain signal, 1 for a switch and 2 for a multiplexed signal. Plain
  // signals and switches carry the value 0.
  struct Row {
    const char* name;
    int type;
    uint32_t value;
    int start;
  };
  // C is reached through code 5 of the outer multiplexer and then code 1 of the inner one, and it
  // keeps the innermost code, 1. A and B both start at bit 8, which is no conflict because
  // different codes select them.
  const Row rows[] = {{"Plain", 0, 0, 56},
                      {"A", 2, 0, 8},
                      {"B", 2, 5, 8},
                      {"C", 2, 1, 24},
                      {"Inner_multiplexer", 1, 0, 16},
                      {"D", 2, 7, 32},
                      {"E", 0, 0, 40},
                      {"Sel_multiplexer", 1, 0, 0}};
  for (const Row& row : rows) {
    const CanDBSignal* signal = signalNamed(message, row.name);
    ASSERT_NE(nullptr, signal);
    EXPECT_EQ(row.type, signal->getMultiplexType()) << row.name;
    EXPECT_EQ(row.value, signal->getMultiplexValue()) << row.name;
    EXPECT_EQ(row.start, startOf(*signal)) << row.name;
  }
  EXPECT_EQ(1u, log.count("SWITCH-CODE -5 cannot be a multiplexer value; signal not loaded"));
  // EXTENDED-ADDRESSING of the multiplexer spreads the extended format over the message and its
  // signals' positions once it multiplexes a signal; the inner switch keeps the standard one.
  EXPECT_EQ(CanDBMessage::kExtendedAddressing, message.getAddressingMode());
  // The addressing mode and the extended mark are separate here: the triggering gives the standard
  // identifier 512, and the multiplexer changes the mode without changing the identifier.
  EXPECT_FALSE(message.isExtended());
  // Neither the signal nor the result of the cast is checked for null, so it may be used just for
  // names that the rows above have already found.
  const auto formatOf = [&](const char* name) {
    return dynamic_cast<const CanPositionField*>(signalNamed(message, name)->firstPositionField())->getAddressingMode();
  };
  EXPECT_EQ(2, formatOf("Plain"));
  EXPECT_EQ(2, formatOf("Sel_multiplexer"));
  EXPECT_EQ(2, formatOf("A"));
}

TEST(FibexCanSignals, ACyclicMultiplexerIsReadOnce) {
  // PX names itself twice, as the static PDU of its multiplexer and as the one for code 1.
  // Followed without a check, either reference would never end.
  const std::string elements =
      group("FRAMES", frame("F", "Loop", "8", pduInstance("PX", 0))) +
      group("PDUS", pdu("PX", 8, signalInstance("S", "8"), multiplexer("Sel", 0, 8, {{1, "PX"}}, "PX"))) + kByteSignal;
  testsupport::LogCapture log;
  const Messages messages = load(canDocument(canTriggering("FT", "F", "1"), elements, kByteCoding));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ((std::vector<std::string>{"Value", "Sel_multiplexer"}), namesOf(*messages[0]));
  // One line for each of the two references back to PX. Its signal and its switch are still
  // loaded, once each.
  EXPECT_EQ(2u, log.count("PDU PX is reached again through its own multiplexers; not read again"));
}

TEST(FibexCanSignals, ValuesThatDoNotFitAreLeftOutWithAWarning) {
  // P begins at bit 8 of the frame, and that offset is added to each start bit. FAR therefore
  // lands at 2147483647 + 8 = 2147483655, which a signed 32-bit number cannot hold; the sum has to
  // be made in a wider type to be refused and logged correctly.
  const std::string elements = group("FRAMES", frame("F", "Frame", "8", pduInstance("P", 8))) +
                               group("PDUS", pdu("P", 8,
                                                 signalInstance("LONG", "0") + signalInstance("FAR", "2147483647") +
                                                     signalInstance("FRONT", "0", true) + signalInstance("OK", "8") +
                                                     signalInstance("WIDE", "0") + signalInstance("FULL", "0"),
                                                 multiplexer("Wide", 0, 300, {{1, "P"}}) +
                                                     multiplexer("Wider", 0, 65, {{1, "P"}}))) +
                               group("SIGNALS", signal("LONG", "Long", "C300") + signal("FAR", "Far", "C8") +
                                                    signal("FRONT", "Front", "C12") + signal("OK", "Fine", "C8") +
                                                    signal("WIDE", "Wide", "C65") + signal("FULL", "Full", "C64"));
  // C65 and C64 stand on either side of the 64-bit limit. C300 would shrink to 44 if it were cut
  // to 8 bits, and so needs its check before the narrowing.
  const std::string processing = group("CODINGS", coding("C300", "300") + coding("C8", "8") + coding("C12", "12") +
                                                      coding("C65", "65") + coding("C64", "64"));
  testsupport::LogCapture log;
  const Messages messages = load(canDocument(canTriggering("FT", "F", "1"), elements, processing));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ((std::vector<std::string>{"Fine", "Full"}), namesOf(*messages[0]));
  EXPECT_EQ(1u, log.count("Signal Long of frame Frame: BIT-LENGTH 300 of coding C300 does not fit 8 bits"));
  EXPECT_EQ(1u, log.count("Signal Far of frame Frame lies outside the frame (start bit 2147483655); not loaded"));
  // Big endian, 12 bits, its lowest bit at bit 0 of its PDU: its top bit would lie before the PDU.
  EXPECT_EQ(1u, log.count("Signal Front of frame Frame lies outside the frame; not loaded"));
  EXPECT_EQ(1u, log.count("Multiplexer switch Wide_multiplexer of frame Frame: BIT-LENGTH 300 does not fit 8 bits"));
  // No signal value holds more than 64 bits.
  EXPECT_EQ(1u, log.count("Signal Wide of frame Frame: BIT-LENGTH 65 of coding C65 is more than a signal value holds "
                          "(64 bits); signal not loaded"));
  EXPECT_EQ(1u, log.count("Multiplexer switch Wider_multiplexer of frame Frame: BIT-LENGTH 65 is more than a signal "
                          "value holds (64 bits); multiplexer not loaded"));
}

TEST(FibexCanChannels, EveryChannelOfAClusterIsReadAndAShortNameReferenceIsTaken) {
  // A channel written without its ID, named by its short name (as some exporters write it).
  const std::string elements =
      group("CLUSTERS", cluster("CL", "CAN", {"CH1", "CANCHANNEL02", "nowhere"})) +
      group("CHANNELS", channel("CH1", canTriggering("FT1", "F", "1")) +
                            "<fx:CHANNEL><ho:SHORT-NAME>CANCHANNEL02</ho:SHORT-NAME><fx:FRAME-TRIGGERINGS>" +
                            canTriggering("FT2", "F", "2") + "</fx:FRAME-TRIGGERINGS></fx:CHANNEL>") +
      group("FRAMES", frame("F", "Frame", "8", ""));
  testsupport::LogCapture log;
  Messages messages;
  // Built without canDocument, which writes a single channel with an ID, while this cluster refers
  // to three channels in three ways: by ID, by short name, and by a name that fits nothing.
  std::string text = document(elements);
  ASSERT_TRUE(FIBEXDatabase::createCanDBMessagesForText(text, "test.xml", messages));
  ASSERT_EQ(2u, messages.size());
  // Both triggerings name frame F, so the identifiers tell which channel each message came from,
  // and their order is that of the cluster's references.
  EXPECT_EQ(1u, messages[0]->getCanId());
  EXPECT_EQ(2u, messages[1]->getCanId());
  EXPECT_EQ(
      1u,
      log.count("Cluster CL: CHANNEL-REF CANCHANNEL02 names no channel ID; the channel of that short name is read"));
  // A reference that finds no channel costs one log line; the load still succeeds with the
  // channels that were found.
  EXPECT_EQ(1u, log.count("Cluster CL: CHANNEL-REF nowhere names no channel; not read"));
}

}  // namespace fibexcantest
