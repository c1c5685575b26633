#include "messages/most/StreamingDataAnalyser.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/CommonFunc.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"

namespace {

constexpr size_t kUnset = SIZE_MAX;
// Markers in a row that confirm a packet stream behind its first marker, before gaps.
constexpr size_t kConfirmations = 5;

// The low 8 bits of a decimal number written in the text: leading blanks and a sign are
// taken, digits are read up to the first other character, nothing else counts.
uint8_t lowByteOfDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFFu;
  }
  return static_cast<uint8_t>(negative ? (0x100u - value) & 0xFFu : value);
}

// Drops the first count bytes of a channel's data and moves its time index with them: the
// stretch that held the new first byte starts at 0.
void eraseFront(StreamingDataAnalyser::StreamingChannel& channel, size_t count) {
  channel.data.erase(channel.data.begin(), channel.data.begin() + static_cast<std::ptrdiff_t>(count));
  std::map<uint64_t, uint64_t> moved;
  auto it = channel.timeIndex.upper_bound(count);
  if (it != channel.timeIndex.begin()) moved[0] = std::prev(it)->second;
  for (; it != channel.timeIndex.end(); ++it) moved[it->first - count] = it->second;
  channel.timeIndex.swap(moved);
}

}  // namespace

bool StreamingDataAnalyser::StreamingChannel::isReady() const {
  if (state == kStatePackets) {
    if (syncOffset == kNoOffset) return data.size() >= packetSize;
    return data.size() > syncOffset && data.size() - syncOffset > packetSize;
  }
  return state == kStateNoPackets && !data.empty();
}

StreamingDataAnalyser::StreamingDataAnalyser() : packetSizes{188, 196, 206} {}

void StreamingDataAnalyser::addMessage(const MOST150TraceSyncMessage& record) {
  distributeData(record);
  analyseChannels();
}

void StreamingDataAnalyser::distributeData(const MOST150TraceSyncMessage& record) {
  const std::vector<MostStreamChannel>& channels = record.getChannels();
  // The frame stride is summed in full width: widths of many channels may pass 255.
  size_t stride = 0;
  for (const MostStreamChannel& c : channels) stride += c.width;
  // Without a width there are no frames to take bytes from.
  if (stride == 0) return;

  const uint8_t* bytes = record.getData();
  const size_t count = record.getDataLength();
  const size_t frames = count / stride;
  size_t rest = count % stride;
  size_t frameOffset = 0;
  for (const MostStreamChannel& c : channels) {
    const size_t width = c.width;
    size_t chunks = frames;
    // A channel's bytes in the partial last frame count only when they are there in full;
    // once one channel misses them, no later channel takes any.
    if (rest >= width) {
      ++chunks;
      rest -= width;
    } else {
      rest = 0;
    }
    auto found = channelTable.find(c.label);
    if (found == channelTable.end() || found->second.width == 0) {
      StreamingChannel& fresh = channelFor(c.label);
      fresh.label = c.label;
      fresh.width = c.width;
      found = channelTable.find(c.label);
    }
    StreamingChannel& channel = found->second;
    if (channel.collecting) {
      const size_t before = channel.data.size();
      if (width != 0 && chunks != 0) {
        // Room for all of the record's share at once, then its pieces copied in.
        channel.data.resize(before + chunks * width);
        uint8_t* out = channel.data.data() + before;
        const uint8_t* chunk = bytes + frameOffset;
        if (width == stride) {
          std::memcpy(out, chunk, chunks * width);
        } else {
          for (size_t k = 0; k < chunks; ++k, out += width, chunk += stride) std::memcpy(out, chunk, width);
        }
      }
      if (channel.data.size() > before) channel.newData = true;
      setStretchTime(channel, before, record.getTimeStamp());
    }
    frameOffset += width;
  }
}

void StreamingDataAnalyser::setStretchTime(StreamingChannel& channel, uint64_t offset, uint64_t timeStamp) {
  if (spareEntries_.empty()) {
    channel.timeIndex[offset] = timeStamp;
    return;
  }
  auto entry = std::move(spareEntries_.back());
  spareEntries_.pop_back();
  entry.key() = offset;
  entry.mapped() = timeStamp;
  auto result = channel.timeIndex.insert(std::move(entry));
  if (!result.inserted) {
    result.position->second = timeStamp;
    spareEntries_.push_back(std::move(result.node));
  }
}

void StreamingDataAnalyser::clearTimeIndex(StreamingChannel& channel) {
  while (!channel.timeIndex.empty() && spareEntries_.size() < kMaxSpareEntries) {
    spareEntries_.push_back(channel.timeIndex.extract(channel.timeIndex.begin()));
  }
  channel.timeIndex.clear();
}

void StreamingDataAnalyser::onSyncAlloc(const MOST150TraceSyncAllocMessage& record) {
  if (record.getAllocState() != MOST150TraceSyncAllocMessage::kAllocStateOpened) return;
  StreamingChannel& channel = channelFor(record.getChannelLabel());
  channel.searching = true;
  channel.state = kStateUndecided;
  channel.label = record.getChannelLabel();
  channel.width = static_cast<uint8_t>(record.getChannelWidth());
  channel.markerSeen = false;
  channel.collecting = true;
}

void StreamingDataAnalyser::analyseChannels() {
  for (auto& entry : channelTable) {
    StreamingChannel& channel = entry.second;
    if (!channel.searching || channel.data.empty() || !channel.newData) continue;
    for (size_t k = 0; k < packetSizes.size(); ++k) {
      uint64_t offset = kNoOffset;
      const int32_t result = findPacketStart(channel, packetSizes[k], offset, k + 1 == packetSizes.size());
      channel.state = result;
      if (result == kStatePackets) {
        channel.packetSize = static_cast<uint8_t>(packetSizes[k]);
        channel.syncOffset = offset;
        channel.searching = false;
        break;
      }
      if (result == kStateNoPackets) {
        channel.searching = false;
        break;
      }
    }
    if (channel.searching && channel.data.size() >= kMaxUndecidedBytes) {
      channel.state = kStateNoPackets;
      channel.searching = false;
    }
    channel.newData = false;
  }
}

int32_t StreamingDataAnalyser::findPacketStart(StreamingChannel& channel, int32_t packetSize, uint64_t& offset,
                                               bool last) {
  std::vector<uint8_t>& data = channel.data;
  if (data.empty()) return kStateUndecided;
  if (isochronalWidths.count(channel.width) != 0) return kStateNoPackets;

  const size_t size = data.size();
  const size_t distance = static_cast<size_t>(packetSize) + 1;
  // Every zero-gap that itself makes a candidate size asks for one more marker.
  size_t needed = kConfirmations;
  // Runs from many markers over the same bytes could take quadratic time on crafted data; a
  // channel that needs more steps than this is not a clean packet stream.
  size_t budget = 4 * size + 4096;
  size_t candidate = kUnset;
  size_t firstMarker = kUnset;
  size_t scan = 0;
  bool scanEnded = false;
  while (!scanEnded && scan < size) {
    const void* hit = std::memchr(data.data() + scan, kMarker, size - scan);
    if (hit == nullptr) break;
    const size_t start = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data.data());
    channel.markerSeen = true;
    if (candidate == kUnset) candidate = start;
    if (firstMarker == kUnset) firstMarker = start;
    size_t confirmations = 0;
    size_t p = start;
    for (;;) {
      if (budget == 0) return kStateNoPackets;
      --budget;
      p += distance;
      if (p >= size) {
        scanEnded = true;
        break;
      }
      if (data[p] != kMarker) {
        size_t zeros = 0;
        while (p < size && data[p] == 0) {
          ++p;
          ++zeros;
        }
        budget -= std::min(budget, zeros);
        // The gap runs to the end: more bytes are needed to tell.
        if (p >= size) return kStateUndecided;
        if (data[p] != kMarker) {
          candidate = kUnset;
          scan = start + 1;
          break;
        }
        if (zeros > 0 && std::find(packetSizes.begin(), packetSizes.end(),
                                   packetSize + static_cast<int32_t>(zeros)) != packetSizes.end()) {
          ++needed;
        }
      }
      if (++confirmations == needed) {
        offset = candidate;
        return kStatePackets;
      }
    }
  }

  if (!channel.markerSeen) {
    data.clear();
    channel.timeIndex.clear();
  } else if (last && firstMarker != kUnset && firstMarker > 0) {
    eraseFront(channel, firstMarker);
  }
  return kStateUndecided;
}

const StreamingDataAnalyser::StreamingChannel* StreamingDataAnalyser::findReady(const uint16_t* label) const {
  for (const auto& entry : channelTable) {
    const StreamingChannel& channel = entry.second;
    if (label != nullptr && channel.label != *label) continue;
    if (channel.isReady()) return &channel;
  }
  return nullptr;
}

StreamingDataAnalyser::StreamingChannel* StreamingDataAnalyser::getReadyChannel(uint16_t label) {
  return const_cast<StreamingChannel*>(findReady(&label));
}

StreamingDataAnalyser::StreamingChannel* StreamingDataAnalyser::getNextReadyChannel() {
  return const_cast<StreamingChannel*>(findReady(nullptr));
}

bool StreamingDataAnalyser::hasReadyChannel(uint16_t label) const { return findReady(&label) != nullptr; }

bool StreamingDataAnalyser::hasAnyReadyChannel() const { return findReady(nullptr) != nullptr; }

uint64_t StreamingDataAnalyser::getTimeStampAt(uint64_t offset, uint16_t label) {
  const std::map<uint64_t, uint64_t>& index = channelFor(label).timeIndex;
  auto it = index.upper_bound(offset);
  if (it == index.begin()) return 0;
  return std::prev(it)->second;
}

StreamingDataAnalyser::StreamingChannel& StreamingDataAnalyser::channelFor(uint16_t label) {
  return channelTable.try_emplace(label).first->second;
}

void StreamingDataAnalyser::setIsochronalChannels(const std::string& text) {
  isochronalWidths.clear();
  for (const std::string& piece : CommonFunc::splitString(text, ",", true)) {
    isochronalWidths.insert(lowByteOfDecimal(piece));
  }
}
