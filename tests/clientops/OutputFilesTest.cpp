// The output files of a conversion: messages routed to the writers of their time spans, files
// split by size, at local midnight and on a time jump, markers and analog samples, closing and
// renaming, and what failures and a cancel leave behind. Files of the ASCII trace writer are
// read back by python-can; a line writer of the tests shows what each writer received.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "clientops/OutputFileWriter.h"
#include "clientops/SpanFileRouter.h"
#include "common/HostTimeZone.h"
#include "common/TimeZoneConversion.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/output/IConversionOutputOwner.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "formats/asc/CANoeFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QdSimpleException.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SimpleMessage.h"
#include "rdb/RdbWrapper.h"
#include "support/LoggerImage.h"
#include "support/OutputFilesSupport.h"
#include "support/TempDir.h"

namespace OutputFilesTest {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using TimeJump = SimpleMessage<MSGID_TIMEJUMP>;

// Time stamps count microseconds, so one second is a million.
constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kHour = 3600 * kSecond;
constexpr uint64_t T0 = 1700000000 * kSecond;  // 2023-11-14 22:13:20 UTC

// ---- a line writer of the tests: one line "time id key [ports]" per message

struct LineWriterControl {
  // The file is still closed properly; just the result turns to false.
  bool failClose = false;     // close reports a failure
  uint64_t reportedSize = 0;  // nonzero: the size the writer reports
};
// One instance for all writers, because the tests cannot reach a writer that the format registry
// created. SetUp resets it, so a failure switched on by one test does not reach the next.
LineWriterControl& control() {
  static LineWriterControl instance;
  return instance;
}

// Used for the registry as well as for wrappers built by hand, so both describe the format alike.
// The id is a parameter so that the same writer can pose as another format, such as "ESO_TRACE".
FormatInfo lineFormat(const std::string& id) {
  FormatInfo info;
  info.setId(id);
  info.setExtension(".txt");
  info.setMultipleChannelSupport(true);
  return info;
}

class LineWriter final : public TraceFileBase {
 public:
  explicit LineWriter(const std::string& id) { formatInfo_ = lineFormat(id); }
  void write(const MessageBase& message) override {
    // Has to come before the flag is set, otherwise the first time stamp would never be taken.
    if (!hasWrittenData_) firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
    lastTimeStamp_ = message.getTimeStamp();
    stream() << message.getTimeStamp() << ' ' << message.getMessageId() << ' ' << message.getChannelKey();
    // A sample adds its port and value, so port 3 with the value 103 ends the line with " p3=103".
    if (const auto* analog = dynamic_cast<const AnalogTraceMessage*>(&message))
      for (const auto& port : analog->getPorts()) stream() << " p" << port.portNumber << '=' << port.value;
    stream() << '\n';
  }
  bool close() override {
    // The base class closes first in any case, so the lines are on disk even when a failure is
    // reported. The tests that read a part after a failed split depend on that.
    const bool closed = TraceFileBase::close();
    return closed && !control().failClose;
  }
  uint64_t getFileSize() const override {
    // The made-up size applies once the file really holds bytes. A part just opened still reports
    // 0; otherwise the first message after a split would find the new part too large as well.
    return control().reportedSize != 0 && TraceFileBase::getFileSize() != 0 ? control().reportedSize
                                                                             : TraceFileBase::getFileSize();
  }
};

constexpr const char* kLines = "OFT_LINES";


void registerFormats() {
  // SetUp runs before every test, while the registration is meant to happen once per process.
  static std::once_flag once;
  std::call_once(once, [] {
    registerFormat(lineFormat(kLines), [] { return static_cast<ostrelin::IConversionFile*>(new LineWriter(kLines)); });
    registerFormat(CANoeFile::formatDescription(),
                   [] { return static_cast<ostrelin::IConversionFile*>(new CANoeFile()); });
  });
}

// ---- the client as the writing sees it

class Host final : public OutputFilesHost {
 public:
  int32_t maxOutputSizeMB() override { return maxMB; }
  bool isMidnightSplittingActive() override { return midnight; }
  bool isConversionCancelled() override { return cancelled; }
  void setLastError(int32_t code, const std::string& text) override {
    errorCode = code;
    errorText = text;
  }
  // Puts the code in front of the text, so an exception built from it can be recognised by a
  // beginning such as "error 23: ".
  std::string lastErrorText() override { return "error " + std::to_string(errorCode) + ": " + errorText; }
  void onStatusText(const std::string& text) override { texts.push_back(text); }
  void writeLog(LogLevel /*level*/, std::string_view /*method*/, std::string_view text) override {
    logs.emplace_back(text);
  }

  // In MiB. The tests change these fields between messages or conversions, and the getters return
  // the current value at each call.
  int32_t maxMB = 30;
  bool midnight = false;
  bool cancelled = false;
  int32_t errorCode = 0;
  std::string errorText;
  std::vector<std::string> texts;
  std::vector<std::string> logs;
};

// The listeners' side of the wrappers: existing names may be replaced.
class Owner final : public IConversionOutputOwner {
 public:
  // Takes a callable instead of the writer itself, because the fixture creates the writer after
  // the owner and some tests replace it.
  explicit Owner(std::function<bool(ConversionFileWrapper*)> close) : close_(std::move(close)) {}
  int32_t onOutputFileExists(const std::string& /*path*/) override { return 1; }
  bool requestShorterFolder(size_t /*maxLength*/, std::string& /*folder*/) override { return false; }
  int32_t getLanguageID() const override { return 1; }
  bool closeAndRenameTraceFile(ConversionFileWrapper* wrapper) override { return close_(wrapper); }

 private:
  std::function<bool(ConversionFileWrapper*)> close_;
};

using outputfilestest::canFrame;
using outputfilestest::filesIn;
using outputfilestest::framesOf;
using outputfilestest::isTemporaryName;

// The lines of the test writer's file.
std::vector<std::string> linesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(testsupport::readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return, so files with either kind of line end compare equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

using Conversion = outputfilestest::SpanConversion;

// Holds what a conversion needs around the writers: a folder, settings, the host and the writing
// itself. Tests that route by spans use the router with a Conversion; the others build wrappers by
// hand and call the writer directly.
class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFormats();
    // Several tests compare the status texts word for word, so the language has to be fixed.
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
    control() = {};
    settings.setConvertedFilesInSubDirsActive(0);
  }

  // Builds a wrapper without going through the registry, so a test can hold it, pick its format id
  // and put it under the channel keys it wants. The caller owns it and has to keep it alive while
  // a channel table refers to it.
  std::unique_ptr<ConversionFileWrapper> wrapper(const std::string& id, int32_t number) {
    auto made = std::make_unique<ConversionFileWrapper>(std::make_unique<LineWriter>(id), lineFormat(id));
    made->setClient(&owner);
    made->setFolder(dir.str());
    made->setClientProperties(&settings);
    made->setFileNumber(number);
    made->setTimeZone("UTC0");
    return made;
  }

  // Declared first and so destroyed last: the folder still exists when the writer is destroyed and
  // deletes the temporary files left in it.
  TempDir dir;
  ClientPropertiesWrapper settings;
  Host host;
  // The lambda reads the member when it is called, not when it is created. That allows the writer
  // to be declared further down, and a replaced writer is picked up as well.
  Owner owner{[this](ConversionFileWrapper* w) { return writer->closeAndRenameTraceFile(w); }};
  std::unique_ptr<OutputFileWriter> writer = std::make_unique<OutputFileWriter>(host);
  // Built on the writer object that exists at this point. A test that replaces or resets the
  // writer must not route messages afterwards.
  SpanFileRouter router{*writer, host};
};

// ---- span routing

TEST_F(OutputFiles, MessagesReachTheFilesOfEverySpanThatHoldsThem) {
  struct Case {
    const char* what;
    std::vector<ConversionSpan> spans;
    std::vector<uint64_t> times;
    std::vector<std::vector<uint64_t>> perSpan;  // what each span's file holds
  };
  auto span = [](uint64_t start, uint64_t end) { return ConversionSpan{ConversionSpan::TIME, start, end, 0}; };
  const std::vector<Case> cases = {
      {"one span: its bounds belong to it",
       {span(T0 + 10, T0 + 20)},
       {T0 + 9, T0 + 10, T0 + 15, T0 + 20, T0 + 21},
       {{T0 + 10, T0 + 15, T0 + 20}}},
      {"overlapping spans each take the shared messages",
       {span(T0 + 10, T0 + 30), span(T0 + 20, T0 + 40)},
       {T0 + 10, T0 + 19, T0 + 20, T0 + 30, T0 + 31, T0 + 40, T0 + 41},
       {{T0 + 10, T0 + 19, T0 + 20, T0 + 30}, {T0 + 20, T0 + 30, T0 + 31, T0 + 40}}},
      {"adjacent spans share their common instant",
       {span(T0 + 10, T0 + 20), span(T0 + 20, T0 + 30)},
       {T0 + 11, T0 + 20, T0 + 21, T0 + 30},
       {{T0 + 11, T0 + 20}, {T0 + 20, T0 + 21, T0 + 30}}},
      {"a gap between spans takes nothing",
       {span(T0 + 10, T0 + 20), span(T0 + 30, T0 + 40)},
       {T0 + 15, T0 + 25, T0 + 35},
       {{T0 + 15}, {T0 + 35}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The position of the case in the table names its folder, so the files of one case do not mix
    // with those of another. This works because c is a reference into the vector.
    const std::string folder = dir.file(std::to_string(&c - cases.data()));
    Conversion conversion(folder, "CANOE", c.spans);
    // One writer per span, as each span must get a file of its own even where the spans overlap.
    ASSERT_EQ(conversion.manager->getTraceFiles().size(), c.spans.size());
    uint32_t id = 0x100;
    for (uint64_t t : c.times)
      router.writeMessageToSpanFiles(canFrame(t, id++), c.spans, *conversion.manager, conversion.closed,
                                     conversion.nextSplit, "UTC0");
    // Every span has ended but the last, whose writers the conversion closes.
    ASSERT_TRUE(writer->closeTraceFiles(conversion.manager->getTraceFiles()));
    for (size_t s = 0; s < c.spans.size(); ++s) {
      // Exactly one name means that the span's file was neither split nor opened a second time.
      const auto& names = conversion.writerOfSpan(s)->getUsedNames();
      ASSERT_EQ(names.size(), 1u) << "span " << s;
      EXPECT_EQ(framesOf(dir, *names.begin()), c.perSpan[s]) << "span " << s;
    }
    for (const std::string& name : filesIn(folder)) EXPECT_FALSE(isTemporaryName(name)) << name;
  }
}

// The spans are 0-10 and 5-100, counted from T0. The message at 10 belongs to both, the one at 11
// to the second alone and, being past the first span's end, it closes that span's file.
TEST_F(OutputFiles, ASpanIsClosedOnceByTheFirstMessageAfterItsEnd) {
  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, T0, T0 + 10, 0},
                                             {ConversionSpan::TIME, T0 + 5, T0 + 100, 0}};
  Conversion conversion(dir.file("out"), kLines, spans);
  auto route = [&](uint64_t t) {
    router.writeMessageToSpanFiles(canFrame(t, 1), spans, *conversion.manager, conversion.closed,
                                   conversion.nextSplit, "UTC0");
  };
  route(T0 + 10);
  EXPECT_TRUE(conversion.writerOfSpan(0)->isOpen());
  route(T0 + 11);
  EXPECT_FALSE(conversion.writerOfSpan(0)->isOpen());
  EXPECT_EQ(conversion.closed, (std::vector<bool>{true, false}));
  ASSERT_EQ(conversion.writerOfSpan(0)->getUsedNames().size(), 1u);
  const std::string first = *conversion.writerOfSpan(0)->getUsedNames().begin();
  // The line of the message at T0 + 10; the one at T0 + 11 closed the file without being written
  // to it.
  EXPECT_EQ(linesOf(first).size(), 1u);
  // The texts: the second span's writer opened, the first one's closed and renamed.
  ASSERT_EQ(host.texts.size(), 3u);
  const std::string closing = "Close and rename converted file:\nOld name: " + dir.str() + "/out/tmp_krnx_trace_";
  // Compares the beginning and, below, the new name, since the rest of the temporary name is not
  // known in advance.
  EXPECT_EQ(host.texts[2].rfind(closing, 0), 0u)
      << host.texts[2];
  EXPECT_NE(host.texts[2].find("\nNew name: " + first), std::string::npos) << host.texts[2];
  // Emptied so that the check after the next two messages sees a repeated close by its text.
  host.texts.clear();
  route(T0 + 12);
  route(T0 + 13);
  EXPECT_EQ(conversion.writerOfSpan(0)->getUsedNames().size(), 1u);
  EXPECT_TRUE(host.texts.empty());
  EXPECT_EQ(linesOf(first).size(), 1u);
}

// A frame of channel 1 under another message ID, for IDs that share bits with the marker's,
// the analog message's and the time jump's (0x00, 0x12, 0x82) without being one of them.
class FrameUnderId final : public MessageBase {
 public:
  FrameUnderId(uint16_t id, uint64_t t) : MessageBase(id, t) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<FrameUnderId>(*this); }
  bool equals(const MessageBase& other) const override {
    return other.getMessageId() == getMessageId() && other.getTimeStamp() == getTimeStamp();
  }
  std::ostream& print(std::ostream& os) const override { return os << getMessageId(); }
  // Borrows the key of a CAN frame, so the message finds the writers of that channel whatever its
  // ID is.
  int64_t getChannelKey() const override { return canFrame(0).getChannelKey(); }
};

// Sends five IDs inside the first span and the same five around its end, and compares each file
// with lines worked out separately. An ID mistaken for a marker, an analog message or a time jump
// would change the lines or split the file.
TEST_F(OutputFiles, OneSpanOrSeveralTakeEveryOtherIdAsAFrameAndCloseOnceAfterTheirEnd) {
  struct Case {
    const char* what;
    std::vector<ConversionSpan> spans;
  };
  auto span = [](uint64_t start, uint64_t end) { return ConversionSpan{ConversionSpan::TIME, start, end, 0}; };
  const std::vector<Case> cases = {{"one span", {span(T0, T0 + 100)}},
                                   {"two spans", {span(T0, T0 + 100), span(T0 + 50, T0 + 300)}}};
  const std::vector<uint16_t> ids = {MSGID_MOST, MSGID_MOST150, MSGID_SYSTEMMESSAGE, MSGID_MOST_FUNCTION, MSGID_LOST};
  const std::string key = std::to_string(canFrame(0).getChannelKey());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir.file(std::to_string(&c - cases.data()));
    Conversion conversion(folder, kLines, c.spans);
    // Midnight lies far ahead, as the conversion sets it at its first message.
    const uint64_t midnight = SpanFileRouter::getNextLocalMidnight(T0, "UTC0");
    for (uint64_t& split : conversion.nextSplit) split = midnight;
    std::vector<std::vector<std::string>> expected(c.spans.size());
    auto route = [&](uint16_t id, uint64_t t) {
      router.writeMessageToSpanFiles(FrameUnderId(id, t), c.spans, *conversion.manager, conversion.closed,
                                     conversion.nextSplit, "UTC0");
      // Works out the expected lines straight from the inclusive bounds, without using the state
      // of the conversion.
      for (size_t s = 0; s < c.spans.size(); ++s)
        if (t >= c.spans[s].start && t <= c.spans[s].end)
          expected[s].push_back(std::to_string(t) + " " + std::to_string(id) + " " + key);
    };
    uint64_t t = T0 + 90;
    // Times T0 + 90 to T0 + 94, after which t stands at T0 + 95.
    for (uint16_t id : ids) route(id, t++);
    EXPECT_TRUE(conversion.writerOfSpan(0)->isOpen());
    // The first message after the first span's end closes it; the next ones leave it closed.
    for (uint16_t id : ids) route(id, t += 5);
    EXPECT_FALSE(conversion.writerOfSpan(0)->isOpen());
    EXPECT_TRUE(conversion.closed[0]);
    ASSERT_EQ(conversion.writerOfSpan(0)->getUsedNames().size(), 1u);
    // In the case of one span its writer is already closed here, and closing it again has to
    // succeed without adding a name.
    ASSERT_TRUE(writer->closeTraceFiles(conversion.manager->getTraceFiles()));
    for (size_t s = 0; s < c.spans.size(); ++s) {
      const auto& names = conversion.writerOfSpan(s)->getUsedNames();
      ASSERT_EQ(names.size(), 1u) << "span " << s;
      EXPECT_EQ(linesOf(*names.begin()), expected[s]) << "span " << s;
    }
  }
}

// ---- splitting by size

TEST_F(OutputFiles, AFileIsSplitOnceItHasGrownBeyondTheLimit) {
  // The limit in bytes is the setting in MiB; a file of exactly that size takes one more.
  struct Case {
    const char* what;
    uint64_t size;
    bool split;
  };
  // 31457280 bytes, matching the default of 30 in the host.
  const uint64_t limit = 30 * 1048576ull;
  for (const Case& c : {Case{"at the limit", limit, false}, Case{"one byte beyond", limit + 1, true}}) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    auto output = wrapper(kLines, 1);
    output->setFolder(folder.str());
    TraceFileManager::ChannelFiles table;
    table[static_cast<uint64_t>(canFrame(T0, 1).getChannelKey())].append(output.get());
    ASSERT_TRUE(writer->writeMessage(table, canFrame(T0, 1)));
    ASSERT_TRUE(writer->writeMessage(table, canFrame(T0 + 1, 1)));
    // Set after two messages, so the third is the first to meet this size. The check comes before
    // the writing: beyond the limit, the third message opens the second part, which gives files of
    // two lines and one line.
    control().reportedSize = c.size;
    ASSERT_TRUE(writer->writeMessage(table, canFrame(T0 + 2, 2)));
    // Back to the real size, so that closing does not work with the made-up one.
    control().reportedSize = 0;
    ASSERT_TRUE(writer->closeTraceFiles(std::vector<ConversionFileWrapper*>{output.get()}));
    const std::vector<std::string> names = filesIn(folder.str());
    ASSERT_EQ(names.size(), c.split ? 2u : 1u);
    if (c.split) {
      EXPECT_EQ(linesOf(folder.file(names[0])).size(), 2u);
      EXPECT_EQ(linesOf(folder.file(names[1])).size(), 1u);
    }
  }
}

TEST_F(OutputFiles, SplitByASmallLimitKeepsEveryFrameInOrderAndNamesThePartsByTheirData) {
  // The smallest whole setting, so that real files reach the limit with a moderate number of
  // frames.
  host.maxMB = 1;
  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, T0, T0 + 100 * kSecond, 0}};
  const std::string folder = dir.file("out");
  Conversion conversion(folder, "CANOE", spans);
  std::vector<uint64_t> times;
  // Frames 2 ms apart cover just under 80 seconds and stay inside the span of 100 seconds, so the
  // splits come from the size alone.
  for (uint64_t i = 0; i < 40000; ++i) times.push_back(T0 + i * 2000);
  for (uint64_t t : times)
    router.writeMessageToSpanFiles(canFrame(t, 0x123), spans, *conversion.manager, conversion.closed,
                                   conversion.nextSplit, "UTC0");
  ASSERT_TRUE(writer->closeTraceFiles(conversion.manager->getTraceFiles()));

  const std::vector<std::string> names = filesIn(folder);
  ASSERT_GE(names.size(), 2u);
  std::vector<uint64_t> all;
  for (size_t p = 0; p < names.size(); ++p) {
    SCOPED_TRACE(names[p]);
    EXPECT_FALSE(isTemporaryName(names[p]));
    const std::vector<uint64_t> part = framesOf(dir, folder + "/" + names[p]);
    ASSERT_FALSE(part.empty());
    // The last part ends with the conversion and may be of any size; the ones before it were split
    // because they had passed 1 MiB.
    if (p + 1 < names.size()) {
      EXPECT_GT(fs::file_size(folder + "/" + names[p]), 1048576u);
    }
    all.insert(all.end(), part.begin(), part.end());
  }
  // The parts joined in the order of their names give back the input, so no frame was lost,
  // doubled or moved at a split.
  EXPECT_EQ(all, times);
}

// The writing lives as long as the client: a limit lowered after one conversion holds for the
// next, whose writers are split by it, while the first conversion's file stays whole.
TEST_F(OutputFiles, ALimitChangedAfterAConversionHoldsForTheNext) {
  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, T0, T0 + 100 * kSecond, 0}};
  // Each call uses a new conversion but the same writer and router, so a limit remembered from the
  // first run would show in the second.
  const auto convert = [&](const std::string& folder) {
    Conversion conversion(folder, "CANOE", spans);
    for (uint64_t i = 0; i < 40000; ++i)
      router.writeMessageToSpanFiles(canFrame(T0 + i * 2000, 0x123), spans, *conversion.manager, conversion.closed,
                                     conversion.nextSplit, "UTC0");
    // EXPECT, because the lambda returns a value and the fatal form would not compile here.
    EXPECT_TRUE(writer->closeTraceFiles(conversion.manager->getTraceFiles())) << host.errorText;
    return filesIn(folder).size();
  };
  EXPECT_EQ(convert(dir.file("first")), 1u);
  host.maxMB = 1;
  EXPECT_GE(convert(dir.file("second")), 2u);
}

// ---- markers and analog samples

TEST_F(OutputFiles, AMarkerReachesEveryWriterOfTheSpanButEsoTraceWriters) {
  auto can1 = wrapper(kLines, 1);
  auto can2 = wrapper(kLines, 2);
  // The same writer class as the other two. Just the format id differs, so the special treatment
  // checked below depends on that id.
  auto eso = wrapper("ESO_TRACE", 3);
  TraceFileManager::ChannelFiles table;
  const uint64_t key1 = static_cast<uint64_t>(canFrame(T0, 1, 1).getChannelKey());
  const uint64_t key2 = static_cast<uint64_t>(canFrame(T0, 1, 2).getChannelKey());
  table[key1].append(can1.get());
  // Two writers share the key of channel 2: a frame of that channel goes to both, a marker to can2
  // alone.
  table[key2].append(can2.get());
  table[key2].append(eso.get());
  // Puts can1 under a second key, so a marker handed out once per key would appear twice in its
  // file.
  table[TraceFileManager::kLoggerInternalChannelKey].append(can1.get());

  // Opens can1 alone; can2 stays closed until something arrives for it.
  ASSERT_TRUE(writer->writeMessage(table, canFrame(T0, 7, 1)));
  EXPECT_FALSE(can2->isOpen());
  ASSERT_TRUE(writer->writeMessage(table, MarkerMessage(5, T0 + 1)));
  // The marker opened the writer of channel 2 and reached channel 1's writer once, although
  // that writer serves two keys.
  EXPECT_TRUE(can2->isOpen());
  EXPECT_FALSE(eso->isOpen());
  // No "New output trace file" for an Eso trace writer.
  ASSERT_TRUE(writer->writeMessage(table, canFrame(T0 + 2, 8, 2)));
  EXPECT_TRUE(eso->isOpen());
  // Three files were opened but two texts are expected, because the Eso writer's file is not
  // announced.
  ASSERT_EQ(host.texts.size(), 2u);
  EXPECT_EQ(host.texts[0], "New output trace file: " + can1->getFileName());
  EXPECT_EQ(host.texts[1], "New output trace file: " + can2->getFileName());

  ASSERT_TRUE(writer->closeTraceFileGroup(table));
  // A marker's line shows the message ID 0 and the channel key -1, as a marker belongs to no
  // channel.
  const std::string marker = std::to_string(T0 + 1) + " 0 -1";
  const std::string frame1 = std::to_string(T0) + " 11 " + std::to_string(key1);
  const std::string frame2 = std::to_string(T0 + 2) + " 11 " + std::to_string(key2);
  // One marker line in spite of the two keys of can1.
  EXPECT_EQ(linesOf(*can1->getUsedNames().begin()), (std::vector<std::string>{frame1, marker}));
  EXPECT_EQ(linesOf(*can2->getUsedNames().begin()), (std::vector<std::string>{marker, frame2}));
  // The marker came before the Eso file was opened and was not kept for it either.
  EXPECT_EQ(linesOf(*eso->getUsedNames().begin()), (std::vector<std::string>{frame2}));
}

// One message carries five ports. Each sample has to arrive under the key of its own port, so the
// writer listed under all keys gets five lines and the one listed under port 3 gets one.
TEST_F(OutputFiles, AnAnalogMessageIsWrittenAsOneMessagePerSample) {
  auto all = wrapper(kLines, 1);
  auto port3 = wrapper(kLines, 2);
  AnalogTraceMessage analog(T0 + 42);
  analog.setModuleIndex(2);
  TraceFileManager::ChannelFiles table;
  for (uint16_t port = 0; port < 5; ++port) {
    analog.addPort(AnalogTraceMessage::portDescriptor_t{port, 0, AnalogTraceMessage::PORT_DIR_IN, 100 + port, -3,
                                                        AnalogTraceMessage::UNIT_VOLT});
    // The key is formed from the bus, the port and the module index, which has to be the 2 set on
    // the message above, or no writer would be found.
    const uint64_t key = static_cast<uint64_t>(makeChannelKey(BUSID_ANALOG, static_cast<uint8_t>(port), 2));
    table[key].append(all.get());
    if (port == 3) table[key].append(port3.get());
  }
  // 18 is the ID of the analog message, 0x12, in decimal.
  const std::string prefix = std::to_string(T0 + 42) + " 18 ";
  std::vector<std::string> expected;
  for (uint16_t port = 0; port < 5; ++port)
    expected.push_back(prefix + std::to_string(makeChannelKey(BUSID_ANALOG, static_cast<uint8_t>(port), 2)) + " p" +
                       std::to_string(port) + "=" + std::to_string(100 + port));

  ASSERT_TRUE(writer->writeAnalogMessage(table, analog));
  ASSERT_TRUE(writer->closeTraceFileGroup(table));
  EXPECT_EQ(linesOf(*all->getUsedNames().begin()), expected);
  EXPECT_EQ(linesOf(*port3->getUsedNames().begin()), std::vector<std::string>{expected[3]});
}

// ---- local midnight and time jumps

std::string zoneOf(const std::string& name) {
  const std::string bytes = testsupport::readFile("/usr/share/zoneinfo/" + name);
  const auto rule = readTzifRule(bytes);
  EXPECT_TRUE(rule.has_value()) << name;
  return rule ? formatPosixTimeZone(*rule) : std::string("UTC0");
}

uint64_t utc(int year, int month, int day, int hour, int minute = 0) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // timegm takes the fields as UTC, whereas mktime would apply the zone of the machine and make
  // the expected values depend on it.
  return static_cast<uint64_t>(::timegm(&tm)) * kSecond;
}

// Simply adding 24 hours to the last midnight would fail here. In Berlin, 2023-03-26 runs from
// 23:00 UTC of the day before to 22:00 UTC, which is 23 hours; 2023-10-29 runs from 22:00 UTC of
// the day before to 23:00 UTC, which is 25.
TEST(NextLocalMidnight, IsTheStartOfTheFollowingLocalDayAlsoOnDaysOfDaylightChanges) {
  const std::string berlin = zoneOf("Europe/Berlin");
  // Daylight time starts at 00:00 (the clock jumps to 01:00) and ends at 01:00 (back to 00:00).
  const std::string havana = zoneOf("America/Havana");
  struct Case {
    const char* what;
    std::string zone;
    uint64_t t;
    uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"written rule, noon before the spring change", "CET-1CEST,M3.5.0,M10.5.0/3", utc(2023, 3, 25, 12),
       utc(2023, 3, 25, 23)},
      {"noon before the spring change", berlin, utc(2023, 3, 25, 12), utc(2023, 3, 25, 23)},
      {"late evening before the 23-hour day", berlin, utc(2023, 3, 25, 22, 30), utc(2023, 3, 25, 23)},
      {"on the 23-hour day", berlin, utc(2023, 3, 26, 1), utc(2023, 3, 26, 22)},
      {"first hour of the 25-hour day", berlin, utc(2023, 10, 28, 22, 30), utc(2023, 10, 29, 23)},
      {"late on the 25-hour day", berlin, utc(2023, 10, 29, 22, 30), utc(2023, 10, 29, 23)},
      {"a plain winter day", berlin, utc(2023, 11, 14, 22, 13), utc(2023, 11, 14, 23)},
      {"midnight skipped: the day starts at 01:00 daylight time", havana, utc(2023, 3, 11, 12), utc(2023, 3, 12, 5)},
      {"midnight read twice: the day starts at the first", havana, utc(2023, 11, 4, 12), utc(2023, 11, 5, 4)},
      {"UTC", "UTC0", T0, utc(2023, 11, 15, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " in " + c.zone);
    // The added 123456 microseconds give the time a fraction of a second, which must not appear in
    // the result.
    const uint64_t next = SpanFileRouter::getNextLocalMidnight(c.t + 123456, c.zone);
    // The difference is computed with signs, as next may lie before the expected time and unsigned
    // values would wrap around.
    EXPECT_EQ(next, c.expected) << (static_cast<int64_t>(next) - static_cast<int64_t>(c.expected)) / 60000000
                                << " min off";
    // The local date changes at that instant, and not between t and it.
    auto dateAt = [&](uint64_t us) {
      const std::tm local = utcToLocalTime(static_cast<int64_t>(us / kSecond), c.zone);
      return std::make_tuple(local.tm_year, local.tm_mon, local.tm_mday);
    };
    // Checks the result a second way, by the local calendar: one second earlier it is still the
    // date of t, and at the instant itself it is another one. This holds as well where the day
    // starts at 01:00.
    EXPECT_EQ(dateAt(next - kSecond), dateAt(c.t));
    EXPECT_NE(dateAt(next), dateAt(c.t));
    EXPECT_GT(next, c.t);
  }
}

TEST_F(OutputFiles, MidnightSplittingGivesOneFilePerLocalDayAcrossADaylightChange) {
  const std::string berlin = zoneOf("Europe/Berlin");
  host.midnight = true;
  struct Case {
    const char* what;
    uint64_t from;
    uint64_t to;
    size_t days;
  };
  // In spring from 21:00 on 24 March to 05:00 on 27 March local time, in autumn from 22:00 on 27
  // October to 04:00 on 30 October. Each stretch touches four local dates and has the day of the
  // clock change inside.
  const std::vector<Case> cases = {{"spring", utc(2023, 3, 24, 20), utc(2023, 3, 27, 3), 4},
                                   {"autumn", utc(2023, 10, 27, 20), utc(2023, 10, 30, 3), 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir.file(c.what);
    const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, c.from, c.to, 0}};
    Conversion conversion(folder, "CANOE", spans, berlin);
    std::vector<uint64_t> times;
    // The start is on a full hour and the step is ten minutes, so a frame falls exactly on each
    // local midnight. The check below that a later file begins at 00:00 depends on this.
    for (uint64_t t = c.from; t <= c.to; t += 10 * 60 * kSecond) times.push_back(t);
    for (uint64_t t : times)
      router.writeMessageToSpanFiles(canFrame(t, 0x55), spans, *conversion.manager, conversion.closed,
                                     conversion.nextSplit, berlin);
    ASSERT_TRUE(writer->closeTraceFiles(conversion.manager->getTraceFiles()));
    const std::vector<std::string> names = filesIn(folder);
    ASSERT_EQ(names.size(), c.days);
    std::vector<uint64_t> all;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::vector<uint64_t> part = framesOf(dir, folder + "/" + name);
      ASSERT_FALSE(part.empty());
      // One local date per file, and the file begins at the first message of that date.
      const std::tm first = utcToLocalTime(static_cast<int64_t>(part.front() / kSecond), berlin);
      const std::tm last = utcToLocalTime(static_cast<int64_t>(part.back() / kSecond), berlin);
      EXPECT_EQ(std::make_tuple(first.tm_year, first.tm_mon, first.tm_mday),
                std::make_tuple(last.tm_year, last.tm_mon, last.tm_mday));
      // The first file is left out, as it begins where the span does, in the evening.
      if (!all.empty()) {
        EXPECT_EQ(first.tm_hour * 60 + first.tm_min, 0);
      }
      all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(all, times);
  }
}

// The host leaves midnight splitting off, so ordinary frames keep the next split at 0. The time
// jump ends the current part all the same and sets the next split to the coming midnight.
TEST_F(OutputFiles, ATimeJumpSplitsWithMidnightSplittingOffAndMovesTheNextSplit) {
  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, T0, T0 + 48 * kHour, 0}};
  const std::string folder = dir.file("out");
  Conversion conversion(folder, "CANOE", spans);
  auto route = [&](const MessageBase& message) {
    router.writeMessageToSpanFiles(message, spans, *conversion.manager, conversion.closed, conversion.nextSplit,
                                   "UTC0");
  };
  route(canFrame(T0 + kSecond, 1));
  route(canFrame(T0 + 2 * kSecond, 2));
  // 0 stands for no split planned.
  EXPECT_EQ(conversion.nextSplit[0], 0u);
  route(TimeJump(T0 + 3 * kSecond));
  EXPECT_EQ(conversion.nextSplit[0], utc(2023, 11, 15, 0));
  route(canFrame(T0 + 4 * kSecond, 3));
  ASSERT_TRUE(writer->closeTraceFiles(conversion.manager->getTraceFiles()));
  const std::vector<std::string> names = filesIn(folder);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(framesOf(dir, folder + "/" + names[0]), (std::vector<uint64_t>{T0 + kSecond, T0 + 2 * kSecond}));
  // The time jump itself adds no frame, and the part after it begins with the frame that follows.
  EXPECT_EQ(framesOf(dir, folder + "/" + names[1]), (std::vector<uint64_t>{T0 + 4 * kSecond}));
  // The earlier part's name ends at its last frame (22:13:22), the next starts at its first
  // (22:13:24).
  EXPECT_NE(names[0].find("_20231114_221322_"), std::string::npos) << names[0];
  EXPECT_NE(names[1].find("_20231114_221324_"), std::string::npos) << names[1];
}

// ---- failures and cancel

TEST_F(OutputFiles, AFailedOpenOrSplitStopsWithTheErrorAndKeepsWhatWasWritten) {
  struct Case {
    const char* what;
    bool missingFolder;   // the writer cannot open its file
    bool failClose;       // the split cannot finish the part
    bool blockFinalName;  // the split cannot rename the part
    int32_t error;
  };
  const std::vector<Case> cases = {
      {"open fails", true, false, false, 20},
      {"split cannot close", false, true, false, 23},
      {"split cannot rename", false, false, true, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    // The cases share the host and the control, so what the previous case left behind is cleared
    // first.
    host.errorCode = 0;
    control() = {};
    auto output = wrapper(kLines, 1);
    // Two missing folder levels, so the file cannot be created.
    output->setFolder(c.missingFolder ? folder.file("missing/deeper") : folder.str());
    const uint64_t key = static_cast<uint64_t>(canFrame(T0, 1).getChannelKey());
    TraceFileManager::ChannelFiles table;
    table[key].append(output.get());
    bool written = writer->writeMessage(table, canFrame(T0, 1));
    // Noted before the split, because the wrapper may go by another name afterwards.
    const std::string temporary = output->getFileName();
    if (c.missingFolder) {
      EXPECT_FALSE(written);
    } else {
      ASSERT_TRUE(written);
      // The next message finds the file beyond the limit and splits it.
      control().reportedSize = 31 * 1048576ull;
      control().failClose = c.failClose;
      // A folder holds the part's final name, which the listeners allow to replace.
      if (c.blockFinalName)
        fs::create_directories(folder.file("Trace_20231114_221320_20231114_221320_#01-1_.txt"));
      written = writer->writeMessage(table, canFrame(T0 + 1, 2));
      EXPECT_FALSE(written);
      EXPECT_FALSE(output->isOpen());
    }
    EXPECT_EQ(host.errorCode, c.error);
    if (c.blockFinalName) {
      // The complete part stays under its temporary name, also after the writing ends.
      writer = std::make_unique<OutputFileWriter>(host);
      EXPECT_EQ(linesOf(temporary), std::vector<std::string>{std::to_string(T0) + " 11 " + std::to_string(key)});
    }
    // No message went on into a new part.
    for (const std::string& name : filesIn(folder.str()))
      if (isTemporaryName(name) && folder.file(name) != temporary) ADD_FAILURE() << "new part " << name;
  }
}

// Where writeMessage returns false, the routing throws, and the text of the exception is the
// host's last error.
TEST_F(OutputFiles, AFailedMidnightSplitEndsTheRoutingWithTheClientsError) {
  host.midnight = true;
  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, T0, T0 + 48 * kHour, 0}};
  Conversion conversion(dir.file("out"), kLines, spans);
  auto route = [&](uint64_t t) {
    router.writeMessageToSpanFiles(canFrame(t, 1), spans, *conversion.manager, conversion.closed,
                                   conversion.nextSplit, "UTC0");
  };
  route(T0);
  // Switched on after the first message, so the first failing close is the one of the midnight
  // split.
  control().failClose = true;
  try {
    // T0 is 22:13:20, so two hours later it is 00:13:20 of the next day. The span lasts 48 hours,
    // so the file is closed by the split and not by the end of the span.
    route(T0 + 2 * kHour);  // after midnight UTC
    ADD_FAILURE() << "no exception";
  } catch (const QdSimpleException& e) {
    // The beginning comes from lastErrorText of the host, which shows that the client's error was
    // passed on.
    EXPECT_EQ(std::string(e.what()).rfind("error 23: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(host.errorCode, 23);
}

// T0 + 10 lies in the first span and T0 + 60 in both, so both files are open and hold data when
// the cancel comes.
TEST_F(OutputFiles, ACancelledConversionLeavesNoOutputUnderAFinalName) {
  const std::vector<ConversionSpan> spans = {{ConversionSpan::TIME, T0, T0 + 100, 0},
                                             {ConversionSpan::TIME, T0 + 50, T0 + 200, 0}};
  const std::string folder = dir.file("out");
  Conversion conversion(folder, "CANOE", spans);
  for (uint64_t t : {T0 + 10, T0 + 60})
    router.writeMessageToSpanFiles(canFrame(t, 1), spans, *conversion.manager, conversion.closed,
                                   conversion.nextSplit, "UTC0");
  host.cancelled = true;
  // The first span ends while the conversion is being cancelled; the rest is closed at its end.
  router.writeMessageToSpanFiles(canFrame(T0 + 150, 1), spans, *conversion.manager, conversion.closed,
                                 conversion.nextSplit, "UTC0");
  EXPECT_TRUE(writer->closeTraceFiles(conversion.manager->getTraceFiles()));
  // The first span's writer was closed by the message at T0 + 150; a further close has to succeed
  // without leaving a file. A null wrapper is refused with false.
  EXPECT_TRUE(writer->closeAndRenameTraceFile(conversion.writerOfSpan(0)));
  EXPECT_FALSE(writer->closeAndRenameTraceFile(nullptr));
  // The folder is empty: neither finished files nor temporary ones stay behind.
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

TEST_F(OutputFiles, TemporaryFilesStillThereAtTheEndAreDeleted) {
  auto output = wrapper(kLines, 1);
  ASSERT_TRUE(writer->openTempTraceFile(output.get()));
  const std::string name = output->getFileName();
  // Opening puts the file on the writer's list; a regular close and rename would take it off
  // again.
  EXPECT_EQ(writer->temporaryOutputFiles(), std::vector<std::string>{name});
  output->write(canFrame(T0, 1));
  // Closes the wrapper directly and so bypasses the writer, which keeps the name on its list.
  output->close();  // as a writer that stopped half-way
  ASSERT_TRUE(fs::exists(name));
  // The destructor deletes what is still on the list, though the file is closed and holds data.
  writer.reset();
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(OutputFiles, SplittingAllFilesReopensOnlyOpenWritersAndNamesPartsWithDataByTheirData) {
  auto withData = wrapper(kLines, 1);
  auto empty = wrapper(kLines, 2);
  auto closed = wrapper(kLines, 3);
  ConversionFileContainer all;
  for (auto* w : {withData.get(), empty.get(), closed.get()}) all.append(w);
  // With no writer open there is nothing to split: the call succeeds and opens none.
  EXPECT_TRUE(writer->splitOutputFiles(all));
  EXPECT_TRUE(writer->temporaryOutputFiles().empty());

  ASSERT_TRUE(writer->openTempTraceFile(withData.get()));
  ASSERT_TRUE(writer->openTempTraceFile(empty.get()));
  withData->write(canFrame(T0, 1));
  EXPECT_TRUE(writer->splitOutputFiles(all));
  EXPECT_TRUE(withData->isOpen());
  EXPECT_TRUE(empty->isOpen());
  EXPECT_FALSE(closed->isOpen());
  // The part of the writer with data is finished; the empty one left nothing.
  const std::vector<std::string> names = filesIn(dir.str());
  // The writers with and without data are open again under temporary names, so these are left out
  // of the count.
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return !isTemporaryName(n); }), 1);
  withData->write(canFrame(T0 + 5 * kSecond, 2));
  ASSERT_TRUE(writer->closeTraceFiles(all));
  std::vector<std::string> finals;
  for (const std::string& n : filesIn(dir.str()))
    if (!isTemporaryName(n)) finals.push_back(n);
  // Both parts come from the writer with data; the one that stayed empty leaves no finished file
  // when closed either.
  ASSERT_EQ(finals.size(), 2u);
  // The second part starts at its first message, not at the selection's start.
  EXPECT_NE(finals[1].find("_20231114_221325_"), std::string::npos) << finals[1];
}

}  // namespace
}  // namespace OutputFilesTest
