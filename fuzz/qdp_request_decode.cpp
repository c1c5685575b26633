// Protocol request payloads from outside: the first byte picks the identifier, the rest is the
// payload. Every request class decodes it, writes it back and prints it; the same bytes, behind
// a status byte, go through the plain response.
//
// Properties: decode, write, decode, write gives the same bytes; the text form of an identifier
// that carries a secret does not change when the secret's bytes do.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QdpSecretProbe.h"
#include "protocol/QDPMessageRequest.h"
#include "protocol/QDPMessageResponse.h"
#include "protocol/QDPRequestInstances.h"

namespace {

using qdpfuzz::fail;
using qdpfuzz::textOf;

std::unique_ptr<QDPMessageRequest> decodeRequest(QDPMessageBase::qdpMsgID_t id, const std::vector<uint8_t>& payload) {
  std::unique_ptr<QDPMessageRequest> request = createTemplateRequest(id, payload.data(), payload.size());
  if (request == nullptr) request = std::make_unique<QDPMessageRequest>(id, payload.data(), payload.size());
  return request;
}

// The payload of a request record: the bytes behind the identifier.
std::vector<uint8_t> payloadOf(const std::vector<uint8_t>& record) {
  constexpr size_t kHeader = 15;
  if (record.size() < kHeader) fail("a request record shorter than its header");
  return std::vector<uint8_t>(record.begin() + kHeader, record.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto id = static_cast<QDPMessageBase::qdpMsgID_t>(data[0]);
  const std::vector<uint8_t> payload(data + 1, data + size);
  const std::unique_ptr<QDPMessageRequest> request = decodeRequest(id, payload);
  const std::string text = textOf(*request);
  std::vector<uint8_t> record;
  if (request->serialize(record, false, false) != 0) {
    const std::unique_ptr<QDPMessageRequest> again = decodeRequest(id, payloadOf(record));
    std::vector<uint8_t> rewritten;
    if (again->serialize(rewritten, false, false) == 0 || rewritten != record) {
      fail("decode, write, decode, write does not give the same bytes");
    }
  }
  if (QDPMessageBase::requestCarriesSecret(id)) {
    const size_t start = qdpfuzz::requestSecretStart(id, payload);
    if (start < payload.size()) {
      qdpfuzz::expectSameText(text, textOf(*decodeRequest(id, qdpfuzz::withSecretChanged(payload, start))),
                              "a request");
    }
  }

  // The same bytes as a response to that identifier, with the second byte as status.
  if (size >= 2) {
    const uint8_t status = data[1];
    const std::vector<uint8_t> body(data + 2, data + size);
    const QDPMessageResponse response(id, status, body.data(), body.size());
    const std::string line = textOf(response);
    (void)response.getErrorText();
    (void)response.getProgressText();
    (void)response.getProgressValue();
    std::vector<uint8_t> written;
    response.serialize(written, true, true);
    if (QDPMessageBase::responseCarriesSecret(id)) {
      const size_t start = qdpfuzz::responseSecretStart(id, status, body);
      if (start < body.size()) {
        const std::vector<uint8_t> changed = qdpfuzz::withSecretChanged(body, start);
        const QDPMessageResponse other(id, status, changed.data(), changed.size());
        qdpfuzz::expectSameText(line, textOf(other), "a response");
      }
    }
  }
  return 0;
}
