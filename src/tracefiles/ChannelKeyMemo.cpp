#include "tracefiles/ChannelKeyMemo.h"

#include "messages/core/MessageArray.h"
#include "tracefiles/TraceBlockChannelSummary.h"

void ChannelKeyMemo::addKeys(std::set<uint64_t>& keys, const uint8_t* record, size_t size, uint32_t member) {
  MessageArray copy(record, size);
  copy.setModuleIndex(member);
  collectChannelKeys(keys, copy);
}
