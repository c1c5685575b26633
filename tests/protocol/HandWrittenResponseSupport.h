#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "ProtocolTestSupport.h"
#include "protocol/QDPHandWrittenMessages.h"

namespace qdptest {

// The common response line up to the class's own part, written out from the line's rules:
// header, identifiers by name, status by name, then the status part given by the caller.
inline std::string responseLine(const std::string& requestName, uint8_t status, const std::string& statusPart) {
  static const char* const kStatusNames[] = {"QDPSTATUS_OK", "QDPSTATUS_PROGRESS", "QDPSTATUS_ERROR",
                                             "QDPSTATUS_NOTAVAILABLE"};
  const std::string statusName = status < 4 ? kStatusNames[status] : std::to_string(status);
  return kZeroHeader + "  QDPResponse | [QDPID_STATUS, " + requestName + ", " + statusName + "] " + statusPart;
}

// Builds R from every prefix of the payload, each in a buffer of exactly its length so that the
// sanitizer sees a read past it. Each must keep its bytes, print and copy; the predicate says
// whether that prefix length is valid.
template <typename R, typename ValidForLength>
void decodeEveryPrefix(uint8_t status, const Bytes& payload, ValidForLength validForLength) {
  for (size_t n = 0; n <= payload.size(); ++n) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n == 0 ? 1 : n]);
    std::copy_n(payload.begin(), n, exact.get());
    const R response(status, n == 0 ? nullptr : exact.get(), n);
    EXPECT_EQ(response.getPayloadBytes(), Bytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_EQ(response.isValid(), validForLength(n));
    EXPECT_FALSE(printed(response).empty());
    EXPECT_EQ(serialized(*response.clone()), serialized(response));
  }
}

// The factory builds the class of the identifier, with the payload kept as received.
template <typename R>
void expectFactoryBuilds(QDPMessageBase::qdpMsgID_t id, uint8_t status, const Bytes& payload) {
  const std::unique_ptr<QDPMessageResponse> made =
      createHandWrittenResponse(id, status, payload.data(), payload.size());
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<const R*>(made.get()), nullptr);
  EXPECT_EQ(made->getRequestId(), id);
  EXPECT_EQ(made->getStatus(), status);
  EXPECT_EQ(made->getPayloadBytes(), payload);
}

}  // namespace qdptest
