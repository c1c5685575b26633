#include "conversion/ts/TSFile.h"

#include <cstring>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageIds.h"
#include "messages/most/MOST150TraceMessageBase.h"

namespace tsfile {

using Channel = StreamingDataAnalyser::StreamingChannel;

// The position of the first marker at or after from; kNoOffset when there is none.
uint64_t findMarker(const std::vector<uint8_t>& data, uint64_t from) {
  if (from >= data.size()) return StreamingDataAnalyser::kNoOffset;
  const void* hit = std::memchr(data.data() + from, StreamingDataAnalyser::kMarker, data.size() - from);
  if (hit == nullptr) return StreamingDataAnalyser::kNoOffset;
  return static_cast<uint64_t>(static_cast<const uint8_t*>(hit) - data.data());
}

// The time of the record that delivered the byte at offset.
uint64_t timeOfByte(const Channel& channel, uint64_t offset) {
  const auto after = channel.timeIndex.upper_bound(offset);
  if (after == channel.timeIndex.begin()) return 0;
  return std::prev(after)->second;
}

// Drops the bytes before keep; the time marks move with the bytes they describe, and the
// stretch that held the new first byte starts at 0.
void dropFront(Channel& channel, uint64_t keep) {
  channel.data.erase(channel.data.begin(), channel.data.begin() + static_cast<std::ptrdiff_t>(keep));
  std::map<uint64_t, uint64_t> moved;
  auto it = channel.timeIndex.upper_bound(keep);
  if (it != channel.timeIndex.begin()) moved.emplace(0, std::prev(it)->second);
  for (; it != channel.timeIndex.end(); ++it) moved.emplace(it->first - keep, it->second);
  channel.timeIndex.swap(moved);
}

}  // namespace tsfile

const FormatInfo& TSFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("TS");
    info.setExtension(".ts");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "Isochron Rohdaten Format"}, {"en", "Isochronous raw format"}});
    info.setSupportedChannels({CH_MOST150_STREAM});
    return info;
  }();
  return description;
}

TSFile::TSFile(std::shared_ptr<StreamingDataAnalyser> analyser, uint16_t label)
    : analyser_(std::move(analyser)), label_(label) {
  formatInfo_ = formatDescription();
  acceptedMessageIds_.insert(MSGID_MOST150);
}

TSFile::~TSFile() = default;

void TSFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  const auto* record = dynamic_cast<const MOST150TraceMessageBase*>(&message);
  if (record == nullptr || record->getMostMessageType() != MOSTMSG_SYNC) return;
  if (isOpen()) {
    for (;;) {
      StreamingDataAnalyser::StreamingChannel* channel = analyser_->getReadyChannel(label_);
      if (channel == nullptr || channel->state != StreamingDataAnalyser::kStatePackets) break;
      if (!takePackets(*channel)) break;
    }
  }
  lastTimeStamp_ = message.getTimeStamp();
}

bool TSFile::takePackets(StreamingDataAnalyser::StreamingChannel& channel) {
  const uint64_t size = channel.packetSize;
  // A size the analyser does not find; taking such bytes would misframe the file.
  if (size < kPacketBytes) return false;
  const uint64_t skip = size - kPacketBytes;
  std::vector<uint8_t>& data = channel.data;

  bool progressed = false;
  uint64_t position = channel.syncOffset;
  // A position past the end is as good as none: the bytes it pointed into are gone.
  if (position != StreamingDataAnalyser::kNoOffset && position > data.size()) {
    position = StreamingDataAnalyser::kNoOffset;
  }
  if (position == StreamingDataAnalyser::kNoOffset) {
    position = tsfile::findMarker(data, 0);
    progressed = true;
  }
  while (position != StreamingDataAnalyser::kNoOffset && position + size + 1 <= data.size()) {
    if (!hasWrittenData_) {
      firstTimeStamp_ = tsfile::timeOfByte(channel, position + size);
      hasWrittenData_ = true;
    }
    writeBytes(data.data() + position + 1 + skip, kPacketBytes);
    progressed = true;
    position = tsfile::findMarker(data, position + size + 1);
  }
  if (!progressed) return false;

  if (position == StreamingDataAnalyser::kNoOffset) {
    data.clear();
    channel.timeIndex.clear();
    channel.syncOffset = StreamingDataAnalyser::kNoOffset;
  } else {
    // What is left is the start of a packet, its marker first.
    tsfile::dropFront(channel, position);
    channel.syncOffset = 0;
  }
  return true;
}
