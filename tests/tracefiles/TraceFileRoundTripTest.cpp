/*
 * Writes the mixed messages of sample() with QDTraceFile and XQDTraceFile and reads the files back
 * in two ways. QDTraceFileLoader gives messages that, serialized again behind the copied header,
 * must repeat the file byte for byte. QdtFileCache works on the file's bytes in a MemoryCache and
 * must give the records their absolute times again. Reading starts after close(), which completes
 * the file, and the message factories are registered before anything is read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ChannelMapping.h"
#include "common/ChannelStartOffsets.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/ChannelKey.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/core/MemoryCache.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "rdb/RdbTraceBlock.h"
#include "support/TempDir.h"
#include "tracefiles/QDTraceFile.h"
#include "tracefiles/QDTraceFileLoader.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "tracefiles/XQDTraceFile.h"

namespace TraceFileRoundTripTest {

namespace {

using testsupport::TempDir;

// The whole millions of this make the file time, 1'700'000'000'000'000, and the rest, 654'321, is
// what the first record stores. Anything more than 654'321 earlier therefore lies before the file
// time.
constexpr uint64_t kFirst = 1'700'000'000'654'321;

std::vector<std::unique_ptr<MessageBase>> sample() {
  std::vector<std::unique_ptr<MessageBase>> messages;
  const uint8_t data[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  messages.push_back(std::make_unique<CANExtTraceMessage>(kFirst, 1, 0, 0, CAN_FORMAT_STANDARD, 8, 0x123, data));
  messages.push_back(std::make_unique<MarkerMessage>(4, kFirst + 100));
  // 654'321 - 700'000 = -45'679: this record is earlier than the file time, so its stored unsigned
  // difference wraps around.
  messages.push_back(std::make_unique<CANExtTraceMessage>(kFirst - 700'000, 2, 0, 0, CAN_FORMAT_EXTENDED, 2, 0x1ABCDE, data));
  // Has to stay at index 3, where the record reader test looks for it.
  messages.push_back(std::make_unique<LostExtMessage>(kFirst + 300, 1, 2, kFirst + 1, kFirst + 299, 12));
  return messages;
}

// Our loader reads back what our writers wrote: every record, the header's bytes, and, written
// again in the order read, the very same file.
TEST(TraceFileRoundTrip, WrittenFilesReadBackByteForByte) {
  registerAllMessageFactories();
  struct Case {
    const char* name;
    std::unique_ptr<TraceFileBase> writer;
    bool extended;
    size_t header;
  };
  auto xqdt = std::make_unique<XQDTraceFile>();
  // Channel and time zone add one trailer record each to the time span that is there anyway, which
  // makes the three MSGID_METAINFO expected below.
  TraceFileMetaInfo meta;
  meta.setChannel(makeChannelKey(1, 1, 0), metaChannel_t{1, 1, 0, false, "CAN 2"});
  xqdt->setMetaInfo(meta);
  xqdt->setTimeZone("Europe/Berlin");
  xqdt->setQdtVersion({3, 9, 2, 0});
  Case cases[] = {{"QDT", std::make_unique<QDTraceFile>(), false, 36}, {"XQDT", std::move(xqdt), true, 48}};

  for (Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file(std::string("round.") + c.name);
    ASSERT_TRUE(c.writer->open(path));
    const auto messages = sample();
    for (const auto& m : messages) c.writer->write(*m);
    ASSERT_TRUE(c.writer->close()) << c.name;
    const std::string file = testsupport::readFile(path);

    QDTraceFileLoader loader;
    ASSERT_TRUE(loader.open(path)) << c.name;
    int32_t status = -1;
    ASSERT_TRUE(loader.isValid(status)) << c.name << " status " << status;
    EXPECT_EQ(loader.isExtended(), c.extended);
    EXPECT_EQ(loader.getHeaderSize(), c.header);

    // The loader gives out records only, so the header comes from the file itself and each message
    // is added behind it.
    std::vector<uint8_t> rebuilt(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.header));
    std::vector<uint16_t> ids;
    while (std::unique_ptr<MessageBase> m = loader.nextMessage()) {
      ids.push_back(m->getMessageId());
      ASSERT_GT(m->serialize(rebuilt, false, true), 0u) << c.name << " " << m->toString();
    }
    // A null message ends the loop; this makes sure that it did so at the end of the file and not
    // before.
    EXPECT_TRUE(loader.isAtEnd()) << c.name;
    EXPECT_EQ(std::string(rebuilt.begin(), rebuilt.end()), file) << c.name;

    // The file time, and the system record that closes the leading records.
    std::vector<uint16_t> expected = {MSGID_FILETIME, MSGID_SYSTEMMESSAGE};
    for (const auto& m : messages) expected.push_back(m->getMessageId());
    if (c.extended) expected.insert(expected.end(), 3, MSGID_METAINFO);  // time span, time zone, channel
    expected.push_back(MSGID_ENDOFFILE);
    // Two leading records, the four messages in the order written and the end record: 7 for QDT,
    // and 10 with the trailer of XQDT.
    EXPECT_EQ(ids, expected) << c.name;
  }
}

// Our record reader gives every time back as it was written: record times (one before the
// file time among them), the start and stop of a lost-messages record and the packed records
// of a container, compressed or not.
TEST(TraceFileRoundTrip, RecordReaderGivesBackAbsoluteTimes) {
  registerAllMessageFactories();
  const uint8_t data[2] = {1, 2};
  const CANExtTraceMessage packed1(kFirst + 10, 0, 0, 0, CAN_FORMAT_STANDARD, 2, 5, data);
  // 654'321 - 654'322 = -1, one before the file time, so the packed time is stored as 2^64 - 1.
  const CANExtTraceMessage packed2(kFirst - 654'322, 0, 0, 0, CAN_FORMAT_STANDARD, 2, 6, data);
  for (const bool extended : {false, true}) {
    for (const bool compressed : {false, true}) {
      TempDir dir;
      std::unique_ptr<TraceFileBase> writer;
      if (extended) {
        writer = std::make_unique<XQDTraceFile>();
      } else {
        writer = std::make_unique<QDTraceFile>();
      }
      const auto messages = sample();
      const ContainerMessage container(compressed, std::vector<const MessageBase*>{&packed1, &packed2});
      ASSERT_TRUE(writer->open(dir.file("t")));
      for (const auto& m : messages) writer->write(*m);
      writer->write(container);
      ASSERT_TRUE(writer->close());
      const std::string label = std::string(extended ? "XQDT" : "QDT") + (compressed ? " compressed" : "");

      const std::string file = testsupport::readFile(dir.file("t"));
      MemoryCache cache;
      cache.append(file.data(), file.size());
      QdtFileCache reader(cache);
      RdbTraceBlock block;
      reader.setTraceBlock(&block);
      const ChannelStartOffsets offsets;
      const ChannelMapping mapping;
      ASSERT_TRUE(reader.checkHeader()) << label;
      reader.setPosition(reader.getHeaderSize(), true);
      // Counting starts behind the header, so that the sum at the end can equal the file size.
      reader.setProcessedBytes(reader.getHeaderSize());
      // Uses up the file-time record and the system record after it; that is why records[0] below
      // is the first message of sample().
      ASSERT_TRUE(reader.readHeaderRecords(offsets, mapping)) << label;
      EXPECT_EQ(reader.getFileTime(), kFirst / 1'000'000 * 1'000'000);
      std::vector<std::unique_ptr<MessageArray>> records;
      while (!reader.isAtEnd()) {
        std::unique_ptr<MessageArray> record = reader.nextMessage(offsets, mapping);
        // A null record ends the loop early; the checks on the count and on the end record then
        // report it.
        if (!record) break;
        records.push_back(std::move(record));
      }
      // The container and the end record come on top of the messages, and XQDT adds its trailer,
      // hence "at least". The indexing below relies on this check.
      ASSERT_GE(records.size(), messages.size() + 2) << label;
      for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(records[i]->getMessageId(), messages[i]->getMessageId()) << label << " " << i;
        EXPECT_EQ(records[i]->getTimeStamp(), messages[i]->getTimeStamp()) << label << " " << i;
      }
      // The times inside the record's bytes have to be absolute again, not only its time stamp, so
      // the bytes are parsed and looked into.
      const auto lost = createMessage(records[3]->getData(), records[3]->getRecordSize());
      const auto* lostExt = dynamic_cast<const LostExtMessage*>(lost.get());
      ASSERT_NE(lostExt, nullptr) << label;
      EXPECT_EQ(lostExt->getStartTime(), kFirst + 1) << label;
      EXPECT_EQ(lostExt->getStopTime(), kFirst + 299) << label;

      const MessageArray& packedRecord = *records[messages.size()];
      ASSERT_EQ(packedRecord.getMessageId(), MSGID_CONTAINER) << label;
      const auto unpacked = createMessage(packedRecord.getData(), packedRecord.getRecordSize());
      auto* readContainer = dynamic_cast<ContainerMessage*>(unpacked.get());
      ASSERT_NE(readContainer, nullptr) << label;
      ASSERT_EQ(readContainer->getMessages().size(), 2u) << label;
      EXPECT_EQ(readContainer->getMessages()[0]->getTimeStamp(), kFirst + 10) << label;
      EXPECT_EQ(readContainer->getMessages()[1]->getTimeStamp(), kFirst - 654'322) << label;
      EXPECT_EQ(records.back()->getMessageId(), MSGID_ENDOFFILE) << label;
      // The reader counts a compressed container at its unpacked size.
      if (!compressed) {
        EXPECT_EQ(reader.getProcessedBytes(), file.size()) << label;
      }
    }
  }
}

}  // namespace

}  // namespace TraceFileRoundTripTest
