#pragma once

// Shared by the input and GPS signal tests: definitions and messages decoded from record bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filter/records/InputSignalDef.h"
#include "messages/MessageTestSupport.h"

namespace inputsignaltest {

inline inputSignalDef_t inputDef(const std::string& instance, uint8_t channel = 0, int32_t type = SVT_UNSIGNED,
                                 uint8_t qlxId = 0) {
  inputSignalDef_t def;
  def.instance = instance;
  def.signal = instance;
  def.channel = channel;
  def.type = type;
  def.qlxId = qlxId;
  return def;
}

// The message a record decodes to through the registered factories; null (and a test
// failure) when it is not of type T.
template <typename T>
std::unique_ptr<T> decodeRecord(uint16_t messageId, uint64_t timeStamp, const msgtest::Bytes& payload) {
  msgtest::registerFactoriesForTest();
  const msgtest::Bytes record = msgtest::buildRecord(messageId, timeStamp, payload);
  std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
  T* typed = dynamic_cast<T*>(message.get());
  EXPECT_NE(typed, nullptr) << "record of id " << messageId << " did not decode";
  if (typed == nullptr) return nullptr;
  message.release();
  return std::unique_ptr<T>(typed);
}

inline uint64_t doubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

inline uint64_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

}  // namespace inputsignaltest
