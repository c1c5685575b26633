/*
 * Writes small trace files with QDTraceFile, XQDTraceFile and, in one test, SortedTraceFile, and
 * compares them with the lines an independent Python reader prints for them. recordLine() predicts
 * the line of a message, and the running offsets come from recordSize(), so a record that is
 * missing, extra or of another size shows up. Stored times are relative to the file time, in
 * unsigned 64-bit arithmetic that may wrap. Tests common to both writers loop over kWriters. A
 * file is read only after its writer was closed or destroyed, since that is when the end record is
 * written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/core/BigEndian.h"
#include "messages/core/BusTypeNames.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/ChannelKey.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/system/EofMessage.h"
#include "messages/system/FileTimeMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/buslevel/PhyStatusMessage.h"
#include "messages/system/TraceFileMetaInfoMessage.h"
#include "SequencerTestSupport.h"
#include "SortedSetSupport.h"
#include "common/CommonFunc.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/system/SimpleMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "messages/system/TesttoolsConfigMessage.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "tracefiles/QDTraceFile.h"
#include "tracefiles/SortedTraceFile.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "tracefiles/XQDTraceFile.h"
#include "QdtReadSupport.h"

namespace TraceFileWritersTest {

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr uint64_t kFirst = 1'700'000'000'123'456;  // file time 1'700'000'000'000'000
// kFirst with its last six digits set to zero. The difference, 123'456, is the relative time that
// the first record carries in the expected lines.
constexpr uint64_t kFileTime = 1'700'000'000'000'000;

using qdtreadtest::readWithPython;

std::string hex(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  // The dash keeps the last field of a line filled when there are no bytes.
  return text.empty() ? "-" : text;
}

// The reader's line for a message written at that offset: its own payload bytes, its time
// stored relative to the file time and read back absolute.
std::string recordLine(size_t offset, const MessageBase& message, uint64_t fileTime) {
  // Serialized with absolute times, so only the payload behind the 14 head bytes is taken over as
  // it is; the head shows up as separate fields. For kFirst + 10 those are 123466 relative and
  // 1700000000123466 absolute. For a time before fileTime the subtraction wraps, as in the file.
  std::vector<uint8_t> bytes;
  message.serialize(bytes, false, false);
  char head[64];
  std::snprintf(head, sizeof head, "%04x", message.getMessageId());
  return "record " + std::to_string(offset) + " " + head + " 0 " + std::to_string(message.getTimeStamp() - fileTime) +
         " " + std::to_string(message.getTimeStamp()) + " " + hex(bytes.data() + 14, bytes.size() - 14);
}

// getLength() leaves out the two length bytes that open a record. The file-time record has 8
// payload bytes behind a 14-byte head: length 20, size 22.
size_t recordSize(const MessageBase& message) { return message.getLength() + 2; }

// The system record that closes the leading records, after the file-time record.
SystemMessage endOfLeadingRecords(uint64_t time) { return SystemMessage(SYSMSG_SEPARATOR, "End of header", time); }
const size_t kEndOfLeadingSize = recordSize(endOfLeadingRecords(0));

CANExtTraceMessage can(uint64_t time, uint8_t channel, uint8_t firstByte) {
  const uint8_t data[3] = {firstByte, 0xBE, 0xEF};
  return CANExtTraceMessage(time, channel, 0, 0, CAN_FORMAT_STANDARD, 3, 0x123, data);
}

// Keeps what a writer reports, for the tests to compare afterwards: marker numbers in order, and
// each refused message as format ID and decimal message ID, such as "XQDT 148".
struct MarkerListener : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    invalid.push_back(formatId + " " + std::to_string(message.getMessageId()));
  }
  void onMarker(uint16_t number) override { markers.push_back(number); }
  void onNewFileRequired() override {}
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<uint16_t> markers;
  std::vector<std::string> invalid;
};

// A message longer than any record can be.
class OversizeMessage : public MessageBase {
 public:
  explicit OversizeMessage(uint64_t t) : MessageBase(0x0B, t) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<OversizeMessage>(*this); }
  // 70012 is more than 65535, the most the two length bytes of a record can hold.
  // writeToByteArray() does try to supply the 70000 bytes, so the size alone is what stands in the
  // way.
  uint32_t getLength() const override { return 12 + 70000; }
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override {
    return writeRecord(cursor, capacity, withSync, [](ByteWriter& out) {
      for (int i = 0; i < 70000; ++i) out.writeUInt8(0);
    });
  }
  bool equals(const MessageBase&) const override { return false; }
  std::ostream& print(std::ostream& os) const override { return os << "oversize"; }
};

TEST(QDTraceFile, WritesHeaderFileTimeRecordsAndEndRecord) {
  TempDir dir;
  const std::string path = dir.file("out.qdt");
  QDTraceFile writer;
  MarkerListener listener;
  writer.addListener(&listener);
  const CANExtTraceMessage first = can(kFirst, 0, 1);
  // The relative time is -1 and is stored as 18446744073709551615; adding the file time wraps it
  // back to 1699999999999999.
  const CANExtTraceMessage earlier = can(kFileTime - 1, 1, 2);  // before the file time: wraps
  const MarkerMessage marker7(7, kFirst + 10);
  const MarkerMessage marker8(8, kFirst + 20);
  const LostExtMessage lost(kFirst + 12, BUSID_CAN, 0, kFirst + 1, kFirst + 11, 4);
  ASSERT_TRUE(writer.open(path));
  writer.write(FileTimeMessage(5'000'000, 5'000'000));  // dropped: neither written nor starting the file
  writer.write(EofMessage(9, 1));
  // Had either counted, the file would have started with the time 5'000'000 or 1 instead of
  // kFirst.
  EXPECT_FALSE(writer.hasData());
  writer.write(first);
  writer.write(earlier);
  writer.write(marker7);
  // Dropped as well: no line is expected for it, and the file's one end record comes from close().
  writer.write(EofMessage(9, kFirst + 15));
  writer.write(lost);
  writer.write(marker8);
  EXPECT_EQ(listener.markers, (std::vector<uint16_t>{7, 8}));
  EXPECT_EQ(first.getTimeStamp(), kFirst);  // the caller's message keeps its time
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(writer.getFirstTimeStamp(), kFirst);
  EXPECT_EQ(writer.getLastTimeStamp(), kFirst + 20);

  std::vector<std::string> expected = {"variant QDT", "version 3.9.1.0", "filetime 1700000000000000",
                                       "record 36 0088 0 0 1700000000000000 00060a24181e4000",
                                       recordLine(36 + 22, endOfLeadingRecords(kFileTime), kFileTime)};
  // First byte behind header, file-time record and closing system record; each message moves it on
  // by its size.
  size_t offset = 36 + 22 + kEndOfLeadingSize;
  // The lost-messages record's own times are stored relative too, as readers take them.
  const LostExtMessage lostAsStored(kFirst + 12, BUSID_CAN, 0, kFirst + 1 - kFileTime, kFirst + 11 - kFileTime, 4);
  for (const MessageBase* m : std::initializer_list<const MessageBase*>{&first, &earlier, &marker7, &lost, &marker8}) {
    // The reader prints an extra line for a lost-messages record, with its start and stop made
    // absolute: 123457 and 123467 are stored, kFirst + 1 and kFirst + 11 printed.
    expected.push_back(recordLine(offset, m == &lost ? lostAsStored : *m, kFileTime));
    if (m == &lost) expected.push_back("lost " + std::to_string(kFirst + 1) + " " + std::to_string(kFirst + 11));
    offset += recordSize(*m);
  }
  // The end record takes the time of the last message, kFirst + 20, and its 14-byte head and 4
  // payload bytes make the 18 in the size check.
  expected.push_back("record " + std::to_string(offset) + " 00ff 0 123476 1700000000123476 00000000");
  expected.push_back("end 0");
  EXPECT_EQ(readWithPython(dir, path), expected);
  EXPECT_EQ(fs::file_size(path), offset + 18);
  // The record before the file time holds the wrapped difference.
  EXPECT_EQ(readWithPython(dir, path)[6].substr(0, 38), "record 111 000b 0 18446744073709551615");
  EXPECT_EQ(lost.getStartTime(), kFirst + 1);  // the caller's message is as it was
}

// A first record of an ID that may stand among the leading records (system, configuration,
// time-zone, test-tool) is a record like any other: our reader and the independent one give
// it back, first, from every writer's file, with the record after it. The writers close the
// leading records after the file-time record.
TEST(TraceFileWriters, FirstRecordOfALeadingRecordsIdComesBack) {
  registerAllMessageFactories();
  struct Kind {
    const char* name;
    std::function<std::unique_ptr<MessageBase>(uint64_t)> make;
  };
  const std::vector<Kind> kinds = {
      {"system", [](uint64_t t) { return std::make_unique<SystemMessage>(SYSMSG_INFO, "first of all", t); }},
      {"configuration",
       [](uint64_t t) { return std::make_unique<StringMessageBase<MSGID_CONFIGURATIONDATA>>(t, "cfg=1"); }},
      {"time zone", [](uint64_t t) { return std::make_unique<StringMessageBase<MSGID_TIMEZONE>>(t, "UTC0"); }},
      {"test tool",
       [](uint64_t t) {
         return std::make_unique<TesttoolsConfigMessage>(t, TTMSG_CONFIG, BUSID_CAN, 2, true, 0, "tool", 0);
       }},
  };
  enum class Writer { Qdt, Xqdt, SortedSet };
  const std::pair<Writer, const char*> writers[] = {
      {Writer::Qdt, "qdt"}, {Writer::Xqdt, "xqdt"}, {Writer::SortedSet, "sorted.xqdt"}};
  for (const Kind& kind : kinds) {
    for (const auto& [writer, extension] : writers) {
      SCOPED_TRACE(std::string(kind.name) + " in " + extension);
      TempDir dir;
      const std::string path = dir.file(std::string("first.") + extension);
      const std::unique_ptr<MessageBase> first = kind.make(kFirst);
      const CANExtTraceMessage next = can(kFirst + 10, 0, 1);
      std::vector<std::string> expected;
      // The expected lines come from the messages serialized on their own, with absolute times, so
      // they hold for all three writers.
      for (const MessageBase* m : std::initializer_list<const MessageBase*>{first.get(), &next}) {
        std::vector<uint8_t> bytes;
        m->serialize(bytes, false, false);
        expected.push_back(seqtest::recordLine(MessageArray(bytes.data(), bytes.size())));
      }
      if (writer == Writer::SortedSet) {
        // SortedTraceFile takes serialized records instead of messages and gives the file as bytes
        // in memory; complete() comes before bytes() is taken.
        SortedTraceFile file;
        for (const MessageBase* m : std::initializer_list<const MessageBase*>{first.get(), &next}) {
          std::vector<uint8_t> bytes;
          m->serialize(bytes, false, false);
          MessageArray record(bytes.data(), bytes.size());
          file.write(record);
        }
        file.complete(TraceFileMetaInfo());
        ASSERT_TRUE(CommonFunc::writeBuffersToFile(file.bytes(), path));
      } else {
        std::unique_ptr<TraceFileBase> out;
        if (writer == Writer::Qdt) {
          out = std::make_unique<QDTraceFile>();
        } else {
          out = std::make_unique<XQDTraceFile>();
        }
        ASSERT_TRUE(out->open(path));
        out->write(*first);
        out->write(next);
        ASSERT_TRUE(out->close());
      }
      EXPECT_EQ(seqtest::sortedFileLines(path), expected);
      // The Python side also gives the end record and the meta info, which expected does not have,
      // so they are taken out first.
      EXPECT_EQ(seqtest::withoutEndAndMetaInfo(seqtest::pythonMerge(dir, {{path}})), expected);
    }
  }
}

TEST(QDTraceFile, DestroyedOpenFinishesTheFile) {
  TempDir dir;
  {
    // The inner block destroys the writer without close(). For this format the destructor
    // completes the file, end record included; XQDTraceFile discards its file instead.
    QDTraceFile writer;
    ASSERT_TRUE(writer.open(dir.file("d.qdt")));
    writer.write(can(kFirst, 0, 1));
  }
  const std::vector<std::string> lines = readWithPython(dir, dir.file("d.qdt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "end 0");
}

TEST(XQDTraceFile, WritesHeaderRecordsMetaInfoTrailerAndEndRecord) {
  TempDir dir;
  const std::string path = dir.file("out.xqdt");
  XQDTraceFile writer;
  TraceFileMetaInfo meta;
  meta.setChannel(makeChannelKey(BUSID_CAN, 0, 0), metaChannel_t{BUSID_CAN, 0, 0, false, "Body CAN"});
  meta.setChannel(makeChannelKey(BUSID_CAN, 1, 0), metaChannel_t{BUSID_CAN, 1, 0, false, "Idle CAN"});
  meta.addMainboard(4);
  meta.addCfgBackup("cfg.zip");
  writer.setMetaInfo(meta);
  writer.setQdtVersion({3, 9, 3, 0});
  writer.setTimeZone("Europe/Berlin");
  MarkerListener listener;
  writer.addListener(&listener);

  const CANExtTraceMessage first = can(kFirst, 0, 1);
  const MarkerMessage marker(3, kFirst + 5);
  const CANExtTraceMessage last = can(kFirst + 2'000'000, 0, 2);
  ASSERT_TRUE(writer.open(path));
  writer.write(first);
  writer.setQdtVersion({9, 9, 9, 9});  // the header is out: no effect on this file
  writer.write(marker);
  writer.write(last);
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(listener.markers, std::vector<uint16_t>{3});

  // XQDT differs from QDT here in the 48-byte header and in the two leading records, which carry
  // the time of the first message (123456 relative) and not the file time.
  size_t offset = 48 + 22 + kEndOfLeadingSize;
  std::vector<std::string> records;
  // After this loop offset stands behind the last message, where the trailer begins; the header
  // has to name that same number as traileroffset.
  for (const MessageBase* m : std::initializer_list<const MessageBase*>{&first, &marker, &last}) {
    records.push_back(recordLine(offset, *m, kFileTime));
    offset += recordSize(*m);
  }
  const std::vector<std::string> lines = readWithPython(dir, path);
  const std::vector<std::string> head = {"variant XQDT", "version 1.1.0.0", "qdtversion 3.9.3.0",
                                         "traileroffset " + std::to_string(offset), "filetime 1700000000000000",
                                         "record 48 0088 0 123456 1700000000123456 00060a24181e4000",
                                         recordLine(48 + 22, endOfLeadingRecords(kFirst), kFileTime)};
  // More than 7 + 3 lines have to be there, or the slices and lines[10] below would reach past the
  // end.
  ASSERT_GT(lines.size(), head.size() + records.size()) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), head);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.begin() + 10), records);

  // The trailer, every record stamped with the end time, then the end record.
  std::vector<std::string> metaLines;
  for (const std::string& line : lines) {
    if (line.rfind("meta ", 0) == 0) metaLines.push_back(line);
  }
  // The time span runs from the first message to the last. The digit before the channel name is
  // the has-data mark: both CAN messages were on channel 0, so only Body CAN gets 1.
  EXPECT_EQ(metaLines, (std::vector<std::string>{
                           "meta timespan 1700000000123456 1700000002123456",
                           "meta timezone Europe/Berlin",
                           "meta mainboard 4",
                           "meta cfgbackup cfg.zip",
                           "meta channel 1 0 0 1 Body CAN",
                           "meta channel 1 1 0 0 Idle CAN",
                       }));
  // 2123456 = 123456 + 2'000'000, the end time relative to the file time; lines[10] is the first
  // trailer record.
  EXPECT_NE(lines[10].find(" 0094 0 2123456 1700000002123456 "), std::string::npos) << lines[10];
  EXPECT_EQ(lines.back(), "end 0");
  EXPECT_NE(lines[lines.size() - 2].find(" 00ff 0 2123456 1700000002123456 00000000"), std::string::npos);

  // The meta info lives on into the next file, has-data marks and all. The version given
  // while a file was written was dropped, and one given after open counts.
  ASSERT_TRUE(writer.open(dir.file("next.xqdt")));
  EXPECT_EQ(writer.getQdtVersion(), (TraceFileFormat::VersionBytes{3, 9, 3, 0}));
  // Still counts, because the header goes out with the first message and not with open().
  writer.setQdtVersion({3, 8, 0, 0});
  // Only CAN 1 gets a message in this file, so the mark on Body CAN can only come from the one
  // before.
  writer.write(can(kFirst + 10'000'000, 1, 3));
  ASSERT_TRUE(writer.close());
  const std::vector<std::string> next = readWithPython(dir, dir.file("next.xqdt"));
  EXPECT_EQ(next[2], "qdtversion 3.8.0.0");
  EXPECT_NE(std::find(next.begin(), next.end(), "meta channel 1 0 0 1 Body CAN"), next.end());
  EXPECT_NE(std::find(next.begin(), next.end(), "meta channel 1 1 0 1 Idle CAN"), next.end());
}

// The channels that count as holding data: analog and digital ports, the Ethernet channels
// packed in a container (not 0xFF), not the channel of a PHY status record.
TEST(XQDTraceFile, ChannelsOfEveryRecordAreMarkedAsHoldingData) {
  TempDir dir;
  struct Entry {
    int32_t bus;
    uint8_t number;
    const char* name;
  };
  const Entry entries[] = {{BUSID_ANALOG, 3, "analog 3"}, {BUSID_ANALOG, 4, "analog 4"}, {BUSID_GPIO, 1, "gpio 1"},
                           {BUSID_ETHERNET, 2, "eth 2"},  {BUSID_ETHERNET, 5, "eth 5"},  {BUSID_ETHERNET, 7, "eth 7"},
                           {BUSID_CAN, 0, "can 0"}};
  TraceFileMetaInfo meta;
  // None is marked at the start. The trailer sorts by key and not in this order: can 0 is entered
  // last but comes first with 1 × 256 + 0 = 256, ahead of eth 2 with 6 × 256 + 2 = 1538.
  for (const Entry& e : entries) meta.setChannel(makeChannelKey(e.bus, e.number, 0), metaChannel_t{e.bus, e.number, 0, false, e.name});
  XQDTraceFile writer;
  writer.setMetaInfo(meta);

  AnalogTraceMessage analog(kFirst);
  AnalogTraceMessage::portDescriptor_t port;
  port.portNumber = 3;
  // Port 4 is left out, so analog 4 has to stay unmarked.
  analog.addPort(port);
  GpioTraceMessage gpio(kFirst + 1);
  gpio.addPort(GpioPortEntry{1, AnalogTraceMessage::PORT_DIR_IN, 1, 1});
  ContainerMessage container(false, can(kFirst + 2, 0, 9));
  // The container's own channel list decides: 2 and 5 are marked and 0xFF is passed over. The CAN
  // 0 message packed inside does not mark can 0.
  container.getChannels() = {2, 0xFF, 5};
  const PhyStatusMessage phy(BUSID_ETHERNET, 7, 0, {}, kFirst + 3);

  ASSERT_TRUE(writer.open(dir.file("keys.xqdt")));
  for (const MessageBase* m : std::initializer_list<const MessageBase*>{&analog, &gpio, &container, &phy}) writer.write(*m);
  ASSERT_TRUE(writer.close()) << writer.getLastError();

  std::vector<std::string> channels;
  for (const std::string& line : readWithPython(dir, dir.file("keys.xqdt"))) {
    // Error lines are collected too, so that a complaint from the reader makes the comparison
    // fail.
    if (line.rfind("meta channel", 0) == 0 || line.rfind("error", 0) == 0) channels.push_back(line);
  }
  // In channel-key order: bus × 256 + number.
  EXPECT_EQ(channels, (std::vector<std::string>{"meta channel 1 0 0 0 can 0", "meta channel 6 2 0 1 eth 2",
                                                "meta channel 6 5 0 1 eth 5", "meta channel 6 7 0 0 eth 7",
                                                "meta channel 10 3 0 1 analog 3", "meta channel 10 4 0 0 analog 4",
                                                "meta channel 12 1 0 1 gpio 1"}));
}

// What every writer shares; each runs both.
struct WriterKind {
  const char* name;
  // A plain function pointer, which the entries of kWriters can fill because their lambdas capture
  // nothing. Each call gives a new writer, so no writer's state passes from one case to the next.
  std::unique_ptr<TraceFileBase> (*make)();
};
const WriterKind kWriters[] = {
    {"QDT", [] { return std::unique_ptr<TraceFileBase>(std::make_unique<QDTraceFile>()); }},
    {"XQDT", [] { return std::unique_ptr<TraceFileBase>(std::make_unique<XQDTraceFile>()); }},
};

// Readers add the file time to the records packed in a container as to every record: packed
// records go in relative, compressed or not, and read back at their own times.
TEST(TraceFileWriters, PackedRecordsOfContainersAreStoredRelative) {
  const CANExtTraceMessage inner1 = can(kFirst + 50, 0, 1);
  const CANExtTraceMessage inner2 = can(kFileTime - 3, 1, 2);  // before the file time
  for (const WriterKind& kind : kWriters) {
    for (const bool compressed : {false, true}) {
      TempDir dir;
      ContainerMessage container(compressed, std::vector<const MessageBase*>{&inner1, &inner2});
      const auto writer = kind.make();
      ASSERT_TRUE(writer->open(dir.file("c")));
      // An ordinary message goes first, so the file time comes from kFirst.
      writer->write(can(kFirst, 0, 0));
      writer->write(container);
      ASSERT_TRUE(writer->close());
      const std::string label = std::string(kind.name) + (compressed ? " compressed" : " plain");
      EXPECT_EQ(container.getMessages().front()->getTimeStamp(), kFirst + 50) << label;  // the caller's, unchanged

      const std::vector<std::string> lines = readWithPython(dir, dir.file("c"));
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), "end 0") << label;
      std::vector<std::string> inner;
      for (const std::string& line : lines) {
        if (line.rfind("inner", 0) == 0) inner.push_back(line);
      }
      // Stored and absolute time of each packed record: 123456 + 50 = 123506, and -3 wrapped to
      // 18446744073709551613, which becomes 1699999999999997 again.
      if (!compressed) {
        EXPECT_EQ(inner, (std::vector<std::string>{"inner 000b 123506 1700000000123506",
                                                   "inner 000b 18446744073709551613 1699999999999997"}))
            << label;
        continue;
      }
      // Compressed: unpacked here from the stored record.
      const std::string file = testsupport::readFile(dir.file("c"));
      // The container starts behind the header, the two leading records and the one CAN record
      // before it.
      const size_t at =
          (kind.name == std::string("QDT") ? 36 : 48) + 22 + kEndOfLeadingSize + recordSize(can(kFirst, 0, 0));
      const auto* bytes = reinterpret_cast<const uint8_t*>(file.data()) + at;
      // The length bytes are big-endian and do not count themselves, hence the 2. parse() adds no
      // file time, so the times below are those stored: 123506 and 2^64 - 3.
      std::unique_ptr<MessageBase> stored = ContainerMessage::parse(bytes, readUInt16BE(bytes) + 2u);
      auto* storedContainer = dynamic_cast<ContainerMessage*>(stored.get());
      ASSERT_NE(storedContainer, nullptr) << label;
      EXPECT_TRUE(storedContainer->isCompressed()) << label;
      ASSERT_EQ(storedContainer->getMessages().size(), 2u) << label;
      EXPECT_EQ(storedContainer->getMessages()[0]->getTimeStamp(), 123506u) << label;
      EXPECT_EQ(storedContainer->getMessages()[1]->getTimeStamp(), uint64_t{0} - 3) << label;
    }
  }
}

TEST(TraceFileWriters, NoMessageLeavesAnEmptyFile) {
  for (const WriterKind& kind : kWriters) {
    TempDir dir;
    const auto writer = kind.make();
    ASSERT_TRUE(writer->open(dir.file("empty")));
    // Neither message starts a file, and without a first message there is no time for a header to
    // be written with: the file exists but holds 0 bytes.
    writer->write(FileTimeMessage(kFileTime, kFileTime));
    writer->write(EofMessage(0, kFirst));
    ASSERT_TRUE(writer->close()) << kind.name;
    EXPECT_EQ(fs::file_size(dir.file("empty")), 0u) << kind.name;
  }
}

// A second open while a file is open is refused and the file goes on: one header, one file.
TEST(TraceFileWriters, OpenWhileOpenKeepsTheFileWhole) {
  for (const WriterKind& kind : kWriters) {
    TempDir dir;
    const auto writer = kind.make();
    ASSERT_TRUE(writer->open(dir.file("a")));
    writer->write(can(kFirst, 0, 1));
    EXPECT_FALSE(writer->open(dir.file("b")));
    writer->write(can(kFirst + 1, 0, 2));
    ASSERT_TRUE(writer->close());
    // The refused open() must not even create the second file.
    EXPECT_FALSE(fs::exists(dir.file("b")));
    const std::vector<std::string> lines = readWithPython(dir, dir.file("a"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "end 0") << kind.name;
    // Both CAN records, the one from after the refused call included, are in the first file.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("record", 0) == 0 && l.find(" 000b ") != std::string::npos; }), 2) << kind.name;
  }
}

TEST(TraceFileWriters, UnwritableMessagesAreReportedAndLeftOut) {
  for (const WriterKind& kind : kWriters) {
    TempDir dir;
    const auto writer = kind.make();
    MarkerListener listener;
    writer->addListener(&listener);
    TraceFileMetaInfoMessage longText(kFirst - 5, TraceFileMetaInfoMessage::META_TIME_ZONE);
    // 300 characters do not fit behind a length byte, so this record cannot be written.
    longText.setTimeZone(std::string(300, 'z'));
    ASSERT_TRUE(writer->open(dir.file("f")));
    writer->write(longText);  // first: must not start the file with its time
    writer->write(can(kFirst, 0, 1));
    writer->write(OversizeMessage(kFirst + 1));
    ASSERT_TRUE(writer->close());
    const std::string id = writer->getFormatInfo().getId();
    // 148 is 0x94, the meta info record, and 11 is 0x0B, the ID of OversizeMessage. Each is
    // reported once, in the order written.
    EXPECT_EQ(listener.invalid, (std::vector<std::string>{id + " 148", id + " 11"})) << kind.name;
    // Would be kFirst - 5 had the refused message been counted.
    EXPECT_EQ(writer->getFirstTimeStamp(), kFirst) << kind.name;
    const std::vector<std::string> lines = readWithPython(dir, dir.file("f"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "end 0") << kind.name;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "filetime 1700000000000000"), lines.end()) << kind.name;
  }
}

TEST(TraceFileWriters, FormatDescriptions) {
  struct Case {
    const FormatInfo& info;
    const char* id;
    const char* extension;
    const char* en;
    const char* de;
    std::vector<int32_t> channels;
  };
  const Case cases[] = {
      {QDTraceFile::formatDescription(), "QDBIN", ".qdt", "Ostrelin Trace File", "Ostrelin Trace File",
       {10, 12, 11, 7, 8, 2, 4, 5, 23, 6, 3, 14, 15}},
      {XQDTraceFile::formatDescription(), "XQDT", ".xqdt", "Extended Ostrelin Trace File",
       "Extended Ostrelin Trace Datei", {2, 3, 4, 5, 23, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 22}},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.info.getId(), c.id);
    EXPECT_STREQ(c.info.getExtension(), c.extension);
    EXPECT_STREQ(c.info.getName("en"), c.en);
    EXPECT_STREQ(c.info.getName("de"), c.de);
    EXPECT_TRUE(c.info.isBinary());
    EXPECT_TRUE(c.info.isMultiChannelSupport());
    // Vectors compare element by element, so the order of the channels counts as well as their
    // selection.
    EXPECT_EQ(c.info.supportedChannels(), c.channels) << c.id;
  }
  // A writer object has to report the same description ID as the static function of its class.
  EXPECT_STREQ(QDTraceFile().getFormatInfo().getId(), "QDBIN");
  EXPECT_STREQ(XQDTraceFile().getFormatInfo().getId(), "XQDT");
}

// An XQDT file without its trailer would claim no trailer at all: it is not left behind.
TEST(XQDTraceFile, DestroyedWithoutCloseLeavesNoFile) {
  TempDir dir;
  {
    XQDTraceFile writer;
    ASSERT_TRUE(writer.open(dir.file("x.xqdt")));
    writer.write(can(kFirst, 0, 1));
  }
  // The folder has to be empty, not just without x.xqdt, so no auxiliary file may stay either.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// True only if open() works, close() reports the failure and the folder is empty once the writer
// is gone. The inner block ends the writer's life before the folder is looked at.
bool writerOnFullDiskLeavesNothing(const WriterKind& kind, const std::string& folder) {
  {
    const auto writer = kind.make();
    if (!writer->open(folder + "/full")) return false;
    // At 17 bytes or more per record this is at least 340'000 bytes, far above the 64 * 1024 =
    // 65'536 of the small disk. No result of write() is looked at here; close() tells of the
    // failure.
    for (uint64_t i = 0; i < 20000; ++i) writer->write(can(kFirst + i, 0, static_cast<uint8_t>(i)));
    if (writer->close()) return false;
  }
  return fs::is_empty(folder);
}

TEST(TraceFileWriters, FullDiskIsReportedAndLeavesNoFile) {
  for (const WriterKind& kind : kWriters) {
    SCOPED_TRACE(kind.name);
    testsupport::expectOnSmallDisks(
        64 * 1024, [&kind](const std::string& folder) { return writerOnFullDiskLeavesNothing(kind, folder); });
  }
}

}  // namespace

}  // namespace TraceFileWritersTest
