#pragma once

// Golden lines of records decoded by the message factory: each case gives the record's bytes,
// the formatter's decimals and zone, and the exact line expected.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/text/MessageTextFormatter.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"

namespace linecases {

using msgtest::Bytes;

// 05.03.2021 14:07:09.042199 UTC in microseconds: its time column is "05.03.2021 14:07:09.0421"
// with 4 decimals and "05.03.2021 14:07:09.042199" with 6.
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42199;
inline const std::string kTime4 = "05.03.2021 14:07:09.0421";
inline const std::string kTime6 = "05.03.2021 14:07:09.042199";

// Central European time with its summer time (one hour ahead of UTC in March).
inline const std::string kCentralEuropeRule = "CET-1CEST,M3.5.0,M10.5.0/3";

// The text's bytes as a payload.
inline Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline std::unique_ptr<MessageBase> decode(const Bytes& record) {
  registerAllMessageFactories();
  setInvalidMessageMode(1);
  auto message = createMessage(record.data(), record.size());
  if (!message) throw std::runtime_error("record not decoded");
  return message;
}

inline std::string lineOf(const MessageBase& message, uint8_t decimals = 4, const std::string& zone = "") {
  MessageTextFormatter formatter;
  formatter.setTimeStampDecimals(decimals);
  formatter.setFormatterTimeZone(zone);
  return formatter.format(message);
}

struct LineCase {
  const char* name;
  uint16_t messageId;
  Bytes payload;
  std::string expected;
  uint8_t decimals = 4;
  std::string zone{};
};

inline void expectLines(const std::vector<LineCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MessageBase> message;
    ASSERT_NO_THROW(message = decode(msgtest::buildRecord(c.messageId, kStamp, c.payload)));
    EXPECT_EQ(message->getMessageId(), c.messageId);
    EXPECT_EQ(lineOf(*message, c.decimals, c.zone), c.expected);
  }
}

}  // namespace linecases
