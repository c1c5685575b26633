#include "tracefiles/ChannelKeyMemo.h"

#include "messages/core/MessageArray.h"
#include "tracefiles/TraceBlockChannelSummary.h"

void ChannelKeyMemo::addKeys(std::set<uint64_t>& keys, const uint8_t* record, size_t size, uint32_t member) {
  const uint16_t id = size >= 4 ? readUInt16BE(record + TraceFileFormat::kRecordIdOffset) : uint16_t{MSGID_INVALID};
  if (channelSummaryHasOneKey(id)) {
    // One key, read where the record lies: no copy of a frame of up to a few KiB.
    keys.insert(static_cast<uint64_t>(MessageArray::channelKeyOf(record, size, member)));
    return;
  }
  MessageArray copy(record, size);
  copy.setModuleIndex(member);
  collectChannelKeys(keys, copy);
}
