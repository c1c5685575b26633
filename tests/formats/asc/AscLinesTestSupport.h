#pragma once

// What the tests of the ASC lines of LIN, FlexRay, Ethernet, PHY status and MOST25 records share:
// records built byte by byte after their layouts and decoded by the message factory, a writer
// whose time texts count from a fixed span begin, and the lines of a written file.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/asc/CANoeFile.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "support/WriterEvents.h"

namespace asclines {

using msgtest::Bytes;

// 05.03.2021 14:07:09 UTC, a whole second: the span begin of the writers below.
constexpr uint64_t kBegin = 1614953229ULL * 1000000ULL;
// 1.5 s after the span begin: "   1.500000".
constexpr uint64_t kAt1500ms = kBegin + 1500000;

inline void put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// The message the factory makes of a record with this ID, time and payload.
inline std::unique_ptr<MessageBase> decoded(uint16_t id, uint64_t timeStamp, const Bytes& payload) {
  registerAllMessageFactories();
  const Bytes record = msgtest::buildRecord(id, timeStamp, payload);
  std::unique_ptr<MessageBase> message = createMessage(record.data(), record.size());
  if (!message || message->getMessageId() != id) throw std::runtime_error("record not decoded");
  return message;
}

// A writer whose time texts count from kBegin.
inline std::unique_ptr<CANoeFile> writerFromBegin() {
  auto writer = std::make_unique<CANoeFile>();
  writer->setTimeSpan(kBegin, kBegin + 3600000000ULL);
  return writer;
}

// The lines of a written file (CR LF line ends); an unended rest is marked.
inline constexpr auto& fileLines = testsupport::crlfLines;

// The lines of a text joined with "\n", as a line builder returns several.
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace asclines
