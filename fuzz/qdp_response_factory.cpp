// Protocol response records from outside bytes: the input is one record from its length word
// on, with the response message ID put into bytes 2-3 so that every input reaches the response
// factory. The message built (any class of any request identifier) is read, printed, copied,
// written back and decoded again.
//
// Properties: its written form equals the input but for the length word and the own
// identifier; decode, write, decode, write gives the same bytes and the same text; the text
// form of an answer that carries a secret does not change when the secret's bytes do.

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
#include "protocol/QDPMessageResponse.h"

namespace {

using qdpfuzz::fail;
using qdpfuzz::textOf;

constexpr size_t kHeader = 17;  // length word up to the status

std::unique_ptr<MessageBase> decodeResponse(const std::vector<uint8_t>& record) {
  std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
  if (dynamic_cast<const QDPMessageResponse*>(message.get()) == nullptr) fail("a response record decoded to no response");
  return message;
}

}  // namespace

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
  if (record.size() < kHeader) {
    if (response != nullptr) std::abort();
    return 0;
  }
  if (response == nullptr) std::abort();

  const std::string text = textOf(*response);
  std::ostringstream readers;
  readers << response->getErrorText() << response->getProgressText();
  (void)response->getErrorCode();
  (void)response->getProgressPercent();
  (void)response->getProgressValue();
  const std::unique_ptr<MessageBase> copy = response->clone();
  if (textOf(*copy) != text) fail("a copy prints differently");

  // Written back byte for byte (the length word is the one a writer computes) and decoded again.
  std::vector<uint8_t> written;
  if (response->serialize(written, false, false) != 0) {
    if (written.size() != record.size()) fail("a response changed its size when written back");
    // The own identifier (byte 14) is always written 0xFF, whatever the record held.
    if (written[14] != 0xFF) fail("a response wrote an own identifier other than 0xFF");
    for (size_t i = 2; i < written.size(); ++i) {
      if (i != 14 && written[i] != record[i]) fail("a response written back differs from the record");
    }
    const std::unique_ptr<MessageBase> again = decodeResponse(written);
    std::vector<uint8_t> rewritten;
    if (again->serialize(rewritten, false, false) == 0 || rewritten != written) {
      fail("decode, write, decode, write does not give the same bytes");
    }
    if (textOf(*again) != text) fail("a response written back prints differently");
  }

  if (QDPMessageBase::responseCarriesSecret(response->getRequestId())) {
    const std::vector<uint8_t> payload(record.begin() + kHeader, record.end());
    const size_t start = qdpfuzz::responseSecretStart(response->getRequestId(), response->getStatus(), payload);
    if (start < payload.size()) {
      std::vector<uint8_t> changed(record.begin(), record.begin() + kHeader);
      const std::vector<uint8_t> secretChanged = qdpfuzz::withSecretChanged(payload, start);
      changed.insert(changed.end(), secretChanged.begin(), secretChanged.end());
      qdpfuzz::expectSameText(text, textOf(*decodeResponse(changed)), "a response");
    }
  }
  return 0;
}
