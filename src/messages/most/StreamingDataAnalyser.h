#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class MOST150TraceSyncMessage;
class MOST150TraceSyncAllocMessage;

// Separates the interleaved bytes of MOST150 synchronous data records per stream channel
// (keyed by connection label) and finds out per channel whether its bytes form a stream of
// fixed-size packets that start with the marker 0xFD (188, 196 or 206 bytes behind the marker).
//
// The writers that turn stream data into files own one analyser each; they read and change
// the channel table directly and consume the bytes of the channels that are ready:
//  - state 1 (packet stream): packets from syncOffset on; they erase what they consumed, move
//    syncOffset and re-key timeIndex;
//  - state 2 (no packet stream): the bytes stretch by stretch with the time stamps of
//    timeIndex; they empty data.
//
// Memory: bytes of a channel whose search is still undecided are bounded. Once such a channel
// holds kMaxUndecidedBytes after a search, its bytes are taken for a plain stream (state 2), so
// it becomes ready and its users drain it; no byte is dropped for the bound. A channel's buffer
// grows with the bytes it holds: nothing is reserved ahead, since a record can list thousands of
// labels and most channels never carry more than a few bytes.
class StreamingDataAnalyser {
 public:
  static constexpr int32_t kStateUndecided = -1;
  static constexpr int32_t kStatePackets = 1;
  static constexpr int32_t kStateNoPackets = 2;
  static constexpr uint64_t kNoOffset = UINT64_MAX;
  static constexpr uint8_t kMarker = 0xFD;
  // A packet stream shows within a few packets of its first marker; 64 KiB hold over 300
  // packets of the largest size. More undecided bytes are not a packet stream, and every
  // search goes over all of them again.
  static constexpr size_t kMaxUndecidedBytes = 64 * 1024;

  struct StreamingChannel {
    int32_t state = kStateUndecided;
    uint8_t packetSize = 0;
    uint16_t label = 0;
    uint8_t width = 0;
    // Offset in data where a stretch starts -> time stamp of the record that delivered it.
    std::map<uint64_t, uint64_t> timeIndex;
    std::vector<uint8_t> data;
    // Offset of the first packet's marker; kNoOffset when none is known.
    uint64_t syncOffset = kNoOffset;
    bool searching = true;
    bool markerSeen = false;
    bool collecting = true;
    bool newData = false;

    // Has data for its users: a packet stream with more than a packet behind syncOffset (at
    // least a packet when syncOffset is unknown), or a plain stream with any bytes.
    bool isReady() const;
  };

  StreamingDataAnalyser();

  // distributeData, then the packet search of the channels that received bytes.
  void addMessage(const MOST150TraceSyncMessage& record);
  // Appends each listed channel's share of the record's bytes to that channel.
  void distributeData(const MOST150TraceSyncMessage& record);
  // Allocation state 12 (re-)arms the channel of the record's label: the search starts again
  // and bytes are collected; its bytes and time index stay. Other states change nothing.
  void onSyncAlloc(const MOST150TraceSyncAllocMessage& record);

  // The channel whose label field is the label when it is ready, else null.
  StreamingChannel* getReadyChannel(uint16_t label);
  // The first ready channel in label order, else null.
  StreamingChannel* getNextReadyChannel();
  bool hasReadyChannel(uint16_t label) const;
  bool hasAnyReadyChannel() const;

  // The time stamp of the stretch that holds the offset in the channel of the label; 0 when
  // the index is empty or the offset lies before its first entry. Creates the channel when
  // the label is unknown.
  uint64_t getTimeStampAt(uint64_t offset, uint16_t label);

  // Channel widths given as decimal numbers separated by "," (each kept in its low 8 bits; a
  // piece without digits counts as 0). Channels of these widths are plain streams at once.
  void setIsochronalChannels(const std::string& text);
  const std::set<uint8_t>& getIsochronalWidths() const { return isochronalWidths; }

  void clear() { channelTable.clear(); }

  // Empties the channel's time index like timeIndex.clear(), keeping its entries for the
  // entries that follow: a stream channel gains one with every record, and users that consume
  // a channel often save an allocation per record this way.
  void clearTimeIndex(StreamingChannel& channel);

  // Label -> channel, in ascending label order. Users read and change it directly.
  std::map<uint16_t, StreamingChannel> channelTable;

 private:
  // The channel of the label, created empty when absent.
  StreamingChannel& channelFor(uint16_t label);
  void analyseChannels();
  // 1: packets of size packetSize start at offset; 2: the channel carries no packet stream;
  // -1: undecided for this size. The last candidate also drops bytes before the first marker.
  int32_t findPacketStart(StreamingChannel& channel, int32_t packetSize, uint64_t& offset, bool last);
  const StreamingChannel* findReady(const uint16_t* label) const;

  // timeIndex[offset] = timeStamp, in an entry kept by clearTimeIndex when there is one.
  void setStretchTime(StreamingChannel& channel, uint64_t offset, uint64_t timeStamp);

  std::vector<int32_t> packetSizes;
  std::set<uint8_t> isochronalWidths;
  // Entries taken back by clearTimeIndex, at most kMaxSpareEntries.
  static constexpr size_t kMaxSpareEntries = 256;
  std::vector<std::map<uint64_t, uint64_t>::node_type> spareEntries_;
};
