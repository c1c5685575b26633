#include "messages/inputs/GpioTraceMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "MessageTestCodec.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"

namespace GpioTraceMessageTest {

using namespace msgtest;

namespace {

struct Entry {
  uint16_t port;
  uint8_t direction;
  uint16_t mask;
  uint16_t data;
};

Bytes gpioPayload(std::initializer_list<Entry> entries, const Bytes& trailing = {}) {
  Bytes p;
  for (const Entry& e : entries) {
    append16(p, e.port);
    append8(p, e.direction);
    append16(p, e.mask);
    append16(p, e.data);
  }
  p.insert(p.end(), trailing.begin(), trailing.end());
  return p;
}

GpioPortEntry entry(uint16_t port, AnalogTraceMessage::portDirection_t direction, uint16_t mask, uint16_t data) {
  GpioPortEntry e;
  e.port = port;
  e.direction = direction;
  e.mask = mask;
  e.data = data;
  return e;
}

struct GpioCase {
  const char* name;
  Bytes payload;
  size_t ports;
  const char* body;
  const char* channelName;
  uint8_t channelKeyLowByte;
};

class GpioDecode : public ::testing::TestWithParam<GpioCase> {};

TEST_P(GpioDecode, FieldsTextAndBytesBack) {
  const GpioCase& c = GetParam();
  const Bytes record = buildRecord(MSGID_GPIO, 1'500'000, c.payload, 0x1357);
  const auto message = decode(&GpioTraceMessage::create, record);
  const auto& gpio = dynamic_cast<const GpioTraceMessage&>(*message);
  EXPECT_EQ(gpio.getFlagWord(), 0x1357);
  EXPECT_EQ(gpio.getNumPorts(), c.ports);
  EXPECT_EQ(lineBody(gpio), c.body);
  EXPECT_EQ(gpio.getChannelName(), c.channelName);
  EXPECT_EQ(gpio.getChannelKey(), makeChannelKey(12, c.channelKeyLowByte, 0));
  EXPECT_EQ(written(gpio), record);  // as it came, bytes behind the last entry included
  expectTruncationSafe(record);
}

INSTANTIATE_TEST_SUITE_P(
    Records, GpioDecode,
    ::testing::Values(
        GpioCase{"OneInput", gpioPayload({{0, 1, 0x00FF, 0x0001}}), 1,
                 "  GPIO DATA   | port =   1, dir = In , mask = 0x00ff, data = 0x0001", "DigitalIn #0", 0},
        GpioCase{"ZeroWordsKeepNoPrefix", gpioPayload({{999, 0, 0, 0xFFFF}}), 1,
                 "  GPIO DATA   | port = 1000, dir = PortDirUnknown, mask = 000000, data = 0xffff",
                 "DigitalPORT_DIR_UNKNOWN #999", 0xE7},
        GpioCase{"EveryEntryIsKept", gpioPayload({{3, 2, 0x1F, 0x10}, {4, 1, 0xFFFF, 0}}), 2,
                 "  GPIO DATA   | (port =   4, dir = Out, mask = 0x001f, data = 0x0010) "
                 "(port =   5, dir = In , mask = 0xffff, data = 000000) ",
                 "GPIOMultiPorts", 255},
        GpioCase{"BytesAfterTheLastWholeEntry", gpioPayload({{7, 2, 1, 2}}, {0xAA, 0xBB}), 1,
                 "  GPIO DATA   | port =   8, dir = Out, mask = 0x0001, data = 0x0002", "DigitalOut #7", 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Renumbering a decoded record changes its ports and nothing else of what was read.
TEST(GpioTraceMessage, ShiftedRecordKeepsTheRestAsRead) {
  auto gpio = decodeAs<GpioTraceMessage>(&GpioTraceMessage::create,
                                         buildRecord(MSGID_GPIO, 5, gpioPayload({{7, 2, 1, 2}, {9, 1, 3, 4}}, {0xAA}), 1));
  ASSERT_NE(gpio, nullptr);
  gpio->shiftChannel(0x10);
  EXPECT_EQ(written(*gpio), buildRecord(MSGID_GPIO, 5, gpioPayload({{0x17, 2, 1, 2}, {0x19, 1, 3, 4}}, {0xAA}), 1));
  gpio->addPort({1, AnalogTraceMessage::PORT_DIR_IN, 5, 6});
  EXPECT_EQ(written(*gpio),
            buildRecord(MSGID_GPIO, 5, gpioPayload({{0x17, 2, 1, 2}, {0x19, 1, 3, 4}, {1, 1, 5, 6}}), 1));
}

TEST(GpioTraceMessage, Failures) {
  const Failure direction = failure(&GpioTraceMessage::create, buildRecord(MSGID_GPIO, 1, gpioPayload({{0, 3, 0, 0}})));
  EXPECT_EQ(direction.code, 2);
  EXPECT_EQ(direction.text, "portDirection_t");
  EXPECT_EQ(direction.value, 3);
  // A bad direction in a later entry refuses the record too.
  EXPECT_EQ(failure(&GpioTraceMessage::create, buildRecord(MSGID_GPIO, 1, gpioPayload({{0, 1, 0, 0}, {1, 9, 0, 0}})))
                .code,
            2);
  for (size_t n = 0; n < GpioTraceMessage::kEntrySize; ++n) {
    const Failure f = failure(&GpioTraceMessage::create, buildRecord(MSGID_GPIO, 1, Bytes(n, 0)));
    EXPECT_EQ(f.code, 3) << n;
    EXPECT_EQ(f.text, "Invalid GpioTraceMessage length") << n;
  }
}

TEST(GpioTraceMessage, AccessorsChannelAndShift) {
  GpioTraceMessage gpio(1);
  EXPECT_EQ(gpio.getChannelName(), "none");
  EXPECT_EQ(gpio.getChannelKey(), 0xFFFF);
  EXPECT_EQ(lineBody(gpio), "  GPIO DATA   | ");
  gpio.addPort(entry(3, AnalogTraceMessage::PORT_DIR_OUT, 0x0F, 0x05));
  gpio.setModuleIndex(6);
  EXPECT_EQ(gpio.getChannelName(), "DigitalOut #3");
  EXPECT_EQ(gpio.getChannelKey(), makeChannelKey(12, 3, 6));
  EXPECT_EQ(gpio.getPortNumber(0), 3);
  EXPECT_EQ(gpio.getPortMask(0), 0x0F);
  EXPECT_EQ(gpio.getPortData(0), 0x05);
  EXPECT_EQ(gpio.getPortNumber(1), 0);
  EXPECT_EQ(gpio.getPortMask(1), 0);
  EXPECT_EQ(gpio.getPortData(1), 0);
  gpio.shiftChannel(2);
  EXPECT_EQ(gpio.getChannelName(), "DigitalOut #5");
  EXPECT_EQ(gpio.getChannelKey(), makeChannelKey(12, 5, 6));
  gpio.shiftChannel(-6);
  EXPECT_EQ(gpio.getPortNumber(0), 0xFFFF);
  EXPECT_EQ(gpio.getChannelKey(), makeChannelKey(12, 0xFF, 6));

  GpioTraceMessage odd(1);
  odd.addPort(entry(1, static_cast<AnalogTraceMessage::portDirection_t>(5), 0, 0));
  EXPECT_EQ(odd.getChannelName(), "");
  EXPECT_NE(lineBody(odd).find("dir = <unknown: 0x5>, mask"), std::string::npos) << lineBody(odd);
}

TEST(GpioTraceMessage, EqualityComparesEntriesOnly) {
  GpioTraceMessage a(1), b(2);
  a.addPort(entry(1, AnalogTraceMessage::PORT_DIR_IN, 2, 3));
  b.addPort(entry(1, AnalogTraceMessage::PORT_DIR_IN, 2, 3));
  b.setFlagWord(9);
  EXPECT_TRUE(a.equals(b));
  EXPECT_TRUE(a.equals(*a.clone()));
  const GpioPortEntry others[] = {entry(2, AnalogTraceMessage::PORT_DIR_IN, 2, 3),
                                  entry(1, AnalogTraceMessage::PORT_DIR_OUT, 2, 3),
                                  entry(1, AnalogTraceMessage::PORT_DIR_IN, 3, 3),
                                  entry(1, AnalogTraceMessage::PORT_DIR_IN, 2, 4)};
  for (const GpioPortEntry& other : others) {
    GpioTraceMessage c(1);
    c.addPort(other);
    EXPECT_FALSE(a.equals(c));
  }
  b.addPort(entry(1, AnalogTraceMessage::PORT_DIR_IN, 2, 3));
  EXPECT_FALSE(a.equals(b));
  EXPECT_FALSE(a.equals(GpioTraceMessage(1)));
}

TEST(GpioTraceMessage, WriterNeedsRoomForTheWholeRecord) {
  GpioTraceMessage gpio(1);
  gpio.addPort(entry(0, AnalogTraceMessage::PORT_DIR_IN, 0xFF, 1));
  ASSERT_EQ(gpio.getLength(), 19u);
  struct CapacityCase {
    size_t capacity;
    bool withSync;
  };
  // The length word, and with it the sync word, need room besides what the length word counts.
  const CapacityCase refused[] = {{18, false}, {19, false}, {20, false}, {22, true}};
  for (const CapacityCase& c : refused) {
    Bytes buffer(32, 0xEE);
    uint8_t* cursor = buffer.data();
    try {
      gpio.writeToByteArray(cursor, c.capacity, c.withSync);
      ADD_FAILURE() << "no exception for capacity " << c.capacity;
    } catch (const QDException& e) {
      const std::string text = e.what();
      EXPECT_EQ(text, "GpioTraceMessage::writeToByteArray: destination buffer to small. Size of message = 19, "
                      "size of buffer = " +
                          std::to_string(c.capacity));
    }
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(buffer, Bytes(32, 0xEE));
  }
  Bytes buffer(23, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(gpio.writeToByteArray(cursor, 23, true), 19u);
  EXPECT_EQ(cursor, buffer.data() + 23);
}

TEST(GpioTraceMessage, TooManyEntriesForTheLengthWordAreRefused) {
  GpioTraceMessage gpio(1);
  const size_t fit = (65535 - 12) / GpioTraceMessage::kEntrySize;
  for (size_t i = 0; i < fit + 1; ++i) gpio.addPort(entry(static_cast<uint16_t>(i), AnalogTraceMessage::PORT_DIR_IN, 1, 1));
  Bytes buffer(70000, 0xEE);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(gpio.writeToByteArray(cursor, buffer.size(), false), 0u);
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(buffer[0], 0xEE);
}

TEST(GpioTraceMessage, PrintRestoresTheStream) {
  GpioTraceMessage gpio(1);
  gpio.addPort(entry(0, AnalogTraceMessage::PORT_DIR_IN, 0xAB, 0));
  std::ostringstream ss;
  ss << std::hex << std::setfill('*') << std::left;
  gpio.print(ss);
  ss << '|' << 255 << std::setw(4) << 1;
  EXPECT_NE(ss.str().find("port =   1, dir = In , mask = 0x00ab, data = 000000|ff1***"), std::string::npos) << ss.str();
}

TEST(GpioTraceMessage, RecordRoundTrip) {
  expectRecordRoundTrip(buildRecord(MSGID_GPIO, 1'500'000, gpioPayload({{1, 1, 2, 3}}), 0x0404));
  expectRecordRoundTrip(buildRecord(MSGID_GPIO, 9, gpioPayload({{1, 1, 2, 3}, {4, 0, 5, 6}, {7, 2, 8, 9}}), 0x0505));
}

}  // namespace

}  // namespace GpioTraceMessageTest
