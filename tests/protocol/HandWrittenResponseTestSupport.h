#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

#include "ProtocolTestSupport.h"
#include "protocol/QDPHandWrittenMessages.h"
#include "protocol/QDPMessageResponse.h"

namespace qdptest {

// The response of class R decoded from a copy of the payload in its own heap block, so that
// the address sanitizer sees any read past it.
template <typename R>
std::unique_ptr<R> decodedFromHeap(uint8_t status, const uint8_t* bytes, size_t n) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[n == 0 ? 1 : n]);
  for (size_t i = 0; i < n; ++i) copy[i] = bytes[i];
  return std::make_unique<R>(status, n == 0 ? nullptr : copy.get(), n);
}

template <typename R>
std::unique_ptr<R> decoded(uint8_t status, const Bytes& payload) {
  return decodedFromHeap<R>(status, payload.data(), payload.size());
}

// The common response line up to the class's own part, for a response with time stamp 0:
// header, identifiers, status and, for status OK, the payload size and bytes in hex.
// The parts one after the other.
inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline std::string okLine(const std::string& requestName, const Bytes& payload) {
  std::string line = kZeroHeader + "  QDPResponse | [QDPID_STATUS, " + requestName + ", QDPSTATUS_OK] [" +
                     std::to_string(payload.size()) + "] ";
  for (size_t i = 0; i < payload.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : " %02x", payload[i]);
    line += hex;
  }
  return line;
}
inline std::string statusLine(const std::string& requestName, const std::string& statusAndPart) {
  return kZeroHeader + "  QDPResponse | [QDPID_STATUS, " + requestName + ", " + statusAndPart;
}

// The whole payload and then every prefix of it, each in its own heap block, decoded as R
// directly and through the hand-written factory: nothing throws, the payload is kept exactly as
// given (also for an invalid decoding), the text line is written without changing the caller's
// stream, a clone prints the same, and the record written back carries the bytes unchanged.
template <typename R>
void expectEveryPrefixSafe(uint8_t status, const Bytes& payload) {
  for (size_t n = 0; n <= payload.size(); ++n) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    const Bytes prefix(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
    std::unique_ptr<R> r;
    ASSERT_NO_THROW(r = decodedFromHeap<R>(status, payload.data(), n));
    EXPECT_EQ(r->getPayloadBytes(), prefix);
    const std::string line = printed(*r);
    const std::unique_ptr<MessageBase> copy = r->clone();
    ASSERT_NE(dynamic_cast<const R*>(copy.get()), nullptr);
    EXPECT_EQ(printed(*copy), line);
    const Bytes record = serialized(*r);
    ASSERT_EQ(record.size(), 17 + n);
    EXPECT_EQ(Bytes(record.begin() + 17, record.end()), prefix);

    std::unique_ptr<uint8_t[]> heap(new uint8_t[n == 0 ? 1 : n]);
    for (size_t i = 0; i < n; ++i) heap[i] = payload[i];
    std::unique_ptr<QDPMessageResponse> made;
    ASSERT_NO_THROW(made = createHandWrittenResponse(r->getRequestId(), status, heap.get(), n));
    ASSERT_NE(dynamic_cast<const R*>(made.get()), nullptr);
    EXPECT_EQ(made->isValid(), r->isValid());
    EXPECT_EQ(printed(*made), line);
  }
}

}  // namespace qdptest
