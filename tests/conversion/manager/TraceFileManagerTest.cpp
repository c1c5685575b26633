#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ManagerTestSupport.h"
#include "RecordingWriters.h"
#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "messages/core/ChannelKey.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace TraceFileManagerTest {
namespace {

namespace fs = std::filesystem;
using managertest::FakeImage;
using managertest::journal;
using managertest::SetChannel;

constexpr uint64_t T0 = 1700000000000000;  // 2023-11-14, µs

uint64_t canKey(uint8_t index, uint32_t mainboard = 0) {
  return static_cast<uint64_t>(makeChannelKey(BUSID_CAN, index, mainboard));
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    managertest::registerTestFormats();
    journal().reset();
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
    folder_ = dir_.file("out");
  }
  void TearDown() override {
    manager_.reset();
    journal().reset();
  }

  TraceFileManager& makeManager() {
    manager_ = std::make_unique<TraceFileManager>(nullptr, settings_, &image_, &databases_);
    return *manager_;
  }

  // Positions in the manager's writer list of the writers routed for the key in the span;
  // -1 for an entry that is not in the list. "none" when the span has no entry for the key.
  // The walk of forEachChannelFile has to reach the same writers as the list (none: no writer).
  // It goes first, so that it meets the table as the last change left it, not as a look-up
  // built it again.
  std::string routeOf(int32_t span, uint64_t key) {
    std::vector<ConversionFileWrapper*> walked;
    const bool walkedAll = manager_->forEachChannelFile(span, key, [&walked](ConversionFileWrapper* file) {
      walked.push_back(file);
      return true;
    });
    const ConversionFileContainer* files = manager_->findChannelFiles(span, key);
    std::vector<ConversionFileWrapper*> listed;
    for (size_t p = 0; files != nullptr && p < files->size(); ++p) listed.push_back(files->at(p));
    const std::string text = files == nullptr ? "none" : positionsOf(listed);
    if (!walkedAll || walked != listed) return text + " listed, " + positionsOf(walked) + " walked";
    return text;
  }
  std::string positionsOf(const std::vector<ConversionFileWrapper*>& files) const {
    std::string text;
    const ConversionFileContainer& all = manager_->getTraceFiles();
    for (ConversionFileWrapper* file : files) {
      int position = -1;
      for (size_t q = 0; q < all.size(); ++q)
        if (all.at(q) == file) position = static_cast<int>(q);
      text += (text.empty() ? "" : ",") + std::to_string(position);
    }
    return "[" + text + "]";
  }

  testsupport::TempDir dir_;
  std::string folder_;
  ClientPropertiesWrapper settings_;
  FakeImage image_;
  DatabaseAssignmentList databases_;
  ConversionSet set_;
  std::unique_ptr<TraceFileManager> manager_;
};

// ---- routing

TEST_F(ManagerTest, EveryMessageReachesExactlyTheWritersOfItsChannelAndSpanInTimeOrder) {
  const uint64_t kSeed = 4711;
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  settings_.setConvertedFilesInSubDirsActive(0);
  for (uint8_t i = 0; i < 6; ++i) image_.addChannel(CH_CAN, i, "Bus" + std::to_string(i));
  managertest::addChannels(set_, {{CH_CAN, 0, managertest::kMultiFormat, 1},
                                  {CH_CAN, 1, managertest::kMultiFormat, 1},
                                  {CH_CAN, 2, managertest::kMultiFormat, -1},
                                  {CH_CAN, 2, managertest::kSingleFormat, -1},
                                  {CH_CAN, 3, managertest::kMultiFormat, 2},
                                  {CH_CAN, 4, "FILTER_FORMAT", 0}});
  set_.validate(image_);
  // Overlapping spans: a message in both is written into the writers of each.
  const std::vector<std::pair<uint64_t, uint64_t>> spans = {{T0, T0 + 1000}, {T0 + 500, T0 + 2000}};
  for (const auto& [start, end] : spans) set_.addTimeSpan(start, end, 0);

  // The writers the set names, span by span in channel order, with the channels of each.
  struct Expected {
    std::string format;
    size_t span;
    std::vector<uint8_t> channels;
    std::string channelPart;  // as the file name shows them
  };
  std::vector<Expected> expected;
  for (size_t s = 0; s < spans.size(); ++s) {
    expected.push_back({managertest::kMultiFormat, s, {0, 1}, "CAN"});
    expected.push_back({managertest::kMultiFormat, s, {2}, "Bus2"});
    expected.push_back({managertest::kSingleFormat, s, {2}, "Bus2"});
    expected.push_back({managertest::kMultiFormat, s, {3}, "Bus3"});
  }

  // Channels 0-5 (4 filtered, 5 not in the set) and the logger's own records, in time order.
  std::mt19937_64 rng(kSeed);
  std::vector<managertest::KeyedMessage> messages;
  uint64_t t = T0 - 100;
  while (t <= T0 + 2100) {
    const int channel = static_cast<int>(rng() % 7);
    const int64_t key = channel == 6 ? -1 : makeChannelKey(BUSID_CAN, static_cast<uint8_t>(channel), 0);
    messages.emplace_back(0x01, t, key);
    t += rng() % 3;
  }

  TraceFileManager& manager = makeManager();
  ASSERT_TRUE(manager.createTraceFiles(set_, folder_));
  ASSERT_EQ(manager.getTraceFiles().size(), expected.size());
  ASSERT_EQ(journal().writers.size(), expected.size());
  for (size_t p = 0; p < manager.getTraceFiles().size(); ++p) ASSERT_TRUE(manager.getTraceFiles().at(p)->openTemporaryFile());

  for (const managertest::KeyedMessage& message : messages) {
    for (size_t s = 0; s < spans.size(); ++s) {
      if (message.getTimeStamp() < spans[s].first || message.getTimeStamp() > spans[s].second) continue;
      const ConversionFileContainer* files =
          manager.findChannelFiles(static_cast<int32_t>(s), static_cast<uint64_t>(message.getChannelKey()));
      for (size_t p = 0; files != nullptr && p < files->size(); ++p) files->at(p)->write(message);
    }
  }

  for (size_t w = 0; w < expected.size(); ++w) {
    SCOPED_TRACE("writer " + std::to_string(w));
    const Expected& e = expected[w];
    std::vector<managertest::Written> want;
    for (const managertest::KeyedMessage& m : messages) {
      const bool inSpan = m.getTimeStamp() >= spans[e.span].first && m.getTimeStamp() <= spans[e.span].second;
      const bool ofChannel = std::any_of(e.channels.begin(), e.channels.end(), [&](uint8_t c) {
        return static_cast<uint64_t>(m.getChannelKey()) == canKey(c);
      });
      if (inSpan && ofChannel) want.push_back({m.getTimeStamp(), m.getChannelKey()});
    }
    ASSERT_FALSE(want.empty());
    managertest::RecordingWriter* writer = journal().writers[w];
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->getFormatInfo().getId(), e.format);
    EXPECT_EQ(writer->written, want);
    EXPECT_EQ(writer->calls.front(),
              "setTimeSpan " + std::to_string(spans[e.span].first) + " " + std::to_string(spans[e.span].second));

    // The file under its final name: numbered by position among all writers, named by its
    // channels, holding what was written.
    std::string finalName;
    ConversionFileWrapper* wrapper = manager.getTraceFiles().at(w);
    ASSERT_TRUE(wrapper->renameToFinalName(finalName)) << wrapper->getLastError().second;
    const std::string number = std::string("_#") + (w + 1 < 10 ? "0" : "") + std::to_string(w + 1) + "-1_";
    const std::string name = fs::path(finalName).filename().string();
    EXPECT_EQ(name.rfind("Trace_Logger_", 0), 0u) << name;
    EXPECT_NE(name.find(number + e.channelPart + ".rec"), std::string::npos) << name;
    EXPECT_EQ(fs::path(finalName).parent_path(), fs::path(folder_));
    std::ostringstream lines;
    for (const managertest::Written& m : want) lines << m.time << ' ' << m.key << '\n';
    EXPECT_EQ(testsupport::readFile(finalName), lines.str());
  }
}

// ---- which writers the set gets, and how they are shared

TEST_F(ManagerTest, WritersAreSharedByFormatAndFileIdWithinASpanOnly) {
  struct WantWriter {
    std::string format;
    int span;
    std::vector<uint8_t> channels;
  };
  struct Case {
    std::string name;
    std::vector<SetChannel> channels;
    int spans;
    std::vector<WantWriter> writers;
    std::map<std::pair<int, uint8_t>, std::string> routes;  // (span, channel index) -> positions
    std::vector<std::string> logs;
  };
  const std::string M = managertest::kMultiFormat;
  const std::string S = managertest::kSingleFormat;
  const std::vector<Case> cases = {
      {"one shared writer per span, numbered over both spans",
       {{CH_CAN, 0, "BLF", 3}, {CH_CAN, 1, "BLF", 3}},
       2,
       {{"BLF", 0, {0, 1}}, {"BLF", 1, {0, 1}}},
       // Spans past the set's and negative ones have no table.
       {{{0, 0}, "[0]"}, {{0, 1}, "[0]"}, {{1, 0}, "[1]"}, {{1, 1}, "[1]"}, {{2, 0}, "none"}, {{-1, 0}, "none"}},
       {}},
      {"a single-channel format with file id 0 gets a writer per channel",
       {{CH_CAN, 0, S, 0}, {CH_CAN, 1, S, 0}},
       1,
       {{S, 0, {0}}, {S, 0, {1}}},
       {{{0, 0}, "[0]"}, {{0, 1}, "[1]"}},
       {"[WARNING]", "Format: REC_SINGLE, Entered FileId: 0, This format can not be used for multiple channel input."}},
      {"file id -1 is never shared, other file ids make separate files",
       {{CH_CAN, 0, M, -1}, {CH_CAN, 1, M, -1}, {CH_CAN, 2, M, 5}, {CH_CAN, 3, M, 6}, {CH_CAN, 4, M, 5}},
       1,
       {{M, 0, {0}}, {M, 0, {1}}, {M, 0, {2, 4}}, {M, 0, {3}}},
       {{{0, 0}, "[0]"}, {{0, 1}, "[1]"}, {{0, 2}, "[2]"}, {{0, 3}, "[3]"}, {{0, 4}, "[2]"}},
       {}},
      {"one channel in two formats reaches both writers",
       {{CH_CAN, 0, M, 1}, {CH_CAN, 0, "BLF", 1}},
       1,
       {{M, 0, {0}}, {"BLF", 0, {0}}},
       {{{0, 0}, "[0,1]"}},
       {}},
      {"FILTER_FORMAT gets no writer, only its empty route",
       {{CH_CAN, 0, "FILTER_FORMAT", -1}, {CH_CAN, 1, M, -1}},
       1,
       {{M, 0, {1}}},
       {{{0, 0}, "[]"}, {{0, 1}, "[0]"}},
       {}},
      {"an unknown format is logged and the other channels are converted",
       {{CH_CAN, 0, "NO_SUCH_FORMAT", -1}, {CH_CAN, 1, M, -1}},
       1,
       {{M, 0, {1}}},
       {{{0, 0}, "[]"}, {{0, 1}, "[0]"}},
       {"[ERROR]", "format NO_SUCH_FORMAT not supported (on this platform"}},
      {"a set without spans makes no writer",
       {{CH_CAN, 0, M, 1}},
       0,
       {},
       {{{0, 0}, "none"}},
       {}},
      {"a channel named twice for one shared file is fed once",
       {{CH_CAN, 0, M, 1}, {CH_CAN, 0, M, 1}, {CH_CAN, 1, M, 1}},
       1,
       {{M, 0, {0, 1}}},
       {{{0, 0}, "[0]"}, {{0, 1}, "[0]"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal().reset();
    set_ = ConversionSet();
    managertest::addChannels(set_, c.channels);
    for (int s = 0; s < c.spans; ++s) set_.addTimeSpan(T0 + 1000 * s, T0 + 1000 * s + 999, 0);
    testsupport::LogCapture log;
    TraceFileManager& manager = makeManager();
    ASSERT_TRUE(manager.createTraceFiles(set_, folder_));
    const ConversionFileContainer& files = manager.getTraceFiles();
    ASSERT_EQ(files.size(), c.writers.size());
    for (size_t p = 0; p < files.size(); ++p) {
      const WantWriter& want = c.writers[p];
      EXPECT_EQ(files.at(p)->getFormatInfo().getId(), want.format) << p;
      EXPECT_EQ(files.at(p)->getTimeSpan(), std::make_pair(T0 + 1000 * want.span, T0 + 1000 * want.span + 999)) << p;
      std::vector<uint8_t> channels;
      for (const Channel& channel : files.at(p)->getChannels()) channels.push_back(channel.getIndex());
      EXPECT_EQ(channels, want.channels) << p;
    }
    for (const auto& [where, positions] : c.routes) EXPECT_EQ(routeOf(where.first, canKey(where.second)), positions);
    for (size_t i = 0; i + 1 < c.logs.size(); i += 2) {
      bool found = false;
      for (const std::string& line : log.lines())
        found = found || (line.find(c.logs[i]) != std::string::npos && line.find(c.logs[i + 1]) != std::string::npos);
      EXPECT_TRUE(found) << c.logs[i + 1];
    }
    manager_.reset();
  }
}

// ---- refusals

// A database that does not serve its channel stops the conversion with a text that names the bus,
// the channel (as the log names it) and why, then the file: what the host sees, not only the log.
TEST_F(ManagerTest, RefusedChannelsAndDatabasesStopTheConversionWithTheirCodeAndText) {
  testsupport::writeFile(dir_.path() / "refuse_existing.dbc", "BO_");
  const std::string existing = dir_.file("refuse_existing.dbc");
  const std::string missing = dir_.file("refuse_missing.dbc");
  const std::string dbcHead = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n";
  testsupport::writeFile(dir_.path() / "good.dbc",
                         dbcHead + "BO_ 256 M: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" ECU\n");
  const std::string good = dir_.file("good.dbc");
  testsupport::writeFile(dir_.path() / "empty.dbc", dbcHead);
  const std::string empty = dir_.file("empty.dbc");
  const std::string absent = dir_.file("absent.dbc");
  // A FIBEX and an AUTOSAR file of a FlexRay and an Ethernet-spy channel, each refused by its reader.
  testsupport::writeFile(dir_.path() / "old.xml",
                         "<fx:FIBEX xmlns:fx=\"http://www.asam.net/xml/fbx\" VERSION=\"2.0.1\"></fx:FIBEX>");
  const std::string fibex = dir_.file("old.xml");
  std::string nested = "<AUTOSAR>";
  for (int i = 0; i < 300; ++i) nested += "<a>";
  for (int i = 0; i < 300; ++i) nested += "</a>";
  testsupport::writeFile(dir_.path() / "deep.arxml", nested + "</AUTOSAR>");
  // Descriptions of each bus that load.
  const std::string flexRay = std::string(KRNX_BUSDB_DATA_DIR) + "/flexray_cluster.xml";
  const std::string ethernetFile = std::string(KRNX_BUSDB_DATA_DIR) + "/ethernet_channel.arxml";
  const std::string deep = dir_.file("deep.arxml");
  struct Assignment {
    int32_t chType;
    uint8_t index;
    std::string path;
  };
  struct Case {
    std::string name;
    std::vector<SetChannel> channels;
    std::vector<Assignment> assignments;
    bool ok;
    int32_t code;
    std::string text;
    std::string log;
    std::vector<std::string> databaseCalls;  // of the first writer
  };
  const auto serial = [](uint8_t i) { return SetChannel{CH_SERIAL, i, "GNLOG", 0}; };
  const auto ethernet = [](uint8_t i) { return SetChannel{CH_ETHERNET, i, "GNLOG", 0}; };
  const std::string dbText = "Not able to open the CAN database for CAN #";
  const std::string refused = "the writer of the output format refused it";
  const std::vector<Case> cases = {
      {"two serial and three Ethernet channels fit one file",
       {serial(0), ethernet(0), serial(1), ethernet(1), ethernet(2)}, {}, true, 0, "", "", {}},
      {"a third serial channel",
       {serial(0), serial(1), ethernet(0), serial(2)}, {}, false, 43,
       "GNLog format only supports 2 serial channels per GNLog file.",
       "Format: GNLOG, only 2 serial channels per GNLog file allowed", {}},
      {"a fourth Ethernet channel",
       {ethernet(0), ethernet(1), ethernet(2), ethernet(3)}, {}, false, 43,
       "GNLog format only supports 3 ethernet channels per GNLog file.",
       "Format: GNLOG, only 3 ethernet channels per GNLog file allowed", {}},
      {"a refused database whose file exists",
       {{CH_CAN, 0, "MDF_SIG_LOG_4_10", -1}}, {{CH_CAN, 0, existing}}, false, 22,
       dbText + "1: " + refused + "\n" + existing, dbText, {"addDatabase 2 0 " + existing}},
      {"a refused database whose file is missing",
       {{CH_CAN, 0, "MDF_CAN_SIG", -1}}, {{CH_CAN, 0, missing}}, false, 21, dbText + "1: " + refused + "\n" + missing,
       dbText, {"addDatabase 2 0 " + missing}},
      {"every matching database in order, up to the first refusal",
       {{CH_CAN, 1, "MDF_CAN_SIG", -1}},
       {{CH_CAN, 0, missing}, {CH_CAN, 1, good}, {CH_LIN, 1, missing}, {CH_CAN, 1, existing}, {CH_CAN, 1, good}},
       false, 22, dbText + "2: " + refused + "\n" + existing, dbText,
       {"addDatabase 2 1 " + good, "addDatabase 2 1 " + existing}},
      // Why a load failed reaches the text, with the bus and the channel.
      {"a database file that is not there",
       {{CH_CAN, 0, "MDF_SIG_LOG_4_10", -1}}, {{CH_CAN, 0, absent}}, false, 21,
       dbText + "1: the file cannot be opened: No such file or directory\n" + absent, absent,
       {"addDatabase 2 0 " + absent}},
      {"a database that loads no message of its bus",
       {{CH_CAN, 1, "MDF_SIG_LOG_4_10", -1}}, {{CH_CAN, 1, empty}}, false, 22,
       dbText + "2: the file describes no CAN message\n" + empty, empty, {"addDatabase 2 1 " + empty}},
      {"a FIBEX file of a FlexRay channel that its reader refuses",
       {{CH_FLEXRAY, 1, "MDF_SIG_LOG_4_10", 0}}, {{CH_FLEXRAY, 1, fibex}}, false, 22,
       "Not able to open the FlexRay database for FlexRay #1B: FIBEXRootParser.unsupportedFIBEXVersion\n" + fibex,
       "FlexRay #1B", {"addDatabase 6 1 " + fibex}},
      {"an AUTOSAR file of an Ethernet-spy channel nested too deep",
       {{CH_MII, 0, "MDF_SIG_LOG_4_10", 0}}, {{CH_MII, 0, deep}}, false, 22,
       "Not able to open the MII database for MII #1: Building DOM document has failed: elements nested deeper than "
       "256 levels\n" + deep,
       "MII #1", {"addDatabase 23 0 " + deep}},
      {"FlexRay and Ethernet-spy channels take their databases too",
       {{CH_FLEXRAY, 0, "MDF_SIG_LOG_4_10", 0}, {CH_MII, 0, "MDF_SIG_LOG_4_10", 0}},
       {{CH_FLEXRAY, 0, flexRay}, {CH_MII, 0, ethernetFile}}, true, 0, "", "",
       {"addDatabase 6 0 " + flexRay, "addDatabase 23 0 " + ethernetFile}},
      {"a channel type without databases asks for none",
       {{CH_LIN, 0, "MDF_SIG_LOG_4_10", -1}}, {{CH_LIN, 0, missing}}, true, 0, "", "", {}},
      {"other formats ask for none",
       {{CH_CAN, 0, "BLF", -1}}, {{CH_CAN, 0, missing}}, true, 0, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal().reset();
    set_ = ConversionSet();
    managertest::addChannels(set_, c.channels);
    set_.addTimeSpan(T0, T0 + 1000, 0);
    databases_.clear();
    for (const Assignment& a : c.assignments)
      databases_.push_back({Channel(chTypeToChannelType(a.chType), a.index, chTypeToSubKind(a.chType), ""), a.path});
    testsupport::LogCapture log;
    TraceFileManager& manager = makeManager();
    EXPECT_EQ(manager.createTraceFiles(set_, folder_), c.ok);
    EXPECT_EQ(manager.getLastError(), std::make_pair(c.code, c.text));
    if (!c.log.empty()) {
      EXPECT_TRUE(log.contains(c.log));
    }
    ASSERT_FALSE(journal().writers.empty());
    std::vector<std::string> databaseCalls;
    for (const std::string& call : journal().writers[0]->calls)
      if (call.rfind("addDatabase", 0) == 0) databaseCalls.push_back(call);
    EXPECT_EQ(databaseCalls, c.databaseCalls);
    manager_.reset();
  }
}

TEST_F(ManagerTest, EsoTraceOutputPathMustStayBelow255Characters) {
  struct Case {
    bool dayFolders;
    bool separated;
    size_t longest;
  };
  const std::vector<Case> cases = {
      {false, false, 254}, {false, false, 255}, {true, false, 254}, {true, false, 255}, {false, true, 255},
      {true, true, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dayFolders) + std::to_string(c.separated) + " " + std::to_string(c.longest));
    journal().reset();
    settings_.setConvertedFilesInSubDirsActive(c.dayFolders);
    settings_.setSeparatedTimeFormat(c.separated);
    settings_.setNameOfTester("Tester");
    image_.version_.clear();
    // The day of time stamp 0 is a Thursday.
    const std::string subFolder = c.dayFolders ? "1970-01-01_Thursday/" : "";
    const std::string tail = subFolder + "\\" +
                             (c.separated ? "[????" "-??" "-??]_??.??.??_[????" "-??" "-??]_??.??.??"
                                          : "????????_??????_????????_??????") +
                             ".eso";
    const std::string base = dir_.str() + "/";
    const std::string folder = base + std::string(c.longest - tail.size() - base.size() - 1, 'x') + "/";
    set_ = ConversionSet();
    managertest::addChannels(set_, {{CH_CAN, 0, "ESO_TRACE", -1}});
    set_.addTimeSpan(T0, T0 + 1000, 0);
    testsupport::LogCapture log;
    TraceFileManager& manager = makeManager();
    const bool ok = c.longest < 255;
    EXPECT_EQ(manager.createTraceFiles(set_, folder), ok);
    EXPECT_EQ(manager.getLastError(), ok ? std::make_pair(0, std::string()) : std::make_pair(26, folder + tail));
    EXPECT_EQ(log.contains("Path of downloaded data would exceed max path length"), !ok);
    ASSERT_EQ(journal().writers.size(), 1u);
    EXPECT_EQ(journal().writers[0]->settings,
              std::vector<std::string>{"eso folder=" + folder +
                                       " maker=Harvold Ostrelin GmbH model=FERROWYN Lito serial=SN-4711 "
                                       "version=undefined tester=Tester separated=" +
                                       std::to_string(c.separated) + " number=5 language=1 markers=0"});
    // The logger's own records reach the file as well as its channel's.
    EXPECT_EQ(routeOf(0, TraceFileManager::kLoggerInternalChannelKey), "[0]");
    EXPECT_EQ(routeOf(0, canKey(0)), "[0]");
    manager_.reset();
  }
}

// ---- what each format is given

TEST_F(ManagerTest, EachFormatGetsItsOwnSettingsOncePerFile) {
  settings_.setNameOfTester("Tester");
  settings_.useSatelliteTimeForGPSFormats(0);
  settings_.setIsochronousMost150Channels("4,6");
  settings_.setCANPseudoMsgTimeStampProperties(1, 0, 8, 291, 0, 8, 16, 24, 32, 40);
  settings_.setMOSTPseudoMsgProperties(1, 17, 18, 19, 20);
  settings_.setFlexRayPseudoMsgProperties(1, 0, 7, 1, 0);
  settings_.setAnalogToCANPseudoActive(1);
  settings_.addAnalogPortSettings(1, 1, 0, 0x200, "");
  settings_.addAnalogPortSettings(3, 0, 0, 0x201, "");
  settings_.setDigitalToCANPseudoActive(1);
  settings_.addDigitalPortSettings(0, 1, 0, 0x300, 0);
  settings_.addDigitalPortSettings(1, 1, 0, 0x301, 0);
  image_.addChannel(CH_CAN, 0, "Engine");
  image_.addChannel(CH_CAN, 1, "Body");
  image_.addChannel(CH_CAN, 1, "Chassis", 2);
  image_.addChannel(CH_CCPXCP, 0, "Ecu", 3);
  image_.addChannel(CH_ANALOG_IN, 1, "A2");
  image_.addChannel(CH_ANALOG_IN, 2, "A3");
  image_.addChannel(CH_ANALOG_IN, 3, "A4");
  image_.addChannel(CH_DIGITAL_IN, 0, "D1");
  image_.addChannel(CH_ETHERNET, 0, "Eth1");

  const std::string folder = folder_ + "/";
  const std::vector<std::string> pseudo = {"can-pseudo id=291", "most-pseudo source=17", "flexray-pseudo slot=7"};
  const auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    std::string name;
    std::vector<SetChannel> channels;
    bool microseconds;
    std::vector<std::string> settings;  // of the first writer
  };
  const std::vector<Case> cases = {
      {"CANOE", {{CH_CAN, 0, "CANOE", -1}}, false, pseudo},
      {"BLF, once for two channels of one file",
       {{CH_CAN, 0, "BLF", 0}, {CH_CAN, 1, "BLF", 0}}, false, plus(pseudo, {"ethernet-filters active=1"})},
      {"BLF of an active analog port", {{CH_ANALOG_IN, 1, "BLF", -1}}, false,
       plus({"analog-pseudo ports=2"}, plus(pseudo, {"ethernet-filters active=1"}))},
      {"BLF of an analog port without a record", {{CH_ANALOG_IN, 2, "BLF", -1}}, false,
       plus(pseudo, {"ethernet-filters active=1"})},
      {"BLF of an inactive analog port", {{CH_ANALOG_IN, 3, "BLF", -1}}, false,
       plus(pseudo, {"ethernet-filters active=1"})},
      {"CANOE of an active digital port", {{CH_DIGITAL_IN, 0, "CANOE", -1}}, false,
       plus({"digital-pseudo ports=2"}, pseudo)},
      {"OP2", {{CH_CAN, 0, "OP2", -1}}, false, {"most-pseudo source=17"}},
      {"KML", {{CH_CAN, 0, "KML", -1}}, false, {"gps satellite=0 tester=Tester logger=Logger"}},
      {"KMZ", {{CH_CAN, 0, "KMZ", -1}}, false, {"gps satellite=0 tester=Tester logger=Logger"}},
      {"NMEA", {{CH_CAN, 0, "NMEA", -1}}, false, {"gps satellite=0 tester= logger="}},
      {"GPX", {{CH_CAN, 0, "GPX", -1}}, false, {"gps satellite=0 tester= logger="}},
      {"IMG", {{CH_CAN, 0, "IMG", -1}}, false, {"most-pseudo source=17", "isochronous 4,6"}},
      {"TS", {{CH_CAN, 0, "TS", -1}}, false, {"isochronous 4,6"}},
      {"MDF_CCP_XCP_SIG", {{CH_CCPXCP, 0, "MDF_CCP_XCP_SIG", -1, 3}}, false,
       {"mdf-logger Logger", "mdf-folder " + folder, "mdf-settings tester=Tester", "mdf-mainboard 3"}},
      {"MDF_SIG_LOG_4_10", {{CH_CCPXCP, 0, "MDF_SIG_LOG_4_10", -1, 3}}, false,
       {"mdf-logger Logger", "mdf-folder " + folder, "mdf-settings tester=Tester"}},
      {"MDF_BUS_LOG_4_10 names each channel, on mainboard 0 by index",
       {{CH_CAN, 0, "MDF_BUS_LOG_4_10", 0}, {CH_CAN, 1, "MDF_BUS_LOG_4_10", 0}}, false,
       {"bus-channel-name " + std::to_string(makeChannelKey(BUSID_CAN, 0, 0)) + " Engine", "mdf-logger Logger",
        "bus-channel-name " + std::to_string(makeChannelKey(BUSID_CAN, 1, 0)) + " Body"}},
      {"MDF_BUS_LOG_4_10 on another mainboard by number",
       {{CH_CAN, 1, "MDF_BUS_LOG_4_10", 0, 2}}, false,
       {"bus-channel-name " + std::to_string(makeChannelKey(BUSID_CAN, 2, 2)) + " Chassis", "mdf-logger Logger"}},
      {"TCPDUMP", {{CH_ETHERNET, 0, "TCPDUMP", -1}}, false, {"ethernet-filters active=1"}},
      {"PCAPNG", {{CH_ETHERNET, 0, "PCAPNG", -1}}, false, {"ethernet-filters active=1"}},
      {"QDASC", {{CH_CAN, 0, "QDASC", -1}}, false, {"digits 4"}},
      {"QDASC in microseconds", {{CH_CAN, 0, "QDASC", -1}}, true, {"digits 6"}},
      {"GNLOG", {{CH_CAN, 0, "GNLOG", -1}}, false, {"register-channel CAN #1"}},
      {"a format without settings", {{CH_CAN, 0, "DLT_VRN", -1}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal().reset();
    set_ = ConversionSet();
    managertest::addChannels(set_, c.channels);
    set_.validate(image_);
    set_.getEthernetFilters().addSourceIp("10.0.0.1");
    set_.addTimeSpan(T0, T0 + 1000, 0);
    TraceFileManager& manager = makeManager();
    manager.setMicrosecondTimeStamps(c.microseconds);
    ASSERT_TRUE(manager.createTraceFiles(set_, folder_)) << manager.getLastError().second;
    ASSERT_EQ(journal().writers.size(), 1u);
    EXPECT_EQ(journal().writers[0]->settings, c.settings);
    manager_.reset();
  }
}

// ---- writers made while converting

TEST_F(ManagerTest, WriterAnnouncedWhileConvertingTakesOverItsCreatorsRoutesAndSettings) {
  image_.addChannel(CH_CAN, 0, "Engine");
  image_.addChannel(CH_CAN, 1, "Body");
  image_.addChannel(CH_CAN, 2, "Chassis");
  managertest::addChannels(set_, {{CH_CAN, 0, managertest::kCreatorFormat, 0},
                                  {CH_CAN, 1, managertest::kCreatorFormat, 0},
                                  {CH_CAN, 2, managertest::kMultiFormat, -1}});
  set_.validate(image_);
  set_.addTimeSpan(T0, T0 + 1000, 0);
  set_.addTimeSpan(T0 + 2000, T0 + 3000, 0);
  settings_.setConvertedFilesInSubDirsActive(0);

  const std::vector<managertest::KeyedMessage> messages = {
      {0x01, T0 + 1, makeChannelKey(BUSID_CAN, 0, 0)},
      {0x01, T0 + 2, makeChannelKey(BUSID_CAN, 2, 0)},
      {managertest::kAnnounceId, T0 + 3, makeChannelKey(BUSID_CAN, 1, 0)},
      {0x01, T0 + 4, makeChannelKey(BUSID_CAN, 2, 0)},
      {0x01, T0 + 5, makeChannelKey(BUSID_CAN, 0, 0)},
      {0x01, T0 + 6, makeChannelKey(BUSID_CAN, 1, 0)},
  };
  // Each writer is opened when a message first reaches it.
  const auto step = [](ConversionFileWrapper* file, const MessageBase& message) {
    if (!file->isOpen() && !file->openTemporaryFile()) return false;
    file->write(message);
    return true;
  };
  // The creator is the only writer of its keys when the message that announces another comes:
  // the walk that began at its table slot has to go on to the writer appended meanwhile.
  const std::vector<std::pair<std::string, std::function<void(TraceFileManager&, const MessageBase&)>>> walks = {
      {"by position in the list",
       [&step](TraceFileManager& manager, const MessageBase& message) {
         const ConversionFileContainer* files = manager.findChannelFiles(0, static_cast<uint64_t>(message.getChannelKey()));
         // By position, as the container asks: the writer announced inside a write is reached by
         // the same walk.
         for (size_t p = 0; files != nullptr && p < files->size(); ++p) ASSERT_TRUE(step(files->at(p), message));
       }},
      {"by forEachChannelFile",
       [&step](TraceFileManager& manager, const MessageBase& message) {
         EXPECT_TRUE(manager.forEachChannelFile(0, static_cast<uint64_t>(message.getChannelKey()),
                                                [&](ConversionFileWrapper* file) { return step(file, message); }));
       }},
      // A look-up inside the step builds the stale table again before the walk asks after it.
      {"by forEachChannelFile, with a look-up in each step",
       [&step](TraceFileManager& manager, const MessageBase& message) {
         EXPECT_TRUE(manager.forEachChannelFile(0, static_cast<uint64_t>(message.getChannelKey()),
                                                [&](ConversionFileWrapper* file) {
                                                  const bool stepped = step(file, message);
                                                  return manager.findChannelFiles(0, canKey(2)) != nullptr && stepped;
                                                }));
       }},
  };
  for (size_t w = 0; w < walks.size(); ++w) {
    const auto& [walkName, walk] = walks[w];
    SCOPED_TRACE(walkName);
    journal().reset();
    TraceFileManager& manager = makeManager();
    // A folder of each walk's own: the files of both have the same names.
    ASSERT_TRUE(manager.createTraceFiles(set_, folder_ + "_" + std::to_string(w)));
    ASSERT_EQ(manager.getTraceFiles().size(), 4u);
    ConversionFileWrapper* creator = manager.getTraceFiles().at(0);
    for (const managertest::KeyedMessage& message : messages) walk(manager, message);

    ASSERT_EQ(manager.getTraceFiles().size(), 5u);
    ConversionFileWrapper* created = manager.getTraceFiles().at(4);
    EXPECT_EQ(std::string(created->getFormatInfo().getId()), managertest::kCreatedFormat);
    EXPECT_EQ(created->getTimeSpan(), creator->getTimeSpan());
    EXPECT_EQ(created->getFolder(), creator->getFolder());
    ASSERT_EQ(created->getChannels().size(), 2u);
    EXPECT_EQ(created->getChannels()[0].getNameText(), "Engine");
    EXPECT_EQ(created->getChannels()[1].getNameText(), "Body");
    EXPECT_EQ(routeOf(0, canKey(0)), "[0,4]");
    EXPECT_EQ(routeOf(0, canKey(1)), "[0,4]");
    EXPECT_EQ(routeOf(0, canKey(2)), "[1]");
    EXPECT_EQ(routeOf(1, canKey(0)), "[2]") << "the creator's writer of the other span is another one";

    managertest::RecordingWriter* newWriter = journal().writers.back();
    ASSERT_NE(newWriter, nullptr);
    EXPECT_EQ(newWriter->written, (std::vector<managertest::Written>{{T0 + 3, makeChannelKey(BUSID_CAN, 1, 0)},
                                                                     {T0 + 5, makeChannelKey(BUSID_CAN, 0, 0)},
                                                                     {T0 + 6, makeChannelKey(BUSID_CAN, 1, 0)}}));
    EXPECT_EQ(journal().writers.front()->written.size(), 4u) << "the creator gets each message of its channels once";
    // Numbered after every writer made before it.
    std::string finalName;
    ASSERT_TRUE(created->renameToFinalName(finalName)) << created->getLastError().second;
    EXPECT_NE(finalName.find("_#05-1_CAN.rec"), std::string::npos) << finalName;
    manager_.reset();
  }
}

// A step that fails ends the walk there, for a key of one writer and for a key of several.
// Sets of one bus, of two buses and of two boards, made in turn by one manager: each set's table
// replaces the last (whichever way it homes its keys), every key reaches its own writer and the
// keys of the other sets reach none.
TEST_F(ManagerTest, EachSetOfChannelsRoutesItsOwnKeysWhateverTheirMix) {
  struct Case {
    std::string name;
    std::vector<SetChannel> channels;
    std::vector<uint64_t> keys;  // of the channels, in order
  };
  const auto lin = [](uint8_t c) { return static_cast<uint64_t>(makeChannelKey(BUSID_LIN, c, 0)); };
  const std::string single = managertest::kSingleFormat;
  const std::vector<Case> cases = {
      {"one bus", {{CH_CAN, 0, single, -1}, {CH_CAN, 1, single, -1}, {CH_CAN, 2, single, -1}},
       {canKey(0), canKey(1), canKey(2)}},
      {"two buses", {{CH_CAN, 0, single, -1}, {CH_LIN, 0, single, -1}, {CH_CAN, 1, single, -1}, {CH_LIN, 1, single, -1}},
       {canKey(0), lin(0), canKey(1), lin(1)}},
      {"two boards", {{CH_CAN, 0, single, -1, 0}, {CH_CAN, 0, single, -1, 1}, {CH_CAN, 3, single, -1, 1}},
       {canKey(0), canKey(0, 1), canKey(3, 1)}},
      {"one bus again", {{CH_CAN, 0, single, -1}, {CH_CAN, 8, single, -1}}, {canKey(0), canKey(8)}},
  };
  TraceFileManager& manager = makeManager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_ = ConversionSet();
    managertest::addChannels(set_, c.channels);
    set_.addTimeSpan(T0, T0 + 1000, 0);
    ASSERT_TRUE(manager.createTraceFiles(set_, folder_));
    ASSERT_EQ(manager.getTraceFiles().size(), c.keys.size());
    for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(routeOf(0, c.keys[i]), "[" + std::to_string(i) + "]") << i;
    for (const Case& other : cases) {
      for (uint64_t key : other.keys) {
        if (std::find(c.keys.begin(), c.keys.end(), key) == c.keys.end()) {
          EXPECT_EQ(routeOf(0, key), "none") << key;
        }
      }
    }
  }
}

TEST_F(ManagerTest, AFailingStepEndsTheWalkOfAKeysWriters) {
  managertest::addChannels(set_, {{CH_CAN, 0, managertest::kMultiFormat, 1},
                                  {CH_CAN, 0, managertest::kSingleFormat, -1},
                                  {CH_CAN, 1, managertest::kMultiFormat, -1}});
  set_.addTimeSpan(T0, T0 + 1000, 0);
  TraceFileManager& manager = makeManager();
  ASSERT_TRUE(manager.createTraceFiles(set_, folder_));
  ASSERT_EQ(routeOf(0, canKey(0)), "[0,1]");
  ASSERT_EQ(routeOf(0, canKey(1)), "[2]");
  struct Case {
    uint8_t channel;
    size_t failAt;  // the step that fails; past the writers: none
    size_t steps;
    bool result;
  };
  const std::vector<Case> cases = {{0, 0, 1, false}, {0, 1, 2, false}, {0, 2, 2, true}, {1, 0, 1, false}, {1, 1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("channel " + std::to_string(c.channel) + ", failing step " + std::to_string(c.failAt));
    size_t steps = 0;
    const bool result =
        manager.forEachChannelFile(0, canKey(c.channel), [&](ConversionFileWrapper*) { return steps++ != c.failAt; });
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(result, c.result);
  }
}

// ---- ownership

TEST_F(ManagerTest, DeleteTraceFilesDestroysTheListedWritersAndTheirRoutes) {
  managertest::addChannels(set_, {{CH_CAN, 0, managertest::kMultiFormat, 1},
                                  {CH_CAN, 1, managertest::kMultiFormat, 1},
                                  {CH_CAN, 2, managertest::kSingleFormat, -1}});
  set_.addTimeSpan(T0, T0 + 1000, 0);
  set_.addTimeSpan(T0 + 2000, T0 + 3000, 0);
  {
    TraceFileManager& manager = makeManager();
    ASSERT_TRUE(manager.createTraceFiles(set_, folder_));
    ASSERT_EQ(journal().writers.size(), 4u);
    manager.deleteTraceFiles(nullptr);
    EXPECT_TRUE(journal().destroyed.empty());

    // A list of the caller's: only those writers go, and with them every route to them.
    ConversionFileContainer some;
    some.append(manager.getTraceFiles().at(2));
    some.append(manager.getTraceFiles().at(0));
    some.append(manager.getTraceFiles().at(0));
    manager.deleteTraceFiles(&some);
    EXPECT_EQ(journal().destroyed, (std::vector<int>{2, 0}));
    EXPECT_TRUE(some.empty());
    EXPECT_EQ(manager.getTraceFiles().size(), 2u);
    EXPECT_EQ(routeOf(0, canKey(0)), "[]");
    EXPECT_EQ(routeOf(1, canKey(0)), "[]");
    EXPECT_EQ(routeOf(0, canKey(2)), "[0]");
    EXPECT_EQ(routeOf(1, canKey(2)), "[1]");

    manager.deleteTraceFiles(&manager.getTraceFiles());
    EXPECT_EQ(journal().destroyed, (std::vector<int>{2, 0, 1, 3}));
    EXPECT_TRUE(manager.getTraceFiles().empty());
    EXPECT_EQ(routeOf(1, canKey(2)), "[]");
  }
  // What is not deleted goes with the manager, also the writers of an earlier set.
  journal().reset();
  {
    TraceFileManager& manager = makeManager();
    ASSERT_TRUE(manager.createTraceFiles(set_, folder_));
    ASSERT_TRUE(manager.createTraceFiles(set_, folder_));
    EXPECT_EQ(manager.getTraceFiles().size(), 4u);
    EXPECT_EQ(journal().writers.size(), 8u);
    manager_.reset();
    EXPECT_EQ(journal().destroyed.size(), 8u);
  }
}

}  // namespace
}  // namespace TraceFileManagerTest
