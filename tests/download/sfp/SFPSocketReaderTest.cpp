// The socket reader of an SFP client, fed by a bare peer socket: what reaches the listeners,
// and when a stall in the chunk data is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/ClientLogHandler.h"
#include "download/sfp/SFPClient.h"
#include "download/sfp/SFPCompletionChunksMessage.h"
#include "download/sfp/SFPMessageBase.h"
#include "download/sfp/SFPSocketReaderListener.h"
#include "download/sfp/SfpRawPeer.h"
#include "support/LogCapture.h"

namespace SFPSocketReaderTest {
namespace {

using sfptest::SfpRawPeer;
using Bytes = std::vector<uint8_t>;

struct Got {
  int32_t op = 0;
  uint16_t id = 0;
  uint64_t dataSize = 0;
  uint8_t firstData = 0;
};

class Recorder : public SFPSocketReaderListener {
 public:
  void onMessageReceived(const SFPMessageBase& message) override {
    Got got{message.getOpCode(), message.getMessageId(), 0, 0};
    if (message.getOpCode() == 0x21) {
      const auto& cc = static_cast<const SFPCompletionChunksMessage&>(message);
      got.dataSize = cc.getDataSize();
      got.firstData = cc.getDataSize() ? cc.getData()[0] : 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(got);
    changed_.notify_all();
  }
  void onDataTimeOut(const uint64_t* milliseconds) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_.push_back(*milliseconds);
    changed_.notify_all();
  }
  // Messages up to and including the first with this ID (empty when it does not come).
  std::vector<Got> waitForId(uint16_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto has = [&] {
      return std::any_of(messages_.begin(), messages_.end(), [&](const Got& g) { return g.id == id; });
    };
    if (!changed_.wait_for(lock, std::chrono::seconds(5), has)) return {};
    std::vector<Got> out = messages_;
    messages_.clear();
    return out;
  }
  // Waits for a reported stall that satisfies the predicate; returns its value (0: none came).
  uint64_t waitForTimeout(const std::function<bool(uint64_t)>& predicate) {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t found = 0;
    changed_.wait_for(lock, std::chrono::seconds(5), [&] {
      for (uint64_t t : timeouts_)
        if (predicate(t)) found = t;
      return found != 0;
    });
    return found;
  }
  std::vector<uint64_t> timeouts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
  }
  void clearTimeouts() {
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Got> messages_;
  std::vector<uint64_t> timeouts_;
};

class SocketReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Chunks without a download make the client abort their request; the peer keeps what it
    // gets and answers nothing, so that only what a case sends reaches the listeners.
    peer.answerControlMessages(std::nullopt);
    ASSERT_TRUE(client.connect("127.0.0.1", peer.port()));
    client.addSocketReaderListener(&recorder);
  }
  void TearDown() override { client.disconnect(); }
  void send(const Bytes& bytes) { peer.sendTo(static_cast<uint16_t>(client.getLocalPort()), bytes); }
  // An SM that marks the end of what a case sent.
  void sendMarker() { send(SfpRawPeer::sm(0xBEEF, 1, 1)); }

  testsupport::LogCapture log;
  SfpRawPeer peer;
  SFPClient client{false};
  Recorder recorder;
};

enum class Source { Endpoint, OtherAddress, OtherPort };

struct DatagramCase {
  const char* name;
  Bytes bytes;
  Source source;
  bool reaches;
  int32_t op;
  uint16_t id;
  uint64_t dataSize;
};

Bytes unknownOp() {
  Bytes b(16, 0);
  b[0] = 0x33;
  b[1] = 0x12;
  b[2] = 0x34;
  return b;
}

// Only the endpoint the client talks to (address and port) is a source of messages: another
// program on the logger's host, or another host, reaches no listener and is counted.
TEST_F(SocketReader, DeliversWholeDatagramsFromTheEndpointOnly) {
  const std::vector<DatagramCase> cases = {
      {"full chunk of 4112 bytes", SfpRawPeer::cc(0x0101, 7, 3, 0, 4096, 0x5A), Source::Endpoint, true, 0x21, 0x0101,
       4096},
      // Cut to 4112 bytes it would pass as a full chunk of wrong data.
      {"4113 bytes", SfpRawPeer::cc(0x0102, 7, 3, 1, 4097, 0xA5), Source::Endpoint, false, 0, 0, 0},
      {"15 bytes", Bytes(15, 0x50), Source::Endpoint, false, 0, 0, 0},
      {"unknown op code", unknownOp(), Source::Endpoint, true, 0xFF, 0x1234, 0},
      {"empty CC", SfpRawPeer::cc(0x0103, 7, 3, 2, 0), Source::Endpoint, true, 0x21, 0x0103, 0},
      {"another address", SfpRawPeer::sm(0x0104, 1, 1), Source::OtherAddress, false, 0, 0, 0},
      {"another port of the host", SfpRawPeer::cc(0x0105, 7, 3, 4, 4096, 0x5A), Source::OtherPort, false, 0, 0, 0},
  };
  SfpRawPeer otherAddress("127.0.0.2");
  SfpRawPeer otherPort;
  for (const DatagramCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.source == Source::OtherAddress)
      otherAddress.sendTo(static_cast<uint16_t>(client.getLocalPort()), c.bytes);
    else if (c.source == Source::OtherPort)
      otherPort.sendTo(static_cast<uint16_t>(client.getLocalPort()), c.bytes);
    else
      send(c.bytes);
    sendMarker();
    std::vector<Got> got = recorder.waitForId(0xBEEF);
    ASSERT_FALSE(got.empty());
    got.pop_back();  // the marker
    if (!c.reaches) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].op, c.op);
    EXPECT_EQ(got[0].id, c.id);
    EXPECT_EQ(got[0].dataSize, c.dataSize);
    if (c.dataSize) {
      EXPECT_EQ(got[0].firstData, 0x5A);
    }
  }
  EXPECT_EQ(client.getSocketReader().getForeignDatagramCount(), 2u);
  bool oversizeLogged = false;
  size_t foreignLogged = 0;
  for (const std::string& line : log.take()) {
    oversizeLogged |= line.find("[SFPSocketReader::threadCode] Socket recv error: 90") != std::string::npos;
    foreignLogged += line.find("Dropped datagrams from ") != std::string::npos;
  }
  EXPECT_TRUE(oversizeLogged);
  EXPECT_EQ(foreignLogged, 1u);  // once per connection
}

TEST_F(SocketReader, ReportsAStallWithAGrowingCountUntilSwitchedOff) {
  client.getSocketReader().setDataTimeoutEnabled(true);
  const uint64_t first = recorder.waitForTimeout([](uint64_t) { return true; });
  EXPECT_GT(first, 100u);
  const uint64_t later = recorder.waitForTimeout([&](uint64_t t) { return t > first; });
  EXPECT_GT(later, first);

  // New data starts the clock again: the next report counts from it.
  const uint64_t longStall = recorder.waitForTimeout([](uint64_t t) { return t >= 400; });
  ASSERT_GE(longStall, 400u);
  client.getSocketReader().noteChunkData();
  recorder.clearTimeouts();
  const uint64_t afterData = recorder.waitForTimeout([](uint64_t) { return true; });
  EXPECT_GT(afterData, 100u);
  EXPECT_LT(afterData, longStall);

  client.getSocketReader().setDataTimeoutEnabled(false);
  bool logged = false;
  for (const std::string& line : log.take())
    logged |=
        line.find("[SFPSocketReader::onDataTimeOut] Data timeout detected in SFPSocketReader") != std::string::npos;
  EXPECT_TRUE(logged);
}

// Datagrams that bring no new data (here chunks the client does not expect) keep arriving, and
// the stall is reported all the same.
TEST_F(SocketReader, ChunksThatBringNoNewDataDoNotHideAStall) {
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    for (uint32_t n = 0; flooding; ++n) {
      peer.sendTo(static_cast<uint16_t>(client.getLocalPort()), SfpRawPeer::cc(static_cast<uint16_t>(n), 9, 4, n, 4096));
      std::this_thread::yield();
    }
  });
  client.getSocketReader().setDataTimeoutEnabled(true);
  const uint64_t stall = recorder.waitForTimeout([](uint64_t t) { return t > 100; });
  flooding = false;
  flood.join();
  EXPECT_GT(stall, 100u);
}

TEST_F(SocketReader, RecordsTheIdOfItsOwnThread) {
  const int64_t id = client.getSocketReaderThreadId();
  EXPECT_GT(id, 0);
  EXPECT_NE(id, ClientLogHandler::currentThreadId());
  // A client that never connected has no reader thread to wait for.
  SFPClient idle(false);
  EXPECT_EQ(idle.getSocketReaderThreadId(), -1);
}

TEST_F(SocketReader, ListenerRemovalOfAnUnknownListenerChangesNothing) {
  Recorder stranger;
  client.removeSocketReaderListener(&stranger);
  sendMarker();
  EXPECT_FALSE(recorder.waitForId(0xBEEF).empty());
}

}  // namespace
}  // namespace SFPSocketReaderTest
