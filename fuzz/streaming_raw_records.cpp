// The raw listeners' undecoded reading over outside bytes, beside the decoder. The input is a
// stream of records framed as the record-factory target frames them (the first byte's bit 0:
// with the sync word), so that target's corpus replays here too. Each record is read with and
// without a time stamp offset. A record the reader passes on undecoded must be one the decoder
// takes: it decodes without an exception, and the reader's bytes, time stamp and channel key
// are what the decoding path gives (no channel starts, filters or mapping are set, so that path
// leaves the decoded message as the factory made it, its time stamp moved by the offset).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "RecordStream.h"
#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "streaming/RawRecordMessage.h"
#include "streaming/RawRecordReader.h"
#include "streaming/StreamingFilterSet.h"
#include "streaming/StreamingMessageTypes.h"

namespace {

constexpr uint64_t kOffset = 1'000'003;

void exercise(const RawRecordReader& reader, const uint8_t* record, size_t size) {
  // The reader takes the record with the sync word right before it, as the receive buffer holds it.
  std::vector<uint8_t> framed{0x55, 0xAA};
  framed.insert(framed.end(), record, record + size);
  const std::span<const uint8_t> bytes(framed.data() + 2, size);
  for (const bool stamp : {false, true}) {
    RawRecordMessage into;
    uint64_t recordTime = 0;
    if (reader.read(bytes, stamp, kOffset, into, recordTime) != RawRecordReader::Result::Passed) continue;
    std::unique_ptr<MessageBase> decoded;
    try {
      decoded = createMessage(bytes.data(), bytes.size());
    } catch (...) {
      std::abort();  // passed undecoded, yet the decoder refuses it
    }
    if (!decoded || decoded->getMessageId() != into.getMessageId()) std::abort();
    const uint64_t time = decoded->getTimeStamp() + (stamp ? kOffset : 0);
    if (recordTime != decoded->getTimeStamp() || into.getTimeStamp() != time) std::abort();
    if (into.getChannelKey() != decoded->getChannelKey()) std::abort();
    std::vector<uint8_t> expected = framed;
    if (stamp) writeUInt64BE(expected.data() + 8, time);
    if (into.getByteArray() != expected) std::abort();
    // What a text listener that joins later is given.
    const std::unique_ptr<MessageBase> again = into.decoded();
    if (!again || again->getChannelKey() != decoded->getChannelKey() || again->getTimeStamp() != time) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (registerStreamingMessageTypes(), true);
  (void)registered;
  static const StreamingFilterSet filters;
  static const ChannelStartOffsets starts;
  static const ChannelMapping mapping;
  static const RawRecordReader reader(filters, starts, mapping);
  if (size == 0) return 0;
  forEachFramedRecord(data, size, [&](const uint8_t* record, size_t n) { exercise(reader, record, n); });
  return 0;
}
