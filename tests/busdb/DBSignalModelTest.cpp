// Database signals: fields, positions, identity, and decoding of values out of payload bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "busdb/CanDBSignal.h"
#include "busdb/CanFDPositionField.h"
#include "busdb/CanPositionField.h"
#include "busdb/EthernetDBSignal.h"
#include "busdb/EthernetPduPositionField.h"
#include "busdb/FlexRayDBSignal.h"
#include "busdb/FlexRayPduPositionField.h"
#include "busdb/FlexRayPositionField.h"

namespace dbsignal_model_test {

// The names are the same for every field made here, so two of them differ only in start bit and
// identifier.
std::unique_ptr<PositionField> canField(int32_t startBit, int32_t id = 0x123) {
  return std::make_unique<CanPositionField>(startBit, "Msg", "Ecu", id, 1);
}

// A CAN signal at one position with the given coding.
std::shared_ptr<CanDBSignal> canSignal(int32_t startBit, uint8_t length, bool littleEndian,
                                       int32_t valueType = DBSignal::kUnsigned, double factor = 1.0,
                                       double offset = 0.0) {
  auto signal = std::make_shared<CanDBSignal>();
  signal->setName("S");
  signal->setBitLength(length);
  // The model codes byte order as a number: 1 is little-endian, 0 is big-endian.
  signal->setByteOrder(littleEndian ? 1 : 0);
  signal->setValueType(valueType);
  // A new signal has factor 0, so the factor has to be set here even for the plain 1.0.
  signal->setFactor(factor);
  signal->setOffset(offset);
  signal->addPositionField(canField(startBit));
  return signal;
}

// The obvious decoder: walks the signal bit by bit from its least significant bit.
bool slowRaw(const std::vector<uint8_t>& data, int32_t startBit, int length, bool littleEndian, uint64_t& raw) {
  // Cleared first, but a walk that fails midway leaves the bits gathered so far, so raw counts
  // only when the result is true.
  raw = 0;
  // Bit n is bit n % 8 of byte n / 8, with 0 the lowest bit of a byte, in both byte orders. A
  // big-endian signal of 12 bits from bit 3 walks 3 to 0, then 15 down to 8, so its least
  // significant bit is 8.
  int bit = startBit;
  if (!littleEndian) {
    // Motorola: start is the most significant bit; walk down to the least significant one.
    for (int i = 1; i < length; ++i) bit = (bit % 8 == 0) ? bit + 15 : bit - 1;
  }
  for (int i = 0; i < length; ++i) {
    // Checked before each read, so a payload that is empty or ends inside the signal is never read
    // past its end.
    if (bit / 8 >= static_cast<int>(data.size())) return false;
    if ((data[bit / 8] >> (bit % 8)) & 1) raw |= uint64_t{1} << i;
    if (littleEndian) {
      ++bit;
    } else {
      // Goes back up the way the loop above came down: from 15, the top of byte 1, to 0, the
      // bottom of byte 0. The step after the last bit can go below zero, from 7 to -8, but the
      // loop ends before that position is used.
      bit = (bit % 8 == 7) ? bit - 15 : bit + 1;
    }
  }
  return true;
}

// ---- raw extraction

struct RawCase {
  // Becomes the suffix of the test name, so it has to be unique within the table and made of
  // letters, digits or underscores.
  const char* name;
  bool littleEndian;
  // The least significant bit for little-endian rows, the most significant one for big-endian
  // rows.
  int32_t startBit;
  uint8_t length;
  std::vector<uint8_t> payload;
  bool ok;
  // Has to be 0 in rows where ok is false, because a refused extraction clears its output.
  uint64_t raw;
};

class RawExtraction : public ::testing::TestWithParam<RawCase> {};

// The payload is a heap block of exactly its size, so a read past it is a sanitizer error.
TEST_P(RawExtraction, CutsTheBitsOutOfThePayload) {
  const RawCase& c = GetParam();
  auto signal = canSignal(c.startBit, c.length, c.littleEndian);
  // getMultiplexerValue gives a value only for a switch, so the role is set to let both calls run
  // on the same bits.
  signal->setMultiplexType(DBSignal::kMultiplexerSwitch);
  // An empty payload gets a block of one byte, while the size passed to the signal stays 0.
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.payload.size() + (c.payload.empty() ? 1 : 0)]);
  std::copy(c.payload.begin(), c.payload.end(), bytes.get());
  // Preset to a value no row expects, so the comparison with 0 in the failing rows proves that the
  // call wrote its output.
  uint64_t raw = 99;
  EXPECT_EQ(c.ok, signal->getRawValue(bytes.get(), c.payload.size(), raw));
  EXPECT_EQ(c.raw, raw);
  uint64_t switchValue = 99;
  EXPECT_EQ(c.ok, signal->getMultiplexerValue(switchValue, bytes.get(), c.payload.size()));
  EXPECT_EQ(c.raw, switchValue);
}

// IntelAcrossBytes takes the high nibble 2 of 0x21 as its low part and the low nibble 3 of 0x43 as
// its high part, giving 0x32. MotorolaTwelveBits starts with the low nibble 5 of 0xA5 as its top
// and goes on with 0x3C, giving 0x53C. The NinthByte rows hold 64 bits that start inside a byte
// and so touch nine bytes, more than one 64-bit load covers.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RawExtraction,
    ::testing::Values(
        RawCase{"IntelByte0", true, 0, 8, {0x05, 0xFF}, true, 5},
        RawCase{"IntelHighNibble", true, 4, 4, {0xA5}, true, 0xA},
        RawCase{"IntelLowNibble", true, 0, 4, {0xA5}, true, 5},
        RawCase{"IntelAcrossBytes", true, 4, 8, {0x21, 0x43}, true, 0x32},
        RawCase{"MotorolaByte0", false, 7, 8, {0x12}, true, 0x12},
        RawCase{"MotorolaLowNibble", false, 3, 4, {0xA5}, true, 5},
        RawCase{"MotorolaTwelveBits", false, 3, 12, {0xA5, 0x3C}, true, 0x53C},
        RawCase{"MotorolaWord", false, 7, 16, {0x12, 0x34}, true, 0x1234},
        RawCase{"Intel64", true, 0, 64, {1, 2, 3, 4, 5, 6, 7, 8}, true, 0x0807060504030201ull},
        RawCase{"Intel64NinthByte", true, 4, 64, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x0F}, true,
                0xFFEDCBA987654321ull},
        RawCase{"Motorola64NinthByte", false, 3, 64, {0x0F, 0xED, 0xCB, 0xA9, 0x87, 0x65, 0x43, 0x21, 0x00}, true,
                0xFEDCBA9876543210ull},
        RawCase{"CanFdTail", true, 504, 8, std::vector<uint8_t>(64, 0x5A), true, 0x5A},
        // A payload that ends before the signal's last byte: nothing is read past it.
        RawCase{"ShortByOneByte", true, 4, 8, {0x21}, false, 0},
        RawCase{"MotorolaShort", false, 3, 12, {0xA5}, false, 0},
        RawCase{"EmptyPayload", true, 0, 1, {}, false, 0},
        RawCase{"CanFdSignalInClassicFrame", true, 504, 8, std::vector<uint8_t>(8, 0x5A), false, 0},
        // Codings that cannot be cut: no length, more than 64 bits.
        RawCase{"LengthZero", true, 0, 0, {0xFF}, false, 0},
        RawCase{"LongerThan64", true, 0, 65, std::vector<uint8_t>(16, 0xFF), false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares getRawValue and the prepared decoder with slowRaw, which shares no code with them, for
// both byte orders and for signals that fit as well as ones that do not.
TEST(RawExtractionAgreement, MatchesABitByBitWalkOverRandomSignals) {
  // Differs on each run; the trace prints it with a failure, and putting that number here repeats
  // the same sequence of cases.
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 20000; ++round) {
    const bool littleEndian = random() % 2 == 0;
    // Ranges from 1 to 64, the lengths that can be cut; 0 and 65 have their own rows in the table
    // above.
    const int length = 1 + static_cast<int>(random() % 64);
    const int32_t startBit = static_cast<int32_t>(random() % 96);
    // Gives 0 to 12 bytes, while start bits reach 95, the last bit of 12 bytes, so many signals
    // run past the end. With no bytes, data() may be a null pointer.
    std::vector<uint8_t> payload(random() % 13);
    for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
    uint64_t expected = 0;
    const bool fits = slowRaw(payload, startBit, length, littleEndian, expected);
    auto signal = canSignal(startBit, static_cast<uint8_t>(length), littleEndian);
    uint64_t raw = 0;
    ASSERT_EQ(fits, signal->getRawValue(payload.data(), payload.size(), raw))
        << "start " << startBit << " length " << length << " little " << littleEndian << " size " << payload.size();
    // slowRaw can leave part of a value behind when the signal does not fit, so 0 is expected then
    // instead of its output.
    ASSERT_EQ(fits ? expected : 0, raw) << "start " << startBit << " length " << length << " little "
                                        << littleEndian;
    // Starts at 1 so that a decoder which fails without clearing its output shows up against raw,
    // which is 0 in that case.
    uint64_t prepared = 1;
    ASSERT_EQ(fits, signal->prepareDecoder().raw(payload.data(), payload.size(), prepared));
    ASSERT_EQ(raw, prepared);
  }
}

TEST(RawExtraction, NoPositionOrNoSwitchGivesNoValueWithoutTouchingThePayload) {
  CanDBSignal unplaced;
  unplaced.setBitLength(8);
  uint64_t raw = 7;
  const uint8_t payload[8] = {};
  EXPECT_FALSE(unplaced.getRawValue(payload, sizeof payload, raw));  // no position field at all
  EXPECT_EQ(0u, raw);
  // Called for its side effect: the signal now holds a field, so the next call is refused because
  // of the start bit, not because a field is missing.
  unplaced.getPositionField();  // the default one: start bit -1
  EXPECT_FALSE(unplaced.getRawValue(payload, sizeof payload, raw));
  EXPECT_FALSE(unplaced.decode(payload, sizeof payload).has_value());

  for (int32_t kind : {DBSignal::kPlain, DBSignal::kMultiplexed}) {
    auto signal = canSignal(0, 8, true);
    signal->setMultiplexType(kind);
    raw = 7;
    // A signal that is no switch is refused for its role alone, hence the null payload; the output
    // is still cleared.
    EXPECT_FALSE(signal->getMultiplexerValue(raw, nullptr, 0)) << kind;
    EXPECT_EQ(0u, raw);
  }
}

// ---- physical values

struct PhysicalCase {
  const char* name;
  int32_t valueType;
  bool littleEndian;
  int32_t startBit;
  uint8_t length;
  double factor;
  double offset;
  std::vector<uint8_t> payload;
  // Empty where the coding or the payload gives no value, which is a different result from the
  // number 0.
  std::optional<double> value;
};

class PhysicalValue : public ::testing::TestWithParam<PhysicalCase> {};

// Takes one payload through three routes, decode, decodeAt with the signal's own field, and a
// prepared decoder, and expects the same result from all of them, including no value.
TEST_P(PhysicalValue, ScalesTheNumberOfItsValueType) {
  const PhysicalCase& c = GetParam();
  auto signal = canSignal(c.startBit, c.length, c.littleEndian, c.valueType, c.factor, c.offset);
  const std::vector<uint8_t> payload = c.payload;
  const std::optional<double> value = signal->decode(payload.data(), payload.size());
  // An assertion rather than an expectation, because the comparison below dereferences both
  // optionals.
  ASSERT_EQ(c.value.has_value(), value.has_value());
  if (c.value) {
    EXPECT_DOUBLE_EQ(*c.value, *value);
  }
  // Compared exactly, unlike the table value above, which may differ by a few units in the last
  // place: all routes must give the identical double.
  const std::optional<double> atPosition =
      signal->decodeAt(*signal->getPositionField(), payload.data(), payload.size());
  EXPECT_EQ(value, atPosition);
  // A decoder prepared for loops gives the same.
  EXPECT_EQ(value, signal->prepareDecoder().decode(payload.data(), payload.size()));
}

// The number is scaled as raw * factor + offset after it is read by its type. UnsignedScaled reads
// 0x1F40, which is 8000, and 8000 * 0.25 is 2000. SignedMinusOne reads 0xFFF, which is -1 in 12
// bits, and gives -0.5. FloatMotorola reads 0x3FC00000, the float 1.5, and 1.5 * 2 + 1 is 4.
// ShortFrame needs bits 8 to 23, so three bytes, but has two.
INSTANTIATE_TEST_SUITE_P(
    Codings, PhysicalValue,
    ::testing::Values(
        PhysicalCase{"UnsignedScaled", DBSignal::kUnsigned, true, 0, 16, 0.25, 0, {0x40, 0x1F}, 2000.0},
        PhysicalCase{"UnsignedOffset", DBSignal::kUnsigned, true, 0, 8, 1, -40, {0x00}, -40.0},
        PhysicalCase{"SignedMinusOne", DBSignal::kSigned, true, 0, 12, 0.5, 0, {0xFF, 0x0F}, -0.5},
        PhysicalCase{"SignedPositive", DBSignal::kSigned, true, 0, 12, 1, 0, {0xFF, 0x07}, 2047.0},
        PhysicalCase{"SignedMotorola", DBSignal::kSigned, false, 7, 16, 1, 0, {0x80, 0x00}, -32768.0},
        PhysicalCase{"Signed64", DBSignal::kSigned, true, 0, 64, 1, 0, std::vector<uint8_t>(8, 0xFF), -1.0},
        PhysicalCase{"Float", DBSignal::kIeeeFloat, true, 0, 32, 1, 0, {0x00, 0x00, 0xC0, 0x3F}, 1.5},
        PhysicalCase{"FloatMotorola", DBSignal::kIeeeFloat, false, 7, 32, 2, 1, {0x3F, 0xC0, 0x00, 0x00}, 4.0},
        PhysicalCase{"Double", DBSignal::kIeeeDouble, true, 0, 64, 1, 0, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, -2.5},
        // A float of another length has no value; neither has a signal past the payload.
        PhysicalCase{"FloatOf16Bits", DBSignal::kIeeeFloat, true, 0, 16, 1, 0, {0x00, 0x3C}, std::nullopt},
        PhysicalCase{"DoubleOf32Bits", DBSignal::kIeeeDouble, true, 0, 32, 1, 0, {0, 0, 0, 0}, std::nullopt},
        PhysicalCase{"ShortFrame", DBSignal::kUnsigned, true, 8, 16, 1, 0, {0x01, 0x02}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicalValue, DecodesAtTheFieldOfEachCarryingMessage) {
  auto signal = canSignal(0, 8, true);
  // One signal can be carried by several messages, each with its own start bit; this second field
  // starts at byte 2.
  ASSERT_TRUE(signal->addPositionField(canField(16, 0x200)));
  const uint8_t payload[3] = {0x11, 0x22, 0x33};
  // Without a field given, decode uses the first one added.
  EXPECT_EQ(0x11, signal->decode(payload, 3));
  EXPECT_EQ(0x33, signal->decodeAt(*signal->getPositionFields()[1], payload, 3));
  // The payload has to reach the field asked for: byte 2 is missing from two bytes, although the
  // first field would still fit.
  EXPECT_FALSE(signal->decodeAt(*signal->getPositionFields()[1], payload, 2).has_value());
}

TEST(BitNumbering, MirrorSwapsTheBitsOfEachByteAndIsItsOwnInverse) {
  // Only the place within the byte changes: 12 is bit 4 of byte 1 and becomes bit 3 of it, 11. For
  // negative numbers the byte before bit 0 spans -8 to -1, so -1 becomes -8.
  const std::pair<int32_t, int32_t> cases[] = {{0, 7}, {7, 0}, {8, 15}, {12, 11}, {63, 56}, {-1, -8}};
  for (const auto& [bit, mirrored] : cases) EXPECT_EQ(mirrored, DBSignal::mirrorBitNumbering(bit)) << bit;
  for (int32_t bit = -64; bit < 512; ++bit)
    EXPECT_EQ(bit, DBSignal::mirrorBitNumbering(DBSignal::mirrorBitNumbering(bit)));
}

// ---- fields

TEST(SignalFields, StartWithTheModelDefaults) {
  // Code that builds signals relies on these values for whatever it does not set. Factor starts at
  // 0, not 1, so a signal meant to be unscaled still has to be given its factor.
  const CanDBSignal signal;
  EXPECT_EQ("", signal.getName());
  EXPECT_EQ(0, signal.getBitLength());
  EXPECT_EQ(1, signal.getByteOrder());
  EXPECT_EQ(DBSignal::kUnsigned, signal.getValueType());
  EXPECT_EQ(0.0, signal.getFactor());
  EXPECT_EQ(0.0, signal.getOffset());
  EXPECT_EQ(0.0, signal.getMinimum());
  EXPECT_EQ(0.0, signal.getMaximum());
  EXPECT_EQ(DBSignal::kPlain, signal.getMultiplexType());
  EXPECT_EQ(0u, signal.getMultiplexValue());
  EXPECT_EQ(0, signal.getPrecision());
  EXPECT_TRUE(signal.getReceivers().empty());
  EXPECT_TRUE(signal.getValueDescriptions().empty());
  // Asking for the count does not create the default field, whereas getPositionField does.
  EXPECT_EQ(0u, signal.getPositionFieldCount());
  EXPECT_FALSE(signal.isCanFd());
}

// Callers get finite limits in both directions, with the sign kept; ordinary limits come back
// unchanged.
TEST(SignalFields, InfiniteLimitsAreReportedAsTheLargestFiniteDoubles) {
  CanDBSignal signal;
  signal.setMinimum(-std::numeric_limits<double>::infinity());
  signal.setMaximum(std::numeric_limits<double>::infinity());
  EXPECT_EQ(-1.7976931348623157e308, signal.getMinimum());
  EXPECT_EQ(1.7976931348623157e308, signal.getMaximum());
  signal.setMinimum(-5.5);
  signal.setMaximum(7.25);
  EXPECT_EQ(-5.5, signal.getMinimum());
  EXPECT_EQ(7.25, signal.getMaximum());
}

// The setters report a refusal by returning false and keep the last accepted value; they neither
// clamp nor shorten it.
TEST(SignalFields, RefusedValuesLeaveTheFieldAsItWas) {
  CanDBSignal signal;
  EXPECT_TRUE(signal.setMultiplexValue(0));
  EXPECT_TRUE(signal.setMultiplexValue(0x7FFFFFFF));
  // The upper limit is the largest signed 32-bit number, so a negative number cast to unsigned,
  // such as -1, is refused too.
  EXPECT_FALSE(signal.setMultiplexValue(0x80000000u));
  EXPECT_FALSE(signal.setMultiplexValue(static_cast<uint32_t>(-1)));
  EXPECT_EQ(0x7FFFFFFFu, signal.getMultiplexValue());

  // 512 characters is the longest comment taken. The two texts use different letters, so a
  // shortened copy of the refused one could not pass for the first.
  EXPECT_TRUE(signal.setComment(std::string(512, 'c')));
  EXPECT_FALSE(signal.setComment(std::string(513, 'd')));
  EXPECT_EQ(std::string(512, 'c'), signal.getComment());
}

// Value type and multiplexing role come back as set, the constants and any other number alike,
// in either order and with or without annotations, and the other fields stay as they were.
TEST(SignalFields, ValueTypeAndRoleComeBackAsSet) {
  struct Case {
    int32_t valueType;
    int32_t multiplexType;
  };
  // Mixes named constants with numbers outside them up to the ends of int32_t, so storage narrower
  // than 32 bits, or shared between the two fields, would lose a value here.
  const Case cases[] = {{DBSignal::kSigned, DBSignal::kPlain},
                        {DBSignal::kIeeeDouble, DBSignal::kMultiplexed},
                        {DBSignal::kIeeeFloat, DBSignal::kMultiplexerSwitch},
                        {4, DBSignal::kMultiplexed},
                        {DBSignal::kUnsigned, 3},
                        {-1, INT32_MIN},
                        {INT32_MAX, -7}};
  for (const Case& c : cases) {
    for (const bool typeFirst : {true, false}) {
      for (const bool commented : {false, true}) {
        SCOPED_TRACE(std::to_string(c.valueType) + "/" + std::to_string(c.multiplexType) + (typeFirst ? " type first" : "") +
                     (commented ? " commented" : ""));
        // Each combination starts from a new signal, and the other fields are filled before type
        // and role are set, so a setter that overwrites a neighbour is caught by the checks below.
        CanDBSignal signal;
        signal.setUnit("km/h");
        signal.addReceiver("R1");
        ASSERT_TRUE(signal.addCanPositionField(4, 0x10, 1));
        signal.setBitLength(12);
        signal.setByteOrder(DBSignal::kBigEndian);
        ASSERT_TRUE(signal.setMultiplexValue(5));
        if (commented) {
          ASSERT_TRUE(signal.setComment("c"));
        }
        if (typeFirst) signal.setValueType(c.valueType);
        signal.setMultiplexType(c.multiplexType);
        if (!typeFirst) signal.setValueType(c.valueType);
        EXPECT_EQ(c.valueType, signal.getValueType());
        EXPECT_EQ(c.multiplexType, signal.getMultiplexType());
        // The clone keeps unusual numbers as well, though it drops receivers and comment.
        EXPECT_EQ(c.valueType, signal.clone()->getValueType());
        EXPECT_EQ(c.multiplexType, signal.clone()->getMultiplexType());
        // Back to a constant from a wide value.
        signal.setValueType(DBSignal::kSigned);
        EXPECT_EQ(DBSignal::kSigned, signal.getValueType());
        // Setting the type again must leave the role alone, even when that role is itself an
        // unusual number.
        EXPECT_EQ(c.multiplexType, signal.getMultiplexType());
        EXPECT_EQ("km/h", signal.getUnit());
        EXPECT_EQ(std::vector<std::string>{"R1"}, signal.getReceivers());
        EXPECT_EQ(commented ? "c" : "", signal.getComment());
        EXPECT_EQ(12, signal.getBitLength());
        EXPECT_EQ(DBSignal::kBigEndian, signal.getByteOrder());
        EXPECT_EQ(5u, signal.getMultiplexValue());
        ASSERT_EQ(1u, signal.getPositionFieldCount());
        EXPECT_EQ(4, signal.firstPositionField()->getStartBit());
      }
    }
  }
}

// The rule holds within one batch and across calls: "Again" loses to "On" and "Later" loses to
// "Off". The key 4294967295 is the largest unsigned 32-bit number, which a double holds exactly.
TEST(SignalFields, ValueDescriptionsKeepTheFirstTextOfAValue) {
  CanDBSignal signal;
  signal.addValueDescriptions({{1.0, "On"}, {0.0, "Off"}, {1.0, "Again"}});
  signal.addValueDescription(0.0, "Later");
  signal.addValueDescription(4294967295.0, "Invalid");
  const std::map<double, std::string> expected{{0.0, "Off"}, {1.0, "On"}, {4294967295.0, "Invalid"}};
  EXPECT_EQ(expected, signal.getValueDescriptions());
}

// ---- position fields

TEST(SignalPositions, DefaultFieldIsMadeOnceWithStartBitMinusOne) {
  CanDBSignal can;
  // The first call creates the field and later calls return the same pointer, so the count stays
  // at one.
  PositionField* first = can.getPositionField();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, can.getPositionField());
  EXPECT_EQ(1u, can.getPositionFieldCount());
  // Start bit -1 marks a signal without a place, which the decoders refuse.
  EXPECT_EQ(-1, first->getStartBit());
  EXPECT_EQ(PositionField::CAN, first->getType());
  // The CAN default has all 32 bits of the identifier set, while the Ethernet defaults below have
  // all 64 set.
  EXPECT_EQ(0xFFFFFFFFu, first->getMessageId());

  EthernetDBSignal ethernet;
  EXPECT_EQ(PositionField::ETHERNET_PDU, ethernet.getPositionField()->getType());
  EXPECT_EQ(UINT64_MAX, ethernet.getPositionField()->getMessageId());
  EXPECT_EQ(UINT64_MAX, ethernet.getPositionField()->getPduId());

  FlexRayDBSignal flexRay;
  // The default is a FlexRayPositionField; its slot and cycle members can be reached only through
  // that type.
  auto* frame = dynamic_cast<FlexRayPositionField*>(flexRay.getPositionField());
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(-1, frame->getStartBit());
  // FlexRay cycles run from 0 to 63, so 255 names no real cycle.
  EXPECT_EQ(255, frame->getBaseCycle());
  EXPECT_EQ(1, frame->getCycleRepetition());
  EXPECT_EQ(-1, frame->getSlotId());
  EXPECT_EQ(0, frame->isDynamic());
  EXPECT_FALSE(frame->hasUpdateBit());
}

struct KindCase {
  const char* name;
  int32_t signalBus;  // the kind of the signal's own default field
  int32_t fieldKind;
  // Both the result expected of addPositionField and, as 1 or 0, the number of fields held
  // afterwards.
  bool kept;
};

class SignalPositionKinds : public ::testing::TestWithParam<KindCase> {};

// Any kind other than CAN and ETHERNET_PDU gives a FlexRay signal, so a table row for another bus
// needs a branch here.
std::unique_ptr<DBSignal> signalOfBus(int32_t bus) {
  if (bus == PositionField::CAN) return std::make_unique<CanDBSignal>();
  if (bus == PositionField::ETHERNET_PDU) return std::make_unique<EthernetDBSignal>();
  return std::make_unique<FlexRayDBSignal>();
}

// Every field starts at bit 8, so the rows differ only in kind. A kind without its own case falls
// through to the Ethernet field.
std::unique_ptr<PositionField> fieldOfKind(int32_t kind) {
  switch (kind) {
    case PositionField::CAN:
      return canField(8);
    case PositionField::CANFD:
      return std::make_unique<CanFDPositionField>(8, "M", "E", 0x123, 1, 7);
    case PositionField::FLEXRAY:
      return std::make_unique<FlexRayPositionField>(8, "F", "E", 0, 1, 12, 0, false, 0);
    case PositionField::FLEXRAY_PDU:
      return std::make_unique<FlexRayPduPositionField>(8, "F", "E", 0, 1, 12, 0, false, 0, 3);
    default:
      return std::make_unique<EthernetPduPositionField>(8, "P", "E", 0x1A);
  }
}

TEST_P(SignalPositionKinds, EachBusKeepsOnlyItsOwnKinds) {
  const KindCase& c = GetParam();
  auto signal = signalOfBus(c.signalBus);
  EXPECT_EQ(c.kept, signal->addPositionField(fieldOfKind(c.fieldKind)));
  // A refused field leaves the signal empty; no default field takes its place.
  EXPECT_EQ(c.kept ? 1u : 0u, signal->getPositionFieldCount());
}

// CAN signals take both CAN kinds and FlexRay signals both FlexRay kinds. A new field kind needs a
// row for the bus that takes it and one for a bus that refuses it.
INSTANTIATE_TEST_SUITE_P(
    Buses, SignalPositionKinds,
    ::testing::Values(KindCase{"CanTakesCan", PositionField::CAN, PositionField::CAN, true},
                      KindCase{"CanTakesCanFd", PositionField::CAN, PositionField::CANFD, true},
                      KindCase{"CanRefusesEthernet", PositionField::CAN, PositionField::ETHERNET_PDU, false},
                      KindCase{"CanRefusesFlexRay", PositionField::CAN, PositionField::FLEXRAY, false},
                      KindCase{"EthernetTakesEthernet", PositionField::ETHERNET_PDU, PositionField::ETHERNET_PDU,
                               true},
                      KindCase{"EthernetRefusesCan", PositionField::ETHERNET_PDU, PositionField::CAN, false},
                      KindCase{"FlexRayTakesFrame", PositionField::FLEXRAY, PositionField::FLEXRAY, true},
                      KindCase{"FlexRayTakesPdu", PositionField::FLEXRAY, PositionField::FLEXRAY_PDU, true},
                      KindCase{"FlexRayRefusesEthernet", PositionField::FLEXRAY, PositionField::ETHERNET_PDU,
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignalPositions, AFieldEqualToAHeldOneIsNotAdded) {
  CanDBSignal signal;
  EXPECT_TRUE(signal.addPositionField(std::make_unique<CanFDPositionField>(8, "M", "E", 0x123, 1, 1)));
  // Same start bit and frame, another PDU: the same placement.
  EXPECT_FALSE(signal.addPositionField(std::make_unique<CanFDPositionField>(8, "M", "E", 0x123, 1, 2)));
  // A plain CAN field equals the held CAN FD one as well: start bit and identifier decide, not the
  // kind or the message name.
  EXPECT_FALSE(signal.addPositionField(canField(8, 0x123)));
  // Bit 31 makes it another frame.
  EXPECT_TRUE(signal.addPositionField(canField(8, static_cast<int32_t>(0x80000123u))));
  EXPECT_TRUE(signal.addPositionField(canField(9, 0x123)));
  // The three are start 8 in 0x123, start 8 in 0x80000123 and start 9 in 0x123.
  ASSERT_EQ(3u, signal.getPositionFieldCount());
  // The field held first stays as it was, so its PDU 1 is not replaced by the 2 of the refused
  // one.
  EXPECT_EQ(1u, signal.getPositionFields()[0]->getPduId());

  FlexRayDBSignal flexRay;
  EXPECT_TRUE(flexRay.addPositionField(std::make_unique<FlexRayPositionField>(8, "F", "E", 0, 1, 12, 0, false, 0)));
  // Only the fourth and fifth arguments differ from the field held, and they do not make it
  // another placement.
  EXPECT_FALSE(flexRay.addPositionField(std::make_unique<FlexRayPositionField>(8, "F", "E", 3, 4, 12, 0, false, 0)));
}

// PDU lookups skip the plain frame field, although it has the same identifier 0x100 as two of the
// PDU fields.
TEST(SignalPositions, PduLookupsSeeOnlyPduPlacementsOfTheCarrier) {
  CanDBSignal signal;
  signal.addPositionField(canField(0, 0x100));
  signal.addPositionField(std::make_unique<CanFDPositionField>(8, "M", "E", 0x100, 1, 0x21));
  signal.addPositionField(std::make_unique<CanFDPositionField>(16, "M", "E", 0x100, 1, 0x22));
  signal.addPositionField(std::make_unique<CanFDPositionField>(8, "N", "E", 0x101, 1, 0x23));

  EXPECT_TRUE(signal.hasPositionFieldFor(0x100));
  EXPECT_FALSE(signal.hasPositionFieldFor(0x102));
  // The PDUs come in the order their fields were added; 0x23 is missing because message 0x101
  // carries it.
  EXPECT_EQ((std::vector<uint64_t>{0x21, 0x22}), signal.getPduIdsFor(0x100));
  // This lookup takes no message identifier: the PDU alone selects the field, and an unknown one
  // gives null.
  ASSERT_NE(nullptr, signal.findPositionFieldByPduId(0x22));
  EXPECT_EQ(16, signal.findPositionFieldByPduId(0x22)->getStartBit());
  EXPECT_EQ(nullptr, signal.findPositionFieldByPduId(0x99));

  CanDBSignal plain;
  plain.addPositionField(canField(0, 0x100));
  EXPECT_FALSE(plain.hasPositionFieldFor(0x100));  // a frame placement is not a PDU placement
}

TEST(SignalPositions, KindsInsidePdusArePduBased) {
  const std::pair<int32_t, bool> kinds[] = {{PositionField::CAN, false},         {PositionField::CANFD, true},
                                            {PositionField::FLEXRAY, false},     {PositionField::FLEXRAY_PDU, true},
                                            {PositionField::ETHERNET_PDU, true}};
  for (const auto& [kind, pduBased] : kinds) EXPECT_EQ(pduBased, fieldOfKind(kind)->isPduBased()) << kind;
}

TEST(SignalPositions, StartBitCanBeMovedAfterThePlacementWasMade) {
  auto signal = canSignal(0, 8, true);
  // Goes through the pointer to the field the signal owns, so the change affects the signal
  // directly.
  signal->getPositionField()->setStartBit(8);
  const uint8_t payload[2] = {0x11, 0x22};
  EXPECT_EQ(8, signal->getPositionField()->getStartBit());
  // The decoder follows the moved placement, even after an earlier decode.
  EXPECT_EQ(0x22, signal->decode(payload, 2));
  signal->getPositionField()->setStartBit(0);
  EXPECT_EQ(0x11, signal->decode(payload, 2));
  // A prepared decoder keeps the placement it was made for.
  const DBSignal::Decoder decoder = signal->prepareDecoder();
  signal->getPositionField()->setStartBit(8);
  // A prepared decoder does not follow later changes of the field, so code that moves a placement
  // has to prepare a new one.
  EXPECT_EQ(0x11, decoder.decode(payload, 2));
}

// Codings that can never give a value are recognised when the decoder is prepared, so a loop can
// ask isValid once. A decoder made without any signal is invalid too and gives no value when used.
TEST(PreparedDecoder, CodingsWithoutAValueGiveAnInvalidDecoder) {
  const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(DBSignal::Decoder().isValid());
  EXPECT_FALSE(DBSignal::Decoder().decode(payload, 8).has_value());
  EXPECT_FALSE(CanDBSignal().prepareDecoder().isValid());  // no position
  auto floatOf16 = canSignal(0, 16, true, DBSignal::kIeeeFloat);
  EXPECT_FALSE(floatOf16->prepareDecoder().isValid());
  // 0x3C00 would be 1.0 as a half-precision float, but only 32 bits are taken for kIeeeFloat, so
  // the conversion gives nothing.
  EXPECT_FALSE(floatOf16->rawToNumber(0x3C00).has_value());
  auto unplaced = canSignal(0, 8, true);
  unplaced->getPositionField()->setStartBit(-1);
  EXPECT_FALSE(unplaced->prepareDecoder().isValid());
  EXPECT_TRUE(canSignal(0, 8, true)->prepareDecoder().isValid());
}

// ---- copies and identity

TEST(SignalCopies, CloneCopiesCodingAndPositionsButNotReceiversCommentOrTexts) {
  // Every field gets a value other than its default, so one that the clone forgets shows up as a
  // difference.
  CanDBSignal signal;
  signal.setName("Speed");
  signal.setBitLength(12);
  signal.setByteOrder(0);
  signal.setValueType(DBSignal::kSigned);
  signal.setFactor(0.5);
  signal.setOffset(-3);
  signal.setMinimum(-10);
  signal.setMaximum(100);
  signal.setUnit("km/h");
  signal.setMultiplexType(DBSignal::kMultiplexed);
  signal.setMultiplexValue(3);
  signal.setPrecision(2);
  signal.addReceiver("A");
  signal.addReceiver("B");
  signal.setComment("note");
  signal.addValueDescription(1, "one");
  signal.addPositionField(canField(4, 0x100));
  signal.addPositionField(std::make_unique<CanFDPositionField>(12, "M", "E", 0x200, 2, 0x77));

  const std::unique_ptr<DBSignal> copy = signal.clone();
  // The clone comes back as a DBSignal pointer; the cast shows that it is still a CAN signal
  // underneath.
  auto* can = dynamic_cast<CanDBSignal*>(copy.get());
  ASSERT_NE(nullptr, can);
  // Equality holds although receivers, comment and texts are missing from the copy, as they are
  // not compared.
  EXPECT_TRUE(signal == *copy);
  EXPECT_EQ("Speed", copy->getName());
  EXPECT_EQ(0, copy->getByteOrder());
  EXPECT_EQ(-10.0, copy->getMinimum());
  EXPECT_EQ(100.0, copy->getMaximum());
  EXPECT_EQ(DBSignal::kMultiplexed, copy->getMultiplexType());
  EXPECT_EQ(3u, copy->getMultiplexValue());
  EXPECT_EQ(2, copy->getPrecision());
  EXPECT_TRUE(copy->getReceivers().empty());
  EXPECT_EQ("", copy->getComment());
  EXPECT_TRUE(copy->getValueDescriptions().empty());
  ASSERT_EQ(2u, copy->getPositionFieldCount());
  // The copy has its own fields, so moving a start bit in one signal leaves the other alone. The
  // PDU checked next shows that a CAN FD field is not cut down to a plain CAN one.
  EXPECT_NE(signal.getPositionFields()[1], copy->getPositionFields()[1]);  // copies, not shares
  EXPECT_EQ(0x77u, copy->getPositionFields()[1]->getPduId());
}

// createEmpty gives a signal of the same bus with the flag kept and the rest at its defaults,
// while clone keeps the flag along with the coding.
TEST(SignalCopies, FlexRayCopyKeepsTheUpdateBitFlagOnly) {
  FlexRayDBSignal signal;
  signal.setHasPduUpdateBit(1);
  signal.setName("X");
  const std::unique_ptr<DBSignal> empty = signal.createEmpty();
  auto* flexRay = dynamic_cast<FlexRayDBSignal*>(empty.get());
  ASSERT_NE(nullptr, flexRay);
  EXPECT_EQ(1, flexRay->hasPduUpdateBit());
  EXPECT_EQ("", flexRay->getName());
  // The temporary clone lives until the end of this statement, so the reference stays valid. A
  // clone of another type would make the cast throw and fail the test.
  EXPECT_EQ(1, dynamic_cast<FlexRayDBSignal&>(*signal.clone()).hasPduUpdateBit());
}

TEST(SignalIdentity, KeyIsTheSumOfTheFieldHashes) {
  // Sums of 64-bit FNV-1a hashes worked out apart from this code.
  EXPECT_EQ(0xf9c20acbb276b8e6ull, DBSignal::computeKey("Speed", 1, 16, "km/h", 0.1, -40.0, 1));
  EXPECT_EQ(0x95621b46024a3d87ull, DBSignal::computeKey("", 0, 0, "", 0.0, 0.0, 0));
  // The two zeros compare equal but differ in their sign bit, so hashing the raw bytes would give
  // equal signals different keys.
  EXPECT_EQ(DBSignal::computeKey("", 0, 0, "", 0.0, 0.0, 0), DBSignal::computeKey("", 0, 0, "", -0.0, -0.0, 0));

  // Byte order and value type keep their defaults here, and the hash must equal the key worked out
  // above from the separate values. computeKey takes no placements, so signals of the same coding
  // share a key wherever they lie.
  CanDBSignal signal;
  signal.setName("Speed");
  signal.setBitLength(16);
  signal.setUnit("km/h");
  signal.setFactor(0.1);
  signal.setOffset(-40.0);
  EXPECT_EQ(0xf9c20acbb276b8e6ull, signal.hash());
}

TEST(SignalIdentity, EqualityAsksCodingAndPositionsInOrder) {
  // Makes a signal with two fields, the first in message 0x123 and the second in 0x200, so
  // swapping the start bits changes which message has which.
  auto make = [](int32_t firstStart, int32_t secondStart) {
    auto s = canSignal(firstStart, 8, true);
    s->addPositionField(canField(secondStart, 0x200));
    return s;
  };
  EXPECT_TRUE(*make(0, 8) == *make(0, 8));
  EXPECT_FALSE(*make(0, 8) == *make(8, 0));  // same placements, other order
  auto other = make(0, 8);
  // A difference in the unit alone is enough, even with equal placements.
  other->setUnit("V");
  EXPECT_FALSE(*make(0, 8) == *other);
  // Its one field equals the first of the other signal, so only the number of fields tells them
  // apart.
  auto fewer = canSignal(0, 8, true);
  EXPECT_FALSE(*make(0, 8) == *fewer);
  auto receivers = make(0, 8);
  receivers->addReceiver("X");  // receivers are no part of the identity
  EXPECT_TRUE(*make(0, 8) == *receivers);
}

}  // namespace dbsignal_model_test
