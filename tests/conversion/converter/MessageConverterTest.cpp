/*
 * Drives a QDTMessageConverter with decoded records and compares what comes back: text lines,
 * column lists, channel keys, time stamps and the PDUs cut from a frame. For calls that go on to a
 * file writer, converterWithWriters plugs in three FakeWriter objects that append to one shared
 * CallLog, so both the receiver and the order across writers can be compared. The records come
 * from decodeRecord and carry linecases::kStamp, which is why fixed times can be expected. A log
 * must be declared before its converter, since the writers inside keep a reference to it. A global
 * environment sets the temporary folder before the first test makes a converter.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/base/IKeyValue.h"
#include "client/base/IKeyValueList.h"
#include "client/base/IMessageList.h"
#include "client/base/LibraryTempFolder.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/converter/ConverterWriters.h"
#include "conversion/converter/ProbeMessage.h"
#include "conversion/converter/QDTMessageConverter.h"
#include "conversion/text/RecordLineCases.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageIds.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"

namespace converter_test {
namespace {

using convertertest::ProbeMessage;
using msgtest::Bytes;
using msgtest::buildRecord;
using Columns = std::vector<std::pair<std::string, std::string>>;

// Every converter of this program writes its column file (first one of the process) into a
// folder that does not exist, so that no test leaves a file in the user's real temporary folder.
class MissingTempFolderEnvironment : public ::testing::Environment {
 public:
  // The path lies inside folder_, but nothing creates it. It has to be set before any converter
  // exists, because the first one of the process makes the attempt to write the column file.
  void SetUp() override { LibraryTempFolder::set(folder_.file("missing")); }
  void TearDown() override { LibraryTempFolder::set(""); }

 private:
  testsupport::TempDir folder_;
};
// Registered during static initialization, so it is in place before the tests run. googletest
// takes ownership of the environment, hence the plain new. In a program for which runsProgram is
// false the pointer stays null and the temporary folder setting is not touched.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    testsupport::runsProgram("conversion_converter_tests")
        ? ::testing::AddGlobalTestEnvironment(new MissingTempFolderEnvironment)
        : nullptr;

// What the fake writers are told, in order, each entry "writer: call".
using CallLog = std::vector<std::string>;

// One fake for all three writers: it takes every call any of them could get, so a call that
// reaches the wrong writer shows in the log.
class FakeWriter final : public ostrelin::IAscConversionFile, public ostrelin::IHeaderVersionTarget {
 public:
  // The log is kept by reference and must outlive the writer; the file size is fixed for the
  // writer's whole life.
  FakeWriter(std::string name, CallLog& log, uint64_t fileSize) : name_(std::move(name)), log_(log), fileSize_(fileSize) {}

  // The comma operator logs the call first and then yields true, so to the converter opening
  // always succeeds.
  bool open(const std::string& path) override { return note("open " + path), true; }
  bool close() override { return note("close"), true; }
  // Size queries are not logged, so a test can ask for a size between other calls without changing
  // the expected log.
  uint64_t getFileSize() const override { return fileSize_; }
  bool hasData() const override { return fileSize_ > 0; }
  void write(const MessageBase& message) override {
    note(fmt::format("write {:#x} at {}", message.getMessageId(), message.getTimeStamp()));
  }
  void setTimeZone(const std::string& timeZone) override { note("zone " + timeZone); }
  void setTimeSpan(uint64_t begin, uint64_t end) override { note(fmt::format("span {} {}", begin, end)); }
  uint64_t getFirstTimeStamp() const override { return 0; }
  uint64_t getLastTimeStamp() const override { return 0; }
  const IFormatInfo& getFormatInfo() const override { return info_; }

  void setAnalogToCanPseudoSettings(const AnalogToCANPseudoSettings& settings) override {
    std::string ports;
    // Each port brings its own leading space, so ports 2 and 5 give "ports 2 5" and no ports give
    // just "ports".
    for (const auto& [port, entry] : settings.getAllPortSettings()) ports += fmt::format(" {}", port);
    note(fmt::format("analog active {} ports{}", settings.isAnalogToCANPseudoActive(), ports));
  }
  void setCanPseudoMsgSettings(const CANPseudoMsgSettings& settings) override {
    // Just the two active flags and the two CAN IDs are logged; the remaining pseudo message
    // settings are not compared by any test here.
    note(fmt::format("can pseudo time stamp {} {:#x}, trigger {} {:#x}", settings.timeStampActive,
                     settings.canIdTimeStamp, settings.triggerActive, settings.canIdTrigger));
  }
  void setHeaderVersion(const std::array<uint8_t, 4>& version) override {
    note(fmt::format("version {:02x} {:02x} {:02x} {:02x}", version[0], version[1], version[2], version[3]));
  }
  // Leaves a "line" entry and returns a text the converter's own text lines never have, so a
  // result shows which of the two paths built it.
  std::string buildLine(const MessageBase& message) override {
    note("line");
    return fmt::format("ASC line of {:#x}", message.getMessageId());
  }

 private:
  // Appends without a lock. When threads share a converter, the log stays whole only if the
  // converter calls its writers one at a time.
  void note(const std::string& call) { log_.push_back(name_ + ": " + call); }

  std::string name_;
  CallLog& log_;
  uint64_t fileSize_;
  FormatInfo info_;
};

// Two different sizes, so a size read from the wrong writer would show.
constexpr uint64_t kBlfSize = 1234;
constexpr uint64_t kXqdtSize = 5678;

// The writers move into the converter, which owns them from then on; tests see them just through
// the log, which must therefore live longer than the converter returned.
std::unique_ptr<QDTMessageConverter> converterWithWriters(CallLog& log) {
  ConverterWriters writers;
  writers.asc = std::make_unique<FakeWriter>("asc", log, 0);
  writers.blf = std::make_unique<FakeWriter>("blf", log, kBlfSize);
  writers.xqdt = std::make_unique<FakeWriter>("xqdt", log, kXqdtSize);
  return std::make_unique<QDTMessageConverter>(std::move(writers));
}

std::unique_ptr<MessageBase> decodeRecord(uint16_t id, const Bytes& payload) {
  return linecases::decode(buildRecord(id, linecases::kStamp, payload));
}

// A CAN frame record: channel (from 0), frame type, state, data length, identifier word, data.
std::unique_ptr<MessageBase> canFrame(uint8_t channel, uint8_t frameType, uint32_t idWord, const Bytes& data) {
  // The state byte is fixed at 0. The length byte is cut to eight bits, so data must stay below
  // 256 bytes to be described correctly.
  Bytes payload{channel, frameType, 0, static_cast<uint8_t>(data.size())};
  msgtest::append32(payload, idWord);
  payload.insert(payload.end(), data.begin(), data.end());
  return decodeRecord(MSGID_CAN_EXT, payload);
}

// The caption line of a logging start at linecases::kStamp.
std::unique_ptr<MessageBase> loggingStarted() { return decodeRecord(MSGID_DATALOGGINGSTARTED, {}); }

// What a host reads of a column list; nullopt for no list. The list is released.
std::optional<Columns> readColumns(IKeyValueList* list) {
  // No list and an empty list stay distinct: null gives nullopt, a list of size 0 gives an empty
  // Columns.
  if (list == nullptr) return std::nullopt;
  Columns columns;
  // Keys and values are copied into strings here, before the release, so the result does not
  // depend on the list any more.
  for (int32_t i = 0; i < list->getSize(); ++i) columns.emplace_back(list->getEntry(i)->getKey(), list->getEntry(i)->getVal());
  list->release();
  return columns;
}

const std::string kCentralEurope = linecases::kCentralEuropeRule;

TEST(MessageConverterTest, NullMessagesGiveEmptyResultsAndReachNoWriter) {
  CallLog log;
  auto converter = converterWithWriters(log);
  const auto started = loggingStarted();
  // A text from an earlier message is not left behind.
  ASSERT_STRNE(converter->convertMessage(started.get(), "ASCII"), "");

  EXPECT_EQ(converter->columnizeMessage(nullptr), nullptr);
  // The null format is tried as well, so neither argument may be touched before the null message
  // is noticed.
  for (const char* format : {"CANOE", "ASCII", static_cast<const char*>(nullptr)}) {
    const char* text = converter->convertMessage(nullptr, format);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
  }
  converter->convertMessageToBLF(nullptr);
  converter->convertMessageToXQDT(nullptr);
  // A null message gives 0, unlike a real message without a channel, which gives -1.
  EXPECT_EQ(converter->getSourceChannelID(nullptr), 0);
  EXPECT_EQ(converter->getMsgTimeStamp(nullptr), 0u);
  // Unlike the column list, which is null here, the PDU list exists and is empty, so a host can
  // ask for its size unchecked. It is deleted by its holder, where a column list is released.
  std::unique_ptr<IMessageList> pdus(converter->tokenizeMessage(nullptr));
  ASSERT_NE(pdus, nullptr);
  EXPECT_EQ(pdus->getSize(), 0);
  // Covers the "CANOE" round too: a null message must not get as far as buildLine, which would
  // have logged "asc: line".
  EXPECT_EQ(log, CallLog{});
}

// The match is exact in case and length: "canoe" and "CANOE " fall back to the text line. Without
// writers the exact name gives an empty text and not the text line.
TEST(MessageConverterTest, OnlyTheExactFormatCanoeGivesTheAscLine) {
  const std::string textLine = linecases::kTime4 + "  SYSTEM: DATALOGGING STARTED";
  const struct {
    const char* format;
    std::string withWriters;
    std::string withoutWriters;
  } cases[] = {
      {"CANOE", "ASC line of 0x84", ""},
      {"canoe", textLine, textLine},
      {"Canoe", textLine, textLine},
      {"CANOE ", textLine, textLine},
      {"ASCII", textLine, textLine},
      {"", textLine, textLine},
  };
  CallLog log;
  auto withWriters = converterWithWriters(log);
  QDTMessageConverter withoutWriters;
  const auto started = loggingStarted();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The expected value is a std::string, so the texts are compared and not the pointers.
    EXPECT_EQ(withWriters->convertMessage(started.get(), c.format), c.withWriters);
    EXPECT_EQ(withoutWriters.convertMessage(started.get(), c.format), c.withoutWriters);
  }
}

TEST(MessageConverterTest, TimeZoneReachesTheLinesColumnsAndEveryWriterInOrder) {
  CallLog log;
  auto converter = converterWithWriters(log);
  converter->setTimeZone(kCentralEurope.c_str());
  EXPECT_EQ(log, (CallLog{"asc: zone " + kCentralEurope, "blf: zone " + kCentralEurope, "xqdt: zone " + kCentralEurope}));

  // One hour ahead of UTC in March, in the line (4 decimals) and in the time stamp column (6).
  const auto started = loggingStarted();
  // The fraction is cut, not rounded: .042199 gives .0421, where rounding would give .0422.
  EXPECT_STREQ(converter->convertMessage(started.get(), "ASCII"), "05.03.2021 15:07:09.0421  SYSTEM: DATALOGGING STARTED");
  const auto can = canFrame(0, 0, 0x123, {0xAB});
  const auto columns = readColumns(converter->columnizeMessage(can.get()));
  ASSERT_TRUE(columns);
  ASSERT_GE(columns->size(), 3u);
  EXPECT_EQ((*columns)[2], (std::pair<std::string, std::string>{"TimeStamp", "05.03.2021 15:07:09.042199"}));

  // Back to UTC with an empty rule (and with none at all).
  log.clear();
  converter->setTimeZone("");
  EXPECT_EQ(converter->convertMessage(started.get(), "ASCII"), linecases::kTime4 + "  SYSTEM: DATALOGGING STARTED");
  converter->setTimeZone(kCentralEurope.c_str());
  converter->setTimeZone(nullptr);
  EXPECT_EQ(converter->convertMessage(started.get(), "ASCII"), linecases::kTime4 + "  SYSTEM: DATALOGGING STARTED");
  // The last entry comes from the null rule, which reaches the writers as an empty text. Had the
  // null call been dropped, the last entry would still name the Central European rule.
  EXPECT_EQ(log.back(), "xqdt: zone ");
}

TEST(MessageConverterTest, MeasurementStartAndPseudoSettingsReachTheAscAndBlfWritersOnly) {
  CallLog log;
  auto converter = converterWithWriters(log);
  converter->setMeasurementStart(linecases::kStamp);
  // The start serves as both ends of the span.
  const std::string span = fmt::format("span {} {}", linecases::kStamp, linecases::kStamp);
  EXPECT_EQ(log, (CallLog{"asc: " + span, "blf: " + span}));

  log.clear();
  ClientPropertiesWrapper settings;
  settings.setAnalogToCANPseudoActive(1);
  settings.addAnalogPortSettings(2, 1, 0, 0x300, "");
  settings.addAnalogPortSettings(5, 1, 1, 0x301, "");
  settings.setCANPseudoMsgTimeStampProperties(1, 0, 8, 0x7F0, 0, 8, 16, 24, 32, 40);
  settings.setCANPseudoMsgTriggerProperties(1, 1, 2, 0x7F1, 0);
  converter->setClientProperties(&settings);
  const std::string analog = "analog active true ports 2 5";
  const std::string canPseudo = "can pseudo time stamp true 0x7f0, trigger true 0x7f1";
  // Each writer gets both settings before the next writer gets any, analog first. The XQDT writer
  // gets neither.
  EXPECT_EQ(log, (CallLog{"asc: " + analog, "asc: " + canPseudo, "blf: " + analog, "blf: " + canPseudo}));

  // The converter keeps its own copy: a later change of the caller's object reaches no writer,
  // and a null object changes nothing.
  log.clear();
  settings.clearAnalogPortSettings();
  converter->setClientProperties(nullptr);
  EXPECT_EQ(log, CallLog{});
}

TEST(MessageConverterTest, BlfAndXqdtOperationsReachTheirOwnWriter) {
  CallLog log;
  auto converter = converterWithWriters(log);
  const auto started = loggingStarted();
  converter->openBLFFile("/data/out.blf");
  converter->convertMessageToBLF(started.get());
  EXPECT_EQ(converter->getBLFFileSize(), static_cast<int64_t>(kBlfSize));
  converter->closeBLFFile();
  converter->openXQDTFile("/data/out.xqdt");
  converter->convertMessageToXQDT(started.get());
  EXPECT_EQ(converter->getXQDTFileSize(), static_cast<int64_t>(kXqdtSize));
  converter->closeXQDTFile();
  const std::array<uint8_t, 4> version{0x05, 0x00, 0x04, 0xEA};
  converter->setQdtVersion(version.data());
  // The two null calls must leave no entry: the expected log ends with the version, with no
  // further open after it.
  converter->setQdtVersion(nullptr);
  converter->openBLFFile(nullptr);
  const std::string write = fmt::format("write 0x84 at {}", linecases::kStamp);
  EXPECT_EQ(log, (CallLog{"blf: open /data/out.blf", "blf: " + write, "blf: close", "xqdt: open /data/out.xqdt",
                          "xqdt: " + write, "xqdt: close", "xqdt: version 05 00 04 ea"}));

  // Without writers every operation is a no-op with size 0.
  QDTMessageConverter plain;
  plain.openBLFFile("/data/none.blf");
  plain.convertMessageToBLF(started.get());
  plain.closeBLFFile();
  plain.openXQDTFile("/data/none.xqdt");
  plain.convertMessageToXQDT(started.get());
  plain.setQdtVersion(version.data());
  plain.setMeasurementStart(linecases::kStamp);
  plain.setClientProperties(nullptr);
  EXPECT_EQ(plain.getBLFFileSize(), 0);
  EXPECT_EQ(plain.getXQDTFileSize(), 0);
}

TEST(MessageConverterTest, SourceChannelsAndTimeStamps) {
  auto onModule3 = canFrame(1, 0, 0x10, {});
  onModule3->setModuleIndex(3);
  const struct {
    const char* name;
    std::shared_ptr<MessageBase> message;
    // The key has the mainboard index above bit 32 and bus type × 256 + channel below. Channel
    // byte 1 on mainboard 3 gives (3 << 32) + 256 + 1. The 3 is widened before the shift because a
    // 32-bit int cannot be shifted by 32.
    int64_t channelKey;
  } cases[] = {
      // CAN is bus type 1: 1 × 256 + channel.
      {"CAN channel 3", canFrame(2, 0, 0x10, {}), 258},
      {"CAN channel 2 of mainboard 3", std::move(onModule3), (int64_t{3} << 32) + 257},
      {"logging start has no channel", loggingStarted(), -1},
  };
  QDTMessageConverter converter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(converter.getSourceChannelID(c.message.get()), c.channelKey);
    EXPECT_EQ(converter.getMsgTimeStamp(c.message.get()), linecases::kStamp);
  }
}

TEST(MessageConverterTest, ColumnListsStartWithTheCommonColumns) {
  QDTMessageConverter converter;
  const auto can = canFrame(0, 0, 0x123, {0xAB});
  const auto canColumns = readColumns(converter.columnizeMessage(can.get()));
  ASSERT_TRUE(canColumns);
  ASSERT_GE(canColumns->size(), 3u);
  // Only the first three columns are compared, as the rest depends on the kind of message. IDs are
  // shown in decimal: 11 is 0x0B.
  EXPECT_EQ(Columns(canColumns->begin(), canColumns->begin() + 3),
            (Columns{{"MsgId", "11"}, {"MsgType", "CAN"}, {"TimeStamp", "05.03.2021 14:07:09.042199"}}));

  // The classic CAN record ID has no columns (the factory never decodes it; a message object
  // made under that ID stands in).
  const ProbeMessage classicCan(MSGID_CAN, linecases::kStamp);
  // A message without columns gives null, not an empty list.
  EXPECT_EQ(converter.columnizeMessage(&classicCan), nullptr);

  // A system message names its type itself: the pass adds no "MsgType" of its own.
  Bytes info{0};
  msgtest::appendText(info, "hello");
  const auto system = decodeRecord(MSGID_SYSTEMMESSAGE, info);
  const auto systemColumns = readColumns(converter.columnizeMessage(system.get()));
  ASSERT_TRUE(systemColumns);
  ASSERT_GE(systemColumns->size(), 2u);
  // The time stamp directly follows the ID here, so its position is not the same for all messages.
  EXPECT_EQ(Columns(systemColumns->begin(), systemColumns->begin() + 2),
            (Columns{{"MsgId", "128"}, {"TimeStamp", "05.03.2021 14:07:09.042199"}}));
  EXPECT_LE(std::count_if(systemColumns->begin(), systemColumns->end(), [](const auto& c) { return c.first == "MsgType"; }),
            1);
}

struct TokenizeCase {
  const char* name;
  std::shared_ptr<MessageBase> message;
  // The PDUs' bytes (header and payload), in frame order.
  std::vector<Bytes> pdus;
};

TEST(MessageConverterTest, TokenizingCutsThePdusOfAFrameWithTheirRecords) {
  // The first PDU has identifier 0x000005 and length 1: four header bytes and AA make 5 bytes. The
  // second has 0x000006 and length 2, so it takes bytes 5 to 10. Byte 11 is too short for another
  // header.
  const Bytes twoPdus{0x00, 0x00, 0x05, 0x01, 0xAA, 0x00, 0x00, 0x06, 0x02, 0xBB, 0xCC, 0x00};
  const Bytes onePdu{0x00, 0x01, 0x07, 0x03, 0x11, 0x22, 0x33, 0x00};
  Bytes lin{0, 0};
  for (int i = 0; i < 5; ++i) msgtest::append16(lin, 100);
  lin.push_back(0x21);
  lin.push_back(static_cast<uint8_t>(onePdu.size()));
  // The LIN frame carries the bytes that give one PDU on CAN, so its empty result comes from the
  // kind of frame and not from its data.
  lin.insert(lin.end(), onePdu.begin(), onePdu.end());
  const TokenizeCase cases[] = {
      // Short headers: a 24-bit identifier and an 8-bit length; the cutting stops at the one
      // byte left over.
      {"CAN FD frame of two PDUs", canFrame(1, 0, 0x40000100, twoPdus),
       {Bytes(twoPdus.begin(), twoPdus.begin() + 5), Bytes(twoPdus.begin() + 5, twoPdus.begin() + 11)}},
      {"transmitted classic CAN frame of one PDU", canFrame(0, 2, 0x100, onePdu),
       {Bytes(onePdu.begin(), onePdu.begin() + 7)}},
      {"CAN frame without a complete PDU", canFrame(0, 0, 0x100, {0x00, 0x00, 0x05, 0x04, 0xAA}), {}},
      {"CAN error frame", decodeRecord(MSGID_CAN_EXT, Bytes{0, 1, 0, 0, 0, 0}), {}},
      {"LIN frame", decodeRecord(MSGID_LIN, lin), {}},
      {"logging start", loggingStarted(), {}},
  };
  QDTMessageConverter converter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<IMessageList> list(converter.tokenizeMessage(c.message.get()));
    ASSERT_NE(list, nullptr);
    // Must hold before the loop, which indexes the list by the expected count.
    ASSERT_EQ(list->getSize(), static_cast<int32_t>(c.pdus.size()));
    for (size_t i = 0; i < c.pdus.size(); ++i) {
      const MessageBase* pdu = list->getMessageAt(static_cast<int32_t>(i));
      ASSERT_NE(pdu, nullptr);
      // The record a host reads: length word, ID 0x09, flag word, the frame's time stamp, the
      // PDU's bytes; no sync word.
      EXPECT_EQ(pdu->getByteArray(), buildRecord(MSGID_APIX_ASHELL, linecases::kStamp, c.pdus[i]));
    }
  }
}

TEST(MessageConverterTest, APduHasAnEmptyTypeName) {
  QDTMessageConverter converter;
  // Identifier 0x000005, length 1 and one payload byte: exactly one PDU with nothing left over.
  const auto can = canFrame(0, 0, 0x100, {0x00, 0x00, 0x05, 0x01, 0xAA});
  std::unique_ptr<IMessageList> list(converter.tokenizeMessage(can.get()));
  ASSERT_EQ(list->getSize(), 1);
  const auto columns = readColumns(converter.columnizeMessage(list->getMessageAt(0)));
  ASSERT_TRUE(columns);
  ASSERT_GE(columns->size(), 3u);
  EXPECT_EQ(Columns(columns->begin(), columns->begin() + 3),
            (Columns{{"MsgId", "9"}, {"MsgType", ""}, {"TimeStamp", "05.03.2021 14:07:09.042199"}}));
}

// Two threads share one converter: one changes the time zone and takes columns, the other takes
// text lines. Every result is whole in one zone or the other.
TEST(MessageConverterTest, TwoThreadsShareOneConverter) {
  CallLog log;
  auto converter = converterWithWriters(log);
  const auto started = loggingStarted();
  const auto can = canFrame(0, 0, 0x123, {0xAB});
  const std::set<std::string> lines{linecases::kTime4 + "  SYSTEM: DATALOGGING STARTED",
                                    "05.03.2021 15:07:09.0421  SYSTEM: DATALOGGING STARTED"};
  const std::set<std::string> stamps{"05.03.2021 14:07:09.042199", "05.03.2021 15:07:09.042199"};
  constexpr int kRounds = 200;

  // Filled by the line thread alone and read after the join, so it needs no lock; stampsSeen
  // belongs to the main thread.
  std::set<std::string> linesSeen;
  std::thread lineThread([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The set copies the text at once, before this thread's next call to convertMessage.
      linesSeen.insert(converter->convertMessage(started.get(), "ASCII"));
      converter->convertMessage(can.get(), "CANOE");
    }
  });
  std::set<std::string> stampsSeen;
  for (int i = 0; i < kRounds; ++i) {
    // Even rounds set Central Europe, odd rounds UTC. The columns are taken in the same thread
    // right after, so both stamps are certain to turn up.
    converter->setTimeZone(i % 2 == 0 ? kCentralEurope.c_str() : "");
    const auto columns = readColumns(converter->columnizeMessage(can.get()));
    // A plain condition and not an ASSERT: returning from here would destroy a thread not yet
    // joined, which ends the process.
    if (columns && columns->size() >= 3) stampsSeen.insert((*columns)[2].second);
    converter->convertMessageToBLF(can.get());
  }
  lineThread.join();
  // Only a subset is required, since the timing of the threads decides which zones the line thread
  // meets. Equality holds for the stamps.
  EXPECT_TRUE(std::includes(lines.begin(), lines.end(), linesSeen.begin(), linesSeen.end()));
  EXPECT_EQ(stampsSeen, stamps);
  // Each round logs five calls: three zones, one ASC line and one BLF write, so 200 rounds give
  // 1000 entries. A lost or doubled call changes the count.
  EXPECT_EQ(log.size(), static_cast<size_t>(kRounds * 5));
}

}  // namespace
}  // namespace converter_test
