#include "messages/core/MessageBlockPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "messages/can/CANExtTraceMessage.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/core/MessageIds.h"
#include "MessageTestCodec.h"
#include "MessageTestSupport.h"

namespace MessageBlockPoolTest {

using msgtest::Bytes;

namespace {

// A CAN FD data frame record whose identifier and data bytes follow from n.
Bytes fdRecord(uint32_t n, uint8_t dataLength) {
  Bytes payload{uint8_t(n % 4), 0, 0x40, dataLength};
  msgtest::append32(payload, 0xC0000000u | (n & 0x1FFFFFFFu));
  for (uint8_t i = 0; i < dataLength; ++i) payload.push_back(uint8_t(n + i));
  return msgtest::buildRecord(MSGID_CAN_EXT, 1000 + n, payload);
}

std::unique_ptr<CANExtTraceMessage> decodeCan(const Bytes& record) {
  return msgtest::decodeAs<CANExtTraceMessage>(&CANExtTraceMessage::parse, record);
}

// Every field of a message decoded from fdRecord(n, 16) is still what was decoded.
bool intact(const CANExtTraceMessage& m, uint32_t n) {
  if (m.getTimeStamp() != 1000 + n || m.getChannel() != n % 4 || m.getId() != (n & 0x1FFFFFFFu) ||
      m.getDlc() != 16 || m.getFrameFormat() != CAN_FORMAT_FD_EXT)
    return false;
  for (uint8_t i = 0; i < 16; ++i)
    if (m.getData()[i] != uint8_t(n + i)) return false;
  return true;
}

TEST(MessageBlockPool, ReusedBlockGivesAFrameWithNothingOfItsPredecessor) {
  // A 64-byte frame dropped, then short frames decoded into the blocks it and its kind left.
  // Lengths on each side of the copy's word sizes.
  for (const uint8_t shortLength : std::initializer_list<uint8_t>{0, 1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 32, 33, 48}) {
    decodeCan(fdRecord(0xFF, 64)).reset();
    const std::unique_ptr<CANExtTraceMessage> m = decodeCan(fdRecord(7, shortLength));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getDlc(), shortLength);
    for (size_t i = 0; i < shortLength; ++i) EXPECT_EQ(m->getData()[i], uint8_t(7 + i)) << "byte " << i;
    EXPECT_EQ(m->getSourceName(), "");
    EXPECT_TRUE(m->getByteArray().empty());
    for (size_t i = shortLength; i < CANTraceMessageBase::kMaxDataLength; ++i)
      EXPECT_EQ(m->getData()[i], 0) << "byte " << i << " after " << int{shortLength} << " data bytes";
  }
  // An error frame carries no data at all.
  decodeCan(fdRecord(0xFF, 64)).reset();
  const std::unique_ptr<CANExtTraceMessage> error =
      decodeCan(msgtest::buildRecord(MSGID_CAN_EXT, 5, Bytes{1, CAN_FRAME_ERROR, CAN_ERR_CRC, 0, 0, 0}));
  ASSERT_NE(error, nullptr);
  for (size_t i = 0; i < CANTraceMessageBase::kMaxDataLength; ++i) EXPECT_EQ(error->getData()[i], 0) << i;
}

TEST(MessageBlockPool, MessagesDroppedOnOtherThreadsAreRecycled) {
  // Each round a thread that then ends decodes a batch of messages and another thread, which
  // ends too, drops them: the blocks must come back to the makers, not pile up on the
  // droppers' lists or be lost with the threads.
  constexpr uint32_t kPerRound = 1000;
  constexpr int kRounds = 20;
  std::vector<Bytes> records;
  for (uint32_t n = 0; n < kPerRound; ++n) records.push_back(fdRecord(n, 16));

  const uint64_t before = message_block_pool::blocksFromHeap();
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<CANExtTraceMessage>> made;
    std::thread maker([&] {
      for (const Bytes& r : records) made.push_back(decodeCan(r));
    });
    maker.join();
    bool allIntact = true;
    std::thread dropper([&] {
      for (uint32_t n = 0; n < kPerRound; ++n) {
        allIntact = allIntact && made[n] != nullptr && intact(*made[n], n);
        made[n].reset();
      }
    });
    dropper.join();
    ASSERT_TRUE(allIntact) << "round " << round;
  }
  // One round's messages, plus what the thread and shared lists may hold.
  const uint64_t taken = message_block_pool::blocksFromHeap() - before;
  EXPECT_LT(taken, 2u * kPerRound) << "blocks taken from the heap over " << kRounds << " rounds";
}

TEST(MessageBlockPool, ThreadsMakingAndDroppingAtOnceKeepEveryMessageIntact) {
  // Two threads each decode messages and hand them to the other, which checks and drops them,
  // while both also decode and drop their own.
  constexpr uint32_t kMessages = 20000;
  std::vector<Bytes> records;
  for (uint32_t n = 0; n < 64; ++n) records.push_back(fdRecord(n, 16));
  std::vector<std::unique_ptr<CANExtTraceMessage>> toSecond(kMessages);
  std::vector<std::unique_ptr<CANExtTraceMessage>> toFirst(kMessages);
  std::atomic<uint32_t> sentToSecond{0};
  std::atomic<uint32_t> sentToFirst{0};
  std::atomic<uint32_t> broken{0};

  auto run = [&](std::vector<std::unique_ptr<CANExtTraceMessage>>& out, std::atomic<uint32_t>& sent,
                 std::vector<std::unique_ptr<CANExtTraceMessage>>& in, std::atomic<uint32_t>& received) {
    uint32_t taken = 0;
    for (uint32_t n = 0; n < kMessages; ++n) {
      out[n] = decodeCan(records[n % 64]);
      sent.store(n + 1, std::memory_order_release);
      if (!intact(*decodeCan(records[(n + 7) % 64]), (n + 7) % 64)) broken.fetch_add(1);
      for (const uint32_t ready = received.load(std::memory_order_acquire); taken < ready; ++taken) {
        if (!intact(*in[taken], taken % 64)) broken.fetch_add(1);
        in[taken].reset();
      }
    }
    while (taken < kMessages) {
      for (const uint32_t ready = received.load(std::memory_order_acquire); taken < ready; ++taken) {
        if (!intact(*in[taken], taken % 64)) broken.fetch_add(1);
        in[taken].reset();
      }
    }
  };
  std::thread first([&] { run(toSecond, sentToSecond, toFirst, sentToFirst); });
  std::thread second([&] { run(toFirst, sentToFirst, toSecond, sentToSecond); });
  first.join();
  second.join();
  EXPECT_EQ(broken.load(), 0u);
}

TEST(MessageBlockPool, RequestsLargerThanABlockGoToTheHeap) {
  const uint64_t before = message_block_pool::blocksFromHeap();
  void* large = message_block_pool::allocate(message_block_pool::kBlockSize + 1);
  ASSERT_NE(large, nullptr);
  std::memset(large, 0xA5, message_block_pool::kBlockSize + 1);  // the sanitizer checks the size
  message_block_pool::release(large, message_block_pool::kBlockSize + 1);
  EXPECT_EQ(message_block_pool::blocksFromHeap(), before);
  static_assert(sizeof(CANExtTraceMessage) <= message_block_pool::kBlockSize, "CAN frames are pooled");
  static_assert(sizeof(CCP_CRO_Message) <= message_block_pool::kBlockSize, "CCP commands are pooled");
  static_assert(sizeof(CCP_DTO_Message) <= message_block_pool::kBlockSize, "CCP data are pooled");
}

}  // namespace

}  // namespace MessageBlockPoolTest
