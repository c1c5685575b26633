/*
 * Checks AnalogTraceMessage from bytes to object to text and back. The decoding tests wrap
 * payloads from entry() in a record, pass it to AnalogTraceMessage::create and compare the fields,
 * the text line and the bytes written again. Other tests fill a message through addPort, or leave
 * it empty, to reach states the decoder would refuse, such as a direction outside the enumeration.
 * Refused records are compared by the code and text of the failure. The tests share helpers but no
 * changing state, so their order does not matter.
 */
#include "messages/inputs/AnalogTraceMessage.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"

namespace AnalogTraceMessageTest {

using namespace msgtest;

namespace {

// Port in bytes 0 and 1, flags and direction in byte 2, value in bytes 3 to 6, exponent in 7 and
// unit in 8, with the longer numbers big-endian. The error flags are the high four bits of byte 2
// and the direction the low four, so 0x81 is error 8 with direction 1. The casts keep the bit
// pattern of negative numbers: exponent -3 is stored as 0xFD.
Bytes entry(uint16_t port, uint8_t flagsAndDirection, int32_t value, int8_t exponent, uint8_t unit) {
  Bytes bytes(9);
  writeUInt16BE(bytes.data(), port);
  bytes[2] = flagsAndDirection;
  writeUInt32BE(bytes.data() + 3, static_cast<uint32_t>(value));
  bytes[7] = static_cast<uint8_t>(exponent);
  bytes[8] = unit;
  return bytes;
}

// The expected port is filled by position: port, error flags, direction, value, exponent, unit.
// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores. The body leaves out the record title, which the test puts in
// front.
struct EntryCase {
  const char* name;
  Bytes entryBytes;
  AnalogTraceMessage::portDescriptor_t expected;
  const char* body;
};

class AnalogEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(AnalogEntry, FieldsTextAndBytesBack) {
  const EntryCase& c = GetParam();
  const Bytes bytes = buildRecord(MSGID_ANALOG, 1'500'000, c.entryBytes, 0x0102);
  const auto message = decode(&AnalogTraceMessage::create, bytes);
  // The cast throws if the decoder returned another message type, which fails the test. The
  // reference points into message, so message has to outlive it.
  const auto& analog = dynamic_cast<const AnalogTraceMessage&>(*message);
  // Ends the test on any other count, since front() on an empty list is undefined.
  ASSERT_EQ(analog.getPortCount(), 1u);
  const auto& port = analog.getPorts().front();
  EXPECT_EQ(port.portNumber, c.expected.portNumber);
  EXPECT_EQ(port.errorFlags, c.expected.errorFlags);
  EXPECT_EQ(port.direction, c.expected.direction);
  EXPECT_EQ(port.value, c.expected.value);
  EXPECT_EQ(port.exponent, c.expected.exponent);
  EXPECT_EQ(port.unit, c.expected.unit);
  EXPECT_EQ(analog.getFlagWord(), 0x0102);
  EXPECT_EQ(lineBody(analog), std::string("  ANALOG DATA | ") + c.body);
  EXPECT_EQ(written(analog), bytes);
}

using P = AnalogTraceMessage;
// The text shows the port number plus one, padded to three places, so port 2 reads 3. Without a
// unit the value is printed in hex and the exponent is left out: 1234 with exponent -3 becomes
// 0x4d2. With a unit the exponent picks a prefix, as in 1234mV, and an exponent that has none is
// written out, as in -5E4A. Error flags without a name are shown in hex.
INSTANTIATE_TEST_SUITE_P(Entries, AnalogEntry,
                         ::testing::Values(EntryCase{"MilliVolt",
                                                     entry(2, 0x81, 1234, -3, 2),
                                                     {2, 8, P::PORT_DIR_IN, 1234, -3, P::UNIT_VOLT},
                                                     "port =   3, error = invalid, dir = In , data = 1234mV"},
                                           EntryCase{"RawValueInHex",
                                                     entry(2, 0x81, 1234, -3, 0),
                                                     {2, 8, P::PORT_DIR_IN, 1234, -3, P::UNIT_NONE},
                                                     "port =   3, error = invalid, dir = In , data = 0x4d2"},
                                           EntryCase{"RawZeroWithoutPrefix",
                                                     entry(0, 0x02, 0, 0, 0),
                                                     {0, 0, P::PORT_DIR_OUT, 0, 0, P::UNIT_NONE},
                                                     "port =   1, error = none, dir = Out, data = 0"},
                                           EntryCase{"ExponentWithoutPrefix",
                                                     entry(99, 0x00, -5, 4, 3),
                                                     {99, 0, P::PORT_DIR_UNKNOWN, -5, 4, P::UNIT_AMPERE},
                                                     "port = 100, error = none, dir = PortDirUnknown, data = -5E4A"},
                                           EntryCase{
                                               "MicroIsUtf8",
                                               entry(1000, 0x41, 7, -6, 2),
                                               {1000, 4, P::PORT_DIR_IN, 7, -6, P::UNIT_VOLT},
                                               "port = 1001, error = <unknown: 0x4>, dir = In , data = 7\xC2\xB5V"},
                                           EntryCase{"PlainNumberHasNoUnit",
                                                     entry(5, 0x01, 12, 1, 1),
                                                     {5, 0, P::PORT_DIR_IN, 12, 1, P::UNIT_NUMBER},
                                                     "port =   6, error = none, dir = In , data = 12de"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Direction 3 is the first value past Out and unit 4 the first past ampere, so both sit at the
// edge of the accepted range. Adding a value to either enumeration moves that edge. The failure
// carries the type's name and the rejected number.
TEST(AnalogTraceMessage, BadEnumerationsAreCode2) {
  Failure f = failure(&AnalogTraceMessage::create, buildRecord(MSGID_ANALOG, 1, entry(0, 0x03, 0, 0, 0), 0));
  EXPECT_EQ(f.code, 2);
  EXPECT_EQ(f.text, "portDirection_t");
  EXPECT_EQ(f.value, 3);
  f = failure(&AnalogTraceMessage::create, buildRecord(MSGID_ANALOG, 1, entry(0, 0x01, 0, 0, 4), 0));
  EXPECT_EQ(f.code, 2);
  EXPECT_EQ(f.text, "unit_t");
  EXPECT_EQ(f.value, 4);
}

TEST(AnalogTraceMessage, RecordWithoutWholeEntryIsInvalidLength) {
  const Bytes full = buildRecord(MSGID_ANALOG, 1, entry(0, 0x01, 0, 0, 2), 0);
  // Cuts the record at each length from 0 to one byte short of whole. A header without any entry
  // is therefore refused too, although a message built in code may be empty.
  for (uint32_t n = 0; n < full.size(); ++n) {
    const Failure f = failure(&AnalogTraceMessage::create, Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "Invalid AnalogTraceMessage length") << n;
  }
}

TEST(AnalogTraceMessage, EveryWholeEntryIsDecodedAndWrittenBack) {
  Bytes payload = entry(2, 0x01, 10, 0, 2);
  const Bytes second = entry(3, 0x02, -20, -3, 3);
  payload.insert(payload.end(), second.begin(), second.end());
  const Bytes bytes = buildRecord(MSGID_ANALOG, 1'500'000, payload, 0);
  const auto message = decode(&AnalogTraceMessage::create, bytes);
  const auto& analog = dynamic_cast<const AnalogTraceMessage&>(*message);
  ASSERT_EQ(analog.getPortCount(), 2u);
  EXPECT_EQ(analog.getPortNumber(1), 3);
  EXPECT_EQ(analog.getPortValue(1), -20);
  // Index 2 is past the two entries. The getters answer 0 there instead of throwing, so a 0 alone
  // does not prove that the port exists.
  EXPECT_EQ(analog.getPortNumber(2), 0);
  EXPECT_EQ(analog.getPortValue(2), 0);
  EXPECT_EQ(written(analog), bytes);
  // With several entries each is put in parentheses and followed by a space, the last one
  // included; a single entry has neither.
  EXPECT_EQ(lineBody(analog),
            "  ANALOG DATA | (port =   3, error = none, dir = In , data = 10V) "
            "(port =   4, error = none, dir = Out, data = -20mA) ");
  // No single port number can stand for two ports, so the name is a fixed text and the key takes
  // 255 in the port's place.
  EXPECT_EQ(analog.getChannelName(), "AnalogMultiPorts");
  EXPECT_EQ(analog.getChannelKey(), makeChannelKey(10, 255, 0));

  // Bytes after the last whole entry are not an entry.
  Bytes trailing = bytes;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  // The decoded message is a temporary that lives until the end of this statement, long enough for
  // the count to be read.
  EXPECT_EQ(dynamic_cast<const AnalogTraceMessage&>(*decode(&AnalogTraceMessage::create, trailing)).getPortCount(), 2u);
}

// The channel name uses the port number as stored, without the one added in the text line: port 2
// gives #2. The module index goes into the key but not into the name.
TEST(AnalogTraceMessage, ChannelOfOnePort) {
  const auto message = decode(&AnalogTraceMessage::create, buildRecord(MSGID_ANALOG, 1, entry(2, 0x02, 0, 0, 0), 0));
  message->setModuleIndex(3);
  EXPECT_EQ(message->getChannelName(), "AnalogOut #2");
  EXPECT_EQ(message->getChannelKey(), makeChannelKey(10, 2, 3));
  // Shifting changes the stored port number itself, 2 + 4 = 6, and the name follows.
  message->shiftChannel(4);
  EXPECT_EQ(dynamic_cast<const AnalogTraceMessage&>(*message).getPortNumber(0), 6);
  EXPECT_EQ(message->getChannelName(), "AnalogOut #6");

  AnalogTraceMessage in(1);
  in.addPort({0x1FF, 0, P::PORT_DIR_IN, 0, 0, P::UNIT_NONE});
  EXPECT_EQ(in.getChannelName(), "AnalogIn #511");
  EXPECT_EQ(in.getChannelKey(), makeChannelKey(10, 0xFF, 0));  // low byte of the port number
  AnalogTraceMessage unknown(1);
  unknown.addPort({4, 0, P::PORT_DIR_UNKNOWN, 0, 0, P::UNIT_NONE});
  EXPECT_EQ(unknown.getChannelName(), "AnalogPORT_DIR_UNKNOWN #4");
  // addPort accepts a direction that the decoder refuses; the channel name is then empty.
  AnalogTraceMessage bad(1);
  bad.addPort({4, 0, static_cast<P::portDirection_t>(3), 0, 0, P::UNIT_NONE});
  EXPECT_EQ(bad.getChannelName(), "");
}

TEST(AnalogTraceMessage, WithoutEntries) {
  AnalogTraceMessage empty(1'500'000);
  // The base of the length: each entry adds 9 to these 12.
  EXPECT_EQ(empty.getLength(), 12u);
  EXPECT_EQ(empty.getChannelName(), "");
  EXPECT_EQ(empty.getChannelKey(), 0);
  EXPECT_EQ(lineBody(empty), "  ANALOG DATA | ");
  // A message without entries is not even equal to itself, so code comparing messages must not
  // take that for granted.
  EXPECT_FALSE(empty.equals(empty));
}

// The length is 12 + 3 * 9 = 39, but the writer needs more room than that: 41 bytes with the last
// argument false, 43 with it true, and one byte less is refused in both cases.
TEST(AnalogTraceMessage, WriterRefusesTooSmallBuffer) {
  AnalogTraceMessage three(1);
  for (uint16_t port = 0; port < 3; ++port) three.addPort({port, 0, P::PORT_DIR_IN, 1, 0, P::UNIT_VOLT});
  EXPECT_EQ(three.getLength(), 39u);
  // The filler makes any byte written before the refusal visible.
  Bytes buffer(43, 0xEE);
  uint8_t* cursor = buffer.data();
  try {
    three.writeToByteArray(cursor, 40, false);
    ADD_FAILURE() << "no exception";
  } catch (const QDException& e) {
    EXPECT_STREQ(e.what(),
                 "AnalogTraceMessage::writeToByteArray: destination buffer to small. Size of message = 39, size of "
                 "buffer = 40");
  }
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer, Bytes(43, 0xEE));
  EXPECT_THROW(three.writeToByteArray(cursor, 42, true), QDException);
  EXPECT_EQ(three.writeToByteArray(cursor, 41, false), 39u);
  // Starts at the front again, because the 43 bytes promised to the writer are the whole buffer.
  cursor = buffer.data();
  EXPECT_EQ(three.writeToByteArray(cursor, 43, true), 39u);
}

// The function takes a plain integer, so values outside the enumeration can reach it. They are
// printed as 32-bit hex, which turns -1 into 0xffffffff.
TEST(AnalogTraceMessage, PortDirectionNames) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "PortDirUnknown"}, {1, "In "}, {2, "Out"}, {3, "<unknown: 0x3>"}, {-1, "<unknown: 0xffffffff>"}};
  for (const auto& [direction, name] : cases) {
    std::ostringstream ss;
    printPortDirection(ss, direction);
    EXPECT_EQ(ss.str(), name);
  }
}

TEST(AnalogTraceMessage, TruncationSweep) {
  Bytes two = entry(2, 0x81, 1234, -3, 2);
  const Bytes second = entry(3, 0x02, -1, 0, 0);
  two.insert(two.end(), second.begin(), second.end());
  // With two entries, a record cut short can still hold one whole entry; with one entry it cannot.
  for (const Bytes& payload : {entry(0, 0x01, 1, 0, 1), two})
    expectTruncationSafe(buildRecord(MSGID_ANALOG, 1, payload));
}

// Digit grouping of a host locale must not reach the text line, and the caller's stream keeps
// its locale.
struct GroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  // A character code, not the digit 3: groups of three.
  std::string do_grouping() const override { return "\3"; }
};

TEST(AnalogTraceMessage, TextIgnoresTheStreamsDigitGrouping) {
  AnalogTraceMessage analog(1'500'000);
  // Port 1233 is shown as 1234 and the value has seven digits, so grouping would alter both
  // numbers.
  analog.addPort({1233, 0, P::PORT_DIR_IN, 1234567, 0, P::UNIT_VOLT});
  std::ostringstream ss;
  // The locale takes over the facet and deletes it, so the new needs no delete.
  ss.imbue(std::locale(std::locale::classic(), new GroupingPunct));
  analog.print(ss);
  EXPECT_EQ(ss.str(),
            "1970-01-01 00:00:01.500000  ANALOG DATA | port = 1234, error = none, dir = In , data = 1234567V");
  ss.str("");
  ss << 1234567;
  EXPECT_EQ(ss.str(), "1,234,567");
}

TEST(AnalogTraceMessage, RecordRoundTrip) {
  Bytes two = entry(2, 0x81, 1234, -3, 2);
  // Without a unit the text line does not show the exponent 24, so only the record can carry it.
  const Bytes second = entry(3, 0x02, -1, 24, 0);
  two.insert(two.end(), second.begin(), second.end());
  expectRecordRoundTrip(buildRecord(MSGID_ANALOG, 1'500'000, two, 0x4242), true, false);
}

}  // namespace

}  // namespace AnalogTraceMessageTest
