#include "messages/core/MessageRecycler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "MessageTestSupport.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"

namespace MessageRecyclerTest {

using msgtest::Bytes;

namespace {

struct Record {
  const char* name;
  Bytes bytes;
  bool decodes;
};

Bytes payloadOf(std::initializer_list<uint8_t> head, size_t filler = 0, uint8_t seed = 1) {
  Bytes payload(head);
  for (size_t i = 0; i < filler; ++i) payload.push_back(static_cast<uint8_t>(seed + 7 * i));
  return payload;
}

Bytes record(uint16_t id, const Bytes& payload, uint16_t flagWord = 0) {
  return msgtest::buildRecord(id, 1700000000123456 + payload.size(), payload, flagWord);
}

// Every way each recycled kind decodes, with records that decode into each of its states and
// records the decoder refuses.
std::vector<Record> records() {
  return {
      // Ethernet received: capture kinds with and without their own fields, an empty frame.
      {"ethernet raw", record(MSGID_ETHERNET_RX, payloadOf({0, 1}, 60), 0x0102), true},
      {"ethernet spy", record(MSGID_ETHERNET_RX, payloadOf({1, 5}, 14, 9)), true},
      {"ethernet dlt", record(MSGID_ETHERNET_RX, payloadOf({2, 3, 'E', 'C', 0, '1'}, 10)), true},
      {"ethernet mii", record(MSGID_ETHERNET_RX, payloadOf({3, 8, 0, 0, 0, 0x5A, 0, 5, 1, 2, 3, 4, 5, 6, 7})), true},
      {"ethernet empty", record(MSGID_ETHERNET_RX, payloadOf({4, 1})), true},
      {"ethernet dlt cut", record(MSGID_ETHERNET_RX, payloadOf({2, 3, 'E', 'C'})), false},
      {"ethernet mii past end", record(MSGID_ETHERNET_RX, payloadOf({3, 8, 0, 0, 0, 1, 0, 50, 1, 2, 3})), false},
      {"ethernet kind 10", record(MSGID_ETHERNET_RX, payloadOf({0, 10}, 8)), false},
      // Ethernet sent: no empty frame.
      {"ethernet tx", record(MSGID_ETHERNET_TX, payloadOf({0, 1}, 8)), true},
      {"ethernet tx dlt", record(MSGID_ETHERNET_TX, payloadOf({1, 3, 'A', 'B', 'C', 'D'}, 3)), true},
      {"ethernet tx empty", record(MSGID_ETHERNET_TX, payloadOf({0, 1})), false},
      // LIN: frames (more bytes than kept, bytes behind), wake-ups with and without a rest.
      {"lin frame", record(MSGID_LIN, payloadOf({0, 0, 0, 52, 1, 0, 2, 0, 0, 50, 5, 0, 0x3C, 9}, 9)), true},
      {"lin frame long", record(MSGID_LIN, payloadOf({1, 0x08, 0, 52, 1, 0, 2, 0, 0, 50, 5, 0, 0x11, 12}, 12)), true},
      {"lin frame rest", record(MSGID_LIN, payloadOf({0, 0, 0, 52, 1, 0, 2, 0, 0, 50, 5, 0, 0x3D, 2, 7, 8, 0xEE})),
       true},
      {"lin no response", record(MSGID_LIN, payloadOf({0, 0, 0, 52, 1, 0, 2, 0, 0, 50, 5, 0, 0x3D, 0})), true},
      {"lin wake-up", record(MSGID_LIN, payloadOf({2, 1, 0, 52, 0x0B, 0xB8, 9, 9, 9})), true},
      {"lin wake-up bare", record(MSGID_LIN, payloadOf({2, 1, 0, 52, 0x0B, 0xB8})), true},
      {"lin frame cut", record(MSGID_LIN, payloadOf({0, 0, 0, 52, 1, 0, 2, 0, 0, 50, 5, 0, 0x3C, 8, 1, 2, 3})), false},
      {"lin fields cut", record(MSGID_LIN, payloadOf({0, 0, 0, 52, 1, 0, 2})), false},
      // FlexRay: frames with and without words, a symbol, raw data; an unnamed kind, words cut.
      {"flexray static", record(MSGID_FLEXRAY_EXT, payloadOf({16, 2, 0, 9, 3, 0, 17, 3, 0x12, 0x34, 5, 1, 2, 3, 4, 5, 6,
                                                               0xAA, 0xBB, 0xCC})),
       true},
      {"flexray dynamic", record(MSGID_FLEXRAY_EXT, payloadOf({17, 3, 0, 0, 0x0C, 0x7F, 0xFF, 0, 0x7F, 0xFF, 63, 1, 2,
                                                                3})),
       true},
      {"flexray symbol", record(MSGID_FLEXRAY_EXT, payloadOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})), true},
      {"flexray raw", record(MSGID_FLEXRAY_EXT, payloadOf({18, 1, 0, 7}, 7)), true},
      {"flexray kind 7", record(MSGID_FLEXRAY_EXT, payloadOf({7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})), false},
      {"flexray words cut", record(MSGID_FLEXRAY_EXT, payloadOf({16, 2, 0, 9, 3, 0, 17, 5, 0x12, 0x34, 5, 1, 2, 3, 4})),
       false},
      // Serial: a line, DLT with its ECU id (whole and cut), a count past the end.
      {"serial line", record(MSGID_SERIAL, payloadOf({2, 0, 0, 0, 21, 'I', '/', 'b', 'o', 'o', 't', ':', ' ', 's', 't',
                                                      'e', 'p', ' ', '4', '2', ' ', 'o', 'k', '!', '\r', '\n'})),
       true},
      {"serial dlt", record(MSGID_SERIAL, payloadOf({3, 3, 1, 0, 9, 'S', 'E', 'C', 'U', 'D', 'L', 'S', 1, 0})), true},
      {"serial dlt cut", record(MSGID_SERIAL, payloadOf({3, 3, 0, 0, 2, 'S', 'E'})), true},
      {"serial short", record(MSGID_SERIAL, payloadOf({2, 0, 4, 0, 40, 'a', 'b', 'c'})), true},
      {"serial kind 5", record(MSGID_SERIAL, payloadOf({2, 5, 0, 0, 1, 'a'})), false},
      {"serial fields cut", record(MSGID_SERIAL, payloadOf({2, 0, 0})), false},
      // MOST25 control frames: with data, with trailer words and a reserved word, a length word
      // beyond the data; a status out of range, a body cut short, an unnamed kind. A status
      // frame is of another class and goes to the factory.
      {"most control", record(MSGID_MOST25, payloadOf({0, 1, 0, 0, 3, 0x80, 0x01, 0, 0, 10, 0, 0x01, 0x00, 7, 8, 9,
                                                       0x12, 0x34, 0, 1})),
       true},
      {"most control trailer", record(MSGID_MOST25, payloadOf({0, 2, 0x55, 0x66, 3, 0x80, 0x01, 0, 0, 8, 0, 0x01, 0x00,
                                                               7, 0x12, 0x34, 0, 1, 0xAB, 0xCD, 0x12, 0x34})),
       true},
      {"most control word past data", record(MSGID_MOST25, payloadOf({0, 0, 0, 0, 3, 0x80, 0x01, 0, 0, 40, 0, 0x01, 0x00,
                                                                      7, 8, 0x12, 0x34, 0, 1})),
       true},
      {"most status", record(MSGID_MOST25, payloadOf({240, 1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0})), true},
      {"most control status 4", record(MSGID_MOST25, payloadOf({0, 4, 0, 0, 3, 0x80, 0x01, 0, 0, 7, 0, 0x01, 0x00, 0x12,
                                                                0x34, 0, 1})),
       false},
      {"most control cut", record(MSGID_MOST25, payloadOf({0, 0, 0, 0, 3, 0x80, 0x01, 0, 0, 7, 0})), false},
      {"most kind 9", record(MSGID_MOST25, payloadOf({9, 0, 0, 0}, 13)), false},
  };
}

std::string hexOf(const std::vector<uint8_t>& bytes) {
  std::ostringstream os;
  os << std::hex;
  for (const uint8_t b : bytes) os << unsigned{b} << '.';
  return os.str();
}

// Everything a reader of the message can see: its class, the bytes it writes back, its text,
// the header fields and extras, and what each recycled class tells beyond its text.
std::string stateOf(const MessageBase& m) {
  std::ostringstream os;
  std::vector<uint8_t> bytes;
  m.serialize(bytes, false, false);
  os << typeid(m).name() << " | " << hexOf(bytes) << " | " << m.toString() << " | " << m.getMessageId() << ' '
     << m.getTimeStamp() << ' ' << m.getFlagWord() << ' ' << m.getModuleIndex() << " '" << m.getSourceName() << "' "
     << m.getByteArray().size() << ' ' << m.getLength() << ' ' << m.getChannelKey() << ' ' << m.getChannelName();
  if (const auto* invalid = dynamic_cast<const InvalidMessage*>(&m)) {
    os << " | invalid " << invalid->getErrorCode() << ' ' << invalid->getRecordedMessageId() << ' '
       << invalid->getDescription() << ' ' << invalid->getInvalidEnumTypeName() << ' ' << invalid->getInvalidEnumValue()
       << ' ' << hexOf(invalid->getPayload());
  }
  if (const auto* ethernet = dynamic_cast<const EthernetTraceMessage*>(&m)) {
    os << " | ethernet " << unsigned{ethernet->getChannel()} << ' ' << ethernet->getProtocol() << " '"
       << ethernet->getEcuId() << "' " << ethernet->getMiiStatus() << ' ' << hexOf(ethernet->getFrame());
  }
  if (const auto* lin = dynamic_cast<const LINTraceMessage*>(&m)) {
    os << " | lin " << lin->getLinMessageType() << ' ' << unsigned{lin->getStatus()} << ' ' << lin->getFrameTime() << ' '
       << lin->getBreakTime() << ' ' << lin->getDelimiterTime() << ' ' << lin->getFullHeaderTime() << ' '
       << unsigned{lin->getLinId()} << ' ' << static_cast<int>(lin->getFrameKind(false)) << ' '
       << unsigned{lin->getChecksumModel(false)} << ' ' << hexOf(*lin);
  }
  if (const auto* flexRay = dynamic_cast<const FlexRayExtTraceMessage*>(&m)) {
    const FlexRayFrame& frame = flexRay->getFrame();
    os << " | flexray " << unsigned{flexRay->getFrameType()} << ' ' << unsigned{flexRay->getChannel()} << ' '
       << flexRay->getHeader().getRawByteCount() << ' ' << unsigned{frame.getStoredPayloadLength()} << ' '
       << frame.getWords().size() << ' ' << hexOf(frame.getPayloadBytes()) << ' ' << hexOf(frame.getTrailerCrc())
       << ' ' << hexOf(flexRay->getInvalidData()) << ' ' << flexRay->isHeaderCrcValid() << flexRay->isFrameCrcValid();
  }
  if (const auto* most = dynamic_cast<const MOST25TraceControlMessage*>(&m)) {
    os << " | most " << unsigned{most->getMostMessageType()} << ' ' << unsigned{most->getStatus()} << ' '
       << most->getTrailerWord1() << ' ' << most->getTrailerWord2() << ' ' << unsigned{most->getRType()} << ' '
       << most->getTargetAddress() << ' ' << most->getMsgLength() << ' ' << most->getSourceAddress() << ' '
       << most->getDataLength() << ' ' << most->getCrc() << ' ' << unsigned{most->getAck()};
  }
  if (const auto* serial = dynamic_cast<const SerialDataTraceMessage*>(&m)) {
    os << " | serial " << unsigned{serial->getChannel()} << ' ' << serial->getProtocol() << ' '
       << unsigned{serial->getErrorFlags()} << " '" << serial->getEcuId() << "' "
       << hexOf(std::vector<uint8_t>(serial->getData().begin(), serial->getData().end()));
    std::ostringstream dump;
    dump << std::hex << m;
    os << ' ' << dump.str();
  }
  return os.str();
}

// A message decoded from the record and then changed by its user in every way a message can be.
std::unique_ptr<MessageBase> usedMessage(const Bytes& bytes) {
  std::unique_ptr<MessageBase> message = createMessage(bytes.data(), bytes.size());
  message->setSourceName("used");
  message->setModuleIndex(7);
  message->setFlagWord(0xBEEF);
  message->shiftChannel(3);
  message->updateByteArray(false, false);
  return message;
}

class Recycler : public ::testing::Test {
 protected:
  void SetUp() override { registerAllMessageFactories(); }
};

// Decoded into a spent message of its kind, whatever that message held and its user changed,
// a record gives what the factory gives for it, and the spent message is the one handed out;
// a record the decoder refuses gives the factory's InvalidMessage, and a record of another class
// of the ID the factory's message, the spent message kept for a record of its own.
TEST_F(Recycler, DecodesIntoSpentMessagesAsTheFactoryDecodes) {
  const std::vector<Record> all = records();
  size_t recycled = 0;
  for (const Record& target : all) {
    const std::unique_ptr<MessageBase> fresh = createMessage(target.bytes.data(), target.bytes.size());
    ASSERT_NE(fresh, nullptr) << target.name;
    ASSERT_EQ(fresh->getMessageId() != MSGID_INVALID, target.decodes) << target.name;
    const uint16_t id = readUInt16BE(target.bytes.data() + 2);
    for (const Record& spent : all) {
      if (!spent.decodes || readUInt16BE(spent.bytes.data() + 2) != id) continue;
      SCOPED_TRACE(std::string(target.name) + " into " + spent.name);
      MessageRecycler recycler;
      std::unique_ptr<MessageBase> used = usedMessage(spent.bytes);
      const MessageBase* usedAt = used.get();
      const bool sameClass = typeid(*used) == typeid(*fresh);
      recycler.recycle(std::move(used));
      const bool kept = recycler.keptCount() == 1;
      const std::unique_ptr<MessageBase> decoded = recycler.create(target.bytes.data(), target.bytes.size());
      ASSERT_NE(decoded, nullptr);
      EXPECT_EQ(stateOf(*decoded), stateOf(*fresh));
      // A spent message that ended may have left its memory to the factory's message: only a
      // message decoded into it is known by its address.
      if (!target.decodes || !kept) continue;
      if (!sameClass) {
        // A record of another class of the ID: the spent message waits for one of its own.
        EXPECT_EQ(recycler.keptCount(), 1u);
      } else {
        EXPECT_EQ(decoded.get(), usedAt);
        EXPECT_EQ(recycler.keptCount(), 0u);
        EXPECT_TRUE(decoded->equals(*fresh));
        EXPECT_TRUE(fresh->equals(*decoded));
        ++recycled;
      }
    }
  }
  EXPECT_GT(recycled, 50u);
}

// What is kept: messages of the recycled kinds' own classes, at most kKeptPerKind of each kind;
// no other class, no subclass, nothing of the kinds without buffers of their own.
TEST_F(Recycler, KeepsOnlyItsKindsOwnClassesAndBoundsThem) {
  struct DerivedLin : LINTraceMessage {
    DerivedLin() : LINTraceMessage(1, 0, 1, 52, 10) {}
  };
  const std::vector<Record> all = records();
  const Bytes& lin = all[11].bytes;
  const Bytes& ethernet = all[0].bytes;
  ASSERT_STREQ(all[11].name, "lin frame");
  MessageRecycler recycler;
  recycler.recycle(nullptr);
  recycler.recycle(std::make_unique<DerivedLin>());
  recycler.recycle(std::make_unique<CANExtTraceMessage>(1, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 0, 0x100, nullptr));
  recycler.recycle(createMessage(all[7].bytes.data(), all[7].bytes.size()));  // an InvalidMessage
  EXPECT_EQ(recycler.keptCount(), 0u);
  for (size_t i = 0; i < MessageRecycler::kKeptPerKind + 5; ++i) recycler.recycle(usedMessage(lin));
  EXPECT_EQ(recycler.keptCount(), MessageRecycler::kKeptPerKind);
  for (int i = 0; i < 3; ++i) recycler.recycle(usedMessage(ethernet));
  EXPECT_EQ(recycler.keptCount(), MessageRecycler::kKeptPerKind + 3);
  // A kind with nothing kept decodes as the factory does.
  MessageRecycler empty;
  const std::unique_ptr<MessageBase> decoded = empty.create(lin.data(), lin.size());
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(stateOf(*decoded), stateOf(*createMessage(lin.data(), lin.size())));
}

// A factory registered in place of the one a kind stands in for decides what its records become:
// the kept messages are not decoded into.
TEST_F(Recycler, LeavesAReplacedFactoryItsRecords) {
  const std::vector<Record> all = records();
  const Bytes& lin = all[11].bytes;
  const MessageFactory original = findMessageFactory(MSGID_LIN);
  ASSERT_EQ(original, &LINTraceMessage::create);
  MessageRecycler recycler;
  recycler.recycle(usedMessage(lin));
  ASSERT_TRUE(registerMessageFactory(MSGID_LIN, nullptr));
  ASSERT_TRUE(registerMessageFactory(MSGID_LIN, [](const uint8_t*, size_t) -> std::unique_ptr<MessageBase> {
    throw InvalidMessageException(InvalidMessageException::kInvalidLength, "refused by the test");
  }));
  const std::unique_ptr<MessageBase> decoded = recycler.create(lin.data(), lin.size());
  registerMessageFactory(MSGID_LIN, nullptr);
  registerMessageFactory(MSGID_LIN, original);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->getMessageId(), MSGID_INVALID);
  EXPECT_EQ(recycler.keptCount(), 1u);
}

}  // namespace
}  // namespace MessageRecyclerTest
