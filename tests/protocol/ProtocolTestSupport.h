#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "messages/core/MessageBase.h"

namespace qdptest {

using Bytes = std::vector<uint8_t>;

// A stream whose format a printer must not lean on nor leave changed: upper-case hex with base
// prefix, left adjusted, a '*' fill and a width waiting for the next output.
struct OddStream {
  std::ostringstream os;
  std::ios_base::fmtflags flags;

  OddStream() {
    os.flags(std::ios_base::hex | std::ios_base::uppercase | std::ios_base::showbase | std::ios_base::left);
    os.fill('*');
    flags = os.flags();
  }
  void expectUnchanged() const {
    EXPECT_EQ(os.flags(), flags);
    EXPECT_EQ(os.fill(), '*');
  }
};

// The text line of a message printed into an odd stream, with the stream checked afterwards.
inline std::string printed(const MessageBase& message) {
  OddStream s;
  message.print(s.os);
  s.expectUnchanged();
  return s.os.str();
}

// The header text of a message with time stamp 0 and no source name.
inline const std::string kZeroHeader = "1970-01-01 00:00:00.000000";

inline Bytes serialized(const MessageBase& message, bool withSync = false) {
  Bytes bytes;
  EXPECT_NE(message.serialize(bytes, withSync, false), 0u);
  return bytes;
}

}  // namespace qdptest
