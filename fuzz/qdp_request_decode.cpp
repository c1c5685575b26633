// Protocol request payloads from outside: the first byte picks the identifier, the rest is the
// payload. Every request class decodes it, writes it back and prints it.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPRequestInstances.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto id = static_cast<QDPMessageBase::qdpMsgID_t>(data[0]);
  std::unique_ptr<QDPMessageRequest> request = createTemplateRequest(id, data + 1, size - 1);
  if (request == nullptr) request = std::make_unique<QDPMessageRequest>(id, data + 1, size - 1);
  std::ostringstream text;
  request->print(text);
  text << request->toString();
  std::vector<uint8_t> record;
  request->serialize(record, false, false);

  // The same bytes as a response to that identifier, with the second byte as status.
  if (size >= 2) {
    const QDPMessageResponse response(id, data[1], data + 2, size - 2);
    response.print(text);
    (void)response.getErrorText();
    (void)response.getProgressText();
    (void)response.getProgressValue();
    response.serialize(record, true, true);
  }
  return 0;
}
