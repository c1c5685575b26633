#pragma once

// Decoding, writing and printing checks shared by the message class tests, on top of the record
// builders and the truncation sweep of MessageTestSupport.h.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"

namespace msgtest {

// Runs the factory over a heap copy of exactly the given bytes, so that a read past the end
// shows under the address sanitizer.
inline std::unique_ptr<MessageBase> decode(MessageFactory factory, const Bytes& bytes) {
  const std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return factory(copy.get(), bytes.size());
}

// The decoded message as its class; null when the factory built none or another class.
template <typename T>
std::unique_ptr<T> decodeAs(MessageFactory factory, const Bytes& bytes) {
  std::unique_ptr<MessageBase> m = decode(factory, bytes);
  if (dynamic_cast<T*>(m.get()) == nullptr) return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(m.release()));
}

// The record the message writes through writeToByteArray into a buffer of exactly its size.
inline Bytes written(const MessageBase& message, bool withSync = false) {
  Bytes bytes(message.getLength() + (withSync ? 4 : 2), 0xEE);
  uint8_t* cursor = bytes.data();
  const uint32_t result = message.writeToByteArray(cursor, bytes.size(), withSync);
  EXPECT_EQ(result, message.getLength());
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
  return bytes;
}

// Code, text and value of the exception the factory raises for the bytes; code 0 when none.
struct Failure {
  int code = 0;
  std::string text;
  int value = 0;
};
inline Failure failure(MessageFactory factory, const Bytes& bytes) {
  try {
    decode(factory, bytes);
  } catch (const InvalidMessageException& e) {
    return {e.getCode(), e.what(), e.getValue()};
  }
  return {};
}

// The text line without its date and time head.
inline std::string lineBody(const MessageBase& message) {
  const std::string line = message.toString();
  return line.size() >= 26 ? line.substr(26) : line;
}

inline std::string printed(const MessageBase& message) {
  std::ostringstream ss;
  message.print(ss);
  return ss.str();
}

}  // namespace msgtest
