#pragma once

// The writer contract of every message class: a buffer of exactly getLength() + 2 bytes (+ 2
// with the sync word) takes the whole record, its length word matching, and serialize gives the
// same bytes; a buffer one byte short is left untouched, the cursor where it was. Refusing means
// returning 0 or, for the classes whose writers report it so, raising QDException.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "messages/core/MessageBase.h"
#include "messages/core/QDException.h"
#include "messages/core/TraceRecord.h"

namespace msgtest {

inline void expectWritesRecordOrNothing(const MessageBase& message) {
  for (bool withSync : {false, true}) {
    SCOPED_TRACE(withSync ? "with sync word" : "without sync word");
    const size_t size = message.getLength() + (withSync ? 4u : 2u);
    std::vector<uint8_t> buffer(size + 1, 0xEE);
    uint8_t* cursor = buffer.data();
    bool refused = false;
    try {
      refused = message.writeToByteArray(cursor, size - 1, withSync) == 0;
    } catch (const QDException&) {
      refused = true;
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(buffer, std::vector<uint8_t>(size + 1, 0xEE));

    EXPECT_EQ(message.writeToByteArray(cursor, size, withSync), message.getLength());
    EXPECT_EQ(cursor, buffer.data() + size);
    EXPECT_EQ(buffer.back(), 0xEE);
    const size_t lengthAt = withSync ? 2 : 0;
    EXPECT_EQ(readUInt16BE(buffer.data() + lengthAt) + 2u + lengthAt, size) << "length word matches the bytes";

    std::vector<uint8_t> serialized;
    EXPECT_EQ(message.serialize(serialized, withSync, false), message.getLength());
    EXPECT_EQ(serialized, std::vector<uint8_t>(buffer.begin(), buffer.end() - 1));
  }
}

}  // namespace msgtest
