// The DLT writer: the storage entry's bytes, the cutting of serial and Ethernet byte streams
// into whole messages, the order in which they go out, what close does with what is not
// complete (also at a split), markers, and a seeded drive read back by dlt-convert (Debian's
// dlt-tools), which knows nothing of this code. Expected bytes are built here from the layout
// of the storage format and of the DLT standard header.
#include "formats/text/DLTFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "common/TimeStampTexts.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace DLTFileTest {

namespace {

using testsupport::TempDir;
using writertest::kStamp;
using writertest::readWithDltConvert;

constexpr uint64_t kSecond = 1000000;
// The first second that the storage header's 32-bit seconds cannot hold (in 2106).
constexpr uint64_t kBeyondSeconds = (1ULL << 32) * kSecond;

const std::string kSerialHeader("DLS\x01", 4);

std::string le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

std::string be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// Header type flags: extended header, ECU id, session id, time stamp; version 1 in bits 5-7.
constexpr uint8_t kExtended = 0x01;
constexpr uint8_t kWithEcu = 0x04;
constexpr uint8_t kWithSession = 0x08;
constexpr uint8_t kWithTime = 0x10;
constexpr uint8_t kVersion1 = 0x20;

// A DLT message: standard header with its LEN over the whole message, the optional fields the
// flags announce, the extended header (a verbose info log with one argument) and the payload.
std::string dltMessage(const std::string& payload, uint8_t flags = kExtended | kWithTime,
                       const std::string& ecu = "HDR1", const std::string& apid = "APP1",
                       const std::string& ctid = "CTX1", uint8_t counter = 0) {
  std::string body;
  if ((flags & kWithEcu) != 0) body += ecu;
  if ((flags & kWithSession) != 0) body += std::string("\x00\x00\x00\x07", 4);
  if ((flags & kWithTime) != 0) body += std::string("\x00\x00\x30\x39", 4);  // 1.2345 s in 0.1 ms
  if ((flags & kExtended) != 0) body += std::string("\x41\x01", 2) + apid + ctid;
  body += payload;
  return std::string(1, static_cast<char>(kVersion1 | flags)) + std::string(1, static_cast<char>(counter)) +
         be16(static_cast<uint16_t>(4 + body.size())) + body;
}

// The argument of a verbose message: a string (type info 0x200, little-endian), its length with
// the NUL, the text and the NUL.
std::string verboseText(const std::string& text) {
  return le32(0x200) + std::string(1, static_cast<char>((text.size() + 1) & 0xFF)) +
         std::string(1, static_cast<char>((text.size() + 1) >> 8)) + text + std::string(1, '\0');
}

// One entry of the storage file.
std::string entry(uint64_t timeStamp, const std::string& ecu, const std::string& message) {
  const bool noTime = timeStamp == MAX_TIME;
  return std::string("DLT\x01", 4) + le32(noTime ? 0 : static_cast<uint32_t>(timeStamp / kSecond)) +
         le32(noTime ? 0 : static_cast<uint32_t>(timeStamp % kSecond)) + ecu + message;
}

enum class Bus { Serial, EthernetRx, EthernetTx };

struct Record {
  Bus bus;
  uint8_t channel;
  uint64_t timeStamp;
  std::string bytes;
  std::string ecu = "ECU1";
  int32_t protocol = 3;  // DLT on both buses
};

std::unique_ptr<MessageBase> recordOf(const Record& r) {
  const auto* first = reinterpret_cast<const uint8_t*>(r.bytes.data());
  const auto* last = first + r.bytes.size();
  switch (r.bus) {
    case Bus::Serial:
      return std::make_unique<SerialDataTraceMessage>(r.timeStamp, r.channel, r.protocol, 0, r.ecu, first, last);
    case Bus::EthernetRx:
      return std::make_unique<EthernetTraceMessage_RX>(r.timeStamp, r.channel, static_cast<ethernetproto_t>(r.protocol),
                                                       r.ecu.c_str(), first, last);
    case Bus::EthernetTx:
      return std::make_unique<EthernetTraceMessage_TX>(r.timeStamp, r.channel, static_cast<ethernetproto_t>(r.protocol),
                                                       r.ecu.c_str(), first, last);
  }
  return nullptr;
}

Record serial(uint64_t timeStamp, const std::string& bytes, const std::string& ecu = "ECU1", uint8_t channel = 0) {
  return {Bus::Serial, channel, timeStamp, bytes, ecu};
}

Record ethernet(uint64_t timeStamp, const std::string& bytes, const std::string& ecu = "ECU1", uint8_t channel = 0) {
  return {Bus::EthernetRx, channel, timeStamp, bytes, ecu};
}

// What the listeners hear: invalid messages by their ID, time and size, and markers.
struct Events : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    std::string size = "?";
    if (const auto* s = dynamic_cast<const SerialDataTraceMessage*>(&message)) size = std::to_string(s->size());
    if (const auto* e = dynamic_cast<const EthernetTraceMessage*>(&message)) size = std::to_string(e->size());
    seen.push_back("invalid " + formatId + " id " + std::to_string(message.getMessageId()) + " at +" +
                   std::to_string(message.getTimeStamp() - kStamp) + " size " + size);
  }
  void onMarker(uint16_t number) override { seen.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override { seen.push_back("new file"); }
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
};

std::string invalid(uint16_t id, uint64_t offset, size_t size) {
  return "invalid DLT_VRN id " + std::to_string(id) + " at +" + std::to_string(offset) + " size " +
         std::to_string(size);
}

// The writer's file after the records and a close, with what the listener heard.
struct Outcome {
  std::string file;
  std::vector<std::string> events;
};

Outcome writeAll(const std::vector<Record>& records) {
  TempDir dir;
  DLTFile writer;
  Events events;
  writer.addListener(&events);
  const std::string content = writertest::writtenFile(writer, dir.file("out.dlt"), records,
                                                       [](DLTFile& w, const Record& r) { w.write(*recordOf(r)); });
  return {content, events.seen};
}

const std::string kOne = dltMessage(verboseText("one"));
const std::string kTwo = dltMessage(verboseText("two"), kExtended | kWithEcu, "HDR2");
const std::string kThree = dltMessage(verboseText("three, a longer text"));
// Ends with "DL": its last bytes could begin a serial header.
const std::string kEndsLikeHeader = dltMessage("xxDL", kWithTime);

TEST(DLTFile, FormatDescription) {
  const FormatInfo& info = DLTFile::formatDescription();
  EXPECT_EQ(info.id(), "DLT_VRN");
  EXPECT_STREQ(info.getExtension(), ".dlt");
  EXPECT_TRUE(info.isBinary());
  EXPECT_TRUE(info.isMultiChannelSupport());
  EXPECT_EQ(info.descriptionNames(),
            (std::map<std::string, std::string>{{"de", "DLT Logging Format"}, {"en", "DLT Logging Format"}}));
  EXPECT_EQ(info.supportedChannels(), (std::vector<int32_t>{CH_SERIAL, CH_ETHERNET}));
  DLTFile writer;
  EXPECT_STREQ(writer.getFormatInfo().getId(), "DLT_VRN");
}

TEST(DLTFile, StorageEntryLayout) {
  struct Case {
    const char* name;
    uint64_t timeStamp;
    std::string ecu;
    bool written;
    std::string expected;
    const char* logged;  // a log line holding this, or none
  };
  const std::string message = kOne;
  const std::vector<Case> cases = {
      {"seconds and microseconds little-endian", kStamp, "ECU7", true,
       std::string("DLT\x01\x0D\x3B\x42\x60\xD7\xA4\x00\x00" "ECU7", 16) + message, nullptr},
      {"the time of no time is 0 and 0", MAX_TIME, "ECU7", true,
       std::string("DLT\x01\0\0\0\0\0\0\0\0ECU7", 16) + message, nullptr},
      {"the last second the field holds", kBeyondSeconds - 1, "ECU7", true,
       std::string("DLT\x01\xFF\xFF\xFF\xFF\x3F\x42\x0F\x00" "ECU7", 16) + message, nullptr},
      {"a time past the seconds field is refused, not cut", kBeyondSeconds + 5, "ECU7", false, "",
       "does not fit the storage header"},
      {"an ECU id of 3 bytes becomes UNKN", kStamp, "EC7", true, entry(kStamp, "UNKN", message),
       "Invalid ecuId for DLT: 3; Will change to UNKN."},
      {"an ECU id of 5 bytes becomes UNKN", kStamp, "ECU77", true, entry(kStamp, "UNKN", message),
       "Invalid ecuId for DLT: 5; Will change to UNKN."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    TempDir dir;
    DLTFile writer;
    ASSERT_TRUE(writer.open(dir.file("e.dlt")));
    DLTFile::DLTMessage m;
    m.timeStamp = c.timeStamp;
    m.ecuId = c.ecu;
    m.data = message;
    m.expectedLength = static_cast<uint16_t>(message.size());
    m.complete = true;
    EXPECT_EQ(writer.writeToOutfile(m), c.written);
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(testsupport::readFile(dir.file("e.dlt")), c.expected);
    if (c.logged != nullptr) {
      EXPECT_EQ(log.count(c.logged), 1u);
    }
  }
}

TEST(DLTFile, LengthFieldAndPartialSerialHeader) {
  testsupport::LogCapture log;
  DLTFile writer;
  EXPECT_EQ(writer.getDLTMessageLengthFromDLTPayload(std::string("\x35\x00\x01\x02", 4)), 0x0102);
  EXPECT_EQ(writer.getDLTMessageLengthFromDLTPayload(std::string("\x35\x00\x01", 3)), 0);
  EXPECT_EQ(log.count("DLTFile::getDLTMessageLengthFromDLTPayload"), 1u);

  struct Case {
    std::string bytes;
    bool partial;
    std::string match;
  };
  const std::vector<Case> cases = {
      {"xD", true, "D"}, {"xDL", true, "DL"}, {"DLS", true, "DLS"}, {"DLS\x01", false, ""},
      {"dl", false, ""}, {"", false, ""},     {"LS", false, ""},
  };
  for (const Case& c : cases) {
    std::string match;
    EXPECT_EQ(DLTFile::endsWithPartialSerialHeader(c.bytes, &match), c.partial) << c.bytes;
    EXPECT_EQ(match, c.match) << c.bytes;
  }
}

struct CuttingCase {
  const char* name;
  std::vector<Record> records;
  std::string expected;
  std::vector<std::string> events;
};

void runCuttingCases(const std::vector<CuttingCase>& cases) {
  for (const CuttingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = writeAll(c.records);
    EXPECT_EQ(outcome.file, c.expected);
    EXPECT_EQ(outcome.events, c.events);
  }
}

TEST(DLTFile, SerialStreamsAreCutAtTheirHeaders) {
  const std::string& S = kSerialHeader;
  const uint64_t t0 = kStamp;
  const uint64_t t1 = kStamp + 10;
  const uint64_t t2 = kStamp + 20;
  Record otherProtocol = serial(t0, S + kOne);
  otherProtocol.protocol = 0;
  runCuttingCases({
      {"one message behind its header", {serial(t0, S + kOne, "ECU5")}, entry(t0, "ECU5", kOne), {}},
      {"two messages in one record, bytes before a header dropped",
       {serial(t0, "zz" + S + kOne + "q" + S + kTwo)}, entry(t0, "ECU1", kOne) + entry(t0, "ECU1", kTwo), {}},
      {"a message over three records takes the first record's time and ECU id",
       {serial(t0, S + kOne.substr(0, 5), "ECUA"), serial(t1, kOne.substr(5, 7), "ECUB"),
        serial(t2, kOne.substr(12), "ECUC")},
       entry(t0, "ECUA", kOne),
       {}},
      {"a header across two records",
       {serial(t0, "xxDL"), serial(t1, "S\x01" + kOne)},
       entry(t0, "ECU1", kOne),
       {invalid(MSGID_SERIAL, 0, 4)}},
      {"bytes without a header are reported per record; a trailing D is kept",
       {serial(t0, "abcdef"), serial(t1, "ghijkD"), serial(t2, std::string("LS\x01", 3) + kOne)},
       entry(t1, "ECU1", kOne),
       {invalid(MSGID_SERIAL, 0, 6), invalid(MSGID_SERIAL, 10, 6)}},
      {"a header inside the announced length drops the message cut short",
       {serial(t0, S + kThree.substr(0, 8) + S + kThree)}, entry(t0, "ECU1", kThree), {}},
      {"a message whose last bytes could begin a header waits for the next record",
       {serial(t0, S + kEndsLikeHeader), serial(t1, S + kOne)},
       entry(t0, "ECU1", kEndsLikeHeader) + entry(t1, "ECU1", kOne),
       {}},
      {"close finishes a message held only for a possible header",
       {serial(t0, S + kEndsLikeHeader)}, entry(t0, "ECU1", kEndsLikeHeader), {}},
      {"a begun message that the file ends before is reported, not written",
       {serial(t0, S + kOne), serial(t1, S + kOne.substr(0, 10))},
       entry(t0, "ECU1", kOne),
       {invalid(MSGID_SERIAL, 10, 14)}},
      {"another protocol is reported", {otherProtocol}, "", {invalid(MSGID_SERIAL, 0, 4 + kOne.size())}},
      {"serial channels are separate streams",
       {serial(t0, S + kOne.substr(0, 6), "ECU1", 0), serial(t1, S + kOne.substr(0, 6), "ECU2", 1),
        serial(t2, kOne.substr(6), "ECU3", 1), serial(t2, kOne.substr(6), "ECU4", 0)},
       entry(t1, "ECU2", kOne) + entry(t0, "ECU1", kOne),
       {}},
  });
}

TEST(DLTFile, SerialMessagesThatAReaderCouldNotFrameAreRefused) {
  // Written, the entry's LEN would send a reader to the wrong place or stop it.
  const std::string& S = kSerialHeader;
  const std::string lengthBelowHeader("\x20\x00\x00\x02", 4);
  const std::string headersLongerThanLength = std::string("\x35\x00\x00\x08", 4) + "ECU9";
  runCuttingCases({
      {"a length below the standard header", {serial(kStamp, S + lengthBelowHeader + S + kOne)},
       entry(kStamp, "ECU1", kOne), {invalid(MSGID_SERIAL, 0, 12 + kOne.size())}},
      {"a length shorter than the headers the header type announces",
       {serial(kStamp, S + headersLongerThanLength + S + kOne)},
       entry(kStamp, "ECU1", kOne),
       {invalid(MSGID_SERIAL, 0, 16 + kOne.size())}},
      {"a time past the storage header's seconds field",
       {serial(kBeyondSeconds, S + kOne), serial(kStamp, S + kTwo)},
       entry(kStamp, "ECU1", kTwo),
       {"invalid DLT_VRN id 3 at +" + std::to_string(kBeyondSeconds - kStamp) + " size " +
        std::to_string(4 + kOne.size())}},
  });
}

TEST(DLTFile, EthernetStreamsAreCutByTheirLengths) {
  const uint64_t t0 = kStamp;
  const uint64_t t1 = kStamp + 10;
  Record otherProtocol = ethernet(t0, kOne);
  otherProtocol.protocol = ETHPROTO_RAW;
  Record sentRest = ethernet(t1, kOne.substr(5));
  sentRest.bus = Bus::EthernetTx;
  std::vector<CuttingCase> cases = {
      {"two messages in one record share its time", {ethernet(t0, kOne + kTwo, "ECU5")},
       entry(t0, "ECU5", kOne) + entry(t0, "ECU5", kTwo), {}},
      {"a message over two records takes the first one's time; the next is cut as usual",
       {ethernet(t0, kOne.substr(0, 7), "ECUA"), ethernet(t1, kOne.substr(7) + kTwo, "ECUB")},
       entry(t0, "ECUA", kOne) + entry(t1, "ECUB", kTwo),
       {}},
      {"received and sent records of a channel are one stream", {ethernet(t0, kOne.substr(0, 5)), sentRest},
       entry(t0, "ECU1", kOne), {}},
      {"another protocol is reported", {otherProtocol}, "", {invalid(MSGID_ETHERNET_RX, 0, kOne.size())}},
  };
  // Lengths on both sides of 128 and 256 bytes (18 bytes of headers each), a fill of its own
  // for each, and a long one last but one: every entry holds its message's bytes and no others.
  std::string longRecord;
  std::string longEntries;
  for (const size_t payload : {1, 109, 110, 111, 237, 238, 239, 400, 5}) {
    const std::string message = dltMessage(std::string(payload, static_cast<char>('a' + payload % 26)));
    longRecord += message;
    longEntries += entry(t0, "ECU6", message);
  }
  cases.push_back({"messages of many lengths in one long record", {ethernet(t0, longRecord, "ECU6")}, longEntries, {}});
  for (size_t n = 1; n <= 3; ++n) {
    cases.push_back({"the last bytes of a record begin the next message",
                     {ethernet(t0, kOne + kTwo.substr(0, n)), ethernet(t1, kTwo.substr(n))},
                     entry(t0, "ECU1", kOne) + entry(t0, "ECU1", kTwo),
                     {}});
  }
  runCuttingCases(cases);
}

TEST(DLTFile, EthernetMessagesThatAReaderCouldNotFrameAreRefused) {
  const std::string lengthBelowHeader("\x20\x00\x00\x01", 4);
  const std::string headersLongerThanLength = std::string("\x35\x00\x00\x08", 4) + "ECU9";
  runCuttingCases({
      {"a length below 4 moves on by 4 bytes", {ethernet(kStamp, lengthBelowHeader + kOne)},
       entry(kStamp, "ECU1", kOne), {invalid(MSGID_ETHERNET_RX, 0, 4 + kOne.size())}},
      {"a length shorter than the announced headers", {ethernet(kStamp, headersLongerThanLength + kOne)},
       entry(kStamp, "ECU1", kOne), {invalid(MSGID_ETHERNET_RX, 0, 8 + kOne.size())}},
      {"a message not complete at close",
       {ethernet(kStamp, kOne + kTwo.substr(0, 6))},
       entry(kStamp, "ECU1", kOne),
       {invalid(MSGID_ETHERNET_RX, 0, 6)}},
      {"a time past the storage header's seconds field", {ethernet(kBeyondSeconds, kOne)}, "",
       {"invalid DLT_VRN id 4 at +" + std::to_string(kBeyondSeconds - kStamp) + " size " +
        std::to_string(kOne.size())}},
  });
}

TEST(DLTFile, CompleteMessagesWaitForAnOlderIncompleteOne) {
  TempDir dir;
  DLTFile writer;
  ASSERT_TRUE(writer.open(dir.file("w.dlt")));
  // The longest message a LEN can announce: its entry is more than the output buffer holds.
  const std::string longest = dltMessage(std::string(65535 - 18, 'x'));
  ASSERT_EQ(longest.size(), 65535u);
  writer.write(*recordOf(ethernet(kStamp, kOne.substr(0, 9), "ECUB", 1)));
  writer.write(*recordOf(ethernet(kStamp + 10, kTwo, "ECUA", 0)));
  writer.write(*recordOf(ethernet(kStamp + 15, longest, "ECUA", 0)));
  writer.write(*recordOf(serial(kStamp + 20, kSerialHeader + kThree, "ECUS")));
  EXPECT_EQ(writer.getFileSize(), 0u);  // all wait for channel B
  EXPECT_FALSE(writer.hasData());
  EXPECT_EQ(writer.getFirstTimeStamp(), 0u);
  writer.write(*recordOf(ethernet(kStamp + 30, kOne.substr(9), "ECUB", 1)));
  // In the order they were completed, not sorted.
  const std::string expected = entry(kStamp + 10, "ECUA", kTwo) + entry(kStamp + 15, "ECUA", longest) +
                               entry(kStamp + 20, "ECUS", kThree) + entry(kStamp, "ECUB", kOne);
  EXPECT_EQ(writer.getFileSize(), expected.size());
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp + 10);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("w.dlt")), expected);
}

TEST(DLTFile, WaitingMessagesStayBoundedWhenAChannelStops) {
  // Channel 1 stops in the middle of a message; channel 0 goes on for more than the writer
  // holds back.
  TempDir dir;
  DLTFile writer;
  ASSERT_TRUE(writer.open(dir.file("b.dlt")));
  const std::string stalled = dltMessage(std::string(1000, 's'));
  writer.write(*recordOf(ethernet(kStamp, stalled.substr(0, 10), "ECUB", 1)));
  // Two messages a record, so that the limit is crossed between messages of one time stamp.
  const std::string big = dltMessage(std::string(60000, 'b'));
  uint64_t t = kStamp;
  size_t sent = 0;
  while (sent <= DLTFile::kQueueLimitBytes + 4 * big.size()) {
    writer.write(*recordOf(ethernet(++t, big + big, "ECUA", 0)));
    sent += 2 * big.size();
  }
  // The oldest go out one by one until what is held back is within the limit.
  const size_t held = DLTFile::kQueueLimitBytes / big.size();
  EXPECT_EQ(writer.getFileSize(), (sent / big.size() - held) * (16 + big.size()));
  writer.write(*recordOf(ethernet(++t, stalled.substr(10), "ECUB", 1)));
  const uint64_t beforeClose = writer.getFileSize();
  EXPECT_EQ(beforeClose, sent + stalled.size() + 16 * (sent / big.size() + 1));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(std::filesystem::file_size(dir.file("b.dlt")), beforeClose);
}

TEST(DLTFile, LongWaitsGoOutInPartsWithTheirBytes) {
  // Channel B holds thousands of messages of channel A back; when it is complete, those older
  // than channel C's incomplete message go out and the rest wait for C.
  TempDir dir;
  DLTFile writer;
  ASSERT_TRUE(writer.open(dir.file("l.dlt")));
  writer.write(*recordOf(ethernet(kStamp, kOne.substr(0, 5), "ECUB", 1)));
  std::string expected;
  for (uint64_t k = 1; k <= 3000; ++k) {
    const std::string message = dltMessage(verboseText("A " + std::to_string(k)));
    writer.write(*recordOf(ethernet(kStamp + 2 * k, message, "ECUA", 0)));
    expected += entry(kStamp + 2 * k, "ECUA", message);
    if (k == 2000) writer.write(*recordOf(ethernet(kStamp + 4001, kTwo.substr(0, 3), "ECUC", 2)));
  }
  EXPECT_EQ(writer.getFileSize(), 0u);
  writer.write(*recordOf(ethernet(kStamp + 7000, kOne.substr(5), "ECUB", 1)));
  const size_t upToC = expected.find(entry(kStamp + 4002, "ECUA", dltMessage(verboseText("A 2001"))));
  ASSERT_NE(upToC, std::string::npos);
  EXPECT_EQ(writer.getFileSize(), upToC);
  writer.write(*recordOf(ethernet(kStamp + 7001, kTwo.substr(3), "ECUC", 2)));
  expected += entry(kStamp, "ECUB", kOne) + entry(kStamp + 4001, "ECUC", kTwo);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("l.dlt")), expected);
}

TEST(DLTFile, ASplitLeavesEveryFileFramed) {
  TempDir dir;
  DLTFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("1.dlt")));
  writer.write(*recordOf(ethernet(kStamp, kOne + kThree.substr(0, 6), "ECUE")));
  writer.write(*recordOf(serial(kStamp + 1, kSerialHeader + kOne + kSerialHeader + kTwo.substr(0, 5), "ECUS")));
  ASSERT_TRUE(writer.close());
  ASSERT_TRUE(writer.open(dir.file("2.dlt")));
  // The rest of both messages begun in the first file, then a whole message on each channel.
  writer.write(*recordOf(ethernet(kStamp + 2, kThree.substr(6, 10), "ECUE")));
  writer.write(*recordOf(ethernet(kStamp + 3, kThree.substr(16) + kTwo, "ECUE")));
  writer.write(*recordOf(serial(kStamp + 4, kTwo.substr(5) + kSerialHeader + kOne, "ECUS")));
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("1.dlt")), entry(kStamp, "ECUE", kOne) + entry(kStamp + 1, "ECUS", kOne));
  EXPECT_EQ(testsupport::readFile(dir.file("2.dlt")),
            entry(kStamp + 3, "ECUE", kTwo) + entry(kStamp + 4, "ECUS", kOne));
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp + 3);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp + 4);
  EXPECT_EQ(events.seen, (std::vector<std::string>{invalid(MSGID_ETHERNET_RX, 0, 6), invalid(MSGID_SERIAL, 1, 9)}));
}

TEST(DLTFile, MarkersAreToldNotWrittenAndOtherMessagesIgnored) {
  TempDir dir;
  DLTFile writer;
  Events first;
  Events second;
  writer.addListener(&first);
  writer.addListener(&second);
  ASSERT_TRUE(writer.open(dir.file("m.dlt")));
  writer.write(MarkerMessage(5, kStamp));
  writer.write(SystemMessage(SYSMSG_INFO, "not a DLT record", kStamp + 1));
  EXPECT_FALSE(writer.hasData());
  writer.write(*recordOf(ethernet(kStamp + 2, kOne)));
  writer.write(MarkerMessage(6, kStamp + 3));
  EXPECT_EQ(writer.getFirstTimeStamp(), kStamp + 2);
  EXPECT_EQ(writer.getLastTimeStamp(), kStamp + 2);
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(testsupport::readFile(dir.file("m.dlt")), entry(kStamp + 2, "ECU1", kOne));
  EXPECT_EQ(first.seen, (std::vector<std::string>{"marker 5", "marker 6"}));
  EXPECT_EQ(second.seen, first.seen);
}

TEST(DLTFile, NothingWrittenLeavesAnEmptyFileAndNoTimes) {
  TempDir dir;
  DLTFile writer;
  ASSERT_TRUE(writer.open(dir.file("n.dlt")));
  writer.write(*recordOf(serial(kStamp, "DL")));
  writer.write(*recordOf(ethernet(kStamp, "\x20")));
  writer.write(MarkerMessage(1, kStamp));
  EXPECT_FALSE(writer.hasData());
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(writer.getFirstTimeStamp(), 0u);
  EXPECT_EQ(writer.getLastTimeStamp(), 0u);
}

// ---- a seeded drive, read back by dlt-convert

struct Sent {
  uint64_t timeStamp;  // of the record with the message's first bytes
  std::string ecu;     // as the reader shows it: the header's when it has one, else the entry's
  std::string apid;
  std::string text;
};

// The reader's line for a message, in the fields compared.
std::string readerLine(const Sent& s) {
  char when[64];
  const time_t seconds = static_cast<time_t>(s.timeStamp / kSecond);
  std::tm t{};
  gmtime_r(&seconds, &t);
  std::snprintf(when, sizeof when, "%04d/%02d/%02d %02d:%02d:%02d.%06u", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned>(s.timeStamp % kSecond));
  return std::string(when) + " " + s.ecu + " " + s.apid + " [" + s.text + "]";
}

TEST(DLTFile, ASeededDriveReadsBackThroughDltConvert) {
  ASSERT_TRUE(testsupport::haveProgram("dlt-convert")) << "dlt-tools is not installed (scripts/setup.sh)";
  const uint32_t seed = 20260618;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Two serial and two Ethernet channels, each a stream of messages cut at random places.
  struct Channel {
    Bus bus;
    uint8_t number;
    std::string ecu;
    std::string apid;
    std::string stream;
    std::vector<std::pair<size_t, Sent>> starts;  // where each message begins in the stream
    size_t sentBytes = 0;
  };
  std::vector<Channel> channels = {{Bus::Serial, 0, "SER0", "SAP0", "", {}},
                                   {Bus::Serial, 1, "SER1", "SAP1", "", {}},
                                   {Bus::EthernetRx, 0, "ETH0", "EAP0", "", {}},
                                   {Bus::EthernetTx, 1, "ETH1", "EAP1", "", {}}};
  for (size_t c = 0; c < channels.size(); ++c) {
    Channel& ch = channels[c];
    for (int i = 0; i < 150; ++i) {
      const std::string text = ch.apid + " message " + std::to_string(i) + std::string(random() % 300, 'x');
      // Some carry their ECU id in the header; the reader then shows that one.
      const bool headerEcu = random() % 2 == 0;
      const uint8_t flags = static_cast<uint8_t>(kExtended | kWithTime | (headerEcu ? kWithEcu : 0));
      const std::string message = dltMessage(verboseText(text), flags, "HDR" + std::to_string(c), ch.apid, "CTX1",
                                             static_cast<uint8_t>(i));
      // A serial message begins with its serial header.
      ch.starts.push_back({ch.stream.size(), Sent{0, headerEcu ? "HDR" + std::to_string(c) : ch.ecu, ch.apid, text}});
      ch.stream += (ch.bus == Bus::Serial ? kSerialHeader : "") + message;
    }
  }
  // Records in time order, from a random channel, of random sizes.
  std::vector<Record> records;
  std::vector<Sent> sent;
  uint64_t t = kStamp;
  std::vector<size_t> nextStart(channels.size(), 0);
  for (;;) {
    std::vector<size_t> open;
    for (size_t c = 0; c < channels.size(); ++c)
      if (channels[c].sentBytes < channels[c].stream.size()) open.push_back(c);
    if (open.empty()) break;
    Channel& ch = channels[open[random() % open.size()]];
    const size_t c = static_cast<size_t>(&ch - channels.data());
    t += 1 + random() % 5000;
    const size_t size = std::min<size_t>(1 + random() % 700, ch.stream.size() - ch.sentBytes);
    // Every message that begins in this record takes its time.
    while (nextStart[c] < ch.starts.size() && ch.starts[nextStart[c]].first < ch.sentBytes + size) {
      Sent s = ch.starts[nextStart[c]].second;
      s.timeStamp = t;
      sent.push_back(s);
      ++nextStart[c];
    }
    records.push_back({ch.bus, ch.number, t, ch.stream.substr(ch.sentBytes, size), ch.ecu});
    ch.sentBytes += size;
  }

  TempDir dir;
  DLTFile writer;
  Events events;
  writer.addListener(&events);
  ASSERT_TRUE(writer.open(dir.file("drive.dlt")));
  for (const Record& r : records) writer.write(*recordOf(r));
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_TRUE(events.seen.empty());

  // The file's order is the order messages were completed: compare as sorted lists, and the
  // count line for line.
  std::vector<std::string> expected;
  for (const Sent& s : sent) expected.push_back(readerLine(s));
  std::vector<std::string> read = readWithDltConvert(dir, dir.file("drive.dlt"));
  ASSERT_EQ(read.size(), expected.size()) << (read.empty() ? "" : read.back());
  std::sort(expected.begin(), expected.end());
  std::sort(read.begin(), read.end());
  // Only the lines that differ, each with its side.
  std::vector<std::string> onlyRead;
  std::vector<std::string> onlyExpected;
  std::set_difference(read.begin(), read.end(), expected.begin(), expected.end(), std::back_inserter(onlyRead));
  std::set_difference(expected.begin(), expected.end(), read.begin(), read.end(), std::back_inserter(onlyExpected));
  EXPECT_EQ(onlyRead, std::vector<std::string>{});
  EXPECT_EQ(onlyExpected, std::vector<std::string>{});
}

}  // namespace

}  // namespace DLTFileTest
