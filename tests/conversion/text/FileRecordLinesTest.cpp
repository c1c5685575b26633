#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RecordLineCases.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/buslevel/TemperatureMessage.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageIds.h"

namespace {

using linecases::expectLines;
using linecases::kStamp;
using linecases::kTime4;
using linecases::kTime6;
using linecases::lineOf;
using msgtest::append16;
using msgtest::append32;
using msgtest::append64;
using msgtest::Bytes;

// The record bytes of a container of the messages (from the length word), with the line's
// time stamp in its header.
Bytes containerRecord(bool compressed, const std::vector<const MessageBase*>& messages) {
  ContainerMessage container(compressed, messages);
  Bytes record(container.getLength() + 2);
  uint8_t* cursor = record.data();
  if (container.writeToByteArray(cursor, record.size(), false) == 0) throw std::runtime_error("container not written");
  for (int i = 0; i < 8; ++i) record[6 + i] = static_cast<uint8_t>(kStamp >> (56 - 8 * i));
  return record;
}

std::string containerLine(bool compressed, const std::vector<const MessageBase*>& messages, uint8_t decimals = 4) {
  return lineOf(*linecases::decode(containerRecord(compressed, messages)), decimals);
}

TEST(FileRecordLinesTest, ContainerLines) {
  const ECLMessage first(0, 1, 0, 1000);
  const ECLMessage second(1, 2, 0, 2000);
  // 05.03.2021 14:07:10.123456 UTC.
  const TemperatureMessage last(20, kStamp + 1081257);
  EXPECT_EQ(containerLine(true, {&first, &second, &last}),
            kTime4 + "  CONTAINER   | pId = 10, numOfMsg = 3, compression = TRUE, last ts = "
                     "05.03.2021 14:07:10.1234");
  EXPECT_EQ(containerLine(false, {&last, &first}),
            kTime4 + "  CONTAINER   | pId = 135, numOfMsg = 2, compression = FALSE, last ts = "
                     "01.01.1970 00:00:00.0010");
  EXPECT_EQ(containerLine(false, {&last}, 6),
            kTime6 + "  CONTAINER   | pId = 135, numOfMsg = 1, compression = FALSE, last ts = "
                     "05.03.2021 14:07:10.123456");

  // An empty container: no first ID, no last time.
  Bytes empty;
  append16(empty, 0xFFFF);
  empty.push_back(0);  // count
  empty.push_back(0);  // not compressed
  append64(empty, 0);  // last time
  append16(empty, 0);  // block size
  empty.push_back(0);  // no channels
  expectLines({{"empty container", MSGID_CONTAINER, empty,
                kTime4 + "  CONTAINER   | pId = -1, numOfMsg = 0, compression = FALSE, last ts = 0"}});
}

TEST(FileRecordLinesTest, EndOfFileAndFileTimeLines) {
  Bytes fileTimeOne;
  append64(fileTimeOne, 1);
  Bytes fileTimeStamp;
  append64(fileTimeStamp, kStamp);
  expectLines({
      {"checksum in eight lower-case digits", MSGID_ENDOFFILE, Bytes{0, 0, 0x1A, 0x2B},
       kTime4 + "  EOF         | CRC = 0x00001a2b"},
      {"largest checksum", MSGID_ENDOFFILE, Bytes{0xFF, 0xFF, 0xFF, 0xFE}, kTime4 + "  EOF         | CRC = 0xfffffffe"},
      {"end of file with six decimals", MSGID_ENDOFFILE, Bytes{0, 0, 0, 0}, kTime6 + "  EOF         | CRC = 0x00000000",
       6},
      {"file time of one microsecond", MSGID_FILETIME, fileTimeOne,
       kTime4 + "  FILE TIME   | Time = 0x0000000000000001 (1) = 01.01.1970 00:00:00.000001"},
      {"file time keeps four decimals in its own column", MSGID_FILETIME, fileTimeStamp,
       kTime4 + "  FILE TIME   | Time = 0x0005BCCA998BC217 (1614953229042199) = 05.03.2021 14:07:09.042199", 6},
      {"file time in the zone", MSGID_FILETIME, fileTimeStamp,
       "05.03.2021 15:07:09.0421  FILE TIME   | Time = 0x0005BCCA998BC217 (1614953229042199) = "
       "05.03.2021 15:07:09.042199",
       4, linecases::kCentralEuropeRule},
  });
}

TEST(FileRecordLinesTest, UndecodableRecordLines) {
  const std::string head = kTime4 + "  Invalid Message: Id=0x";
  // Records that the decoders refuse, and the kept form of an undecodable record.
  const struct {
    const char* name;
    uint16_t messageId;
    Bytes payload;
    std::string expected;
  } cases[] = {
      {"enumeration value", MSGID_ECL, Bytes{11, 0, 5}, head + "0a, Invalid enum value 'eclMsg_t'=0x0b, n=3 0b 00 05"},
      {"length", MSGID_ECL, Bytes{}, head + "0a, Invalid message length, n=0 "},
      {"kept record", MSGID_INVALID, Bytes{0x12, 0x34, 0xAB, 0x01}, head + "1234, n=2 ab 01"},
      {"kept record without bytes", MSGID_INVALID, Bytes{0x00, 0x07}, head + "07, n=0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message = linecases::decode(msgtest::buildRecord(c.messageId, kStamp, c.payload));
    ASSERT_EQ(message->getMessageId(), MSGID_INVALID);
    EXPECT_EQ(lineOf(*message), c.expected);
  }

  // A record longer than what is kept: every kept byte, then the mark.
  Bytes huge = msgtest::buildRecord(MSGID_ECL, kStamp, Bytes(InvalidMessage::kMaxRecordBytes + 10 - 14, 0x5A));
  const InvalidMessage overflow(huge.data(), huge.size());
  std::string bytes;
  for (size_t i = 0; i < InvalidMessage::kMaxRecordBytes - 14; ++i) bytes += i == 0 ? "5a" : " 5a";
  EXPECT_EQ(lineOf(overflow, 6), kTime6 + "  Invalid Message: Id=0x0a, n=65536 " + bytes + " *** OVERRFLOW");
}

}  // namespace
