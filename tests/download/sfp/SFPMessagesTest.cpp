/*
 * Checks the wire format of the SFP messages: how they encode, print and decode, what malformed
 * input turns into, and how message IDs are handed out. Messages are built with known fields,
 * turned into bytes by wire() and into a string by text(), then read back through
 * SFPMessageBase::parse. Two pieces of process-wide state reach across the tests. The message ID
 * counter has moved by an unknown amount when a test starts, so expected bytes take the ID from
 * the message itself. The copy switch for chunk data has to be set back by the test that turns it
 * off.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "download/sfp/MessageIDManager.h"
#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPControlMessage.h"
#include "download/sfp/SFPFileAnouncementMessage.h"
#include "download/sfp/SFPRequestChunksMessage.h"
#include "download/sfp/SFPStatusMessage.h"

namespace SFPMessagesTest {
namespace {

using Bytes = std::vector<uint8_t>;

// Encodes a message into a buffer of exactly getSize() bytes. The 0xEE fill makes a byte that
// serialise() skips show up as a mismatch where a zero was expected. The return value and the
// advanced cursor must both agree with getSize().
Bytes wire(const SFPMessageBase& m) {
  Bytes out(m.getSize(), 0xEE);
  uint8_t* cursor = out.data();
  const uint64_t written = m.serialise(&cursor);
  EXPECT_EQ(written, m.getSize());
  EXPECT_EQ(static_cast<uint64_t>(cursor - out.data()), m.getSize());
  return out;
}

std::string text(const SFPMessageBase& m) {
  std::ostringstream os;
  os << std::hex << std::setfill('0');  // the caller's format shows only in the CM's data bytes
  m.print(os);
  return os.str();
}

// The two bytes of a message ID as they travel, high byte first: 0x0102 becomes {1, 2}.
Bytes hi(uint16_t id) { return {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)}; }

// Every kind encodes to its table layout, and decoding those bytes gives back the same fields
// and, encoded again, the same bytes.
TEST(SFPMessages, EachKindEncodesToItsLayoutAndDecodesBack) {
  const uint8_t chunk[5] = {1, 2, 3, 4, 5};
  SFPFileAnouncementMessage fa(0x1234, -2, 0x7F, 0xA1B2C3D4);
  SFPRequestChunksMessage rc(7, 0, 16);
  SFPCompletionChunksMessage cc(0xBEEF, 9, 0x01020304, 3, chunk, sizeof chunk);
  SFPStatusMessage sm(0x4321, SFPStatusCode::WRONG_CHUNK_NUMBER);
  SFPControlMessage cm = SFPControlMessage::createSetPacketDelay(500);

  // One message with its expected encoding and text. The pointer does not own the message, so the
  // messages above must outlive the table. The '%' in the text marks where the message ID goes,
  // which is known only at run time.
  struct Case {
    const SFPMessageBase* message;
    Bytes afterId;  // bytes 3 onwards
    const char* printed;
  };
  const Case cases[] = {
      {&fa, {0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0},
       "SFPMessage| FileAnouncement - FA| MessageId: %| cmMessageId: 4660 | localFileId: -2"},
      {&rc, {0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0x10, 0},
       "SFPMessage| RequestChunks - RC| MessageId: %| fileId: 7 | startChunk: 0 | length: 16"},
      {&cc, {0xBE, 0xEF, 0, 0, 0, 9, 1, 2, 3, 4, 3, 0, 0, 1, 2, 3, 4, 5},
       "SFPMessage| CompletionChunks - CC| MessageId: %| rcMessageId: 48879 | fileId: 9 | chunkNumber: 16909060 | "
       "chunkCounter: 3 | datasize: 5"},
      {&sm, {0x43, 0x21, 0, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "SFPMessage| StatusMessage - SM| MessageId: %| receivedMessageId: 17185 | Status: WRONG_CHUNK_NUMBER"},
      {&cm, {0, 2, 0, 0, 1, 0xF4, 0, 0, 0, 0, 0, 0, 0},
       "SFPMessage| ControlMessage - CM| MessageId: %| subOpCode: SET_PACKET_DELAY | data: 00 00 01 f4 00 00 00 00 "
       "00 00 00 - value = 500"},
  };
  for (const Case& c : cases) {
    const SFPMessageBase& m = *c.message;
    // Bytes 0 to 2 are the op code and the message ID; with the 13 fixed bytes from the table that
    // makes the 16-byte header. The CC's five data bytes follow it, 21 bytes in all.
    Bytes expected{static_cast<uint8_t>(m.getOpCode())};
    for (uint8_t b : hi(m.getMessageId())) expected.push_back(b);
    expected.insert(expected.end(), c.afterId.begin(), c.afterId.end());
    const Bytes bytes = wire(m);
    EXPECT_EQ(bytes, expected) << text(m);

    std::string printed = c.printed;
    printed.replace(printed.find('%'), 1, std::to_string(m.getMessageId()));
    EXPECT_EQ(text(m), printed);

    const auto decoded = SFPMessageBase::parse(bytes.data(), bytes.size());
    EXPECT_EQ(decoded->getOpCode(), m.getOpCode());
    EXPECT_EQ(decoded->getMessageId(), m.getMessageId());
    // Encoding the decoded message again compares all its fields at once, without a getter for
    // each.
    EXPECT_EQ(wire(*decoded), bytes) << text(m);
  }
  // A decoded CM carries its 11 bytes but no value: only the sending form reads one.
  const Bytes cmBytes = wire(cm);
  const auto decodedCm = SFPMessageBase::parse(cmBytes.data(), cmBytes.size());
  EXPECT_EQ(static_cast<SFPControlMessage&>(*decodedCm).getValue(), 0u);
}

TEST(SFPMessages, DatagramsThatCannotBeReadBecomeInvalidMessages) {
  // One byte short of a header. 0x21 is the op code of a chunk message, so only the length rules
  // this out, and the ID stays 0 although bytes 1 and 2 are there.
  Bytes fifteen(15, 0x21);
  auto m = SFPMessageBase::parse(fifteen.data(), fifteen.size());
  EXPECT_EQ(m->getOpCode(), 0xFF);
  EXPECT_EQ(m->getMessageId(), 0);
  EXPECT_EQ(text(*m), "SFPMessage| INVALID OP Code| MessageId: 0|");

  // Long enough for a header but of no known kind: the ID in bytes 1 and 2 is still read.
  Bytes unknown(20, 0);
  unknown[0] = 0x33;
  unknown[1] = 0x01;
  unknown[2] = 0x02;
  m = SFPMessageBase::parse(unknown.data(), unknown.size());
  EXPECT_EQ(m->getOpCode(), 0xFF);
  EXPECT_EQ(m->getMessageId(), 0x0102);

  // Every kind but CC is exactly 16 bytes: a longer one keeps its message ID, nothing else.
  for (const uint8_t op : {0x10, 0x20, 0x50, 0x51}) {
    SCOPED_TRACE(static_cast<int>(op));
    Bytes longer(20, 0);
    longer[0] = op;
    longer[2] = 0x07;
    m = SFPMessageBase::parse(longer.data(), longer.size());
    EXPECT_EQ(m->getOpCode(), 0xFF);
    EXPECT_EQ(m->getMessageId(), 7);
    // The same bytes cut to 16 decode as their kind, so the length alone caused the refusal.
    longer.resize(16);
    EXPECT_EQ(SFPMessageBase::parse(longer.data(), longer.size())->getOpCode(), op);
  }

  EXPECT_EQ(SFPMessageBase::parse(nullptr, 0)->getOpCode(), 0xFF);
}

TEST(SFPMessages, ChunkDataIsCopiedOrReferencedAsTheSwitchSays) {
  Bytes datagram(16 + 4096);
  datagram[0] = 0x21;
  // A running pattern, so that data taken from a wrong offset does not compare equal.
  for (size_t i = 16; i < datagram.size(); ++i) datagram[i] = static_cast<uint8_t>(i * 7);

  auto copied = SFPMessageBase::parse(datagram.data(), datagram.size());
  auto& copiedCc = static_cast<SFPCompletionChunksMessage&>(*copied);
  EXPECT_EQ(copiedCc.getSize(), 4112u);
  EXPECT_NE(copiedCc.getData(), datagram.data() + 16);

  SFPCompletionChunksMessage::setCopyData(false);
  auto referenced = SFPMessageBase::parse(datagram.data(), datagram.size());
  // Switched back before the checks, so that later tests copy again. The message parsed in between
  // still points into datagram, which must therefore outlive it.
  SFPCompletionChunksMessage::setCopyData(true);
  EXPECT_EQ(static_cast<SFPCompletionChunksMessage&>(*referenced).getData(), datagram.data() + 16);
  EXPECT_EQ(wire(copiedCc), wire(*referenced));

  // A bare header is a chunk message without data.
  Bytes header(datagram.begin(), datagram.begin() + 16);
  auto empty = SFPMessageBase::parse(header.data(), header.size());
  EXPECT_EQ(empty->getOpCode(), 0x21);
  EXPECT_EQ(empty->getSize(), 16u);
}

TEST(SFPMessages, StatusValuesOutsideTheTableAreKeptAndCountAsErrors) {
  Bytes sm(16, 0);
  sm[0] = 0x50;
  // Low byte of the status, which sits high byte first in bytes 5 and 6.
  sm[6] = 7;
  auto m = SFPMessageBase::parse(sm.data(), sm.size());
  const auto status = static_cast<SFPStatusMessage&>(*m).getStatus();
  EXPECT_EQ(static_cast<int32_t>(status), 7);
  EXPECT_NE(text(*m).find("Status: Unknown Status Code"), std::string::npos);

  const struct {
    SFPStatusCode in;
    SFPRequestStatus out;
  } mapping[] = {
      {SFPStatusCode::ACK, SFPRequestStatus::ACK},
      {SFPStatusCode::NACK, SFPRequestStatus::NACK},
      {SFPStatusCode::WRONG_FILE_ID, SFPRequestStatus::INVALID_FILE},
      {SFPStatusCode::WRONG_CHUNK_NUMBER, SFPRequestStatus::INVALID_FILE},
      {SFPStatusCode::UNDEFINED, SFPRequestStatus::ERROR},
      {SFPStatusCode::LOCAL_ERROR, SFPRequestStatus::ERROR},
      {status, SFPRequestStatus::ERROR},
  };
  for (const auto& c : mapping) EXPECT_EQ(toRequestStatus(c.in), c.out) << static_cast<int>(c.in);

  const struct {
    int32_t value;
    const char* name;
  } requestNames[] = {{1, "ACK"}, {4, "INVALID_FILE"}, {7, "NO_CHUNK_DATA_RECEIVED"}, {0, "UNDEFINED"},
                      {8, "UNDEFINED"}, {-3, "UNDEFINED"}};
  for (const auto& c : requestNames) {
    std::ostringstream os;
    printRequestStatus(os, static_cast<SFPRequestStatus>(c.value));
    EXPECT_EQ(os.str(), c.name);
  }
  std::ostringstream sub;
  printSubOpCode(sub, 3);
  EXPECT_EQ(sub.str(), "Unknown Sub Op Code");
}

TEST(SFPMessages, ControlDataKeepsElevenBytesAndReadsAValueOnlyFromFour) {
  const uint8_t three[3] = {9, 8, 7};
  SFPControlMessage shortData(1, three, 3);
  // A value needs four bytes; three give 0, and the rest of the data field is filled with zeros.
  EXPECT_EQ(shortData.getValue(), 0u);
  EXPECT_EQ(Bytes(shortData.getData().begin(), shortData.getData().end()),
            (Bytes{9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0}));

  Bytes many(20);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i + 1);
  SFPControlMessage longData(1, many.data(), many.size());
  EXPECT_EQ(longData.getData()[10], 11);
  // Twenty bytes are cut to eleven. The value stays 0 although the first four bytes could be read
  // as a number.
  EXPECT_EQ(longData.getValue(), 0u);

  const SFPControlMessage version = SFPControlMessage::createVersion();
  Bytes expected{0x51};
  for (uint8_t b : hi(version.getMessageId())) expected.push_back(b);
  // Sub op code 0x0040 in bytes 3 and 4; the resize below adds the eleven zero data bytes.
  expected.insert(expected.end(), {0x00, 0x40});
  expected.resize(16, 0);
  EXPECT_EQ(wire(version), expected);

  EXPECT_EQ(SFPControlMessage::createAbortRequest(0xFFFE).getValue(), 0xFFFEu);
  EXPECT_EQ(SFPControlMessage::createAbort().getValue(), SFPControlMessage::magicWord());
  EXPECT_EQ(SFPControlMessage::createAbort().getSubOpCode(), 16);
  EXPECT_EQ(SFPControlMessage::createGetFileToCopy(0xFFFFFFFF).getSubOpCode(), 32);
  EXPECT_EQ(SFPControlMessage::createSetTimeout(3).getSubOpCode(), 1);
}

TEST(SFPMessages, MessageIdsAreDistinctAcrossThreadsAndWrapAfter65535) {
  MessageIDManager& ids = MessageIDManager::getInstance();
  // Step the counter to just before its wrap.
  while (ids.getNextId() != 65534) {
  }
  EXPECT_EQ(ids.getNextId(), 65535);
  EXPECT_EQ(ids.getNextId(), 0);

  // The counter was just seen to give 0, so the 4 * 5000 = 20000 draws fit in one cycle of 65536,
  // and a repeated ID can only come from two threads drawing the same one. Each thread fills its
  // own list, which is read only after the join, so the lists need no lock.
  std::vector<std::vector<uint16_t>> drawn(4);
  std::vector<std::thread> threads;
  for (auto& list : drawn)
    threads.emplace_back([&list] {
      for (int i = 0; i < 5000; ++i) list.push_back(SFPRequestChunksMessage(1, 0, 1).getMessageId());
    });
  for (auto& t : threads) t.join();
  std::set<uint16_t> all;
  for (const auto& list : drawn) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 20000u);
}

}  // namespace
}  // namespace SFPMessagesTest
