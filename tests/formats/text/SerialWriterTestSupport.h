#pragma once

// What the tests of the serial writers share beyond WriterTestSupport.h: chunks of serial lines
// and terminals, a listener that notes invalid messages with their time, drives and time texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "conversion/base/ConversionFileListener.h"
#include "messages/core/MessageBase.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/inputs/TTYTraceMessage.h"
#include "support/TempDir.h"

namespace serialwritertest {

using writertest::hexOf;
using writertest::kStamp;
using writertest::linesOf;
using writertest::readWithPython;

constexpr uint64_t kSecond = 1000000;

inline SerialDataTraceMessage serial(uint64_t timeStamp, uint8_t channel, const std::string& bytes,
                                     int32_t protocol = SERIAL_PROTO_NONE) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return SerialDataTraceMessage(timeStamp, channel, protocol, 0, data, data + bytes.size());
}

inline TTYTraceMessage tty(uint64_t timeStamp, uint8_t channel, const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return TTYTraceMessage(timeStamp, channel, TTYTraceMessage::TTY_PROTO_NONE, data, data + bytes.size());
}

struct Events : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    seen.push_back("invalid " + formatId + " " + std::to_string(message.getTimeStamp()));
  }
  void onMarker(uint16_t number) override { seen.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override { seen.push_back("new file"); }
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
};

// Long outputs: the first line that differs, and the counts.
inline void expectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  if (i < actual.size() || i < expected.size()) {
    ADD_FAILURE() << "first difference at line " << i << " of " << actual.size() << " read, " << expected.size()
                  << " expected:\n  read:     " << (i < actual.size() ? actual[i] : "<none>")
                  << "\n  expected: " << (i < expected.size() ? expected[i] : "<none>");
  }
}

}  // namespace serialwritertest

namespace serialwritertest {

using Drive = std::vector<std::unique_ptr<MessageBase>>;

// The messages in the order given, each a copy.
template <class... Message>
Drive driveOf(const Message&... messages) {
  Drive drive;
  (drive.push_back(messages.clone()), ...);
  return drive;
}

// kStamp plus whole seconds.
inline uint64_t at(int seconds) { return kStamp + static_cast<uint64_t>(seconds) * kSecond; }

// A chunk of a trace-client line (serial channel index 0) at at(seconds).
inline SerialDataTraceMessage tc(int seconds, const std::string& bytes) {
  return serial(at(seconds), 0, bytes, SERIAL_PROTO_TRACECLIENT);
}

// The time column of at(seconds) with the digits of a format, in UTC: "05.03.2021 14:07:09.0421"
// for four digits, ".042" for three, ".0" for one.
inline std::string timeText(int seconds, int digits) {
  const std::string fraction = std::string("042199").substr(0, static_cast<size_t>(digits));
  const int second = 9 + seconds;
  return std::string("05.03.2021 14:07:") + (second < 10 ? "0" : "") + std::to_string(second) + "." + fraction;
}

}  // namespace serialwritertest
