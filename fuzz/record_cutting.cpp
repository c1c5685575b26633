// Record cutting of a received byte stream: the input is fed to a receive buffer of the bus
// client's capacity twice, once in the largest pieces that fit and once in small pieces whose
// sizes come from the input's first byte. Both runs must deliver the same records (message
// ID and length, and the undecodable ones at the same places): how the bytes arrive must not
// change what is cut from them. Neither run may crash, hang or read outside the buffer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "communication/bus/TraceMessageBuffer.h"
#include "messages/MessageFactoryRegistration.h"
#include "messages/QDException.h"

namespace {

using Cut = std::vector<std::pair<uint32_t, uint32_t>>;  // (message ID, length); (0x10000, 0) for a throw

Cut cutInPieces(const uint8_t* data, size_t size, uint32_t seed, bool small) {
  TraceMessageBuffer buffer(-1, TraceMessageBuffer::kLargestRecordSize, nullptr);
  buffer.setErrorOutput(false);
  Cut cut;
  size_t at = 0;
  uint32_t state = seed * 2654435761u + 1;
  while (at < size) {
    size_t piece = size - at;
    if (small) {
      state = state * 1103515245u + 12345u;
      piece = std::min<size_t>(piece, 1 + (state >> 16) % 97);
    }
    const size_t taken = buffer.append(data + at, piece);
    at += taken;
    bool progress = taken > 0;
    for (;;) {
      try {
        std::unique_ptr<MessageBase> message = buffer.getNextMessage();
        if (!message) break;
        cut.emplace_back(message->getMessageId(), message->getLength());
      } catch (const QDException&) {
        cut.emplace_back(0x10000, 0);
      }
      progress = true;
    }
    // A full buffer that yields nothing holds a record it can never complete.
    if (!progress) break;
  }
  return cut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    registerAllMessageFactories();
    return true;
  }();
  (void)registered;
  if (size == 0) return 0;
  const Cut whole = cutInPieces(data + 1, size - 1, data[0], false);
  const Cut pieces = cutInPieces(data + 1, size - 1, data[0], true);
  if (whole != pieces) std::abort();
  return 0;
}
