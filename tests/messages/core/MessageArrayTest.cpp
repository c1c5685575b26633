/*
 * Checks MessageArray, which keeps one raw record as bytes and reads or writes its fields by
 * offset. A record is a big-endian length word that does not count itself, the message ID, a flag
 * word, a time stamp at byte 6 and the payload from byte 14. The ID decides where the channel sits
 * in the payload and how the channel key is formed. Fields a record lacks are answered with fixed
 * values, such as 255 for the channel and -1 for the key.
 */
#include "messages/core/MessageArray.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/InvalidMessageException.h"
#include "MessageTestSupport.h"

namespace MessageArrayTest {

namespace {

using msgtest::Bytes;

// A held record whose payload starts with the given bytes.
MessageArray hold(uint16_t id, const Bytes& payload, uint32_t module = 0, uint64_t t = 0x1122) {
  // This record dies on return, so the array has to own a copy of the bytes. The module index is
  // not among them.
  const Bytes record = msgtest::buildRecord(id, t, payload);
  MessageArray a(record.data(), record.size());
  a.setModuleIndex(module);
  return a;
}

TEST(MessageArray, HeaderFields) {
  const Bytes record = msgtest::buildRecord(MSGID_CAN_EXT, 0x0102030405060708ull, {1, 2, 3});
  // Without a size argument the constructor takes the size from the length word: 15 + 2 = 17
  // bytes.
  MessageArray a(record.data());
  EXPECT_EQ(a.getRecordSize(), 17u);
  EXPECT_EQ(a.getRecordLength(false), 15u);
  EXPECT_EQ(a.getRecordLength(true), 15u) << "no remembered length yet";
  a.setCachedLength(99);
  // The remembered length answers only when asked for with true; the length word in the record
  // stays 15.
  EXPECT_EQ(a.getRecordLength(true), 99u);
  EXPECT_EQ(a.getRecordLength(false), 15u);
  EXPECT_EQ(a.getMessageId(), MSGID_CAN_EXT);
  EXPECT_EQ(a.getTimeStamp(), 0x0102030405060708ull);
  a.setTimeStamp(7);
  EXPECT_EQ(a.getTimeStamp(), 7u);
  EXPECT_EQ(readUInt64BE(a.getData() + 6), 7u);
  Bytes out(4);
  a.copyTo(out.data(), 4);
  EXPECT_EQ(out, (Bytes{0x00, 0x0F, 0x00, 0x0B}));
}

TEST(MessageArray, ShortRecordsAnswerNoneAndStayUnchanged) {
  // Length word 6: eight bytes in all, no time stamp.
  const Bytes shortRecord = {0x00, 0x06, 0x00, 0x03, 0x00, 0x00, 0xAA, 0xBB};
  MessageArray a(shortRecord.data(), shortRecord.size());
  EXPECT_EQ(a.getRecordSize(), 8u);
  EXPECT_EQ(a.getTimeStamp(), 0u);
  // The time stamp would need bytes 6 to 13, but the record ends with byte 7. The setters must
  // neither write past the end nor touch the two bytes that are there.
  a.setTimeStamp(5);
  a.setChannel(4);
  EXPECT_EQ(Bytes(a.getRawBytes().begin(), a.getRawBytes().end()), shortRecord);
  EXPECT_EQ(a.getChannel(), 255);
  EXPECT_EQ(a.getChannelKey(), -1);

  // Header only: the time stamp is there, the channel byte is not.
  MessageArray mii = hold(MSGID_MII, {});
  EXPECT_EQ(mii.getTimeStamp(), 0x1122u);
  EXPECT_EQ(mii.getChannel(), 255);
  EXPECT_EQ(mii.getChannelKey(), -1);
  MessageArray analog = hold(MSGID_ANALOG, {});
  // A type with ports but no payload counts 0; types without ports give -1, as PortCount shows.
  EXPECT_EQ(analog.getPortCount(), 0);

  // The length word promises more bytes than are passed, so the constructor that knows the size
  // throws.
  const Bytes claimsMore = msgtest::buildRecord(msgtest::RecordFields{MSGID_SERIAL, 0, {1}, 0, false, 20});
  EXPECT_THROW(MessageArray(claimsMore.data(), claimsMore.size()), InvalidMessageException);
}

TEST(MessageArray, ChannelAndKeyByMessageId) {
  struct Case {
    uint16_t id;
    Bytes payload;
    uint8_t channel;  // getChannel
    int64_t key;      // getChannelKey with module index 2
  };
  // A key holds the module index from bit 32 up, the bus type from bit 8 and the channel in the
  // low byte: module 2, bus type 6, channel 3 give 0x0000000200000603. ECL keys leave out channel
  // and module index. For MOST the first payload byte selects a kind that takes the channel's
  // place, and GPS puts 0 there. PHY status records name the bus type in their first payload byte,
  // and test tools have a channel but no key.
  const Case cases[] = {
      {MSGID_SERIAL, {3}, 3, makeChannelKey(BUSID_SERIAL, 3, 2)},
      {MSGID_ETHERNET_RX, {3}, 3, 0x0000000200000603ll},
      {MSGID_ETHERNET_TX, {4}, 4, makeChannelKey(BUSID_ETHERNET, 4, 2)},
      {MSGID_LIN, {5}, 5, makeChannelKey(BUSID_LIN, 5, 2)},
      {MSGID_ECL, {7}, 255, 0x0E00},
      {MSGID_CAN_EXT, {6}, 6, makeChannelKey(BUSID_CAN, 6, 2)},
      {MSGID_TTY, {1}, 1, makeChannelKey(BUSID_TTY, 1, 2)},
      {MSGID_MII, {9, 9, 2}, 2, makeChannelKey(BUSID_MII, 2, 2)},
      {MSGID_MOST150, {18}, 255, makeChannelKey(BUSID_MOST150, MOSTKIND_MEP, 2)},
      {MSGID_MOST150, {240}, 255, makeChannelKey(BUSID_MOST150, MOSTKIND_CTRL, 2)},
      {MSGID_MOST150, {32}, 255, makeChannelKey(BUSID_MOST150, MOSTKIND_SYNC, 2)},
      {MSGID_MOST150, {7}, 255, makeChannelKey(BUSID_MOST150, MOSTKIND_UNDEF, 2)},
      {MSGID_MOST25, {17}, 255, makeChannelKey(BUSID_MOST25, MOSTKIND_MDP, 2)},
      {MSGID_MOST25, {2}, 255, makeChannelKey(BUSID_MOST25, MOSTKIND_UNDEF, 2)},
      {MSGID_ANALOG, {0x01, 0x05}, 5, makeChannelKey(BUSID_ANALOG, 5, 2)},
      {MSGID_GPIO, {0x00, 0x08}, 8, makeChannelKey(BUSID_GPIO, 8, 2)},
      {MSGID_FLEXRAY_EXT, {0, 3}, 3, makeChannelKey(BUSID_FLEXRAY, 3, 2)},
      {MSGID_GPS, {4}, 255, makeChannelKey(BUSID_GPS, 0, 2)},
      {MSGID_CCP_CRO, {0, 0, 1}, 1, makeChannelKey(BUSID_CCP_XCP, 1, 2)},
      {MSGID_CCP_DTO, {0, 0, 2}, 2, makeChannelKey(BUSID_CCP_XCP, 2, 2)},
      {MSGID_XCP, {0, 0, 3}, 3, makeChannelKey(BUSID_CCP_XCP, 3, 2)},
      {MSGID_ECU_LOG, {0, 0, 4}, 4, makeChannelKey(BUSID_CCP_XCP, 4, 2)},
      {MSGID_PHY_STATUS, {BUSID_ETHERNET, 6}, 6, makeChannelKey(BUSID_ETHERNET, 6, 2)},
      {MSGID_PHY_STATUS_EXT, {BUSID_CAN, 1}, 1, makeChannelKey(BUSID_CAN, 1, 2)},
      {MSGID_TESTTOOLS, {0, 1, 7}, 7, -1},
      {MSGID_MARKER, {1, 2, 3}, 255, -1},
      {MSGID_CONTAINER, {1, 2, 3}, 255, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ID 0x" << std::hex << c.id);
    MessageArray a = hold(c.id, c.payload, 2);
    EXPECT_EQ(a.getChannel(), c.channel);
    EXPECT_EQ(a.getChannelKey(), c.key);
    // The static variant gets bare bytes and the module index as arguments and must agree with the
    // held record.
    EXPECT_EQ(MessageArray::channelKeyOf(a.getData(), a.getRecordSize(), 2), c.key) << "in place";
  }
}

// The bytes channelKeyBytes leaves out never change a key: records of one ID and member that
// differ only there are one channel to whoever remembers keys by those bytes.
TEST(MessageArray, KeyBytesNameEveryByteTheKeyDependsOn) {
  std::vector<uint16_t> ids;
  for (uint16_t id = 0; id < 0x400; ++id) ids.push_back(id);
  ids.push_back(MSGID_INVALID);
  for (uint16_t id : ids) {
    SCOPED_TRACE(testing::Message() << "ID 0x" << std::hex << id);
    const uint32_t mask = MessageArray::channelKeyBytes(id);
    Bytes record = msgtest::buildRecord(id, 0x1122, {0x12, 0x34, 0x56, 0x78});
    const int64_t key = MessageArray::channelKeyOf(record.data(), record.size(), 3);
    for (size_t byte = 0; byte < 3; ++byte) {
      // The mask has one byte for each of payload bytes 0 to 2, the first one highest: byte 0 is
      // looked up with a shift of 16, byte 2 with 0. Nonzero means the key may depend on that
      // byte, so only the others are varied.
      if ((mask >> (8 * (2 - byte)) & 0xFF) != 0) continue;
      const uint8_t kept = record[14 + byte];
      for (int value = 0; value < 256; ++value) {
        record[14 + byte] = static_cast<uint8_t>(value);
        ASSERT_EQ(MessageArray::channelKeyOf(record.data(), record.size(), 3), key) << "byte " << 14 + byte;
      }
      record[14 + byte] = kept;
    }
  }
}

// A reused record takes each run of bytes whole, longer or shorter than the one before.
TEST(MessageArray, ReusedBytesTakeEachRunWhole) {
  const Bytes longer = msgtest::buildRecord(MSGID_ETHERNET_RX, 5, Bytes(300, 0xAB));
  const Bytes shorter = msgtest::buildRecord(MSGID_CAN_EXT, 6, {1, 2, 3});
  MessageArray a(shorter.data());
  // Sizes go 314, 17, 314, 17, so leftovers of a longer run or a stale size would show.
  for (const Bytes* run : {&longer, &shorter, &longer, &shorter}) {
    a.getRawBytes().assign(run->data(), run->data() + run->size());
    EXPECT_EQ(Bytes(a.getRawBytes().begin(), a.getRawBytes().end()), *run);
  }
  a.getRawBytes().assign(longer.data(), longer.data());
  EXPECT_TRUE(a.getRawBytes().empty());
}

// The field's place and width depend on the ID: one byte at record byte 14 for CAN, 15 for FlexRay
// and 16 for XCP, but two bytes from 14 for GPIO.
TEST(MessageArray, SetChannelWritesTheIdsField) {
  MessageArray can = hold(MSGID_CAN_EXT, {1, 0xAA});
  can.setChannel(9);
  EXPECT_EQ(can.getRawBytes()[14], 9);
  MessageArray fr = hold(MSGID_FLEXRAY_EXT, {1, 2});
  fr.setChannel(9);
  EXPECT_EQ(fr.getRawBytes()[15], 9);
  MessageArray xcp = hold(MSGID_XCP, {1, 2, 3});
  xcp.setChannel(9);
  EXPECT_EQ(xcp.getRawBytes()[16], 9);
  MessageArray gpio = hold(MSGID_GPIO, {0x12, 0x34, 0x56});
  gpio.setChannel(9);
  // The 16-bit channel is written whole, so 0x12 becomes 0, while the byte behind it stays.
  EXPECT_EQ(Bytes(gpio.getRawBytes().begin() + 14, gpio.getRawBytes().end()), (Bytes{0x00, 0x09, 0x56}));
  MessageArray tt = hold(MSGID_TESTTOOLS, {0, 1, 2});
  tt.setChannel(9);
  EXPECT_EQ(tt.getTesttoolsChannel(), 2) << "test-tool channels change only through setTesttoolsChannel";
  tt.setTesttoolsChannel(9);
  EXPECT_EQ(tt.getTesttoolsChannel(), 9);
  EXPECT_EQ(tt.getTesttoolsInterface(), 1);
  MessageArray marker = hold(MSGID_MARKER, {1, 2, 3});
  const Bytes before(marker.getRawBytes().begin(), marker.getRawBytes().end());
  marker.setChannel(9);
  EXPECT_EQ(Bytes(marker.getRawBytes().begin(), marker.getRawBytes().end()), before);
}

TEST(MessageArray, PortCount) {
  // Only whole ports count: 18 payload bytes hold two analog ports, and one byte less leaves one.
  EXPECT_EQ(hold(MSGID_ANALOG, Bytes(18)).getPortCount(), 2);
  EXPECT_EQ(hold(MSGID_ANALOG, Bytes(17)).getPortCount(), 1);
  EXPECT_EQ(hold(MSGID_GPIO, Bytes(21)).getPortCount(), 3);
  EXPECT_EQ(hold(MSGID_CAN_EXT, Bytes(21)).getPortCount(), -1);
}

TEST(MessageArray, SameMessageComparesPayloadsOnly) {
  // Time stamp (1 and 2) and module index (0 and 5) differ here without effect; ID, payload length
  // and payload bytes decide.
  EXPECT_TRUE(hold(MSGID_CAN_EXT, {1, 2, 3}, 0, 1).isSameMessage(hold(MSGID_CAN_EXT, {1, 2, 3}, 5, 2)));
  EXPECT_FALSE(hold(MSGID_CAN_EXT, {1, 2, 3}).isSameMessage(hold(MSGID_CAN_EXT, {1, 2, 4})));
  EXPECT_FALSE(hold(MSGID_CAN_EXT, {1, 2, 3}).isSameMessage(hold(MSGID_LIN, {1, 2, 3})));
  EXPECT_FALSE(hold(MSGID_CAN_EXT, {1, 2, 3}).isSameMessage(hold(MSGID_CAN_EXT, {1, 2})));
  EXPECT_FALSE(hold(MSGID_STARTUP, {}).isSameMessage(hold(MSGID_STARTUP, {}))) << "no payload, no duplicate";
  MessageArray a = hold(MSGID_CAN_EXT, {1});
  MessageArray b = hold(MSGID_CAN_EXT, {1});
  b.setCachedLength(40);
  EXPECT_TRUE(a.isSameMessage(b)) << "remembered lengths are not consulted";
}

TEST(MessageArray, WriteHexBytesUsesTheStreamsBaseAndFill) {
  const uint8_t bytes[] = {0x0A, 0xFF, 0x01};
  std::ostringstream os;
  os << std::hex << std::setfill('0');
  // Each byte gets a width of 2, with a space between bytes but none after the last.
  writeHexBytes(os, bytes, 2);
  EXPECT_EQ(os.str(), "0a ff");
  os.str("");
  // Clearing the text keeps the format flags, so base and fill are set anew. In decimal 255 takes
  // three characters and 1 is padded, hence the double space.
  os << std::dec << std::setfill(' ');
  writeHexBytes(os, bytes, 3);
  EXPECT_EQ(os.str(), "10 255  1");
  os.str("");
  writeHexBytes(os, bytes, 0);
  EXPECT_EQ(os.str(), "");
}

}  // namespace

}  // namespace MessageArrayTest
