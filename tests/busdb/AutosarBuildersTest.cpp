// The AUTOSAR builders on small documents, one behaviour each: identifiers and addressing modes,
// signals of their own per message (positions and multiplexer values that do not leak into other
// messages), multiplexers listed once, release 3 networks of both buses, PDUs placed in FlexRay
// frames, and the Ethernet PDU ids, shared signals and what is left out with a warning.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "busdb/AutosarDatabaseEntry.h"
#include "busdb/AutosarDatabaseLines.h"
#include "busdb/AutosarTestDocument.h"
#include "support/LogCapture.h"

namespace autosarbuilderstest {

using namespace autosartest;

// Runs one of the database's entry functions on a document text and hands back what it built. The
// caller has to name Message, since no argument tells it, while Entry is deduced from the function
// passed. The log must be a capture made before the call, so that the lines of this build are in
// it when a test counts them.
template <class Message, class Entry>
std::vector<std::unique_ptr<Message>> build(Entry entry, std::string text, testsupport::LogCapture& log) {
  std::vector<std::unique_ptr<Message>> messages;
  // An EXPECT, as a fatal assertion cannot stand in a function that returns a value. After a
  // failure the test goes on with whatever was built, so callers check the number of messages
  // before they index them.
  EXPECT_TRUE(entry(text, "test.arxml", messages)) << ::testing::PrintToString(log.lines());
  return messages;
}

std::vector<std::unique_ptr<CanDBMessage>> buildCan(const std::string& text, testsupport::LogCapture& log) {
  return build<CanDBMessage>(AutosarDatabase::createCanDBMessagesForText, text, log);
}

// The one mapping of the frame points at a signal PDU named P, so a document that uses this has to
// supply P and the signals P maps.
std::string oneSignalFrame(const std::string& frame) { return canFrame(frame, "8", pduMapping("I-SIGNAL-I-PDU", "P")); }

// Each case builds a document with one triggering, one frame and one signal, so the texts of
// identifier and mode alone decide the outcome. An allowed pair gives one message with the
// expected id; the others give no message and a warning that is counted.
TEST(AutosarCanBuilder, IdentifiersAndAddressingModesMakeTheMessagesIds) {
  struct Case {
    const char* identifier;
    const char* mode;  // empty: no CAN-ADDRESSING-MODE
    int64_t id;        // -1: an identifier its mode does not allow, no message but a warning
    int addressing;
    const char* unread = nullptr;  // the reader's warning about a text it did not read
  };
  // The standard range ends at 2047, the largest 11-bit value, so 2048 is refused; the extended
  // range ends below 536870912, which is 2 to the power of 29. The last text, 99999999999, lies
  // beyond 4294967295 and so does not fit 32 bits. A missing mode counts as standard, and white
  // space round the number is ignored.
  const Case cases[] = {
      {"291", "STANDARD", 291, 1},
      {"291", "", 291, 1},
      {" 291\n", "STANDARD", 291, 1},
      {"2047", "STANDARD", 2047, 1},
      {"2048", "STANDARD", -1, 0},
      {"419361024", "EXTENDED", 0x98FEF100, 2},
      {"536870912", "EXTENDED", -1, 0},
      // AUTOSAR's hexadecimal form.
      {"0x100", "STANDARD", 256, 1},
      // An addressing mode of another spelling allows identifier 0 only.
      {"0", "standard", 0, 1},
      {"1", "standard", -1, 0},
      // Texts that are no number leave the frame without an identifier, not under identifier 0.
      {"0x1G", "STANDARD", -1, 0, "is no number: not read"},
      {"12abc", "STANDARD", -1, 0, "is no number: not read"},
      {"", "STANDARD", -1, 0, "is no number: not read"},
      {"99999999999", "EXTENDED", -1, 0, "does not fit 32 bits: not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.identifier) + " " + c.mode);
    // An empty mode leaves the element out altogether instead of writing it without text, which
    // would be a different document to the reader.
    const std::string mode = *c.mode == '\0' ? "" : element("CAN-ADDRESSING-MODE", c.mode);
    const std::string triggering =
        element("CAN-FRAME-TRIGGERING", shortName("FT") + ref("FRAME-REF", "CAN-FRAME", "/Frames/F") + mode +
                                            element("IDENTIFIER", c.identifier));
    // Made anew for each case, so that lines of earlier cases do not raise the counts of exactly
    // one below.
    testsupport::LogCapture log;
    const auto messages = buildCan(
        canDocument(triggering, oneSignalFrame("F"), signalPdu("P", "8", signalMapping("S", 0)), signal("S", "8")),
        log);
    if (c.id < 0) {
      EXPECT_TRUE(messages.empty());
      // An identifier that was not read is reported as -1, whereas a number that was read but
      // refused appears as the document has it: 2048 is shown as 2048, 0x1G as -1.
      const std::string shown = c.unread != nullptr ? "-1" : c.identifier;
      EXPECT_EQ(1u, log.count("Frame /Frames/F is triggered under the identifier " + shown +
                              ", which its addressing mode does not allow; left out"))
          << ::testing::PrintToString(log.lines());
      // An unreadable text gives two lines: the reader's, which quotes the text and names the
      // channel, and the one above for the frame that is left without an identifier.
      if (c.unread != nullptr) {
        EXPECT_EQ(1u, log.count("IDENTIFIER \"" + std::string(c.identifier) + "\" in /Cluster/Can/Channel " + c.unread))
            << ::testing::PrintToString(log.lines());
      }
      // There is no message to look at, so the checks below, which index the first one, have to be
      // skipped.
      continue;
    }
    ASSERT_EQ(1u, messages.size());
    // An extended identifier comes back with bit 31 set: 419361024 is 0x18FEF100, and 0x80000000
    // added to it gives the 0x98FEF100 of the table. A standard identifier comes back unchanged.
    EXPECT_EQ(static_cast<uint64_t>(c.id), messages[0]->getId());
    EXPECT_EQ(c.addressing, messages[0]->getAddressingMode());
    EXPECT_EQ(c.addressing == 2, messages[0]->isExtended());
  }
}

// Checks that frames built from the same PDU get separate signal objects. Were they shared, the S
// of message A would also carry the position it has in B, and the position count and message ids
// at the end would show it.
TEST(AutosarCanBuilder, EveryMessageHasSignalsOfItsOwn) {
  // One multiplexed PDU in two frames of other lengths, the I-signal S at 8 in both; a second
  // PDU places S again in the first frame at 40, and a multiplexed alternative with a negative
  // code keeps the value it had.
  const auto alternative = [](const std::string& pdu, const std::string& code) {
    return element("DYNAMIC-PART-ALTERNATIVE",
                   ref("I-PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/" + pdu) + element("SELECTOR-FIELD-CODE", code));
  };
  // Code 1 becomes the multiplex value of S and T. Code -3 is not taken over: N is still marked as
  // multiplexed but keeps the value 0, which the loop below checks.
  const std::string alternatives =
      element("DYNAMIC-PART-ALTERNATIVES", alternative("One", "1") + alternative("Negative", "-3"));
  // The selector field takes bits 0 to 3, clear of the signals at 8, 16 and 24.
  const std::string mux = element(
      "MULTIPLEXED-I-PDU", shortName("Mux") + element("LENGTH", "8") +
                               element("DYNAMIC-PARTS", element("DYNAMIC-PART", alternatives)) +
                               element("SELECTOR-FIELD-LENGTH", "4") + element("SELECTOR-FIELD-START-POSITION", "0"));
  // Frame A holds Mux at 0 and the PDU Again at 32. Again maps S at 8, so this second S lies at 32
  // + 8 = 40 in A, while the S reached through Mux lies at 8. Frame B holds Mux alone and so has
  // no repeated signal.
  const std::string text = canDocument(
      canTriggering("FT_A", "A", "256") + canTriggering("FT_B", "B", "512"),
      canFrame("A", "8", pduMapping("MULTIPLEXED-I-PDU", "Mux") + pduMapping("I-SIGNAL-I-PDU", "Again", 32)) +
          canFrame("B", "8", pduMapping("MULTIPLEXED-I-PDU", "Mux")),
      mux + signalPdu("One", "8", signalMapping("S", 8) + signalMapping("T", 16)) +
          signalPdu("Negative", "8", signalMapping("N", 24)) + signalPdu("Again", "4", signalMapping("S", 8)),
      signal("S", "8") + signal("T", "8") + signal("N", "8"));
  testsupport::LogCapture log;
  const auto messages = buildCan(text, log);
  ASSERT_EQ(2u, messages.size());
  // Each message's multiplexer is listed once, before the signals it switches; it reads the
  // switch value as it is.
  for (const auto& message : messages) {
    // The multiplexer, S, T and N, in the order the indexes below rely on. A fifth entry in A
    // would mean that the repeated S had been added.
    ASSERT_EQ(4u, message->getSignals().size()) << message->getName();
    EXPECT_EQ("Message_" + message->getName() + "_multiplexer", message->getSignals()[0]->getName());
    EXPECT_EQ(DBSignal::kMultiplexerSwitch, message->getSignals()[0]->getMultiplexType());
    EXPECT_EQ(1.0, message->getSignals()[0]->getFactor());
    // One position, although two alternatives depend on the same selector field; placing the
    // switch once per alternative would give more.
    EXPECT_EQ(1u, message->getSignals()[0]->getPositionFieldCount());
    EXPECT_EQ(1u, message->getSignals()[1]->getMultiplexValue());
    EXPECT_EQ(DBSignal::kMultiplexed, message->getSignals()[3]->getMultiplexType());
    EXPECT_EQ(0u, message->getSignals()[3]->getMultiplexValue());
  }
  // The two messages' S are two signals, each at its message's only position.
  const auto& first = messages[0]->getSignals()[1];
  const auto& second = messages[1]->getSignals()[1];
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(1u, first->getPositionFieldCount());
  // The ids are those of the two triggerings, 256 for A and 512 for B, which ties each S to its
  // own message.
  EXPECT_EQ(256u, first->firstPositionField()->getMessageId());
  EXPECT_EQ(512u, second->firstPositionField()->getMessageId());
  // The second placement of S in A is reported and changes nothing.
  EXPECT_EQ(1u, log.count("Already added signal /Signals/S to message A.")) << ::testing::PrintToString(log.lines());
}

// The method Texts mixes single-value texts, a linear scale and a scale with an open limit, with
// the linear one standing between two texts. S has to take both the texts and the linear factor
// from it. L has a purely linear method and shows that no texts carry over from one signal to the
// next.
TEST(AutosarCanBuilder, ASignalTakesTheTextsOfItsMethodsSingleValuesTheFirstOfAValueStaying) {
  // Equal limits, both closed, make the scale stand for exactly one raw value.
  const auto value = [](const std::string& limit, const std::string& text) {
    return element("COMPU-SCALE", element("LOWER-LIMIT", limit) + element("UPPER-LIMIT", limit) +
                                      element("COMPU-CONST", element("VT", text)));
  };
  // The range from 3 to 3 without its upper end holds no value, so its text must not appear in the
  // result.
  const std::string open = element("COMPU-SCALE", element("LOWER-LIMIT", "3") +
                                                      element("UPPER-LIMIT", "3", " INTERVAL-TYPE=\"OPEN\"") +
                                                      element("COMPU-CONST", element("VT", "Open")));
  const std::string text = canDocument(
      canTriggering("FT_A", "A", "256"), canFrame("A", "8", pduMapping("I-SIGNAL-I-PDU", "P")),
      signalPdu("P", "8", signalMapping("S", 0) + signalMapping("L", 8)),
      signal("S", "8", "Texts") + signal("L", "8", "Linear"),
      package("Methods", compuMethod("Texts", value("1", "On") + linearScale("-1", "2") + value("0", "Off") +
                                                  value("1", "Again") + open) +
                             compuMethod("Linear", linearScale("5", "0.5"))));
  testsupport::LogCapture log;
  const auto messages = buildCan(text, log);
  ASSERT_EQ(1u, messages.size());
  ASSERT_EQ(2u, messages[0]->getSignals().size());
  // The return type is spelled out because the lambda returns both a pointer and nullptr, from
  // which no common type is deduced. The signal stays owned by messages, which has to outlive the
  // pointer.
  const auto named = [&messages](const std::string& name) -> const DBSignal* {
    for (const auto& signal : messages[0]->getSignals()) {
      if (signal->getName() == name) return signal.get();
    }
    return nullptr;
  };
  const auto texts = named("S");
  const auto linear = named("L");
  // Fatal, since both pointers are dereferenced below.
  ASSERT_TRUE(texts != nullptr && linear != nullptr);
  // Value 1 is given twice, first as On and later as Again, and the first stays; 3 is absent
  // because of its open limit. The outer parentheses keep the commas inside the braces from being
  // read as further macro arguments.
  EXPECT_EQ((std::map<double, std::string>{{0, "Off"}, {1, "On"}}), texts->getValueDescriptions());
  // Factor and offset come from linearScale("-1", "2"), which takes the offset first: a raw 5
  // would mean 2 * 5 - 1 = 9.
  EXPECT_EQ(2.0, texts->getFactor());
  EXPECT_EQ(-1.0, texts->getOffset());
  EXPECT_TRUE(linear->getValueDescriptions().empty());
  EXPECT_EQ(0.5, linear->getFactor());
}

// Each of a signal's method and constraint comes from its own first properties where they name
// it, else from its system signal's: the look-ups ahead of a frame's signals hash only the
// signal's own references, which must not stand for its system signal's.
TEST(AutosarCanBuilder, ASignalTakesMethodAndConstraintFromItsOwnPropertiesElseFromItsSystemSignals) {
  // The field own holds the references put on the I-signal, system those put on its system signal.
  // The remaining fields are what the built signal must show.
  struct Case {
    std::string name, own, system;  // the references in each one's properties
    double factor, offset, minimum, maximum;
    std::string unit;
  };
  const std::string method = ref("COMPU-METHOD-REF", "COMPU-METHOD", "/Methods/Own");
  const std::string constraint = ref("DATA-CONSTR-REF", "DATA-CONSTR", "/Constraints/Own");
  const std::string systemMethod = ref("COMPU-METHOD-REF", "COMPU-METHOD", "/Methods/Sys");
  const std::string systemConstraint = ref("DATA-CONSTR-REF", "DATA-CONSTR", "/Constraints/Sys");
  // Method and constraint are chosen separately. ConstraintOnly has the limits 0 to 100 from its
  // own properties but factor 2, offset -1 and unit V from the method of its system signal.
  // MethodOnly is the reverse: 0.5, 5 and km/h of its own, and the limits -10 to 10 of the system
  // signal. The unit follows the method.
  const std::vector<Case> cases = {
      {"Both", method + constraint, systemMethod + systemConstraint, 0.5, 5, 0, 100, "km/h"},
      {"ConstraintOnly", constraint, systemMethod + systemConstraint, 2, -1, 0, 100, "V"},
      {"MethodOnly", method, systemConstraint, 0.5, 5, -10, 10, "km/h"},
      {"None", "", systemMethod + systemConstraint, 2, -1, -10, 10, "V"},
  };
  // Without references the properties element is left out as a whole, so the I-signal None has
  // nothing of its own and has to get everything from Sys_None.
  const auto props = [](const std::string& parent, const std::string& references) {
    return references.empty() ? std::string()
                              : element(parent, element("SW-DATA-DEF-PROPS-VARIANTS",
                                                        element("SW-DATA-DEF-PROPS-CONDITIONAL", references)));
  };
  const auto limits = [](const std::string& low, const std::string& high) {
    return element("DATA-CONSTR-RULES",
                   element("DATA-CONSTR-RULE", element("INTERNAL-CONSTRS", element("LOWER-LIMIT", low) +
                                                                               element("UPPER-LIMIT", high))));
  };
  const auto unitOf = [](const std::string& name) {
    return ref("UNIT-REF", "UNIT", "/Units/" + name);
  };
  std::string mappings, signals;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Each signal is 8 bits long and starts 8 bits after the one before, so the four fill bits 0
    // to 31 without overlap.
    mappings += signalMapping(c.name, int(i) * 8);
    // The I-signal and its system signal end up in the same package, Signals, so the prefix Sys_
    // is needed to keep their paths apart; two objects at one path could not be referred to.
    signals += element("I-SIGNAL", shortName(c.name) + element("LENGTH", "8") +
                                       props("NETWORK-REPRESENTATION-PROPS", c.own) +
                                       ref("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL", "/Signals/Sys_" + c.name)) +
               element("SYSTEM-SIGNAL", shortName("Sys_" + c.name) + props("PHYSICAL-PROPS", c.system));
  }
  // Own and Sys differ in factor, offset, both limits and unit, so a value taken from the wrong
  // one fails a comparison below.
  const std::string text = canDocument(
      canTriggering("FT_A", "A", "256"), canFrame("A", "8", pduMapping("I-SIGNAL-I-PDU", "P")),
      signalPdu("P", "8", mappings), signals,
      package("Methods",
              element("COMPU-METHOD", shortName("Own") + unitOf("Speed") +
                                          element("COMPU-INTERNAL-TO-PHYS", element("COMPU-SCALES", linearScale("5", "0.5")))) +
                  element("COMPU-METHOD", shortName("Sys") + unitOf("Voltage") +
                                              element("COMPU-INTERNAL-TO-PHYS",
                                                      element("COMPU-SCALES", linearScale("-1", "2"))))) +
          package("Constraints", element("DATA-CONSTR", shortName("Own") + limits("0", "100")) +
                                     element("DATA-CONSTR", shortName("Sys") + limits("-10", "10"))) +
          package("Units", element("UNIT", shortName("Speed") + element("DISPLAY-NAME", "km/h")) +
                               element("UNIT", shortName("Voltage") + element("DISPLAY-NAME", "V"))));
  testsupport::LogCapture log;
  const auto messages = buildCan(text, log);
  ASSERT_EQ(1u, messages.size());
  ASSERT_EQ(cases.size(), messages[0]->getSignals().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Looked up by name, so the checks do not depend on the order in which the signals are listed.
    const DBSignal* found = nullptr;
    for (const auto& signal : messages[0]->getSignals()) {
      if (signal->getName() == c.name) found = signal.get();
    }
    ASSERT_TRUE(found != nullptr);
    EXPECT_EQ(c.factor, found->getFactor());
    EXPECT_EQ(c.offset, found->getOffset());
    EXPECT_EQ(c.minimum, found->getMinimum());
    EXPECT_EQ(c.maximum, found->getMaximum());
    EXPECT_EQ(c.unit, found->getUnit());
    // The sign follows the lower limit: -10 makes the signal signed, 0 leaves it unsigned.
    EXPECT_EQ(c.minimum < 0 ? DBSignal::kSigned : DBSignal::kUnsigned, found->getValueType());
  }
}

// A path that exists is not enough: the kind a reference names must be that of the object found
// there. /Pdus/M exists, but as a multiplexed PDU, so a mapping that calls it an I-SIGNAL-I-PDU
// counts as unresolved.
TEST(AutosarCanBuilder, AReferenceToAnObjectOfAnotherKindThanItsDestLeavesOutItsFrame) {
  // Frame Wrong names the multiplexed PDU M as a signal PDU; frame Right names P as it is.
  const std::string mux = element("MULTIPLEXED-I-PDU", shortName("M") + element("LENGTH", "8") +
                                                           element("SELECTOR-FIELD-LENGTH", "4") +
                                                           element("SELECTOR-FIELD-START-POSITION", "0"));
  const std::string text = canDocument(
      canTriggering("FT_Wrong", "Wrong", "256") + canTriggering("FT_Right", "Right", "257"),
      canFrame("Wrong", "8", pduMapping("I-SIGNAL-I-PDU", "M")) +
          canFrame("Right", "8", pduMapping("I-SIGNAL-I-PDU", "P")),
      mux + signalPdu("P", "8", signalMapping("S", 0)), signal("S", "8"));
  testsupport::LogCapture log;
  const auto messages = buildCan(text, log);
  // The whole frame Wrong goes, not just its mapping; a message kept without signals would raise
  // this count to two.
  ASSERT_EQ(1u, messages.size()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ("Right", messages[0]->getName());
  EXPECT_EQ(1u, messages[0]->getSignals().size());
  // The text includes the name of the reporting function, so an unresolved reference met elsewhere
  // would not be counted here.
  EXPECT_EQ(1u, log.count("AutosarCanDBMessageBuilder::addMessageForFrameTriggering] Could not resolve XML reference"))
      << ::testing::PrintToString(log.lines());
}

// Two frames at one short-name path: a reference to it cannot say which it means, so neither
// triggering takes a frame (the second took the first one's signals), the path is named in a
// warning, and the other frames load.
TEST(AutosarCanBuilder, AFramePathGivenTwiceIsNamedAndNoTriggeringTakesTheOtherFrame) {
  // Identifiers 100 and 686 both lead to /Frames/MsgIntel, and only 300 leads to a path that is
  // given once. The two frames of the shared path have different contents, four signals through P1
  // and one through P2, so neither could stand in for the other unnoticed.
  const std::string text = canDocument(
      canTriggering("FT_First", "MsgIntel", "100") + canTriggering("FT_Second", "MsgIntel", "686") +
          canTriggering("FT_Other", "Other", "300"),
      canFrame("MsgIntel", "8", pduMapping("I-SIGNAL-I-PDU", "P1")) +
          canFrame("MsgIntel", "8", pduMapping("I-SIGNAL-I-PDU", "P2")) +
          canFrame("Other", "8", pduMapping("I-SIGNAL-I-PDU", "P3")),
      signalPdu("P1", "8",
                signalMapping("A", 0) + signalMapping("B", 8) + signalMapping("C", 16) + signalMapping("D", 24)) +
          signalPdu("P2", "8", signalMapping("Z1", 0)) + signalPdu("P3", "8", signalMapping("O", 0)),
      signal("A", "8") + signal("B", "8") + signal("C", "8") + signal("D", "8") + signal("Z1", "8") +
          signal("O", "8"));
  testsupport::LogCapture log;
  const auto messages = buildCan(text, log);
  ASSERT_EQ(1u, messages.size()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(300u, messages[0]->getId());
  EXPECT_EQ("Other", messages[0]->getName());
  // Unresolved references are warnings too, so they are taken off the total: two for the
  // triggerings and one for the path make three, and three less two leaves one. A further warning
  // of another kind would fail here.
  EXPECT_EQ(1u, log.count("[WARNING]") - log.count("Could not resolve XML reference"))
      << ::testing::PrintToString(log.lines());
  // One line for the path, although two triggerings refer to it.
  EXPECT_EQ(1u, log.count("ID /Frames/MsgIntel is given to more than one object; references to it are left unresolved"))
      << ::testing::PrintToString(log.lines());
  // One each for FT_First and FT_Second; giving either of them a frame would lower the count.
  EXPECT_EQ(2u, log.count("AutosarCanDBMessageBuilder::addMessageForFrameTriggering] Could not resolve XML reference"))
      << ::testing::PrintToString(log.lines());
}

// What no CAN bus carries is left out with a warning naming it: a classic frame of more than 8
// bytes (a signal in its ninth would always read 0), a CAN FD frame of more than 64, a signal or
// selector field longer than a signal value. Anything in the triggering that says CAN FD allows
// the 64 bytes.
TEST(AutosarCanBuilder, LengthsBeyondTheBusAreLeftOutNamed) {
  struct Case {
    const char* name;
    const char* frameLength;
    const char* canFd;  // the triggering's element that says CAN FD, or empty
    const char* signalLength;
    const char* selectorLength;  // a multiplexed PDU's selector field, or empty for a signal PDU
    const char* line;            // empty: the message and its signal are built
  };
  // The limits are tried from both sides: 8 and 9 bytes for classic CAN, 64 and 65 for CAN FD, 64
  // and 65 bits for a signal and for a selector field. The frames of 12 bytes would be too long
  // for classic CAN, so they pass only when the named element is taken as a sign of CAN FD.
  const Case cases[] = {
      {"classic 8", "8", "", "64", "", ""},
      {"classic 9", "9", "", "8", "",
       "Frame /Frames/F is 9 bytes long, more than a classic CAN frame carries (8 bytes); left out"},
      {"received as CAN FD, 64", "64", "CAN-FRAME-RX-BEHAVIOR", "8", "", ""},
      {"sent as CAN FD, 12", "12", "CAN-FRAME-TX-BEHAVIOR", "8", "", ""},
      {"CAN FD support, 12", "12", "CAN-FD-FRAME-SUPPORT", "8", "", ""},
      {"CAN FD 65", "65", "CAN-FRAME-RX-BEHAVIOR", "8", "",
       "Frame /Frames/F is 65 bytes long, more than a CAN FD frame carries (64 bytes); left out"},
      {"a signal of 65 bits", "8", "", "65", "",
       "Signal /Signals/S of message F is 65 bits long, more than a signal value holds (64 bits); left out"},
      {"a selector field of 64 bits", "8", "", "8", "64", ""},
      {"a selector field of 65 bits", "8", "", "8", "65",
       "Multiplexed PDU /Pdus/Mux has a selector field of 65 bits at bit 0, which no signal holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fd;
    // This element is a flag with the text true, while the two behaviour elements take CAN-FD as
    // their value. With none of them the triggering is a classic one.
    if (std::string(c.canFd) == "CAN-FD-FRAME-SUPPORT") {
      fd = element(c.canFd, "true");
    } else if (*c.canFd != '\0') {
      fd = element(c.canFd, "CAN-FD");
    }
    const std::string triggering =
        element("CAN-FRAME-TRIGGERING", shortName("FT") + ref("FRAME-REF", "CAN-FRAME", "/Frames/F") +
                                            element("IDENTIFIER", "256") + fd);
    const bool multiplexed = *c.selectorLength != '\0';
    // The multiplexed form wraps the same signal PDU P as the alternative under code 1, so S is
    // reached in both forms. The frame below has to map whichever of Mux and P is the outer PDU.
    const std::string pdus =
        multiplexed ? element("MULTIPLEXED-I-PDU",
                              shortName("Mux") + element("LENGTH", "8") +
                                  element("DYNAMIC-PARTS",
                                          element("DYNAMIC-PART",
                                                  element("DYNAMIC-PART-ALTERNATIVES",
                                                          element("DYNAMIC-PART-ALTERNATIVE",
                                                                  ref("I-PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/P") +
                                                                      element("SELECTOR-FIELD-CODE", "1"))))) +
                                  element("SELECTOR-FIELD-LENGTH", c.selectorLength) +
                                  element("SELECTOR-FIELD-START-POSITION", "0")) +
                          signalPdu("P", "8", signalMapping("S", 0))
                    : signalPdu("P", "8", signalMapping("S", 0));
    const std::string frame =
        canFrame("F", c.frameLength, pduMapping(multiplexed ? "MULTIPLEXED-I-PDU" : "I-SIGNAL-I-PDU",
                                                multiplexed ? "Mux" : "P"));
    testsupport::LogCapture log;
    const auto messages = buildCan(canDocument(triggering, frame, pdus, signal("S", c.signalLength)), log);
    if (*c.line == '\0') {
      ASSERT_EQ(1u, messages.size()) << ::testing::PrintToString(log.lines());
      // A multiplexed message lists its multiplexer besides S, hence two.
      EXPECT_EQ(multiplexed ? 2u : 1u, messages[0]->getSignals().size());
      // A length right at its limit has to pass without a warning.
      EXPECT_EQ(0u, log.count("[WARNING]")) << ::testing::PrintToString(log.lines());
      continue;
    }
    EXPECT_EQ(1u, log.count(c.line)) << ::testing::PrintToString(log.lines());
    // The message stays, without what it cannot carry, when only a signal is too long.
    if (!messages.empty()) {
      // The signal of 65 bits is the case that needs this: message F is built but S is missing
      // from it. Frames that are too long give no message and do not get here.
      EXPECT_TRUE(messages[0]->getSignals().empty());
    }
  }
}

// In this release 3 document the I-signals carry just a reference, while length and data type
// stand at the system signals. Grouped refers to a SYSTEM-SIGNAL-GROUP, so that one I-signal
// yields two signals.
TEST(AutosarCanBuilder, AReleaseThreeNetworkGivesItsSystemSignals) {
  // The three signals share the type /Types/Signed with its limits -8 to 7; the length is given
  // per signal.
  const auto systemSignal = [](const std::string& name, const std::string& length) {
    return element("SYSTEM-SIGNAL",
                   shortName(name) + ref("DATA-TYPE-REF", "INTEGER-TYPE", "/Types/Signed") + element("LENGTH", length));
  };
  // Speed is packed with its most significant byte last and starts at bit 0. Grouped is packed
  // with it first, so its position 23 is that of the top bit, bit 7 of byte 2, as 2 * 8 + 7 = 23.
  const std::string text = document(
      package("Cluster",
              element("CAN-CLUSTER",
                      shortName("Can") + element("SPEED", "500000") +
                          element("PHYSICAL-CHANNELS",
                                  element("PHYSICAL-CHANNEL",
                                          shortName("Channel") +
                                              element("FRAME-TRIGGERINGSS",
                                                      element("CAN-FRAME-TRIGGERING",
                                                              shortName("FT") + ref("FRAME-REF", "FRAME", "/Frames/F") +
                                                                  element("CAN-ADDRESSING-MODE", "STANDARD") +
                                                                  element("IDENTIFIER", "100"))))))) +
          package("Frames", element("FRAME", shortName("F") + element("FRAME-LENGTH", "8") +
                                                 element("PDU-TO-FRAME-MAPPINGS",
                                                         element("PDU-TO-FRAME-MAPPING",
                                                                 ref("PDU-REF", "SIGNAL-I-PDU", "/Pdus/P") +
                                                                     element("START-POSITION", "0"))))) +
          package("Pdus",
                  element("SIGNAL-I-PDU",
                          shortName("P") + element("LENGTH", "64") +
                              element("SIGNAL-TO-PDU-MAPPINGS",
                                      element("I-SIGNAL-TO-I-PDU-MAPPING",
                                              ref("SIGNAL-REF", "I-SIGNAL", "/ISignals/Single") +
                                                  element("START-POSITION", "0") +
                                                  element("PACKING-BYTE-ORDER", "MOST-SIGNIFICANT-BYTE-LAST")) +
                                          element("I-SIGNAL-TO-I-PDU-MAPPING",
                                                  ref("SIGNAL-REF", "I-SIGNAL", "/ISignals/Grouped") +
                                                      element("START-POSITION", "23") +
                                                      element("PACKING-BYTE-ORDER", "MOST-SIGNIFICANT-BYTE-FIRST"))))) +
          package(
              "ISignals",
              element("I-SIGNAL", shortName("Single") + ref("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL", "/Signals/Speed")) +
                  element("I-SIGNAL",
                          shortName("Grouped") + ref("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL-GROUP", "/Signals/Group"))) +
          package("Signals",
                  systemSignal("Speed", "16") + systemSignal("Left", "4") + systemSignal("Right", "4") +
                      element("SYSTEM-SIGNAL-GROUP",
                              shortName("Group") +
                                  element("SYSTEM-SIGNAL-REFS", element("SYSTEM-SIGNAL-REF", "/Signals/Left") +
                                                                    element("SYSTEM-SIGNAL-REF", "/Signals/Right")))) +
          package("Types", element("INTEGER-TYPE",
                                   shortName("Signed") + element("LOWER-LIMIT", "-8") + element("UPPER-LIMIT", "7"))),
      kRelease3);
  testsupport::LogCapture log;
  CanDataBase database;
  std::vector<std::unique_ptr<CanDBMessage>> messages = buildCan(text, log);
  // The messages can only be moved in, as unique pointers cannot be copied; the vector is not used
  // after this.
  database.addMessages(std::move(messages));
  // The group's two system signals both take the mapping's place; the integer type's negative
  // lower limit makes every signal signed.
  const std::vector<std::string> expected = {
      "frame 100 F dlc=8 tx= fd=0 addressing=1",
      "signal Left start=23 size=4 le=0 type=0 factor=1 offset=0 unit= mux=- pdu=-",
      "signal Right start=23 size=4 le=0 type=0 factor=1 offset=0 unit= mux=- pdu=-",
      "signal Speed start=0 size=16 le=1 type=0 factor=1 offset=0 unit= mux=- pdu=-",
  };
  // Comparing the full description also catches an extra frame or signal. The signals are expected
  // in the order of their names, so Left and Right precede Speed although the PDU maps Speed
  // first.
  EXPECT_EQ(expected, autosarlines::describe(database));
  // Adding the two counts is enough, as neither can be negative: a sum of zero means that the
  // document loaded without a warning and without an error.
  EXPECT_EQ(0u, log.count("[WARNING]") + log.count("[ERROR]")) << ::testing::PrintToString(log.lines());
}

// In this layout the number of static slots and the channels stand right under the cluster. The
// transmitter E is found through the frame port reference of the triggering, which leads to a port
// with direction OUT in that ECU instance.
TEST(AutosarFlexRayBuilder, AReleaseThreeClusterPlacesItsPdusInTheFrame) {
  // Own channels, no conditional; 10 static slots; a PDU without START-POSITION lies at the
  // frame's start, one packed big-endian with its top bit at 23 at byte 2.
  const std::string timing = element(
      "ABSOLUTELY-SCHEDULED-TIMING",
      element(
          "COMMUNICATION-CYCLE",
          element("CYCLE-REPETITION", element("BASE-CYCLE", "0") + element("CYCLE-REPETITION", "CYCLE-REPETITION-1"))) +
          element("SLOT-ID", "11"));
  const std::string text = document(
      package(
          "Cluster",
          element("FLEXRAY-CLUSTER",
                  shortName("Fr") + element("NUMBER-OF-STATIC-SLOTS", "10") +
                      element("PHYSICAL-CHANNELS",
                              element("FLEXRAY-PHYSICAL-CHANNEL",
                                      shortName("A") +
                                          element("FRAME-TRIGGERINGS",
                                                  element("FLEXRAY-FRAME-TRIGGERING",
                                                          shortName("FT") +
                                                              element("FRAME-PORT-REFS",
                                                                      element("FRAME-PORT-REF", "/Ecus/E/C/Port")) +
                                                              ref("FRAME-REF", "FRAME", "/Frames/F") +
                                                              element("ABSOLUTELY-SCHEDULED-TIMINGS", timing))))))) +
          package("Frames",
                  element("FRAME",
                          shortName("F") + element("FRAME-LENGTH", "8") +
                              element("PDU-TO-FRAME-MAPPINGS",
                                      element("PDU-TO-FRAME-MAPPING", ref("PDU-REF", "SIGNAL-I-PDU", "/Pdus/First")) +
                                          element("PDU-TO-FRAME-MAPPING",
                                                  ref("PDU-REF", "SIGNAL-I-PDU", "/Pdus/Second") +
                                                      element("PACKING-BYTE-ORDER", "MOST-SIGNIFICANT-BYTE-FIRST") +
                                                      element("START-POSITION", "23"))))) +
          package("Pdus", element("SIGNAL-I-PDU",
                                  shortName("First") +
                                      element("SIGNAL-TO-PDU-MAPPINGS",
                                              element("I-SIGNAL-TO-I-PDU-MAPPING",
                                                      ref("SIGNAL-REF", "I-SIGNAL", "/ISignals/A") +
                                                          element("PACKING-BYTE-ORDER", "MOST-SIGNIFICANT-BYTE-LAST") +
                                                          element("START-POSITION", "0")))) +
                              element("SIGNAL-I-PDU", shortName("Second") +
                                                          element("SIGNAL-TO-PDU-MAPPINGS",
                                                                  element("I-SIGNAL-TO-I-PDU-MAPPING",
                                                                          ref("SIGNAL-REF", "I-SIGNAL", "/ISignals/B") +
                                                                              element("PACKING-BYTE-ORDER",
                                                                                      "MOST-SIGNIFICANT-BYTE-LAST") +
                                                                              element("START-POSITION", "3"))))) +
          package("ISignals",
                  element("I-SIGNAL", shortName("A") + ref("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL", "/S/A")) +
                      element("I-SIGNAL", shortName("B") + ref("SYSTEM-SIGNAL-REF", "SYSTEM-SIGNAL", "/S/B"))) +
          package("S", element("SYSTEM-SIGNAL", shortName("A") + element("LENGTH", "8")) +
                           element("SYSTEM-SIGNAL", shortName("B") + element("LENGTH", "4"))) +
          package("Ecus",
                  element("ECU-INSTANCE",
                          shortName("E") +
                              element("CONNECTORS",
                                      element("FLEX-RAY-COMMUNICATION-CONNECTOR",
                                              shortName("C") +
                                                  element("ECU-COMM-PORT-INSTANCES",
                                                          element("FRAME-PORT",
                                                                  shortName("Port") +
                                                                      element("COMMUNICATION-DIRECTION", "OUT"))))))),
      kRelease3);
  testsupport::LogCapture log;
  FlexRayDataBase database;
  database.addFrames(build<FlexRayDBFrame>(AutosarDatabase::createFlexRayDBMessagesForText, text, log));
  // Second begins at byte 2, which is bit 16, and maps B at bit 3, so B starts at 16 + 3 = 19. A
  // starts at 0, as neither its PDU nor its mapping moves it. Their system signals name no data
  // type and are expected with type=1, where the signed signals of the CAN test above show type=0.
  const std::vector<std::string> expected = {
      "frame F slot=11 base=0 repetition=1 dlc=8 tx=E",
      "signal A start=0 size=8 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=- dynamic=1 update=-",
      "signal B start=19 size=4 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=- dynamic=1 update=-",
  };
  EXPECT_EQ(expected, autosarlines::describe(database));
}

// All cases share one document, so a frame that is refused must also leave the others unharmed:
// the two that are to be built come last, after five that are not.
TEST(AutosarFlexRayBuilder, FramesWithoutOneTimingOrBeyondTheirFieldsAreLeftOutNamed) {
  // Release 4: one channel of a variant without a baud rate, which the frames do not need; each
  // triggering names its frame F_<name>.
  struct Case {
    const char* name;
    // How many timings the triggering lists; a frame is built for exactly one.
    int timings;
    const char* baseCycle;
    const char* frameLength;
    const char* line;  // empty: the frame is built
  };
  // Long and Wide are refused for different reasons: 300 does not fit a message length at all,
  // while 255 fits but is one more than the 254 bytes of a FlexRay frame. Widest sits right at
  // that limit and is built. Cycle has an acceptable length and fails by its base cycle alone.
  const Case cases[] = {
      {"None", 0, "0", "8", "found no ABSOLUTELY-SCHEDULED-TIMINGS! Ingoring frame F_None"},
      {"Two", 2, "0", "8",
       "found multiple ABSOLUTELY-SCHEDULED-TIMINGS entries -> not supported yet! Ingoring frame F_Two"},
      {"Cycle", 1, "300", "8", "Frame /Frames/F_Cycle has the base cycle 300, beyond the cycles of a FlexRay bus"},
      {"Long", 1, "0", "300", "Frame /Frames/F_Long is 300 bytes long, more than a message length holds"},
      {"Wide", 1, "0", "255",
       "Frame /Frames/F_Wide is 255 bytes long, more than a FlexRay frame carries (254 bytes); left out"},
      {"Widest", 1, "2", "254", ""},
      {"Kept", 1, "3", "16", ""},
  };
  std::string triggerings, frames;
  for (const Case& c : cases) {
    std::string timings;
    // None gets an ABSOLUTELY-SCHEDULED-TIMINGS element with nothing in it, and Two gets one
    // timing in slot 7 and another in slot 8. The remaining cases have a single timing in slot 7.
    for (int i = 0; i < c.timings; ++i) {
      timings += element("FLEXRAY-ABSOLUTELY-SCHEDULED-TIMING",
                         element("COMMUNICATION-CYCLE",
                                 element("CYCLE-REPETITION", element("BASE-CYCLE", c.baseCycle) +
                                                                 element("CYCLE-REPETITION", "CYCLE-REPETITION-4"))) +
                             element("SLOT-ID", std::to_string(7 + i)));
    }
    const std::string name = c.name;
    triggerings += element("FLEXRAY-FRAME-TRIGGERING", shortName("FT_" + name) +
                                                           element("ABSOLUTELY-SCHEDULED-TIMINGS", timings) +
                                                           ref("FRAME-REF", "FLEXRAY-FRAME", "/Frames/F_" + name));
    // The frames have no PDU mappings. A frame without signals is still built, as Widest and Kept
    // show.
    frames += element("FLEXRAY-FRAME", shortName("F_" + name) + element("FRAME-LENGTH", c.frameLength));
  }
  const std::string text = document(
      package("Cluster",
              element("FLEXRAY-CLUSTER",
                      shortName("Fr") +
                          element("FLEXRAY-CLUSTER-VARIANTS",
                                  element("FLEXRAY-CLUSTER-CONDITIONAL",
                                          element("NUMBER-OF-STATIC-SLOTS", "60") +
                                              element("PHYSICAL-CHANNELS",
                                                      element("FLEXRAY-PHYSICAL-CHANNEL",
                                                              shortName("A") +
                                                                  element("FRAME-TRIGGERINGS", triggerings))))))) +
      package("Frames", frames));
  testsupport::LogCapture log;
  const auto frames_ = build<FlexRayDBFrame>(AutosarDatabase::createFlexRayDBMessagesForText, text, log);
  // Widest and Kept, in the order of the document. Fatal, since both are indexed below.
  ASSERT_EQ(2u, frames_.size()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ("F_Widest", frames_[0]->getName());
  EXPECT_EQ(254, frames_[0]->getLength());
  EXPECT_EQ("F_Kept", frames_[1]->getName());
  // The values of Kept differ from one another, so a number read from the wrong element would be
  // noticed: base cycle 3, slot 7, length 16, and 4 out of the name CYCLE-REPETITION-4.
  EXPECT_EQ(3, frames_[1]->getBaseCycle());
  EXPECT_EQ(7, frames_[1]->getSlotId());
  EXPECT_EQ(4, frames_[1]->getCycleRepetition());
  EXPECT_EQ(16, frames_[1]->getLength());
  for (const Case& c : cases) {
    if (*c.line != '\0') {
      // The case name is part of the failure text because the loop sets no trace of its own.
      EXPECT_EQ(1u, log.count(c.line)) << c.name << ": " << ::testing::PrintToString(log.lines());
    }
  }
  // The triggerings without one timing are errors of the document, the values beyond their
  // fields warnings.
  EXPECT_EQ(2u, log.count("[ERROR]"));
  // Cycle, Long and Wide give one each. With the two errors for None and Two this accounts for the
  // refused frames, so neither the frames that are built nor the missing baud rate may cause a
  // warning.
  EXPECT_EQ(3u, log.count("[WARNING]"));
}

// An Ethernet channel whose one bundle names each PDU triggering under the header ids given; its
// PDUs are sent through the OUT port /Ecus/Ecu/Connector/Out unless other ECU instances are given.
std::string ethernetDocument(const std::vector<std::pair<std::string, std::string>>& identifiers,
                             const std::string& pduTriggerings, const std::string& pdus, const std::string& signals,
                             const std::string& ecus = "") {
  // One triggering may be listed under several header ids, and a name that is not among the PDU
  // triggerings gives a reference that leads nowhere. The tests below use both.
  std::string listed;
  for (const auto& [headerId, triggering] : identifiers) {
    listed += element(
        "SOCKET-CONNECTION-IPDU-IDENTIFIER",
        element("HEADER-ID", headerId) + ref("PDU-TRIGGERING-REF", "PDU-TRIGGERING", "/Cluster/Channel/" + triggering));
  }
  // The channel stands directly in the package Cluster, with no cluster element round it, so the
  // path of a triggering PT is /Cluster/Channel/PT.
  const std::string channel = element(
      "ETHERNET-PHYSICAL-CHANNEL",
      shortName("Channel") + element("PDU-TRIGGERINGS", pduTriggerings) +
          element(
              "SO-AD-CONFIG",
              element("CONNECTION-BUNDLES",
                      element("SOCKET-CONNECTION-BUNDLE",
                              shortName("Bundle") + element("BUNDLED-CONNECTIONS",
                                                            element("SOCKET-CONNECTION", element("PDUS", listed)))))));
  const std::string ecu =
      element("ECU-INSTANCE",
              shortName("Ecu") +
                  element("CONNECTORS",
                          element("ETHERNET-COMMUNICATION-CONNECTOR",
                                  shortName("Connector") +
                                      element("ECU-COMM-PORT-INSTANCES",
                                              element("I-PDU-PORT",
                                                      shortName("Out") + element("COMMUNICATION-DIRECTION", "OUT"))))));
  // ECU instances passed in replace the default one. The port /Ecus/Ecu/Connector/Out is then gone
  // unless they define it, and the triggerings have to refer to ports of their own.
  return document(package("Cluster", channel) + package("Ecus", ecus.empty() ? ecu : ecus) + package("Pdus", pdus) +
                  package("Signals", signals));
}

// The argument dest is the kind the reference claims for the PDU, so it has to be the element name
// under which that PDU is defined. The port reference is fixed and relies on the default ECU
// instance of ethernetDocument.
std::string sentTriggering(const std::string& name, const std::string& dest, const std::string& pdu) {
  return element("PDU-TRIGGERING",
                 shortName(name) +
                     element("I-PDU-PORT-REFS", ref("I-PDU-PORT-REF", "I-PDU-PORT", "/Ecus/Ecu/Connector/Out")) +
                     ref("I-PDU-REF", dest, "/Pdus/" + pdu));
}

// The transmitter is the ECU instance of the first referenced port that exists and has direction
// OUT, by the order of the references and not of the names. A triggering without such a port gives
// no PDU.
TEST(AutosarEthernetBuilder, APduIsSentByTheEcuInstanceOfItsFirstOutputPort) {
  // Ports: In (IN) and Out of ECU instance B, Out of A; B sorts after A, but its port comes first.
  const auto ecu = [](const std::string& name, const std::string& ports) {
    // Each instance names its connector C, so a port is addressed as B/C/Out below /Ecus.
    return element("ECU-INSTANCE",
                   shortName(name) + element("CONNECTORS", element("ETHERNET-COMMUNICATION-CONNECTOR",
                                                                   shortName("C") +
                                                                       element("ECU-COMM-PORT-INSTANCES", ports))));
  };
  const auto port = [](const std::string& name, const std::string& direction) {
    return element("I-PDU-PORT", shortName(name) + element("COMMUNICATION-DIRECTION", direction));
  };
  // A also comes first in the document, so a transmitter chosen by document order or by name would
  // be A and not the expected B.
  const std::string ecus = ecu("A", port("Out", "OUT")) + ecu("B", port("In", "IN") + port("Out", "OUT"));
  const auto triggering = [](const std::string& name, const std::vector<std::string>& ports) {
    std::string refs;
    for (const std::string& p : ports) refs += ref("I-PDU-PORT-REF", "I-PDU-PORT", "/Ecus/" + p);
    return element("PDU-TRIGGERING", shortName(name) + element("I-PDU-PORT-REFS", refs) +
                                         ref("I-PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/P"));
  };
  // PT_In refers to an input port only, and PT_Nowhere to a port that does not exist. PT_Both
  // starts with the input port, which is passed over, and then names the output port of B before
  // that of A.
  const std::string text = ethernetDocument(
      {{"1", "PT_In"}, {"2", "PT_Nowhere"}, {"3", "PT_Both"}},
      triggering("PT_In", {"B/C/In"}) + triggering("PT_Nowhere", {"B/C/Missing"}) +
          triggering("PT_Both", {"B/C/In", "B/C/Out", "A/C/Out"}),
      signalPdu("P", "8", signalMapping("S", 0)), signal("S", "8"), ecus);
  testsupport::LogCapture log;
  EthernetDataBase database;
  database.addPdus(build<EthernetDBPdu>(AutosarDatabase::createEthernetDBFramesForText, text, log));
  // Of the header ids 1, 2 and 3 just 3 leaves a PDU, although all three triggerings refer to the
  // same P. The ports alone make the difference.
  ASSERT_EQ(1u, database.getPdus().size()) << ::testing::PrintToString(log.lines());
  const EthernetDBPdu* pdu = database.getPdu(3);
  // Guards the dereferences below. The PDU is asked for by its header id 3, not by its place in
  // the list.
  ASSERT_NE(nullptr, pdu);
  EXPECT_EQ("B", pdu->getTransmitter());
  EXPECT_EQ("P", pdu->getName());
  // Sent through two ports, the PDU still lists its signal once, at one position.
  ASSERT_EQ(1u, pdu->getSignals().size());
  EXPECT_EQ(1u, pdu->getSignals()[0]->getPositionFieldCount());
}

// Ids above 2147483647 would turn negative in a signed 32-bit number, which 3000000000 and the
// largest id, 4294967295, would reveal. Id 0 is an ordinary id and not a sign of a missing one,
// while -1 is refused.
TEST(AutosarEthernetBuilder, PduIdsAreTheUnsigned32BitHeaderIds) {
  testsupport::LogCapture log;
  // Four header ids name the one triggering PT, so a PDU has to be built for each valid id and not
  // just once per triggering. Elsewhere is not among the triggerings of the channel, so id 5 leads
  // to nothing.
  const std::string text = ethernetDocument(
      {{"3000000000", "PT"}, {"4294967295", "PT"}, {"-1", "PT"}, {"0", "PT"}, {"5", "Elsewhere"}},
      sentTriggering("PT", "I-SIGNAL-I-PDU", "P"), signalPdu("P", "8", signalMapping("S", 0)), signal("S", "8"));
  EthernetDataBase database;
  database.addPdus(build<EthernetDBPdu>(AutosarDatabase::createEthernetDBFramesForText, text, log));
  std::vector<uint64_t> ids;
  for (const EthernetDBPdu* pdu : database.getPdus()) ids.push_back(pdu->getPduId());
  // The ids are expected in ascending order and not in that of the document, where 0 stands after
  // the large ones. Neither -1 nor 5 has left a PDU.
  EXPECT_EQ((std::vector<uint64_t>{0, 3000000000u, 4294967295u}), ids);
  EXPECT_EQ(1u, log.count("Header id -1 of PDU triggering /Cluster/Channel/PT is not a 32-bit PDU id"))
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(1u, log.count("PDU triggering /Cluster/Channel/Elsewhere of header id 5 is none of channel"))
      << ::testing::PrintToString(log.lines());
}

TEST(AutosarEthernetBuilder, SignalsAreSharedWhereTheyDecodeAlikeAndReferencesThatFailLeaveOutTheirPdu) {
  // Two multiplexed PDUs whose alternatives hold the same I-signal under selector codes 1 and 2;
  // a PDU whose I-PDU the document does not hold; a secured PDU without payload.
  const auto multiplexed = [](const std::string& name, const std::string& code, const std::string& start) {
    // The alternative always points at the signal PDU Alternative, so PDUs made here differ only
    // in name, selector code and start of the selector field.
    return element(
        "MULTIPLEXED-I-PDU",
        shortName(name) + element("LENGTH", "8") +
            element("DYNAMIC-PARTS",
                    element("DYNAMIC-PART", element("DYNAMIC-PART-ALTERNATIVES",
                                                    element("DYNAMIC-PART-ALTERNATIVE",
                                                            ref("I-PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/Alternative") +
                                                                element("SELECTOR-FIELD-CODE", code))))) +
            element("SELECTOR-FIELD-LENGTH", "8") + element("SELECTOR-FIELD-START-POSITION", start));
  };
  // PT_One is listed under the ids 1 and 5, so that sharing between two ids of the same PDU can be
  // checked. The selector field of One takes bits 0 to 7, that of Two bits 56 to 63, the last of
  // its 8 bytes.
  const std::string text = ethernetDocument(
      {{"1", "PT_One"}, {"2", "PT_Two"}, {"3", "PT_Missing"}, {"4", "PT_Secured"}, {"5", "PT_One"}},
      sentTriggering("PT_One", "MULTIPLEXED-I-PDU", "One") + sentTriggering("PT_Two", "MULTIPLEXED-I-PDU", "Two") +
          sentTriggering("PT_Missing", "I-SIGNAL-I-PDU", "Missing") +
          sentTriggering("PT_Secured", "SECURED-I-PDU", "Secured"),
      multiplexed("One", "1", "0") + multiplexed("Two", "2", "56") +
          signalPdu("Alternative", "8", signalMapping("S", 8)) +
          element("SECURED-I-PDU", shortName("Secured") + element("LENGTH", "8")),
      signal("S", "8"));
  testsupport::LogCapture log;
  EthernetDataBase database;
  database.addPdus(build<EthernetDBPdu>(AutosarDatabase::createEthernetDBFramesForText, text, log));
  // The ids 1, 2 and 5 remain. The look-ups below dereference the PDU they ask for without a
  // check, so they depend on this one being fatal.
  ASSERT_EQ(3u, database.getPdus().size()) << ::testing::PrintToString(log.lines());
  const auto named = [&](uint64_t pduId, const std::string& name) {
    for (const auto& signal : database.getPdu(pduId)->getSignals()) {
      if (signal->getName() == name) return signal;
    }
    // The returns of a lambda without a stated return type must agree in type, so an empty shared
    // pointer stands for a signal that was not found; a plain nullptr would not compile.
    return std::shared_ptr<EthernetDBSignal>();
  };
  const auto signalOf = [&](uint64_t pduId) { return named(pduId, "S"); };
  // Under other selector codes S is two signals; the same PDU under two header ids shares them.
  ASSERT_TRUE(signalOf(1) && signalOf(2) && signalOf(5));
  // Both come from the same mapping of S at bit 8 and differ in the code that selects them. One
  // object holds a single multiplex value, so it could not serve codes 1 and 2 at once.
  EXPECT_NE(signalOf(1).get(), signalOf(2).get());
  // Compared by address: the PDUs of ids 1 and 5 hold the very same object, so a change made to S
  // through one of them shows in the other.
  EXPECT_EQ(signalOf(1).get(), signalOf(5).get());
  EXPECT_EQ(1u, signalOf(1)->getMultiplexValue());
  EXPECT_EQ(2u, signalOf(2)->getMultiplexValue());
  // Each multiplexed PDU has its own switch for S, at its own selector field.
  const auto switchOf = [&](uint64_t pduId) { return named(pduId, "S_multiplexer"); };
  ASSERT_TRUE(switchOf(1) && switchOf(2));
  EXPECT_EQ(DBSignal::kMultiplexerSwitch, switchOf(1)->getMultiplexType());
  EXPECT_NE(switchOf(1).get(), switchOf(2).get());
  // Positions are looked up per PDU id, so the switch of Two is asked for under its header id 2
  // and has to start at bit 56, where the selector field of that PDU lies.
  EXPECT_EQ(56, switchOf(2)->findPositionFieldByPduId(2)->getStartBit());
  // The PDU whose I-PDU is missing and the secured one without payload are left out, named.
  EXPECT_EQ(1u, log.count("Could not resolve XML reference (PDU triggering /Cluster/Channel/PT_Missing)"))
      << ::testing::PrintToString(log.lines());
  // Secured has a length but refers to no payload, so there is no PDU whose signals could be
  // listed under header id 4.
  EXPECT_EQ(1u, log.count("PDU triggering /Cluster/Channel/PT_Secured names no secured PDU with a payload"))
      << ::testing::PrintToString(log.lines());
}

}  // namespace autosarbuilderstest
