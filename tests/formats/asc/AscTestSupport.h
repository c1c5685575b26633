#pragma once

// What the ASC writer's tests share: the span begin they count from, CAN records, a listener
// that notes what it hears, and a file's lines.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageBase.h"
#include "support/WriterEvents.h"

namespace asctest {

// 05.03.2021 14:07:09 UTC, a Friday: the span begin of most tests.
constexpr uint64_t kBegin = 1614953229ULL * 1000000ULL;
constexpr uint64_t kSecond = 1000000;

using Bytes = std::vector<uint8_t>;

// A CAN record: frame format 0 standard, 1 extended, 2 CAN FD standard, 3 CAN FD extended.
inline std::unique_ptr<CANExtTraceMessage> can(uint64_t time, uint8_t channel, int32_t type, uint8_t state,
                                               int32_t format, uint32_t id, const Bytes& data) {
  return std::make_unique<CANExtTraceMessage>(time, channel, type, state, format, static_cast<uint8_t>(data.size()),
                                              id, data.data());
}

// The bytes 0, 1, 2, ... n - 1.
inline Bytes counting(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// Notes invalid messages (by format and ID), markers and requests for a new file.
using Events = testsupport::WriterEvents;

// The lines of a text file with CR LF line ends; an unended rest is marked.
inline constexpr auto& linesOf = testsupport::crlfLines;

}  // namespace asctest
