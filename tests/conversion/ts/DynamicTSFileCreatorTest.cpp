/*
 * Feeds synthetic MOST150 records to the TS creator and checks which channels get a writer, what
 * ends up on disk and how many bytes stay buffered. Typically a test builds a Program, frames its
 * packets, interleaves them into records and writes these to a StreamConversion, which passes each
 * one to the creator and then to the writers announced so far. State between records lives in the
 * analyser's channel table, which the tests inspect directly. Files are read after closeAll and
 * compared with the source packets.
 */
#include "conversion/ts/DynamicTSFileCreator.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "StreamConversion.h"
#include "TsTestStreams.h"
#include "conversion/base/ConversionFileListener.h"
#include "conversion/base/DynamicFileCreator.h"
#include "messages/core/InvalidMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "support/TempDir.h"

namespace DynamicTSFileCreatorTest {

using testsupport::TempDir;
using tstest::Bytes;

// Half-open range: numbers(0, 3) gives 0, 1, 2. The size is an unsigned difference, so from must
// not be greater than to.
std::vector<size_t> numbers(size_t from, size_t to) {
  std::vector<size_t> n(to - from);
  std::iota(n.begin(), n.end(), from);
  return n;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A message that carries the MOST150 ID but is no MOST150 record.
class ForeignMessage : public MessageBase {
 public:
  // With MSGID_MOST150 handed to the base class, a check of the ID accepts this object while a
  // dynamic_cast to a MOST150 record type fails.
  explicit ForeignMessage(uint64_t timeStamp) : MessageBase(MSGID_MOST150, timeStamp) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<ForeignMessage>(*this); }
  bool equals(const MessageBase& other) const override { return &other == this; }
  std::ostream& print(std::ostream& os) const override { return os << "foreign"; }
};

class InvalidMessages : public ostrelin::ConversionFileListener {
 public:
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    heard.emplace_back(formatId, message.getTimeStamp());
  }
  void onMarker(uint16_t) override {}
  void onNewFileRequired() override {}
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::pair<std::string, uint64_t>> heard;
};

// Creator and writer have to describe the same format, so one loop checks both. The creator takes
// open, time span and time zone like an ordinary output and reports them back, yet the folder is
// still empty after close.
TEST(DynamicTSFileCreator, DescribesTheTsFormatAndWritesNoFileOfItsOwn) {
  TempDir dir;
  std::unique_ptr<ostrelin::IConversionFile> creator(createDynamicTSFileCreator());
  ASSERT_NE(dynamic_cast<DynamicFileCreator*>(creator.get()), nullptr);
  TSFile writer(std::make_shared<StreamingDataAnalyser>(), 7);
  for (const IFormatInfo* info : {&creator->getFormatInfo(), &writer.getFormatInfo()}) {
    EXPECT_STREQ(info->getId(), "TS");
    EXPECT_STREQ(info->getExtension(), ".ts");
    EXPECT_TRUE(info->isBinary());
    EXPECT_TRUE(info->isMultiChannelSupport());
    EXPECT_STREQ(info->getName("en"), "Isochronous raw format");
    EXPECT_STREQ(info->getName("de"), "Isochron Rohdaten Format");
    ASSERT_EQ(info->getNumSupportedChannelTypes(), 1);
    EXPECT_EQ(info->getChannelType(0), 13);
  }
  EXPECT_TRUE(creator->open(dir.file("creator.ts")));
  creator->setTimeSpan(10, 20);
  creator->setTimeZone("CET-1CEST");
  auto& ts = dynamic_cast<DynamicTSFileCreator&>(*creator);
  EXPECT_EQ(ts.getFileName(), dir.file("creator.ts"));
  EXPECT_TRUE(ts.isOpen());
  EXPECT_EQ(ts.getTimeSpanBegin(), 10u);
  EXPECT_EQ(ts.getTimeSpanEnd(), 20u);
  EXPECT_EQ(ts.getTimeZone(), "CET-1CEST");
  EXPECT_TRUE(creator->close());
  EXPECT_FALSE(ts.isOpen());
  EXPECT_EQ(testsupport::treeOf(dir.path()), std::set<std::string>{});
}

TEST(DynamicTSFileCreator, AnnouncesOneWriterPerPacketChannel) {
  TempDir dir;
  tstest::StreamConversion conversion(dir.str());
  const tstest::Program first{0x0100, 30, 90000, 0x10};
  const tstest::Program second{0x0200, 30, 180000, 0x20};
  const tstest::Program third{0x0300, 30, 270000, 0x30};
  Bytes unmarked(6000);
  // i % 0xFD runs from 0 to 0xFC, so the marker 0xFD never occurs in these bytes.
  for (size_t i = 0; i < unmarked.size(); ++i) unmarked[i] = static_cast<uint8_t>(i % 0xFD);
  // The record lists 0x21 before 0x05; both are found in the same record. 0x40's larger packets
  // on a wider channel are found earlier. 0x30 carries no packets.
  const auto records = tstest::interleave({{0x21, 4, tstest::frameStream(tstest::programPackets(first), 188, 0)},
                                           {0x05, 4, tstest::frameStream(tstest::programPackets(second), 188, 0)},
                                           {0x30, 2, unmarked},
                                           {0x40, 6, tstest::frameStream(tstest::programPackets(third), 206, 0)}},
                                          10, 1000, 10);
  conversion.write(tstest::allocRecord(1, 12, 0x21, 4));
  conversion.write(tstest::allocRecord(2, 12, 0x05, 4));
  conversion.write(tstest::allocRecord(3, 12, 0x30, 2));
  conversion.write(tstest::allocRecord(4, 12, 0x40, 6));
  for (size_t i = 0; i < records.size(); ++i) {
    conversion.write(records[i]);
    // The same label allocated again while its stream runs (it ends at record 151): still one
    // writer, no packet lost.
    if (i == 60) conversion.write(tstest::allocRecord(records[i].getTimeStamp(), 12, 0x21, 4));
  }
  ASSERT_TRUE(conversion.closeAll());

  std::vector<uint16_t> labels;
  for (const auto& a : conversion.announcements) {
    EXPECT_EQ(a.creator, static_cast<ostrelin::IConversionFile*>(&conversion.creator()));
    ASSERT_NE(a.writer, nullptr);
    labels.push_back(a.label);
  }
  // This is the order of discovery. Six markers in a row need 5 * 207 + 1 = 1036 bytes on 0x40,
  // which at 60 bytes a record is reached in the 18th record. 0x05 and 0x21 need 5 * 189 + 1 = 946
  // bytes at 40 a record, reached in the 24th, where the lower label is announced first.
  EXPECT_EQ(labels, (std::vector<uint16_t>{0x40, 0x05, 0x21}));
  EXPECT_EQ(conversion.creator().getCreatedLabels(), (std::set<uint16_t>{0x05, 0x21, 0x40}));
  EXPECT_EQ(testsupport::treeOf(dir.path()),
            (std::set<std::string>{"stream_5.ts", "stream_33.ts", "stream_64.ts"}));

  const struct {
    uint16_t label;
    const tstest::Program& program;
  } files[] = {{0x21, first}, {0x05, second}, {0x40, third}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.label);
    const std::string file = conversion.fileOf(f.label);
    // Markers and the 18 extra header bytes of the 206-byte packets must be gone; only the
    // 188-byte packets remain.
    EXPECT_EQ(testsupport::readFile(file), text(tstest::concat(tstest::programPackets(f.program))));
    int status = 0;
    EXPECT_EQ(tstest::readWithPython(file, &status), tstest::readerLines(f.program, numbers(0, 30)));
    EXPECT_EQ(status, 0);
    bool found = false;
    std::string errors;
    const auto probed = tstest::readWithProbe(file, &found, &errors);
    if (found) {
      EXPECT_EQ(probed, tstest::probeLines(f.program, numbers(0, 30)));
      EXPECT_EQ(errors, "");
    }
  }
}

// No case may end with a writer or a file; they differ in whether the channel is still collecting.
// Bytes that merely lack a marker leave the question open, whereas misplaced markers, an
// isochronous width or a missing listener settle it, and a settled channel has to give up its
// buffer.
TEST(DynamicTSFileCreator, AChannelWithoutPacketsGetsNoWriterAndKeepsNoBytes) {
  const tstest::Program program{0x0100, 40, 90000, 0x44};
  const Bytes packets = tstest::frameStream(tstest::programPackets(program), 188, 0);
  Bytes unmarked(100000);
  for (size_t i = 0; i < unmarked.size(); ++i) unmarked[i] = static_cast<uint8_t>(i % 0xFD);
  // Markers, but never at a packet distance.
  Bytes misplaced(100000, 0x01);
  // Markers sit at multiples of 100, so no two are 189, 197 or 207 bytes apart, the distances that
  // packets of 188, 196 and 206 bytes produce. The filler is 0x01 because zero bytes are accepted
  // between packets.
  for (size_t i = 0; i < misplaced.size(); i += 100) misplaced[i] = 0xFD;

  struct Case {
    const char* name;
    Bytes bytes;
    std::string isochronous;
    bool listen;
    bool collecting;
  };
  const Case cases[] = {
      {"allocated, no bytes", {}, "", true, true},
      {"bytes without a marker", unmarked, "", true, true},
      {"markers at no packet distance", misplaced, "", true, false},
      {"packets on a channel of an isochronous width", packets, "8, 4", true, false},
      {"packets nobody listens for", packets, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    tstest::StreamConversion conversion(dir.str(), c.listen);
    // In one case this list contains 4, the width of channel 0x21, so its packets must be ignored
    // although they are correctly framed.
    conversion.creator().setIsochronousChannels(c.isochronous);
    conversion.write(tstest::allocRecord(1, 12, 0x21, 4));
    // The channel is listed with another one that carries nothing.
    const auto records = tstest::interleave({{0x21, 4, c.bytes}, {0x22, 1, {}}}, 500, 1000, 10);
    // The peak is taken after each write, as the final size would hide a buffer that grew and was
    // emptied later. A record adds 500 * 4 = 2000 bytes to the channel, which explains the margin
    // below.
    size_t mostKept = 0;
    for (const auto& record : records) {
      conversion.write(record);
      mostKept = std::max(mostKept, conversion.channel(0x21)->data.size());
    }
    EXPECT_TRUE(conversion.announcements.empty());
    EXPECT_TRUE(conversion.creator().getCreatedLabels().empty());
    // An undecided channel holds no more than the analyser's bound and a record.
    EXPECT_LE(mostKept, StreamingDataAnalyser::kMaxUndecidedBytes + 2000);
    const auto* channel = conversion.channel(0x21);
    EXPECT_EQ(channel->collecting, c.collecting);
    if (!c.collecting) {
      EXPECT_TRUE(channel->data.empty());
    }
    EXPECT_TRUE(conversion.closeAll());
    EXPECT_EQ(testsupport::treeOf(dir.path()), std::set<std::string>{});
  }
}

TEST(DynamicTSFileCreator, RecordsItCannotUseLeaveTheStreamIntact) {
  registerAllMessageFactories();
  setInvalidMessageMode(1);
  TempDir dir;
  tstest::StreamConversion conversion(dir.str());
  InvalidMessages invalid;
  conversion.creator().addListener(&invalid);

  const tstest::Program program{0x0100, 40, 90000, 0x55};
  // Width 1 and 378 frames: every record carries two whole packets, markers included.
  const auto records =
      tstest::interleave({{0x21, 1, tstest::frameStream(tstest::programPackets(program), 188, 0)}}, 378, 1000, 10);
  // Record i holds packets 2i and 2i + 1, so record 10 holds packets 20 and 21. PAT and PMT come
  // first, which makes these PES 18 and 19.
  const size_t lost = 10;  // carries the packets of PES 18 and 19

  // In order: a foreign message, data without a channel list, a list with zero widths, widths
  // without data, an allocation with state 13 instead of 12, one with the largest label and width,
  // and a foreign message again. Several name 0x21, the channel whose stream is running.
  std::vector<std::unique_ptr<MessageBase>> odd;
  odd.push_back(std::make_unique<ForeignMessage>(77));
  odd.push_back(std::make_unique<MOST150TraceSyncMessage>(tstest::syncRecord(78, {}, Bytes(50, 0xFD))));
  odd.push_back(std::make_unique<MOST150TraceSyncMessage>(tstest::syncRecord(79, {{0x21, 0}, {0x22, 0}}, Bytes(50, 0xFD))));
  odd.push_back(std::make_unique<MOST150TraceSyncMessage>(tstest::syncRecord(80, {{0x21, 1}, {0x22, 3}}, {})));
  odd.push_back(std::make_unique<MOST150TraceSyncAllocMessage>(tstest::allocRecord(81, 13, 0x21, 4)));
  odd.push_back(std::make_unique<MOST150TraceSyncAllocMessage>(tstest::allocRecord(82, 12, 0xFFFF, 0xFFFF)));
  odd.push_back(std::make_unique<ForeignMessage>(83));

  for (size_t i = 0; i < records.size(); ++i) {
    Bytes bytes = tstest::recordBytes(records[i]);
    ASSERT_FALSE(bytes.empty());
    if (i == lost) {
      // Cut short: the length word and the bytes end inside the record's data.
      bytes.resize(60);
      // The length word counts what follows it, 60 - 2 = 58, high byte first, so it agrees with
      // the buffer and only the record inside is too short.
      bytes[0] = 0;
      bytes[1] = 58;
    }
    const std::unique_ptr<MessageBase> message = createMessage(bytes.data(), bytes.size());
    ASSERT_NE(message, nullptr);
    if (i == lost) {
      ASSERT_EQ(message->getMessageId(), MSGID_INVALID);
      EXPECT_NE(dynamic_cast<const InvalidMessage&>(*message).getDescription(), "");
    }
    conversion.write(*message);
    // The stream is recognised by now, since 946 bytes are needed and each record brings 378, so
    // these messages reach the creator and its writer.
    if (i == 12) {
      for (const auto& m : odd) conversion.write(*m);
    }
  }
  ASSERT_TRUE(conversion.closeAll());

  // Only what carries the MOST150 ID without being a MOST150 record is reported.
  EXPECT_EQ(invalid.heard, (std::vector<std::pair<std::string, uint64_t>>{{"TS", 77}, {"TS", 83}}));
  ASSERT_EQ(conversion.announcements.size(), 1u);
  // The continuity counter jumps from 1 (PES 17) to 4 (PES 20). readerLines works out that one
  // expected error from this list.
  std::vector<size_t> kept = numbers(0, 18);
  const std::vector<size_t> tail = numbers(20, 40);
  kept.insert(kept.end(), tail.begin(), tail.end());
  std::vector<Bytes> packets = tstest::programPackets(program);
  packets.erase(packets.begin() + 2 + 18, packets.begin() + 2 + 20);
  EXPECT_EQ(testsupport::readFile(conversion.fileOf(0x21)), text(tstest::concat(packets)));
  int status = 0;
  EXPECT_EQ(tstest::readWithPython(conversion.fileOf(0x21), &status), tstest::readerLines(program, kept));
}

TEST(DynamicTSFileCreator, RandomStreamRecordsKeepFilesWholeAndBuffersBounded) {
  const unsigned seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  TempDir dir;
  tstest::StreamConversion conversion(dir.str());
  for (int r = 0; r < 3000; ++r) {
    if (random() % 20 == 0) {
      // Widths go up to 299, more than the 7 bits a sync record has for a width, so allocation and
      // record can disagree about a channel.
      conversion.write(tstest::allocRecord(r, random() % 2 == 0 ? 12 : 13, random() % 8, random() % 300));
      continue;
    }
    // Zero to four channels, where labels may repeat and a width may be 0. The data length is
    // drawn separately and need not be a multiple of the frame size.
    std::vector<std::pair<uint16_t, uint8_t>> channels(random() % 5);
    for (auto& c : channels) c = {static_cast<uint16_t>(random() % 8), static_cast<uint8_t>(random() % 128)};
    // Mostly markers and zero bytes, the two bytes that steer the search and the packet walk.
    Bytes data(random() % 4000);
    for (auto& b : data) {
      const unsigned pick = random() % 8;
      b = pick < 3 ? 0xFD : pick < 5 ? 0x00 : static_cast<uint8_t>(random());
    }
    conversion.write(tstest::syncRecord(r, channels, data));
    // A record carries at most 3999 data bytes and all of them could belong to one channel, hence
    // 4000 on top of the analyser's bound.
    for (const auto& [label, channel] : conversion.creator().getAnalyser().channelTable) {
      ASSERT_LE(channel.data.size(), StreamingDataAnalyser::kMaxUndecidedBytes + 4000) << "record " << r << " label " << label;
    }
  }
  ASSERT_TRUE(conversion.closeAll());
  for (const auto& a : conversion.announcements) {
    EXPECT_EQ(testsupport::readFile(conversion.fileOf(a.label)).size() % 188, 0u) << a.label;
  }
}

}  // namespace DynamicTSFileCreatorTest
