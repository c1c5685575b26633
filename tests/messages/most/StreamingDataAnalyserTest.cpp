#include "messages/most/StreamingDataAnalyser.h"

#include <gtest/gtest.h>

#include <utility>

#include "MessageTestSupport.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"

namespace StreamingDataAnalyserTest {

using namespace msgtest;

namespace {

using Channel = StreamingDataAnalyser::StreamingChannel;

// A stream data record of the given channels (label, width) and bytes.
MOST150TraceSyncMessage syncRecord(uint64_t timeStamp, const std::vector<std::pair<uint16_t, uint8_t>>& channels,
                                   const Bytes& data) {
  Bytes body;
  append16(body, 0);
  append16(body, static_cast<uint16_t>(data.size()));
  append16(body, static_cast<uint16_t>(2 * channels.size()));
  for (const auto& [label, width] : channels) append16(body, static_cast<uint16_t>((width << 9) | label));
  if (channels.size() % 2 == 0) body.insert(body.end(), 2, 0);
  body.insert(body.end(), data.begin(), data.end());
  return MOST150TraceSyncMessage(timeStamp, 0, body.data(), body.size());
}

MOST150TraceSyncAllocMessage allocRecord(uint8_t state, uint16_t label, uint16_t width) {
  Bytes body{state, 0, 0};
  append16(body, width);
  append16(body, label);
  body.insert(body.end(), 5, 0);
  return MOST150TraceSyncAllocMessage(1, 0, body.data(), body.size());
}

Bytes countingBytes(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

// Packets: a marker, size bytes of 0x01, then gap zero bytes; count times.
Bytes packets(size_t size, size_t count, size_t gap = 0) {
  Bytes b;
  for (size_t i = 0; i < count; ++i) {
    b.push_back(0xFD);
    b.insert(b.end(), size, 0x01);
    b.insert(b.end(), gap, 0x00);
  }
  return b;
}

// Feeds the bytes to one channel of width 1 (every byte delivered), in records of at most
// 60000 bytes, through addMessage.
void feed(StreamingDataAnalyser& analyser, uint16_t label, const Bytes& bytes, uint64_t timeStamp = 10) {
  for (size_t at = 0; at < bytes.size(); at += 60000) {
    const size_t n = std::min<size_t>(60000, bytes.size() - at);
    analyser.addMessage(syncRecord(timeStamp, {{label, 1}}, Bytes(bytes.begin() + at, bytes.begin() + at + n)));
  }
}

TEST(StreamingDataAnalyser, SplitsFramesPerChannel) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint8_t>> channels;
    size_t bytes;
    std::vector<std::pair<uint16_t, Bytes>> expected;
  };
  const Case cases[] = {
      // stride 6, two full frames and one byte that no channel takes whole
      {"partial frame byte left", {{5, 4}, {7, 2}}, 13, {{5, {0, 1, 2, 3, 6, 7, 8, 9}}, {7, {4, 5, 10, 11}}}},
      {"full frames", {{5, 4}, {7, 2}}, 12, {{5, {0, 1, 2, 3, 6, 7, 8, 9}}, {7, {4, 5, 10, 11}}}},
      // the first channel's bytes are in the partial frame, the second's are not
      {"first channel in the partial frame", {{5, 2}, {7, 4}}, 11, {{5, {0, 1, 6, 7}}, {7, {2, 3, 4, 5}}}},
      // widths adding up to 256: an 8-bit stride would be 0
      {"widths over 255", {{1, 127}, {2, 127}, {3, 2}}, 256, {{1, countingBytes(127)}, {3, {254, 255}}}},
  };
  for (const Case& c : cases) {
    StreamingDataAnalyser analyser;
    analyser.distributeData(syncRecord(77, c.channels, countingBytes(c.bytes)));
    for (const auto& [label, bytes] : c.expected) {
      ASSERT_EQ(analyser.channelTable.count(label), 1u) << c.name;
      const Channel& channel = analyser.channelTable.at(label);
      EXPECT_EQ(channel.data, bytes) << c.name << " label " << label;
      EXPECT_EQ(channel.label, label) << c.name;
      EXPECT_EQ(channel.timeIndex, (std::map<uint64_t, uint64_t>{{0, 77}})) << c.name;
      EXPECT_TRUE(channel.newData) << c.name;
    }
  }
}

TEST(StreamingDataAnalyser, RecordsWithoutWidthDeliverNothing) {
  StreamingDataAnalyser analyser;
  analyser.addMessage(syncRecord(1, {}, {1, 2, 3}));
  analyser.addMessage(syncRecord(1, {{4, 0}, {6, 0}}, {1, 2, 3}));
  for (const auto& entry : analyser.channelTable) EXPECT_TRUE(entry.second.data.empty());
  EXPECT_FALSE(analyser.hasAnyReadyChannel());
}

TEST(StreamingDataAnalyser, TimeIndexPerStretch) {
  StreamingDataAnalyser analyser;
  analyser.distributeData(syncRecord(111, {{9, 1}}, Bytes(200, 1)));
  analyser.distributeData(syncRecord(222, {{9, 1}}, Bytes(100, 1)));
  // nothing appended: the time stamp of the same offset is replaced
  analyser.distributeData(syncRecord(333, {{9, 1}}, {}));
  EXPECT_EQ(analyser.getTimeStampAt(0, 9), 111u);
  EXPECT_EQ(analyser.getTimeStampAt(100, 9), 111u);
  EXPECT_EQ(analyser.getTimeStampAt(250, 9), 222u);
  EXPECT_EQ(analyser.getTimeStampAt(300, 9), 333u);
  EXPECT_EQ(analyser.getTimeStampAt(5, 10), 0u);
  EXPECT_EQ(analyser.channelTable.count(10), 1u);
}

// Entries taken back by clearTimeIndex serve the records after it, a replaced time included,
// and the index comes out as a fresh one would.
TEST(StreamingDataAnalyser, ClearedTimeIndexFillsAgainTheSame) {
  StreamingDataAnalyser analyser;
  for (uint64_t t = 1; t <= 5; ++t) analyser.distributeData(syncRecord(t, {{9, 1}}, Bytes(50, 1)));
  Channel& channel = analyser.channelTable.at(9);
  channel.data.clear();
  analyser.clearTimeIndex(channel);
  EXPECT_TRUE(channel.timeIndex.empty());
  analyser.distributeData(syncRecord(111, {{9, 1}}, Bytes(200, 1)));
  analyser.distributeData(syncRecord(222, {{9, 1}}, Bytes(100, 1)));
  analyser.distributeData(syncRecord(333, {{9, 1}}, {}));
  analyser.distributeData(syncRecord(444, {{9, 1}}, {}));
  EXPECT_EQ(channel.timeIndex, (std::map<uint64_t, uint64_t>{{0, 111}, {200, 222}, {300, 444}}));
  EXPECT_EQ(channel.data.size(), 300u);
}

struct StreamCase {
  const char* name;
  Bytes bytes;
  int32_t state;
  uint8_t packetSize;
  uint64_t syncOffset;
};

TEST(StreamingDataAnalyser, FindsPacketStreams) {
  Bytes lead{0x01, 0x02, 0x03};
  Bytes six = lead;
  const Bytes sixPackets = packets(188, 6);
  six.insert(six.end(), sixPackets.begin(), sixPackets.end() - 188);  // ends at the sixth marker
  const StreamCase cases[] = {
      {"six markers at 188", six, 1, 188, 3},
      {"five markers stay undecided", Bytes(six.begin(), six.end() - 1), -1, 0, StreamingDataAnalyser::kNoOffset},
      // each 8-byte gap is itself a candidate size at 188, so 188 never settles
      {"gaps of eight zeros give 196", packets(188, 7, 8), 1, 196, 0},
      {"206", packets(206, 7), 1, 206, 0},
      // a gap that is no candidate size just counts
      {"gaps of three zeros at 188", packets(188, 7, 3), 1, 188, 0},
  };
  for (const StreamCase& c : cases) {
    StreamingDataAnalyser analyser;
    feed(analyser, 5, c.bytes);
    const Channel& channel = analyser.channelTable.at(5);
    EXPECT_EQ(channel.state, c.state) << c.name;
    EXPECT_EQ(channel.packetSize, c.packetSize) << c.name;
    EXPECT_EQ(channel.syncOffset, c.syncOffset) << c.name;
    EXPECT_EQ(channel.searching, c.state == -1) << c.name;
    EXPECT_EQ(analyser.hasReadyChannel(5), c.state == 1) << c.name;
  }
}

TEST(StreamingDataAnalyser, UndecidedStreamSettlesWithMoreBytes) {
  StreamingDataAnalyser analyser;
  Bytes lead{0x01, 0x02};
  Bytes stream = packets(188, 7);
  Bytes first = lead;
  first.insert(first.end(), stream.begin(), stream.begin() + 4 * 189 + 10);
  analyser.addMessage(syncRecord(100, {{5, 1}}, first));
  Channel& channel = analyser.channelTable.at(5);
  EXPECT_EQ(channel.state, -1);
  // the search for the last size dropped the bytes before the first marker, and the time
  // index moved with them
  EXPECT_EQ(channel.data.front(), 0xFD);
  EXPECT_EQ(channel.data.size(), first.size() - 2);
  analyser.addMessage(syncRecord(200, {{5, 1}}, Bytes(stream.begin() + 4 * 189 + 10, stream.end())));
  EXPECT_EQ(channel.state, 1);
  EXPECT_EQ(channel.syncOffset, 0u);
  EXPECT_EQ(analyser.getTimeStampAt(0, 5), 100u);
  EXPECT_EQ(analyser.getTimeStampAt(4 * 189 + 10, 5), 200u);
  EXPECT_EQ(analyser.getReadyChannel(5), &channel);
  EXPECT_EQ(analyser.getNextReadyChannel(), &channel);
}

TEST(StreamingDataAnalyser, BytesWithoutMarkerAreDropped) {
  StreamingDataAnalyser analyser;
  feed(analyser, 5, Bytes(500, 0x01));
  const Channel& channel = analyser.channelTable.at(5);
  EXPECT_TRUE(channel.data.empty());
  EXPECT_TRUE(channel.timeIndex.empty());
  EXPECT_EQ(channel.state, -1);
  EXPECT_EQ(analyser.getTimeStampAt(0, 5), 0u);
}

TEST(StreamingDataAnalyser, IsochronalWidthsArePlainStreams) {
  StreamingDataAnalyser analyser;
  analyser.setIsochronalChannels("4,8");
  EXPECT_EQ(analyser.getIsochronalWidths(), (std::set<uint8_t>{4, 8}));
  analyser.addMessage(syncRecord(1, {{3, 4}, {6, 2}}, Bytes(12, 0x01)));
  Channel& wide = analyser.channelTable.at(3);
  EXPECT_EQ(wide.state, 2);
  EXPECT_FALSE(wide.searching);
  EXPECT_TRUE(analyser.hasReadyChannel(3));
  EXPECT_FALSE(analyser.hasReadyChannel(6));
  wide.data.clear();
  EXPECT_FALSE(analyser.hasAnyReadyChannel());

  const std::pair<const char*, std::set<uint8_t>> texts[] = {
      {"300", {44}}, {"", {}}, {" 7,x,-1", {7, 0, 255}}, {"99999999999999999999", {255}}};
  for (const auto& [text, widths] : texts) {
    analyser.setIsochronalChannels(text);
    EXPECT_EQ(analyser.getIsochronalWidths(), widths) << text;
  }
}

TEST(StreamingDataAnalyser, AllocationStateTwelveRearms) {
  StreamingDataAnalyser analyser;
  analyser.setIsochronalChannels("1");
  feed(analyser, 5, Bytes(10, 0x01));
  Channel& channel = analyser.channelTable.at(5);
  ASSERT_EQ(channel.state, 2);
  channel.collecting = false;

  analyser.onSyncAlloc(allocRecord(13, 5, 3));
  EXPECT_EQ(channel.state, 2);
  EXPECT_FALSE(channel.collecting);

  analyser.onSyncAlloc(allocRecord(12, 5, 3));
  EXPECT_EQ(channel.state, -1);
  EXPECT_TRUE(channel.searching);
  EXPECT_TRUE(channel.collecting);
  EXPECT_EQ(channel.width, 3);
  EXPECT_EQ(channel.data.size(), 10u);  // its bytes stay

  analyser.onSyncAlloc(allocRecord(12, 40, 2));
  EXPECT_EQ(analyser.channelTable.at(40).label, 40);
  EXPECT_EQ(analyser.channelTable.at(40).width, 2);
}

TEST(StreamingDataAnalyser, UndecidedBytesAreBoundedWithoutLosingAny) {
  // Markers that never settle into packets: stray 0xFD bytes 100 bytes apart.
  Bytes bytes(StreamingDataAnalyser::kMaxUndecidedBytes + 1000, 0x01);
  for (size_t i = 0; i < bytes.size(); i += 100) bytes[i] = 0xFD;
  StreamingDataAnalyser analyser;
  size_t delivered = 0;
  for (size_t at = 0; at < bytes.size(); at += 1000) {
    const size_t n = std::min<size_t>(1000, bytes.size() - at);
    analyser.addMessage(syncRecord(1, {{5, 1}}, Bytes(bytes.begin() + at, bytes.begin() + at + n)));
    delivered += n;
    const Channel& channel = analyser.channelTable.at(5);
    if (channel.state == -1) {
      EXPECT_LT(channel.data.size(), StreamingDataAnalyser::kMaxUndecidedBytes);
    }
  }
  const Channel& channel = analyser.channelTable.at(5);
  EXPECT_EQ(channel.state, 2);
  EXPECT_EQ(channel.data.size(), delivered);
  EXPECT_TRUE(analyser.hasReadyChannel(5));
}

TEST(StreamingDataAnalyser, CraftedRunsEndTheSearch) {
  // Markers everywhere, with zero gaps that raise the confirmations needed, and one byte at the
  // end that breaks every run: each marker would start a run over the whole buffer.
  Bytes bytes;
  while (bytes.size() < 40000) {
    bytes.insert(bytes.end(), 189, 0xFD);
    bytes.insert(bytes.end(), 8, 0x00);
  }
  bytes.push_back(0x01);
  StreamingDataAnalyser analyser;
  analyser.addMessage(syncRecord(1, {{5, 1}}, bytes));
  const Channel& channel = analyser.channelTable.at(5);
  EXPECT_EQ(channel.state, 2);
  EXPECT_EQ(channel.data.size(), bytes.size());
}

TEST(StreamingDataAnalyser, ReadinessFollowsStateAndBytes) {
  Channel channel;
  channel.state = 1;
  channel.packetSize = 188;
  channel.data.assign(188, 0);
  EXPECT_TRUE(channel.isReady());  // no offset known: a packet's worth
  channel.syncOffset = 10;
  EXPECT_FALSE(channel.isReady());
  channel.data.assign(199, 0);
  EXPECT_TRUE(channel.isReady());
  channel.syncOffset = 500;  // beyond the bytes
  EXPECT_FALSE(channel.isReady());
  channel.state = 2;
  EXPECT_TRUE(channel.isReady());
  channel.state = -1;
  EXPECT_FALSE(channel.isReady());
}

}  // namespace

// Every listed label used to reserve megabytes up front: one record naming hundreds of labels,
// or time-stamp look-ups over all 65536, asked for gigabytes before a byte arrived, and each new
// channel cost a page-faulting allocation.
TEST(StreamingDataAnalyser, ChannelBuffersGrowWithTheirBytes) {
  StreamingDataAnalyser analyser;
  std::vector<std::pair<uint16_t, uint8_t>> channels;
  for (uint16_t label = 0; label < 500; ++label) channels.emplace_back(label, 1);
  analyser.distributeData(syncRecord(1, channels, countingBytes(1000)));
  for (uint32_t label = 0; label <= 0xFFFF; label += 7) analyser.getTimeStampAt(0, static_cast<uint16_t>(label));
  analyser.onSyncAlloc(allocRecord(12, 9000, 4));

  size_t held = 0;
  for (const auto& [label, channel] : analyser.channelTable) {
    SCOPED_TRACE(label);
    EXPECT_LE(channel.data.capacity(), 2 * channel.data.size());
    held += channel.data.size();
  }
  EXPECT_GT(analyser.channelTable.size(), 9000u);
  EXPECT_EQ(held, 1000u);  // every channel still got its bytes
}

}  // namespace StreamingDataAnalyserTest
