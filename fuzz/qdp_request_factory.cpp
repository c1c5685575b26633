// Protocol request records from outside bytes: the input is one record from its length word
// on, with the request message ID put into bytes 2-3 so that every input reaches the request
// factory. The message built (any class of any identifier) is printed, copied, written back and
// decoded again.
//
// Properties: written bytes are a fixed point (decode, write, decode, write gives the same
// bytes, and the same text whenever the first write kept the payload); the text form of an
// identifier that carries a secret does not change when the secret's bytes do.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QdpSecretProbe.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "protocol/ProtocolMessageFactories.h"
#include "protocol/QDPMessageRequest.h"

namespace {

using qdpfuzz::fail;
using qdpfuzz::textOf;

constexpr size_t kHeader = 15;  // length word up to the identifier

std::unique_ptr<MessageBase> decodeRequest(const std::vector<uint8_t>& record) {
  std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
  if (dynamic_cast<const QDPMessageRequest*>(message.get()) == nullptr) fail("a request record decoded to no request");
  return message;
}

}  // namespace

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
  if (record.size() < kHeader) {
    if (request != nullptr) std::abort();
    return 0;
  }
  if (request == nullptr) std::abort();

  const std::string text = textOf(*request);
  const std::unique_ptr<MessageBase> copy = request->clone();
  if (textOf(*copy) != text) fail("a copy prints differently");

  // Written back (classes without payload drop the bytes) and decoded again into the same
  // identifier; from then on the bytes stay as they are.
  std::vector<uint8_t> written;
  if (request->serialize(written, false, false) != 0) {
    if (written.size() > record.size()) fail("a request grew when written back");
    const std::unique_ptr<MessageBase> again = decodeRequest(written);
    const auto& twin = static_cast<const QDPMessageRequest&>(*again);
    if (twin.getId() != request->getId()) fail("a request changed its identifier when written back");
    std::vector<uint8_t> rewritten;
    if (twin.serialize(rewritten, false, false) == 0 || rewritten != written) {
      fail("decode, write, decode, write does not give the same bytes");
    }
    const bool payloadKept = written.size() == record.size() &&
                             std::equal(written.begin() + 4, written.end(), record.begin() + 4);
    if (payloadKept && textOf(twin) != text) fail("a request written back prints differently");
  }

  if (QDPMessageBase::requestCarriesSecret(request->getId())) {
    const std::vector<uint8_t> payload(record.begin() + kHeader, record.end());
    const size_t start = qdpfuzz::requestSecretStart(request->getId(), payload);
    if (start < payload.size()) {
      std::vector<uint8_t> changed(record.begin(), record.begin() + kHeader);
      const std::vector<uint8_t> secretChanged = qdpfuzz::withSecretChanged(payload, start);
      changed.insert(changed.end(), secretChanged.begin(), secretChanged.end());
      qdpfuzz::expectSameText(text, textOf(*decodeRequest(changed)), "a request");
    }
  }
  return 0;
}
