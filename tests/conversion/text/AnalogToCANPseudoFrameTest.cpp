// The frame of one sample through database messages built here, for what a DBC file cannot
// hold (the DBC reader refuses signals outside their frame and IEEE signals of the wrong length,
// but other databases may bring them): which signal carries the value, and no frame, never a
// write past the payload, when the value cannot be put in its place.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/CanPositionField.h"
#include "conversion/text/AnalogToCANPseudoConverter.h"
#include "messages/can/CANExtTraceMessage.h"

namespace AnalogToCANPseudoFrameTest {

struct SignalSpec {
  const char* name;
  int32_t start;  // as a DBC file writes it; -1: the signal has no position
  uint8_t length;
  bool littleEndian;
  int32_t valueType = DBSignal::kUnsigned;
};

std::unique_ptr<CanDBMessage> message(uint8_t length, const std::vector<SignalSpec>& specs) {
  auto m = std::make_unique<CanDBMessage>();
  m->setId(0x123);
  m->setName("M");
  m->setLength(length);
  for (const SignalSpec& spec : specs) {
    auto s = std::make_shared<CanDBSignal>();
    s->setName(spec.name);
    s->setBitLength(spec.length);
    s->setByteOrder(spec.littleEndian ? DBSignal::kLittleEndian : DBSignal::kBigEndian);
    s->setValueType(spec.valueType);
    if (spec.start >= 0)
      s->addPositionField(createCanPositionField(spec.start, "M", "", 0x123, CanDBMessage::kStandardAddressing));
    m->addSignal(s);
  }
  return m;
}

std::string payload(const CANExtTraceMessage& frame) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < frame.getDlc(); ++i) {
    std::snprintf(byte, sizeof byte, i != 0 ? " %02x" : "%02x", frame.getData()[i]);
    text += byte;
  }
  return text;
}

// The first signal of 32 bits or more by start bit carries the value; of two at one start bit
// the one listed first. The message's own list keeps its order.
TEST(AnalogToCANPseudoFrameTest, CarrierIsFirstWideSignalByStartBit) {
  struct Case {
    const char* name;
    std::vector<SignalSpec> signals;
    const char* expected;  // payload of the value 0x01020304
  };
  const SignalSpec shortFirst{"Short", 0, 31, true};
  const SignalSpec little{"Little", 8, 32, true};
  const SignalSpec big{"Big", 8, 40, false};  // most significant bit at bit 8: bit 0 of byte 1
  const SignalSpec later{"Later", 24, 32, true};
  const Case cases[] = {
      {"lowest start bit wins over list order", {later, shortFirst, little}, "00 04 03 02 01 00 00 00"},
      {"same start bit: little-endian listed first", {little, big}, "00 04 03 02 01 00 00 00"},
      {"same start bit: big-endian listed first", {big, little}, "00 00 00 02 04 06 08 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = message(8, c.signals);
    const auto frame = AnalogToCANPseudoConverter::buildFrame(*m, 0, 0, 0x01020304);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(payload(*frame), c.expected);
    ASSERT_EQ(m->getSignals().size(), c.signals.size());
    for (size_t i = 0; i < c.signals.size(); ++i) EXPECT_EQ(m->getSignals()[i]->getName(), c.signals[i].name);
  }
}

// A value that cannot be put in its signal's place gives no frame.
TEST(AnalogToCANPseudoFrameTest, NoFrameWhenTheValueDoesNotFit) {
  struct Case {
    const char* name;
    uint8_t length;
    SignalSpec signal;
  };
  const Case cases[] = {
      {"little-endian past the 8-byte frame", 8, {"S", 40, 32, true}},
      {"little-endian starting after the frame", 8, {"S", 64, 32, true}},
      {"little-endian past the data length", 4, {"S", 16, 32, true}},
      {"big-endian past the 8-byte frame", 8, {"S", 60, 32, false}},
      {"big-endian past the data length", 3, {"S", 7, 32, false}},
      {"big-endian starting after a CAN FD frame", 64, {"S", 519, 32, false}},
      {"double in 32 bits", 8, {"S", 0, 32, true, DBSignal::kIeeeDouble}},
      {"double in 48 bits", 8, {"S", 7, 48, false, DBSignal::kIeeeDouble}},
      {"more than 64 bits", 16, {"S", 0, 72, true}},
      {"signal without position", 8, {"S", -1, 32, true}},
      {"data length above CAN FD's 64 bytes", 72, {"S", 0, 32, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = message(c.length, {c.signal});
    EXPECT_EQ(AnalogToCANPseudoConverter::buildFrame(*m, 0, 0, -1), nullptr);
  }
}

}  // namespace AnalogToCANPseudoFrameTest
