#include "messages/containers/ContainerMessage.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "common/ClientLogHandler.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/ByteReader.h"
#include "messages/core/ByteWriter.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/QDException.h"
#include "ContainerTestSupport.h"
#include "MessageTestSupport.h"
#include "PayloadMessage.h"
#include "support/CapturedLines.h"

namespace ContainerMessageTest {

namespace {

using msgtest::Bytes;
using MessageList = ContainerMessage::MessageList;

constexpr uint16_t kFrameId = 0x7C01;  // an ID of no real record, registered by the fixture

using msgtest::PayloadMessage;

// Stand-ins for the bus frames a container carries.
std::shared_ptr<PayloadMessage> frame(uint64_t timeStamp, Bytes payload) {
  return std::make_shared<PayloadMessage>(kFrameId, timeStamp, std::move(payload));
}

// The listener gets the line and no context argument, so the lines have to go to an object at
// namespace level.
testsupport::CapturedLines g_log;
void collectLog(const char* line) { g_log.add(line); }

// Ends each line with a newline, so one search covers the whole log and an empty log gives an
// empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// The sync word is on by default because records inside a container start with one. With it the
// header takes 16 bytes, so a payload of three bytes gives a record of 19.
Bytes frameRecord(uint64_t timeStamp, const Bytes& payload, bool withSync = true) {
  return msgtest::buildRecord(kFrameId, timeStamp, payload, 0, withSync);
}

Bytes concat(std::initializer_list<Bytes> parts);

// Two stand-in frames packed by the compressor.
Bytes compressedAB() {
  // The container is a temporary that ends with this statement; returning Bytes by value copies
  // the payload out in time.
  return ContainerMessage(true, ContainerMessage::MessageList{std::make_shared<PayloadMessage>(kFrameId, 10, Bytes{1, 2, 3}),
                                                              std::make_shared<PayloadMessage>(kFrameId, 20, Bytes{4, 5, 6, 7})})
      .getPayload();
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A container record built field by field.
Bytes containerRecord(uint8_t count, uint8_t compression, const Bytes& channels, const Bytes& afterChannels,
                      uint16_t blockSize = 4096, uint16_t pId = kFrameId, uint64_t lastMsgTime = 0,
                      uint16_t flagWord = 0, uint64_t timeStamp = 1) {
  // The fixed fields take 15 bytes: pId 2, count 1, compression 1, last time 8, block size 2,
  // channel count 1. Behind the 14 bytes of length word and header, the count is byte 16, the
  // compression byte 17 and the first channel byte 29. Count, compression and block size are
  // written as given, so a record can contradict its own payload. Fill bytes are not added here; a
  // case that wants them puts them at the front of afterChannels.
  Bytes p;
  msgtest::append16(p, pId);
  msgtest::append8(p, count);
  msgtest::append8(p, compression);
  msgtest::append64(p, lastMsgTime);
  msgtest::append16(p, blockSize);
  msgtest::append8(p, static_cast<uint8_t>(channels.size()));
  p.insert(p.end(), channels.begin(), channels.end());
  p.insert(p.end(), afterChannels.begin(), afterChannels.end());
  return msgtest::buildRecord(MSGID_CONTAINER, timeStamp, p, flagWord);
}

std::unique_ptr<ContainerMessage> parseContainer(const Bytes& record) {
  // The base pointer has to release the message before the derived pointer takes it, or both would
  // delete it.
  std::unique_ptr<MessageBase> m = ContainerMessage::parse(record.data(), record.size());
  return std::unique_ptr<ContainerMessage>(dynamic_cast<ContainerMessage*>(m.release()));
}

// Without the sync word a record starts at its length word, and the byte offsets used in the tests
// count from there. A return of 0 means that nothing was written.
Bytes serialized(const MessageBase& m, bool withSync = false) {
  Bytes out;
  EXPECT_NE(m.serialize(out, withSync, false), 0u);
  return out;
}

class ContainerMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msgtest::registerFactoriesForTest();
    registerMessageFactory(kFrameId, &PayloadMessage::parse);
    ClientLogHandler::addLogListener(collectLog);
    g_log.take();
  }
  // Listener and factory table outlive the fixture, so both entries are undone here and do not
  // reach later tests.
  void TearDown() override {
    ClientLogHandler::removeLogListener(collectLog);
    registerMessageFactory(kFrameId, nullptr);
  }

  const Bytes payloadA{1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes payloadB{'C', 'A', 'N', ' ', '0', 'x', '1', 'A', '2', ' ', 'o', 'k'};
  // Each call makes new message objects, so results of two calls can be compared with equals but
  // not by pointer. Packed, the two records take 16 + 8 and 16 + 12 bytes, 52 in total.
  MessageList twoFrames() const {
    return {frame(1000, payloadA), frame(2000, payloadB)};
  }
};

// Messages packed, written, read back through the factory and unpacked, plain and compressed.
TEST_F(ContainerMessageTest, PackWriteReadUnpack) {
  for (bool compression : {false, true}) {
    SCOPED_TRACE(compression ? "compressed" : "plain");
    const MessageList frames = twoFrames();
    ContainerMessage c(compression, frames);
    const Bytes packed = concat({frameRecord(1000, payloadA), frameRecord(2000, payloadB)});

    EXPECT_EQ(c.getPId(), kFrameId);
    EXPECT_EQ(c.getNumOfMsg(), 2u);
    EXPECT_EQ(c.getTimeStamp(), 1000u);
    EXPECT_EQ(c.getLastMsgTime(), 2000u);
    EXPECT_EQ(c.getBlockSize(), packed.size());
    EXPECT_EQ(c.isCompressed(), compression);
    if (compression) {
      // Short data can grow when compressed, so the limit leaves a little room: the payload must
      // stay below 52 + 8 = 60 bytes.
      EXPECT_LT(c.getPayload().size(), packed.size() + 8);
    } else {
      EXPECT_EQ(c.getPayload(), packed);
    }
    // Built containers hold both: the shared messages and the payload.
    ASSERT_EQ(c.getMessages().size(), 2u);
    // Pointer equality: a container built from a list of shared pointers keeps the caller's
    // objects and does not clone them.
    EXPECT_EQ(c.getMessages()[0], frames[0]);

    const Bytes record = serialized(c);
    // The length word does not count its own two bytes. The length is made of 12 header bytes, 15
    // bytes of fixed fields and the payload, as there are no channels and no fill.
    ASSERT_EQ(record.size(), 2 + c.getLength());
    EXPECT_EQ(c.getLength(), 12 + 15 + c.getPayload().size());
    // Bytes 14 to 28 are the fixed fields, high byte first: the last message time 2000 ends in 07
    // D0, and the block size 52 is 00 34 in both modes, since it counts the bytes before
    // compression. The closing 0 is the channel count.
    const Bytes fields(record.begin() + 14, record.begin() + 29);
    const Bytes expectedFields = {0x7C, 0x01, 2, uint8_t(compression), 0, 0, 0, 0, 0, 0, 0x07, 0xD0,
                                  uint8_t(packed.size() >> 8), uint8_t(packed.size()), 0};
    EXPECT_EQ(fields, expectedFields);

    std::unique_ptr<ContainerMessage> back = parseContainer(record);
    ASSERT_TRUE(back);
    // One side was built from messages and the other parsed from bytes, so equality is asked in
    // both directions.
    EXPECT_TRUE(back->equals(c));
    EXPECT_TRUE(c.equals(*back));
    EXPECT_EQ(serialized(*back), record);
    // The decoded bytes of a compressed payload end in surplus; only two records are taken.
    const MessageList& unpacked = back->getMessages();
    ASSERT_EQ(unpacked.size(), 2u);
    EXPECT_TRUE(unpacked[0]->equals(*frames[0]));
    EXPECT_TRUE(unpacked[1]->equals(*frames[1]));
    EXPECT_EQ(g_log.take(), std::vector<std::string>{});

    // Through createMessage, as the readers of records do.
    std::unique_ptr<MessageBase> viaFactory = createMessage(record.data(), record.size());
    ASSERT_TRUE(viaFactory);
    EXPECT_EQ(viaFactory->getMessageId(), MSGID_CONTAINER);
    EXPECT_TRUE(viaFactory->equals(c));
  }
}

// Two CAN frames, written and read back through the registered factories.
TEST_F(ContainerMessageTest, TwoCanFramesComeBackEqual) {
  const uint8_t data1[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  const uint8_t data2[] = {0xDE, 0xAD};
  const MessageList frames = {
      std::make_shared<CANExtTraceMessage>(1700000000000000ULL, 0, 0, 0, CAN_FORMAT_STANDARD, 8, 0x123, data1),
      std::make_shared<CANExtTraceMessage>(1700000000000250ULL, 3, 0, 0, CAN_FORMAT_EXTENDED, 2, 0x1ABCDE, data2)};
  for (bool compression : {false, true}) {
    SCOPED_TRACE(compression ? "compressed" : "plain");
    ContainerMessage c(compression, frames);
    EXPECT_EQ(c.getPId(), MSGID_CAN_EXT);
    // The block size counts the inner records with their sync words, hence the true passed to
    // serialized here.
    EXPECT_EQ(c.getBlockSize(), serialized(*frames[0], true).size() + serialized(*frames[1], true).size());
    const Bytes record = serialized(c);
    std::unique_ptr<MessageBase> back = createMessage(record.data(), record.size());
    // The cast pointer is just a view; back still owns the container and must stay alive while it
    // is used.
    auto* container = dynamic_cast<ContainerMessage*>(back.get());
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->equals(c));
    ASSERT_EQ(container->getMessages().size(), 2u);
    EXPECT_TRUE(container->getMessages()[0]->equals(*frames[0]));
    EXPECT_TRUE(container->getMessages()[1]->equals(*frames[1]));
    EXPECT_NE(container->toString().find("pId = MSGID_CAN_EXT, numOfMsg = 2"), std::string::npos);
  }
  EXPECT_EQ(g_log.take(), std::vector<std::string>{});
}

// The time stamp counts microseconds, so 1500000 prints as second 01.500000. An ID without a name
// leaves the pId text empty, and a missing channel list prints as (empty).
TEST_F(ContainerMessageTest, RecordsInTextLinesAndBackToBytes) {
  const struct {
    const char* what;
    Bytes record;
    const char* line;
    Bytes channels;
  } cases[] = {
      {"named pId, channels, flag word",
       containerRecord(3, 1, {0, 7, 255}, {0xAB, 0xCD}, 4096, MSGID_CAN, 123456789, 0x1234, 1500000),
       "1970-01-01 00:00:01.500000  CONTAINER   | pId = MSGID_CAN, numOfMsg = 3, compression = 1, blockSize = 4096, "
       "lastMsgTime = 123456789, channels = 0, 7, 255",
       {0, 7, 255}},
      {"no channels, unnamed pId, compression byte 2 read as set",
       containerRecord(0, 2, {}, {}, 0, 0x7C01, 0),
       "1970-01-01 00:00:00.000001  CONTAINER   | pId = , numOfMsg = 0, compression = 1, blockSize = 0, "
       "lastMsgTime = 0, channels = (empty)",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ContainerMessage> m = parseContainer(c.record);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->toString(), c.line);
    EXPECT_EQ(m->getChannels(), c.channels);
    EXPECT_EQ(m->getChannelName(), "CONTAINER");
    EXPECT_EQ(m->getChannelKey(), -1);
    std::ostringstream os;
    // print writes decimal numbers and padded times of its own, yet the caller's base and fill
    // character must still be set afterwards.
    os << std::hex << std::setfill('*');
    m->print(os);
    EXPECT_EQ(os.flags() & std::ios::basefield, std::ios::hex);
    EXPECT_EQ(os.fill(), '*');
    Bytes back = serialized(*m);
    // Byte 17 is the compression byte. It is read as a flag, so 2 comes back as 1; putting the 2
    // back lets the rest of the record be compared byte for byte.
    if (c.record[17] == 2) back[17] = 2;  // written as 1
    EXPECT_EQ(back, c.record);
    std::unique_ptr<MessageBase> copy = m->clone();
    EXPECT_TRUE(copy->equals(*m));
    // Compared on its own besides equals; the first row carries 0x1234, so a clone that dropped
    // the word would show here.
    EXPECT_EQ(copy->getFlagWord(), m->getFlagWord());
  }
}

// Container records whose payload is unpacked: what is found, what decompress answers and what
// goes to the client log.
TEST_F(ContainerMessageTest, UnpackingTable) {
  const Bytes a = frameRecord(10, {1, 2, 3});
  const Bytes b = frameRecord(20, {4, 5, 6, 7});
  // The two sync bytes are replaced and not just removed, so the record keeps its length and the
  // marker check is what fails.
  Bytes bNoSync(b.begin() + 2, b.end());
  bNoSync.insert(bNoSync.begin(), {0x12, 0x34});
  Bytes longA = a;
  // With the sync word in bytes 0 and 1, the length word is in bytes 2 and 3, high byte first.
  // Raising byte 3 makes the record claim 20 bytes where 19 are present.
  longA[3] += 1;  // the length word reaches one byte past the end
  const Bytes bareHeader = frameRecord(30, {});  // 16 bytes with the sync word
  // No factory is registered for 0x7001, so this record can be split off by its length but not
  // decoded.
  const Bytes unknownInner = msgtest::buildRecord(0x7001, 40, {9, 9, 9}, 0, true);
  const Bytes compressedAB = [&] {
    ContainerMessage c(true, MessageList{frame(10, Bytes{1, 2, 3}),
                                         frame(20, Bytes{4, 5, 6, 7})});
    return c.getPayload();
  }();

  // Fill brings the channel count byte and the channels to a multiple of four. One channel makes
  // two bytes and takes two of fill, while three channels make four and take none. The fill is
  // skipped when it is made of FF bytes; FF 55 therefore counts as payload and fails the marker
  // check at once.
  const struct {
    const char* what;
    Bytes record;
    bool result;
    size_t messages;
    const char* logText;  // empty: nothing logged
  } cases[] = {
      {"fill FF FF after one channel is skipped", containerRecord(2, 0, {5}, concat({{0xFF, 0xFF}, a, b})), true, 2, ""},
      {"FF 55 is no fill: the payload starts at the FF", containerRecord(2, 0, {5}, concat({{0xFF, 0x55}, a, b})),
       false, 0, "missing sync marker on message #1 (ff55)"},
      {"three channels need no fill", containerRecord(1, 0, {1, 2, 3}, a), true, 1, ""},
      {"last record of 16 bytes is not split off", containerRecord(2, 0, {}, concat({a, bareHeader})), true, 1,
       "num of messages mismatch: 1(found) != 2(expected)"},
      {"second record without sync word", containerRecord(2, 0, {}, concat({a, bNoSync})), false, 1,
       "missing sync marker on message #2 (1234)"},
      {"length word one past the end", containerRecord(1, 0, {}, longA), false, 0, "not enough data for message #1"},
      {"more records than counted are ignored", containerRecord(1, 0, {}, concat({a, b})), true, 1, ""},
      {"an inner record of unknown ID stays as an invalid message", containerRecord(1, 0, {}, unknownInner), true, 1,
       ""},
      {"compressed", containerRecord(2, 1, {}, compressedAB, uint16_t(a.size() + b.size())), true, 2, ""},
      {"compressed with block size 0", containerRecord(2, 1, {}, compressedAB, 0), false, 0,
       "ILLEGAL_BLOCK_SIZE"},
      // The dictionary restarts after 8 bytes: the first record still decodes, the rest does not.
      {"compressed with a wrong block size", containerRecord(2, 1, {}, compressedAB, 8), false, 1,
       "missing sync marker on message #2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ContainerMessage> m = parseContainer(c.record);
    ASSERT_TRUE(m);
    // The answer and the log are checked separately because they can differ: finding one message
    // where two are counted is logged as an error, yet decompress answers true.
    EXPECT_EQ(m->decompress(m->getNumOfMsg(), m->getPayload().data(), m->getPayload().size()), c.result);
    const std::string log = joined(g_log.take());
    // Looks at the first character, so an empty text selects the branch that expects no log at
    // all.
    if (*c.logText) {
      EXPECT_NE(log.find(c.logText), std::string::npos) << log;
      EXPECT_NE(log.find("[ERROR]["), std::string::npos) << log;
      EXPECT_NE(log.find("ContainerMessage::decompress"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "");
    }
    // Records found before the failing one are kept: the row without a second sync word answers
    // false but still has one message.
    EXPECT_EQ(m->getMessages().size(), c.messages);
    // Drops whatever getMessages may have logged, so that the next row sees its own lines alone.
    g_log.take();
  }

  std::unique_ptr<ContainerMessage> unknown = parseContainer(containerRecord(1, 0, {}, unknownInner));
  ASSERT_EQ(unknown->getMessages().size(), 1u);
  // The message that stands for an undecoded record still tells the ID and time stamp it was
  // recorded with.
  auto* invalid = dynamic_cast<InvalidMessage*>(unknown->getMessages()[0].get());
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->getRecordedMessageId(), 0x7001);
  EXPECT_EQ(invalid->getTimeStamp(), 40u);
}

TEST_F(ContainerMessageTest, CompressedGarbageNeverFails) {
  // The seed is new on each run and goes into the failure trace; put in here as a constant, it
  // repeats the failing sequence.
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (int round = 0; round < 200; ++round) {
    // Gives 1 to 300 bytes, never an empty payload. The block size below is drawn from 0 to 69999
    // and cut to 16 bits, so 65536 becomes 0 and illegal sizes can turn up too.
    Bytes payload(1 + rng() % 300);
    for (auto& x : payload) x = uint8_t(rng());
    const uint8_t count = uint8_t(rng());
    std::unique_ptr<ContainerMessage> m =
        parseContainer(containerRecord(count, 1, {}, payload, uint16_t(rng() % 70000)));
    ASSERT_TRUE(m);
    // Random bytes may decode to something by chance, so the test asks for no exact number, just
    // that the count byte is not exceeded.
    EXPECT_LE(m->getMessages().size(), count);
  }
  g_log.take();
}

TEST_F(ContainerMessageTest, EmptyList) {
  ContainerMessage plain(false, MessageList{});
  // There is no first message to take an ID from, so the field holds 0xFFFF.
  EXPECT_EQ(plain.getPId(), 0xFFFF);
  EXPECT_EQ(plain.getNumOfMsg(), 0u);
  EXPECT_EQ(plain.getBlockSize(), 0u);
  EXPECT_TRUE(plain.getPayload().empty());
  EXPECT_TRUE(plain.getMessages().empty());
  const std::string line = plain.toString();
  const std::string tail = ", channels = (empty)";
  // The difference of the two sizes is unsigned; without this check a line shorter than the tail
  // would wrap around and make substr throw.
  ASSERT_GE(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);

  // Packing an empty list with compression means a block of 0 bytes, which is refused. The
  // constructor does not throw for it: it reports on stderr and leaves the payload empty.
  testing::internal::CaptureStderr();
  ContainerMessage compressed(true, MessageList{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] ContainerMessage::compress: ILLEGAL_BLOCK_SIZE\n");
  EXPECT_TRUE(compressed.getPayload().empty());
  EXPECT_EQ(compressed.getNumOfMsg(), 0u);
  // Packing again fails the same way, and says so.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(compressed.compress());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] ContainerMessage::compress: ILLEGAL_BLOCK_SIZE\n");
}

// The count and the block size have one byte and 16 bits in the record: what does not fit is
// refused, never cut.
TEST_F(ContainerMessageTest, RefusesWhatTheRecordCannotHold) {
  MessageList many;
  std::vector<const MessageBase*> raw;
  for (int i = 0; i < 256; ++i) many.push_back(frame(i, Bytes{uint8_t(i)}));
  // The raw pointers do not own anything; many has to stay alive and unchanged while raw is in
  // use.
  for (const auto& m : many) raw.push_back(m.get());
  EXPECT_THROW(ContainerMessage(false, many), QDException);
  EXPECT_THROW(ContainerMessage(true, raw), QDException);

  // 255 messages fit and come back.
  many.pop_back();
  for (bool compression : {false, true}) {
    ContainerMessage c(compression, many);
    const Bytes record = serialized(c);
    // Byte 16 is the count, here at the highest value that one byte can hold.
    EXPECT_EQ(record[16], 255);
    std::unique_ptr<ContainerMessage> back = parseContainer(record);
    ASSERT_EQ(back->getMessages().size(), 255u);
    EXPECT_TRUE(back->getMessages()[254]->equals(*many[254]));
  }

  // Exactly 65535 packed bytes fit the block size; compressed, the record fits too.
  const size_t each = (65535 - 3 * 16) / 3;
  MessageList big;
  // Long runs of one letter compress well. The length word has 16 bits, and 65535 plain bytes plus
  // the fields in front of them would exceed it, so this block can be written in compressed form
  // but not plain.
  for (int i = 0; i < 3; ++i) big.push_back(frame(i, Bytes(each, uint8_t('a' + i))));
  ContainerMessage fits(true, big);
  // The division above leaves no remainder: each payload has 21829 bytes, each record 21845, and
  // three of them make 65535.
  EXPECT_EQ(fits.getBlockSize(), 65535u);
  std::unique_ptr<ContainerMessage> back = parseContainer(serialized(fits));
  ASSERT_EQ(back->getMessages().size(), 3u);
  EXPECT_TRUE(back->getMessages()[2]->equals(*big[2]));
  // One byte more is refused.
  big[2] = frame(2, Bytes(each + 1, 'c'));
  // The limit applies to the bytes before compression, so 65536 is refused in both modes however
  // small the result would be.
  EXPECT_THROW(ContainerMessage(true, big), QDException);
  EXPECT_THROW(ContainerMessage(false, big), QDException);

  // A channel list longer than its count byte is not written.
  ContainerMessage c(false, twoFrames());
  // The setter accepts the long list; the refusal comes at writing, which returns 0 and leaves the
  // cursor at the start of the buffer.
  c.setChannels(Bytes(256, 1));
  uint8_t buffer[1024];
  uint8_t* cursor = buffer;
  EXPECT_EQ(c.writeToByteArray(cursor, sizeof buffer, false), 0u);
  EXPECT_EQ(cursor, buffer);
  c.setChannels(Bytes(255, 1));
  EXPECT_EQ(c.writeToByteArray(cursor, sizeof buffer, false), c.getLength());
  // Ten bytes cannot take even the fixed fields, so the write returns 0 and no partial record
  // counts as written.
  EXPECT_EQ(c.writeToByteArray(cursor, 10, false), 0u);
}

TEST_F(ContainerMessageTest, MessagesOutliveTheContainer) {
  MessageList taken;
  MessageList copied;
  {
    std::unique_ptr<ContainerMessage> c = parseContainer(serialized(ContainerMessage(false, twoFrames())));
    // Hands out further shared pointers to the same objects, which the pointer comparison with
    // taken[1] confirms.
    c->copyMessages(copied);
    ASSERT_EQ(copied.size(), 2u);
    // A copy clones its messages.
    ContainerMessage copy(*c);
    ASSERT_EQ(copy.getMessages().size(), 2u);
    EXPECT_NE(copy.getMessages()[0], copied[0]);
    EXPECT_TRUE(copy.getMessages()[0]->equals(*copied[0]));
    EXPECT_TRUE(copy.equals(*c));

    // The list already has an entry, to show that takeMessages appends: one frame plus two taken
    // gives three, and the first taken message is at index 1.
    taken.push_back(frame(1, Bytes{}));
    c->takeMessages(taken);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[1], copied[0]);
    // After its messages are taken the container holds neither messages nor payload, so it cannot
    // be unpacked a second time.
    EXPECT_TRUE(c->getPayload().empty());
    EXPECT_TRUE(c->getMessages().empty());
  }
  // The container is gone here; the shared pointers alone keep the messages alive.
  EXPECT_EQ(copied[1]->getTimeStamp(), 2000u);
  EXPECT_TRUE(taken[2]->equals(*copied[1]));

  // Cloning constructors do not share the caller's messages.
  const PayloadMessage one(kFrameId, 5, {1});
  ContainerMessage single(true, one);
  ASSERT_EQ(single.getMessages().size(), 1u);
  EXPECT_NE(single.getMessages()[0].get(), &one);
  EXPECT_EQ(single.getTimeStamp(), 5u);
  EXPECT_EQ(single.getLastMsgTime(), 5u);
  // One payload byte and 16 bytes of header with sync word.
  EXPECT_EQ(single.getBlockSize(), 17u);
}

TEST_F(ContainerMessageTest, RepackingAParsedContainerKeepsItsMessages) {
  const Bytes plain = serialized(ContainerMessage(false, twoFrames()));
  std::unique_ptr<ContainerMessage> c = parseContainer(plain);
  // Despite its name, compress also packs plain containers. The compression flag stays as it was
  // read, so a plain record comes out plain and, without a change, equal to the one read.
  c->compress();
  EXPECT_EQ(serialized(*c), plain);
  // Renumbered channels, then packed again: the same records with the new channel list.
  c->setChannels({1, 2});
  c->compress();
  std::unique_ptr<ContainerMessage> back = parseContainer(serialized(*c));
  EXPECT_EQ(back->getChannels(), (Bytes{1, 2}));
  ASSERT_EQ(back->getMessages().size(), 2u);
  EXPECT_TRUE(back->getMessages()[1]->equals(*twoFrames()[1]));
}

TEST_F(ContainerMessageTest, UncompressedRecordSize) {
  const Bytes compressed = containerRecord(2, 1, {1, 2}, {9, 9, 9}, 500);
  const Bytes plain = containerRecord(2, 0, {1, 2}, {9, 9, 9}, 500);
  // For a compressed record the payload is counted by its block size: 29 bytes up to the channels,
  // 2 channels and 500 bytes make 531. A plain record keeps its own size, 34 here. A buffer
  // shorter than the 29 bytes has no complete fields to read, and the given size comes back.
  EXPECT_EQ(ContainerMessage::uncompressedRecordSize(compressed.data(), compressed.size()), 500u + 2 + 29);
  EXPECT_EQ(ContainerMessage::uncompressedRecordSize(plain.data(), plain.size()), plain.size());
  EXPECT_EQ(ContainerMessage::uncompressedRecordSize(compressed.data(), 28), 28u);
}

TEST_F(ContainerMessageTest, ShortRecordsAreInvalidLength) {
  const Bytes record = containerRecord(1, 0, {1, 2, 3, 4}, {});
  // The full record has 33 bytes. The cuts end it behind the header, one byte before the end of
  // the fixed fields, before the first of four channels, and one channel short.
  for (size_t cut : {size_t(14), size_t(28), size_t(29), size_t(32)}) {
    Bytes shortRecord(record.begin(), record.begin() + cut);
    // The low byte of the length word is set to match the cut, so the record agrees with its own
    // length and what is too short is the container part.
    shortRecord[1] = uint8_t(cut - 2);
    try {
      ContainerMessage::parse(shortRecord.data(), shortRecord.size());
      ADD_FAILURE() << "no exception at " << cut;
    } catch (const InvalidMessageException& e) {
      EXPECT_EQ(e.getCode(), 3);
      EXPECT_STREQ(e.what(), "Invalid ContainerMessage length");
    }
  }
}

TEST_F(ContainerMessageTest, TruncationSweep) {
  const Bytes fixtures[] = {
      serialized(ContainerMessage(false, twoFrames())),
      serialized(ContainerMessage(true, twoFrames())),
      containerRecord(2, 0, {5}, concat({{0xFF, 0xFF}, frameRecord(1, {1}), frameRecord(2, {2})})),
      containerRecord(3, 1, {0, 7, 255}, {0xAB, 0xCD}, 4096, MSGID_CAN, 123456789, 0x1234),
  };
  for (const Bytes& f : fixtures) msgtest::expectTruncationSafe(f);
  // Every prefix that decodes unpacks without failing.
  for (const Bytes& f : fixtures)
    for (size_t n = 0; n <= f.size(); ++n) {
      // The cut runs from nothing up to the whole record. A prefix may decode to no container at
      // all; the cast then gives null and the prefix is passed over.
      std::unique_ptr<MessageBase> m = createMessage(f.data(), n);
      if (auto* c = dynamic_cast<ContainerMessage*>(m.get())) {
        EXPECT_LE(c->getMessages().size(), c->getNumOfMsg());
      }
    }
  g_log.take();
}

// A parsed payload that cannot be unpacked, wholly or in part, is not packed again: packing the
// messages found would drop the rest.
TEST_F(ContainerMessageTest, CompressRefusesAPayloadItCannotUnpack) {
  const Bytes a = frameRecord(10, {1, 2, 3});
  Bytes bNoSync = frameRecord(20, {4, 5, 6, 7});
  // Spoils one byte of the sync word and leaves the length as it is.
  bNoSync[0] = 0x12;
  const struct {
    const char* what;
    Bytes record;
    size_t found;
  } cases[] = {
      {"no sync word at all", containerRecord(2, 0, {1}, concat({{0xFF, 0xFF}, bNoSync, bNoSync}), 48), 0},
      {"second record without sync word", containerRecord(2, 0, {}, concat({a, bNoSync}), 48), 1},
      {"compressed, nothing decompresses", containerRecord(1, 1, {}, {0x00, 0x01, 0x02}, 3), 0},
      {"compressed with a wrong block size", containerRecord(2, 1, {}, compressedAB(), 8), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ContainerMessage> m = parseContainer(c.record);
    ASSERT_TRUE(m);
    // A copy taken before compress, so the comparison below would notice a payload that was
    // replaced.
    const Bytes payload = m->getPayload();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m->compress());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ERROR] ContainerMessage::compress: payload cannot be unpacked, kept as it is\n");
    EXPECT_EQ(m->getPayload(), payload);
    // The count still says what was recorded, even where fewer messages were found; in the second
    // row it stays 2 with one message unpacked.
    EXPECT_EQ(m->getNumOfMsg(), c.record[16]);
    EXPECT_EQ(m->getMessages().size(), c.found);
    EXPECT_EQ(serialized(*m), c.record);
    g_log.take();
  }
}

// What the reader accepts, the writer writes back: a record read and written again is read as
// the same message, and writing, reading and writing once more changes no byte. Packing again
// without a change keeps the record as well.
TEST_F(ContainerMessageTest, WriteReadWriteIsAFixedPoint) {
  const Bytes a = frameRecord(10, {1, 2, 3});
  const Bytes b = frameRecord(20, {4, 5, 6, 7});
  const Bytes ab = concat({a, b});
  const Bytes bareHeader = frameRecord(30, {});
  // containerOf takes records without their sync word, so the first two bytes are cut off. With no
  // channel the count byte stands alone, and three bytes of FF fill it up to four.
  msgtest::ContainerFields compressedFill = msgtest::containerOf({Bytes(a.begin() + 2, a.end())}, true);
  compressedFill.fill = {0xFF, 0xFF, 0xFF};
  // In the first two rows the fill ends before the FF bytes do, so the payload itself starts with
  // FF. Such a payload must be written back as read, but it has no sync word at its start and
  // cannot be packed again.
  const struct {
    const char* what;
    Bytes record;
    bool exact;    // written back byte for byte
    bool unpacks;  // else packing again is refused
  } cases[] = {
      {"payload starting with FF FF behind one channel and its fill, block size below the payload size",
       containerRecord(2, 0, {5}, concat({{0xFF, 0xFF, 0xFF, 0xFF}, ab}), uint16_t(ab.size())), true, false},
      {"payload starting with FF behind two channels and their fill",
       containerRecord(2, 0, {5, 6}, concat({{0xFF, 0xFF}, ab}), uint16_t(ab.size())), true, false},
      {"fill after one channel", containerRecord(2, 0, {5}, concat({{0xFF, 0xFF}, ab}), uint16_t(ab.size())), true, true},
      {"fill after no channel", containerRecord(2, 0, {}, concat({{0xFF, 0xFF, 0xFF}, ab}), uint16_t(ab.size())), true, true},
      {"fill after four channels", containerRecord(2, 0, {1, 2, 3, 4}, concat({{0xFF, 0xFF, 0xFF}, ab}), uint16_t(ab.size())), true, true},
      {"fill and nothing else", containerRecord(0, 0, {5}, {0xFF, 0xFF}, 0), true, true},
      {"trailing bare header", containerRecord(2, 0, {}, concat({a, bareHeader}), uint16_t(a.size() + 16)), true, true},
      {"records beyond the count", containerRecord(1, 0, {}, ab, uint16_t(a.size())), true, true},
      {"compressed, with fill", msgtest::buildContainer(compressedFill), true, true},
      {"compression byte 2, written as 1", containerRecord(2, 2, {}, compressedAB(), uint16_t(ab.size())), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ContainerMessage> read = parseContainer(c.record);
    ASSERT_TRUE(read);
    const Bytes first = serialized(*read);
    // The row with compression byte 2 is left out here, as its first writing turns the 2 into 1.
    // From then on its bytes must not change either.
    if (c.exact) {
      EXPECT_EQ(first, c.record);
    }
    std::unique_ptr<ContainerMessage> again = parseContainer(first);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getPayload(), read->getPayload());
    EXPECT_EQ(again->getChannels(), read->getChannels());
    EXPECT_EQ(again->getBlockSize(), read->getBlockSize());
    EXPECT_EQ(again->getNumOfMsg(), read->getNumOfMsg());
    EXPECT_EQ(serialized(*again), first);

    // Unpacked and packed again without a change: the same record.
    EXPECT_EQ(read->getMessages().size(), again->getMessages().size());
    // Captured to keep the refusal message out of the test output; the text itself is checked in
    // another test.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read->compress(), c.unpacks);
    testing::internal::GetCapturedStderr();
    // Holds for both outcomes: a successful packing gives the same bytes, and a refused one leaves
    // the record alone.
    EXPECT_EQ(serialized(*read), first);
  }
  g_log.take();
}

// Packing again copies the recorded bytes of every message that did not change, of every record
// type that the factory decodes, although some classes' writers do not give back every
// recorded byte. A changed message is written by its class; the records around it stay.
TEST_F(ContainerMessageTest, RepackingKeepsEveryRecordTypeByteForByte) {
  std::map<uint16_t, std::vector<Bytes>> fixtures = msgtest::corpusRecordsById();
  fixtures[kFrameId].push_back(msgtest::buildRecord(kFrameId, 5, {1, 2}));  // the stand-in, registered here
  g_log.take();  // what the corpus records that do not decode logged
  std::vector<Bytes> oneOfEach;
  for (uint16_t id : msgtest::registeredRecordIds()) {
    const auto found = fixtures.find(id);
    if (found == fixtures.end() || found->second.empty()) {
      // A registered ID without a fixture fails the test but does not end it, so one run names
      // each missing ID. A newly registered record type therefore needs a corpus record.
      ADD_FAILURE() << "no record fixture of ID 0x" << std::hex << id;
      continue;
    }
    oneOfEach.push_back(found->second.front());
  }
  std::vector<std::pair<std::string, std::vector<Bytes>>> sets;
  // A bare header at the end of the unpacked bytes is not split off: the GPS record goes last.
  for (auto [id, records] : fixtures) {
    // The loop binds copies of the map entries, so the added record does not get into fixtures.
    records.push_back(msgtest::gpsCombinedReceiver());
    sets.emplace_back("ID " + std::to_string(id), records);
  }
  oneOfEach.push_back(msgtest::gpsCombinedReceiver());
  sets.emplace_back("one of each", oneOfEach);
  sets.emplace_back("MOST25 trailer and GPS talker", std::vector<Bytes>{msgtest::most25ControlWithTrailer(),
                                                                         msgtest::gpsCombinedReceiver()});

  for (const auto& [what, records] : sets) {
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(what + (compressed ? ", compressed" : ", plain"));
      const Bytes record = msgtest::buildContainer(msgtest::containerOf(records, compressed, {1, 2}));
      std::unique_ptr<ContainerMessage> c = parseContainer(record);
      ASSERT_TRUE(c);
      ASSERT_EQ(c->getMessages().size(), records.size());
      EXPECT_TRUE(c->compress());
      // First pass, nothing touched: the record must come back byte for byte, whatever the writers
      // of the inner classes would produce.
      EXPECT_EQ(serialized(*c), record);

      // The same records packed from the list, not as a whole: one moved out and back in.
      MessageList& list = c->getMessages();
      // Turns A, B, C into B, C, A, and the next line turns it back. The order ends as it began,
      // but the list has been altered in between, as it is by the push and pop that follow.
      std::rotate(list.begin(), list.begin() + 1, list.end());
      std::rotate(list.begin(), list.end() - 1, list.end());
      list.push_back(frame(99, Bytes{9}));
      list.pop_back();
      // The first message changes: only its record is written by its class.
      list.front()->setTimeStamp(list.front()->getTimeStamp() + 1);
      Bytes changedFirst;
      // Written after the change and without sync word, the form that the fixture records have, so
      // it can take the place of the first one in expected.
      ASSERT_NE(list.front()->serialize(changedFirst, false, false), 0u);
      std::vector<Bytes> expected = records;
      expected.front() = changedFirst;
      EXPECT_TRUE(c->compress());
      const Bytes block = msgtest::packRecords(expected);
      EXPECT_EQ(c->getBlockSize(), block.size());
      // The expected bytes are packed by the test helpers from the single records, so an unchanged
      // record that was rewritten by its class would show up as a difference.
      EXPECT_EQ(c->getPayload(), compressed ? msgtest::compressBlock(block) : block);
    }
  }
  EXPECT_EQ(g_log.take(), std::vector<std::string>{});
}

// A packed copy carries the recorded bytes of its clones along.
TEST_F(ContainerMessageTest, CopyKeepsTheRecordedBytes) {
  const std::vector<Bytes> records{msgtest::most25ControlWithTrailer(), msgtest::gpsCombinedReceiver()};
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    const Bytes record = msgtest::buildContainer(msgtest::containerOf(records, compressed));
    std::unique_ptr<ContainerMessage> c = parseContainer(record);
    ASSERT_EQ(c->getMessages().size(), 2u);
    ContainerMessage copy(*c);
    // Changing the last clone makes its record differ from the recorded one, so the old block
    // cannot simply be kept. The first clone is untouched and must still be packed from its
    // recorded bytes.
    copy.getMessages().back()->setTimeStamp(7);
    EXPECT_TRUE(copy.compress());
    Bytes gps;
    ASSERT_NE(copy.getMessages().back()->serialize(gps, false, false), 0u);
    // Expects the first record exactly as recorded and the second as its class writes it after the
    // change.
    const Bytes block = msgtest::packRecords({records.front(), gps});
    EXPECT_EQ(copy.getPayload(), compressed ? msgtest::compressBlock(block) : block);
  }
}

}  // namespace

}  // namespace ContainerMessageTest
