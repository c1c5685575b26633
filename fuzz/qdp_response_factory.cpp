// Protocol response records from outside bytes: the input is one record from its length word
// on, with the response message ID put into bytes 2-3 so that every input reaches the response
// factory. The message built (any class of any request identifier) is read, printed, copied,
// written back and decoded again; its written form must equal the input but for the length
// word and the own identifier.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "messages/MessageFactory.h"
#include "messages/MessageIds.h"
#include "protocol/ProtocolMessageFactories.h"
#include "protocol/QDPMessageResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (registerProtocolMessageFactories(), true);
  (void)registered;
  // A heap block of exactly the input, so that a read past the record trips the sanitizer.
  std::vector<uint8_t> record(data, data + size);
  if (record.size() >= 4) {
    record[2] = static_cast<uint8_t>(MSGID_QDP_CLIENT_RESPONSE >> 8);
    record[3] = static_cast<uint8_t>(MSGID_QDP_CLIENT_RESPONSE & 0xFF);
  }
  const std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
  const auto* response = dynamic_cast<const QDPMessageResponse*>(message.get());
  if (record.size() < 17) {
    if (response != nullptr) std::abort();
    return 0;
  }
  if (response == nullptr) std::abort();

  std::ostringstream text;
  response->print(text);
  text << response->toString() << response->getErrorText() << response->getProgressText();
  (void)response->getErrorCode();
  (void)response->getProgressPercent();
  (void)response->getProgressValue();
  const std::unique_ptr<MessageBase> copy = response->clone();
  copy->print(text);

  // Written back byte for byte (the length word is the one a writer computes) and decoded again.
  std::vector<uint8_t> written;
  if (response->serialize(written, false, false) != 0) {
    if (written.size() != record.size()) std::abort();
    // The own identifier (byte 14) is always written 0xFF, whatever the record held.
    if (written[14] != 0xFF) std::abort();
    for (size_t i = 2; i < written.size(); ++i) {
      if (i != 14 && written[i] != record[i]) std::abort();
    }
    const std::unique_ptr<MessageBase> again = createMessage(written.data(), written.size());
    if (again == nullptr) std::abort();
    again->print(text);
  }
  return 0;
}
