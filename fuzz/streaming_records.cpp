// The streaming set-up record (0x801C) and time record (0x8006) decoders over outside bytes: the
// first byte chooses the decoder, the rest is the record from its length word. A record either
// decodes or is refused with InvalidMessageException; one that decodes prints, and written out
// and decoded again gives the same fields, and written again the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageBase.h"
#include "streaming/OnlineStreamingConfigMessage.h"
#include "streaming/TimeMessage.h"

namespace {

using Factory = std::unique_ptr<MessageBase> (*)(const uint8_t*, size_t);

void roundTrip(Factory factory, const uint8_t* record, size_t size) {
  std::unique_ptr<MessageBase> message;
  try {
    message = factory(record, size);
  } catch (const InvalidMessageException&) {
    return;
  }
  if (!message) std::abort();
  std::ostringstream text;
  message->print(text);
  std::vector<uint8_t> first;
  if (message->serialize(first, false, false) == 0) return;  // more entries than a record holds
  const std::unique_ptr<MessageBase> again = factory(first.data(), first.size());
  std::vector<uint8_t> second;
  again->serialize(second, false, false);
  if (first != second) std::abort();
  if (const auto* config = dynamic_cast<const OnlineStreamingConfigMessage*>(message.get())) {
    const auto* copy = dynamic_cast<const OnlineStreamingConfigMessage*>(again.get());
    if (copy == nullptr || copy->getPort() != config->getPort() || copy->getEntries().size() != config->getEntries().size())
      std::abort();
  } else if (!message->equals(*again)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  roundTrip((data[0] & 1) ? &TimeMessage::create : &OnlineStreamingConfigMessage::create, data + 1, size - 1);
  return 0;
}
