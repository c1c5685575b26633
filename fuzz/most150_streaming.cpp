// MOST150 stream data from outside bytes through the streaming analyser, as the stream writers
// feed it: the input is a list of steps, each a synchronous data record or an allocation record
// (decoded from the input by their parse constructors; a refused record is skipped), and after
// each step a reader that drains what is ready, or leaves it when the step says so.
// Properties: no exception leaves the analyser; a record adds no more bytes to the channels than
// it carries; a channel whose search is still undecided after its bytes were searched holds
// fewer than kMaxUndecidedBytes; a channel's buffer never outgrows the bytes fed so far (nothing
// is reserved ahead).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"
#include "messages/most/StreamingDataAnalyser.h"

namespace {

using Channel = StreamingDataAnalyser::StreamingChannel;

[[noreturn]] void fail(const char* what, size_t value) {
  std::fprintf(stderr, "%s (%zu)\n", what, value);
  std::abort();
}

// Takes what a writer takes from a ready channel: whole packets of a packet stream, every byte
// of a plain one.
void drain(Channel& channel) {
  if (channel.state == StreamingDataAnalyser::kStateNoPackets) {
    channel.data.clear();
    channel.timeIndex.clear();
  } else if (channel.state == StreamingDataAnalyser::kStatePackets && channel.packetSize != 0) {
    const size_t start = channel.syncOffset == StreamingDataAnalyser::kNoOffset ? 0 : channel.syncOffset;
    const size_t stride = static_cast<size_t>(channel.packetSize) + 1;
    if (start > channel.data.size()) return;
    const size_t taken = start + (channel.data.size() - start) / stride * stride;
    channel.data.erase(channel.data.begin(), channel.data.begin() + static_cast<std::ptrdiff_t>(taken));
    channel.syncOffset = 0;
    channel.timeIndex.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StreamingDataAnalyser analyser;
  if (size > 0 && (data[0] & 1) != 0) analyser.setIsochronalChannels("4,8");
  size_t pos = 1;
  size_t fed = 0;  // data bytes of all records so far
  uint64_t timeStamp = 0;
  while (pos + 3 <= size) {
    const uint8_t step = data[pos];
    const size_t length = readUInt16BE(data + pos + 1);
    pos += 3;
    const size_t n = length < size - pos ? length : size - pos;
    const uint8_t* body = data + pos;
    pos += n;
    ++timeStamp;
    try {
      if ((step & 1) != 0) {
        analyser.onSyncAlloc(MOST150TraceSyncAllocMessage(timeStamp, 0, body, n));
      } else {
        const MOST150TraceSyncMessage record(timeStamp, 0, body, n);
        fed += record.getDataLength();
        size_t before = 0;
        for (const auto& entry : analyser.channelTable) before += entry.second.data.size();
        analyser.addMessage(record);
        size_t after = 0;
        for (const auto& entry : analyser.channelTable) after += entry.second.data.size();
        // Bytes before a first marker may leave the channels; no byte may appear from nowhere.
        if (after > before && after - before > record.getDataLength())
          fail("channels gained more than the record held", after - before);
        for (const auto& entry : analyser.channelTable) {
          const Channel& channel = entry.second;
          if (channel.state == StreamingDataAnalyser::kStateUndecided && channel.searching &&
              channel.data.size() >= StreamingDataAnalyser::kMaxUndecidedBytes)
            fail("undecided channel beyond its cap", channel.data.size());
        }
      }
    } catch (const InvalidMessageException&) {
      continue;  // the record is refused by its decoder; the analyser never sees it
    } catch (const std::exception& e) {
      fail(e.what(), pos);
    }

    for (auto& entry : analyser.channelTable) {
      Channel& channel = entry.second;
      if (channel.data.capacity() > 2 * fed + 64) fail("buffer beyond the bytes fed", channel.data.capacity());
      if ((step & 2) == 0 && channel.isReady()) drain(channel);
    }
    (void)analyser.getNextReadyChannel();
    (void)analyser.getTimeStampAt(0, static_cast<uint16_t>(step));
  }
  return 0;
}
