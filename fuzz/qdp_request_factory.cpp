// Protocol request records from outside bytes: the input is one record from its length word
// on, with the request message ID put into bytes 2-3 so that every input reaches the request
// factory. The message built (any class of any identifier) is printed, copied, written back and
// decoded again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "messages/MessageFactory.h"
#include "messages/MessageIds.h"
#include "protocol/ProtocolMessageFactories.h"
#include "protocol/QDPMessageRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (registerProtocolMessageFactories(), true);
  (void)registered;
  // A heap block of exactly the input, so that a read past the record trips the sanitizer.
  std::vector<uint8_t> record(data, data + size);
  if (record.size() >= 4) {
    record[2] = static_cast<uint8_t>(MSGID_QDP_CLIENT_REQUEST >> 8);
    record[3] = static_cast<uint8_t>(MSGID_QDP_CLIENT_REQUEST & 0xFF);
  }
  const std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
  const auto* request = dynamic_cast<const QDPMessageRequest*>(message.get());
  if (record.size() < 15) {
    if (request != nullptr) std::abort();
    return 0;
  }
  if (request == nullptr) std::abort();

  std::ostringstream text;
  request->print(text);
  text << request->toString();
  const std::unique_ptr<MessageBase> copy = request->clone();
  copy->print(text);

  // Written back (classes without payload drop the bytes) and decoded again into the same
  // identifier.
  std::vector<uint8_t> written;
  if (request->serialize(written, false, false) != 0) {
    if (written.size() > record.size()) std::abort();
    const std::unique_ptr<MessageBase> again = createMessage(written.data(), written.size());
    const auto* twin = dynamic_cast<const QDPMessageRequest*>(again.get());
    if (twin == nullptr || twin->getId() != request->getId()) std::abort();
    twin->print(text);
  }
  return 0;
}
