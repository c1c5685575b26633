#pragma once

// Helpers of the system, event, identification and file record tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "messages/core/MessageBase.h"

namespace sysrec {

using msgtest::Bytes;

// Length of "YYYY-MM-DD hh:mm:ss.ffffff", the head of every text line without a source name.
constexpr size_t kHeadLength = 26;

// The text line after its time-stamp head.
inline std::string afterHead(const MessageBase& m) {
  const std::string line = m.toString();
  return line.size() >= kHeadLength ? line.substr(kHeadLength) : std::string("<short line: ") + line + ">";
}

// Decodes a record through its registered factory; fails the test when it gives nothing.
inline std::unique_ptr<MessageBase> decode(const Bytes& record) {
  msgtest::registerFactoriesForTest();
  const MessageFactory factory = findMessageFactory(readUInt16BE(record.data() + 2));
  EXPECT_NE(factory, nullptr);
  if (factory == nullptr) return nullptr;
  return factory(record.data(), record.size());
}

// The record a message writes (no sync word); empty when writing fails.
inline Bytes written(const MessageBase& m) {
  Bytes bytes;
  m.serialize(bytes, false, false);
  return bytes;
}

// Records that are whole but short: every prefix of at least a header, with its length word
// cut down to match, must decode to a message or fail with InvalidMessageException, and must
// not read past its end (each prefix sits in its own heap block).
inline void expectShortRecordsSafe(const Bytes& record) {
  msgtest::registerFactoriesForTest();
  const MessageFactory factory = findMessageFactory(readUInt16BE(record.data() + 2));
  ASSERT_NE(factory, nullptr);
  for (size_t n = 14; n <= record.size(); ++n) {
    Bytes prefix(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
    writeUInt16BE(prefix.data(), static_cast<uint16_t>(n - 2));
    std::string what;
    const msgtest::DecodeOutcome outcome = msgtest::decodeWithFactory(factory, prefix.data(), n, &what);
    EXPECT_TRUE(outcome == msgtest::DecodeOutcome::Message ||
                outcome == msgtest::DecodeOutcome::InvalidMessageException)
        << "short record of " << n << " bytes: " << what;
  }
}

// Both sweeps over one fixture.
inline void expectDecoderSafe(const Bytes& record) {
  msgtest::expectTruncationSafe(record);
  expectShortRecordsSafe(record);
}

}  // namespace sysrec
