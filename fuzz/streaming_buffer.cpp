// The receive buffer of a streaming port over outside bytes. The first byte chooses the receive
// sizes (bits 0-3: chunks of 1 to 16 times 61 bytes) and whether container contents get a
// mainboard number (bit 4) and a channel start (bit 5); the rest is the byte stream. Chunks are
// appended as a socket would deliver them and the messages taken out after each, as the data
// thread does; when a chunk finds the buffer full, its unread bytes and queued messages are
// dropped as the reading thread drops them. No exception may leave, every message must print,
// and a call that gives no message either consumed a record or leaves the buffer as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageBase.h"
#include "streaming/StreamingMessageTypes.h"
#include "streaming/TraceMessageBufferWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    registerStreamingMessageTypes();
    return true;
  }();
  (void)registered;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const size_t chunk = 61 * (1 + (mode & 0x0F));
  StreamingFilterSet filters;
  for (uint8_t channel = 0; channel < 4; ++channel)
    for (int32_t bus : {BUSID_CAN, BUSID_ETHERNET, BUSID_LIN, BUSID_SERIAL})
      filters.setChannelActivated(makeChannelKey(bus, channel, (mode & 0x10) ? 7 : 0), true);
  ChannelStartOffsets starts;
  if (mode & 0x20) starts.setEthernetOffset(3);
  TraceMessageBufferWrapper buffer(-1, 1024, filters, (mode & 0x10) ? 7 : -1, starts);
  buffer.setErrorOutput(false);
  buffer.setKeepRawBytes(true);
  for (size_t at = 1; at < size;) {
    const size_t count = std::min(chunk, size - at);
    const size_t taken = buffer.append(data + at, count);
    if (taken == 0) {
      if (!buffer.isFull()) std::abort();
      buffer.dropAll();
      continue;
    }
    at += taken;
    for (;;) {
      const uint64_t before = buffer.size();
      const std::unique_ptr<MessageBase> message = buffer.getNextMessage();
      if (!message) {
        if (buffer.size() == before) break;
        continue;
      }
      std::ostringstream text;
      message->print(text);
      message->getChannelKey();
    }
  }
  return 0;
}
