/*
 * Drives a ConversionFileWrapper through its life: a writer fills a file under a temporary name,
 * and renameToFinalName closes it and then names, drops or keeps it. The writers here stand in for
 * real formats, FakeOwner answers the wrapper's questions and records them, and FrozenClock makes
 * temporary names predictable. Most tests build their wrapper with makeWrapper and run one part
 * through convert, then compare the final name, the last error and what is left on disk. Settings
 * and owner are handed over as plain pointers, so they have to outlive the wrapper.
 */
#include "conversion/output/ConversionFileWrapper.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "common/TimeStampTexts.h"
#include "conversion/base/TraceFileBase.h"
#include "conversion/output/IConversionOutputOwner.h"
#include "messages/core/MessageIds.h"
#include "messages/core/QDException.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SimpleMessage.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

namespace ConversionFileWrapperTest {

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;
using TimeJump = SimpleMessage<MSGID_TIMEJUMP>;

// 2013-09-17 14:58:13.25 and 14:58:15.9 UTC; the selection 14:00:00 to 15:00:00.
constexpr uint64_t kFirst = 1379429893250000;
constexpr uint64_t kLast = 1379429895900000;
constexpr uint64_t kSpanBegin = 1379426400000000;
constexpr uint64_t kSpanEnd = 1379430000000000;
// The two times above in UTC, as they stand in a default name, with the fractions of a second
// dropped.
constexpr const char* kTimes = "20130917_145813_20130917_145815";

// A writer on the common base: each message as its time stamp in text; markers after data are
// reported; the test may ask for a new file as a writer that splits would.
class StampWriter : public TraceFileBase {
 public:
  explicit StampWriter(const std::string& id = "STAMPS", const std::string& extension = ".txt") {
    formatInfo_.setId(id);
    formatInfo_.setExtension(extension);
    // Binary, so that its bytes are those of the plug-in-like writer below (LF line ends).
    formatInfo_.setBinary(true);
    // write turns away other message types by this set before they can touch the time stamps.
    acceptedMessageIds_ = {MSGID_MARKER, MSGID_TIMEJUMP};
  }
  void write(const MessageBase& message) override {
    if (!isAcceptedMessage(message)) return;
    // A marker alone does not make output: before the first data message it is neither written nor
    // reported, so the file still counts as empty.
    if (message.getMessageId() == MSGID_MARKER && !hasWrittenData_) return;
    if (!hasWrittenData_) {
      firstTimeStamp_ = message.getTimeStamp();
      hasWrittenData_ = true;
    }
    // Each accepted message becomes one line, markers included. A file written with markers
    // therefore differs from what stamps() returns.
    stream() << message.getTimeStamp() << '\n';
    lastTimeStamp_ = message.getTimeStamp();
    // Reported after the line is written. The wrapper listens to its writer and collects the
    // numbers for the marker part of the name.
    if (const auto* marker = dynamic_cast<const MarkerMessage*>(&message)) notifyMarker(marker->getMarkerNumber());
  }
  void requestNewFile() {
    // A listener reacts by closing and reopening this writer during the call. Looping over a copy
    // keeps the loop valid should the list change meanwhile.
    const auto listeners = listeners_;
    for (auto* listener : listeners) listener->onNewFileRequired();
  }
};

// A writer as a plug-in may bring it: it writes straight into the file it is given, and its
// close says whatever the test wants.
class DirectWriter : public ostrelin::IConversionFile {
 public:
  bool closeResult = true;
  // Truncates the file and restarts the size, so one writer can serve several parts in turn. The
  // result tells whether the stream really opened.
  bool open(const std::string& path) override {
    out_.open(path, std::ios::binary | std::ios::trunc);
    size_ = 0;
    return out_.is_open();
  }
  bool close() override {
    // Held lines reach the file and the size here, so hasData() can change from false to true
    // during the close.
    if (!held_.empty()) {
      out_ << held_;
      size_ += held_.size();
      held_.clear();
    }
    out_.close();
    // Returned whatever happened to the stream, which lets a test act out a failed finish without
    // a full disk.
    return closeResult;
  }
  uint64_t getFileSize() const override { return size_; }
  // claimsData: a writer that says it holds data while its file stays empty.
  bool claimsData = false;
  // holdsBack: a writer that keeps its lines until it closes and counts them only then.
  bool holdsBack = false;
  bool hasData() const override { return claimsData || size_ > 0; }
  void write(const MessageBase& message) override {
    // Both conditions are needed: a writer that holds its lines back keeps size_ at 0, and testing
    // that alone would overwrite the first time stamp with each message.
    if (size_ == 0 && held_.empty()) first_ = message.getTimeStamp();
    last_ = message.getTimeStamp();
    const std::string line = std::to_string(message.getTimeStamp()) + "\n";
    if (holdsBack) {
      held_ += line;
      return;
    }
    out_ << line;
    // The bytes are in the file after every message, so its content can be checked before the
    // writer is closed.
    out_.flush();
    size_ += line.size();
  }
  void setTimeZone(const std::string&) override {}
  void setTimeSpan(uint64_t, uint64_t) override {}
  uint64_t getFirstTimeStamp() const override { return first_; }
  uint64_t getLastTimeStamp() const override { return last_; }
  const IFormatInfo& getFormatInfo() const override { return info_; }

 private:
  std::ofstream out_;
  std::string held_;
  uint64_t size_ = 0;
  uint64_t first_ = 0;
  uint64_t last_ = 0;
  // The lambda runs at once and fills the member during construction. getFormatInfo() hands out a
  // reference to it, which lives as long as the writer.
  FormatInfo info_ = [] {
    FormatInfo info;
    info.setId("DIRECT");
    info.setExtension(".txt");
    return info;
  }();
};

// The client as the wrapper sees it: answers set by the test, questions recorded.
struct FakeOwner : IConversionOutputOwner {
  int32_t onOutputFileExists(const std::string& path) override {
    existsQuestions.push_back(path);
    return answer;
  }
  bool requestShorterFolder(size_t maxLength, std::string& folder) override {
    folderRequests.push_back(maxLength);
    // Without a folder to give, the caller's string stays as it was and the request is refused.
    if (shorterFolder.empty()) return false;
    folder = shorterFolder;
    return true;
  }
  int32_t getLanguageID() const override { return language; }
  bool closeAndRenameTraceFile(ConversionFileWrapper* wrapper) override {
    std::string name;
    // Calls back into the wrapper that is asking. The outcome of the rename is kept in
    // renameResults, because the return value is true either way.
    renameResults.push_back(wrapper->renameToFinalName(name));
    renamed.push_back(name);
    return true;
  }

  // By default an existing file may not be replaced, so a test that wants replacement has to say
  // so.
  int32_t answer = -1;
  std::string shorterFolder;
  int32_t language = ClientLanguage::kEnglish;
  std::vector<std::string> existsQuestions;
  std::vector<size_t> folderRequests;
  std::vector<std::string> renamed;
  std::vector<bool> renameResults;
};

// A clock that stands still at a millisecond the test picks.
class FrozenClock final : public platform::Clock {
 public:
  explicit FrozenClock(std::chrono::milliseconds at) : at_(at) {}
  TimePoint now() const override { return at_; }
  // Just the clock of now() is frozen; the calendar time runs on.
  std::chrono::system_clock::time_point systemNow() const override { return std::chrono::system_clock::now(); }
  // Returns at once and does not move the clock forward.
  void sleepFor(Duration) override {}
  Duration toRealDuration(Duration d) const override { return d; }

 private:
  TimePoint at_;
};

// Milliseconds later than any a test of this program used before, so that the first temporary
// name of that millisecond has no sequence number.
std::chrono::milliseconds freshMillisecond() {
  static int64_t next = 4000000000000;
  // The step comes before the return, so the first caller gets 4000000001000 and the next one a
  // value a full second later.
  next += 1000;
  return std::chrono::milliseconds(next);
}

// Settings with day folders off (their default is on), so names stay in the folder itself.
ClientPropertiesWrapper plainSettings() {
  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  return settings;
}

// A wrapper with everything the naming needs.
std::unique_ptr<ConversionFileWrapper> makeWrapper(std::unique_ptr<ostrelin::IConversionFile> writer,
                                                   const std::string& folder, ClientPropertiesWrapper& settings,
                                                   FakeOwner& owner) {
  // Taken before the writer is moved away. The object itself stays where it is, so the reference
  // remains good inside the wrapper.
  const IFormatInfo& info = writer->getFormatInfo();
  auto wrapper = std::make_unique<ConversionFileWrapper>(std::move(writer), info);
  wrapper->setFolder(folder);
  wrapper->setClientProperties(&settings);
  wrapper->setClient(&owner);
  wrapper->setLoggerName("LOG1");
  // The selection lies around both messages, so names that follow it (140000, 150000) can be told
  // from names that follow the data (145813, 145815).
  wrapper->setTimeSpan(kSpanBegin, kSpanEnd);
  // Shown with two digits in front of the part count: "#01-1".
  wrapper->setFileNumber(1);
  return wrapper;
}

// Opens, writes the first message, the markers and the last message, and names the file.
bool convert(ConversionFileWrapper& wrapper, std::string& finalName, const std::vector<uint16_t>& markers = {},
             uint64_t first = kFirst, uint64_t last = kLast) {
  // A test may open the wrapper itself to look at the temporary name first. Opening again here
  // would start another file, so an open one is used as it is.
  if (!wrapper.isOpen() && !wrapper.openTemporaryFile()) return false;
  wrapper.write(TimeJump(first));
  // One microsecond after the first message, so each marker follows data and is accepted by
  // StampWriter.
  for (uint16_t marker : markers) wrapper.write(MarkerMessage(marker, first + 1));
  wrapper.write(TimeJump(last));
  // False can mean a failed open as well as a failed rename; the wrapper's last error tells which.
  return wrapper.renameToFinalName(finalName);
}

// Bare names of the direct entries, subfolders included but not searched. Used to show that no
// temporary file is left, or that it is the one thing left.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// What a file holds after convert without markers: 16 digits and a line feed for each of the two
// messages.
std::string stamps(uint64_t first = kFirst, uint64_t last = kLast) {
  return std::to_string(first) + "\n" + std::to_string(last) + "\n";
}

Channel channel(int32_t busType, uint8_t index, const std::string& name) { return Channel(busType, index, 0, name); }

}  // namespace

TEST(ConversionFileWrapper, FinalNames) {
  struct Case {
    const char* what;
    // May be null when the defaults of makeWrapper will do. It runs after makeWrapper, so whatever
    // it sets replaces those defaults.
    std::function<void(ClientPropertiesWrapper&, ConversionFileWrapper&, FakeOwner&)> configure;
    // A single channel gives its own name, several of one bus give the name of the bus, and
    // different buses give "MULTI". Channel names come in Windows-1252 and appear in UTF-8: the
    // byte FC becomes C3 BC.
    std::vector<Channel> channels;
    std::vector<uint16_t> markers;
    std::string expected;  // below the folder
  };
  const Channel motor = channel(BUSID_CAN, 0, "Motor CAN");
  // The time zone case spells out its own times instead: 14:58:13 UTC is 16:58:13 in the summer
  // time of that zone.
  const std::string times = kTimes;
  // The file number is padded to two digits and grows beyond them when needed: 3 gives "#03", 123
  // gives "#123". An empty logger name drops out together with its underscore, while the one
  // before the channel name stays.
  const std::vector<Case> cases = {
      {"third wrapper, one channel", [](auto&, auto& w, auto&) { w.setFileNumber(3); }, {motor}, {},
       "Trace_LOG1_" + times + "_#03-1_Motor CAN.txt"},
      {"three-digit number", [](auto&, auto& w, auto&) { w.setFileNumber(123); }, {motor}, {},
       "Trace_LOG1_" + times + "_#123-1_Motor CAN.txt"},
      {"no logger name, no channel", [](auto&, auto& w, auto&) { w.setLoggerName(""); }, {}, {},
       "Trace_" + times + "_#01-1_.txt"},
      {"alternative logger name and tester",
       [](auto& s, auto&, auto&) {
         // The alternative name takes the place of LOG1 and the tester follows it. The switch
         // alone is not enough, as the next case shows: with no alternative name set, LOG1 stays.
         s.setAlternativeLoggerNameActive(1);
         s.setAlternativeLoggerName("Bench7");
         s.setNameOfTester("Smith");
       },
       {motor}, {}, "Trace_Bench7_Smith_" + times + "_#01-1_Motor CAN.txt"},
      {"empty alternative name keeps the logger's",
       [](auto& s, auto&, auto&) { s.setAlternativeLoggerNameActive(1); }, {motor}, {},
       "Trace_LOG1_" + times + "_#01-1_Motor CAN.txt"},
      {"bracketed times", [](auto& s, auto&, auto&) { s.setSeparatedTimeFormat(1); }, {motor}, {},
       "Trace_LOG1_[2013-09-17]_14.58.13_[2013-09-17]_14.58.15_#01-1_Motor CAN.txt"},
      {"logger time zone", [](auto&, auto& w, auto&) { w.setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3"); }, {motor}, {},
       "Trace_LOG1_20130917_165813_20130917_165815_#01-1_Motor CAN.txt"},
      {"times of the selection", [](auto& s, auto&, auto&) { s.setFileTimeSpansLikeSelection(1); }, {motor}, {},
       "Trace_LOG1_20130917_140000_20130917_150000_#01-1_Motor CAN.txt"},
      {"selection, start at the first message",
       [](auto& s, auto& w, auto&) {
         s.setFileTimeSpansLikeSelection(1);
         // Overrides the begin of the selection alone: the name starts at 145813 from the data and
         // still ends at 150000.
         w.setStartFromFirstTimeStamp(true);
       },
       {motor}, {}, "Trace_LOG1_20130917_145813_20130917_150000_#01-1_Motor CAN.txt"},
      {"selection, end at the last message",
       [](auto& s, auto& w, auto&) {
         s.setFileTimeSpansLikeSelection(1);
         // The counterpart for the end: 140000 comes from the selection and 145815 from the last
         // message.
         w.setEndAtLastTimeStamp(true);
       },
       {motor}, {}, "Trace_LOG1_20130917_140000_20130917_145815_#01-1_Motor CAN.txt"},
      {"selection without end",
       [](auto& s, auto& w, auto&) {
         s.setFileTimeSpansLikeSelection(1);
         // An open end has no date to show, so the name carries the text MAX_TIME in its place.
         w.setTimeSpan(kSpanBegin, MAX_TIME);
       },
       {motor}, {}, "Trace_LOG1_20130917_140000_MAX_TIME_#01-1_Motor CAN.txt"},
      {"two bus types", nullptr, {motor, channel(BUSID_LIN, 0, "LIN 1")}, {},
       "Trace_LOG1_" + times + "_#01-1_MULTI.txt"},
      {"three channels of one bus", nullptr,
       {motor, channel(BUSID_CAN, 1, "Body"), channel(BUSID_CAN, 2, "Chassis")}, {},
       "Trace_LOG1_" + times + "_#01-1_CAN.txt"},
      {"digital inputs", nullptr, {channel(BUSID_GPIO, 0, "D1"), channel(BUSID_GPIO, 1, "D2")}, {},
       "Trace_LOG1_" + times + "_#01-1_DigitalIn.txt"},
      {"MII channels", nullptr, {channel(BUSID_MII, 0, "Spy1"), channel(BUSID_MII, 1, "Spy2")}, {},
       "Trace_LOG1_" + times + "_#01-1_Ethernet-Spy.txt"},
      {"markers in names", [](auto& s, auto&, auto&) { s.setMarkerNumbersInFileNames(1); }, {motor}, {1, 2, 3},
       "Trace_LOG1_" + times + "_#01-1_Motor CAN_Marker_1_2_3.txt"},
      {"markers without the setting", nullptr, {motor}, {1, 2, 3}, "Trace_LOG1_" + times + "_#01-1_Motor CAN.txt"},
      {"day folder", [](auto& s, auto&, auto&) { s.setConvertedFilesInSubDirsActive(1); }, {motor}, {},
       "2013-09-17_Tuesday/Trace_LOG1_" + times + "_#01-1_Motor CAN.txt"},
      {"German day folder with the logger's name",
       [](auto& s, auto&, auto& o) {
         s.setConvertedFilesInSubDirsActive(1);
         s.setSubfolderWithLoggerName(1);
         // The day name follows the language the owner reports, not a setting: Tuesday becomes
         // Dienstag.
         o.language = ClientLanguage::kGerman;
       },
       {motor}, {}, "2013-09-17_Dienstag_LOG1/Trace_LOG1_" + times + "_#01-1_Motor CAN.txt"},
      {"separators in names from data stay inside the folder",
       [](auto& s, auto& w, auto&) {
         // Each slash or backslash becomes one underscore and the dots stay: "../up" turns into
         // ".._up". With no separator left, the dots cannot lead out of the folder.
         w.setLoggerName("../up");
         s.setNameOfTester("a\\..\\b");
       },
       {channel(BUSID_CAN, 0, "/../../etc/x")}, {},
       "Trace_.._up_a_.._b_" + times + "_#01-1__.._.._etc_x.txt"},
      {"Windows-1252 channel name", nullptr, {channel(BUSID_CAN, 0, "K\xFChler \x80")}, {},
       "Trace_LOG1_" + times + "_#01-1_K\xC3\xBChler \xE2\x82\xAC.txt"},
      // Control characters (C1 ones too: 0x81 of Windows-1252 is U+0081) and bytes that are no
      // UTF-8 reach neither a file nor a folder name, one "_" per byte.
      {"control characters and bytes that are no UTF-8",
       [](auto& s, auto& w, auto&) {
         // Line feed, escape and bell each become an underscore while "[2J" is kept, giving
         // "car__[2J_". The channel's 0x81 takes two bytes in UTF-8 and so leaves two underscores.
         w.setLoggerName("car\n\x1b[2J\x07");
         s.setNameOfTester("Sm\xFFith");
         s.setConvertedFilesInSubDirsActive(1);
         s.setSubfolderWithLoggerName(1);
       },
       {channel(BUSID_CAN, 0, "Mo\x81tor")}, {},
       "2013-09-17_Tuesday_car__[2J_/Trace_car__[2J__Sm_ith_" + times + "_#01-1_Mo__tor.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ClientPropertiesWrapper settings = plainSettings();
    FakeOwner owner;
    auto wrapper = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
    // Must come before convert: the settings, the owner's language and the names are read when the
    // final name is built.
    if (c.configure) c.configure(settings, *wrapper, owner);
    for (const Channel& ch : c.channels) wrapper->addChannel(ch);
    std::string finalName;
    ASSERT_TRUE(convert(*wrapper, finalName, c.markers));
    EXPECT_EQ(finalName, dir.str() + "/" + c.expected);
    // With markers the file holds their lines too, so the content is compared just for the cases
    // without them.
    if (c.markers.empty()) {
      EXPECT_EQ(testsupport::readFile(dir.file(c.expected)), stamps());
    }
    // The path is looked up below the test folder, which shows that a name made of hostile parts
    // did not end up elsewhere.
    EXPECT_EQ(testsupport::treeOf(dir.path()).count(c.expected), 1u);
    EXPECT_EQ(wrapper->getLastError().first, 0);
  }
}

TEST(ConversionFileWrapper, EsoTraceNamesEndWithTheTimesAndRepeatedOnesCountInFront) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  // Allows replacing on purpose: if the wrapper asked about its own first part, the second would
  // overwrite it and the checks below would fail.
  owner.answer = 1;
  auto wrapper = makeWrapper(std::make_unique<StampWriter>("ESO_TRACE", ".esotrace"), dir.str(), settings, owner);
  // The channel name must not appear: a name of this format ends right after the times.
  wrapper->addChannel(channel(BUSID_ETHERNET, 0, "Eth1"));
  const std::string expected = dir.str() + "/Trace_LOG1_" + kTimes + ".esotrace";
  std::string first;
  ASSERT_TRUE(convert(*wrapper, first));
  EXPECT_EQ(first, expected);
  // The same seconds again (a split by size): a part of its own, neither dropped nor replacing
  // the first.
  std::string second;
  // One microsecond later is still the same second, so the names would collide, while the contents
  // differ enough to show which part is which.
  ASSERT_TRUE(convert(*wrapper, second, {}, kFirst + 1, kLast + 1));
  EXPECT_EQ(second, dir.str() + "/#2_Trace_LOG1_" + kTimes + ".esotrace");
  // A part of the wrapper's own is known to it and gets a count, so the owner is not asked.
  EXPECT_TRUE(owner.existsQuestions.empty());
  EXPECT_EQ(testsupport::readFile(first), stamps());
  EXPECT_EQ(testsupport::readFile(second), stamps(kFirst + 1, kLast + 1));
}

TEST(ConversionFileWrapper, PartsOfTheSameSecondsCountOn) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  auto wrapper = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
  wrapper->setFileNumber(3);
  std::vector<std::string> names(3);
  // Each rename closes the file, so convert opens a new one every time. The times are the same and
  // just the count after the dash moves on.
  for (std::string& name : names) ASSERT_TRUE(convert(*wrapper, name));
  const std::string base = dir.str() + "/Trace_LOG1_" + kTimes + "_#03-";
  EXPECT_EQ(names, (std::vector<std::string>{base + "1_.txt", base + "2_.txt", base + "3_.txt"}));
  EXPECT_TRUE(owner.existsQuestions.empty());
}

TEST(ConversionFileWrapper, MarkerPartIsShortenedWhenTheNameWouldReachTheLimit) {
  // Markers 10 to 13: "_Marker_10_11_12_13" in full, "_Marker_10_to_13" short.
  const std::string relative = std::string("Trace_LOG1_") + kTimes + "_#01-1_";
  struct Case {
    size_t fullLength;  // of the name with every marker
    int32_t language;
    const char* markerPart;
  };
  const std::vector<Case> cases = {
      {254, ClientLanguage::kEnglish, "_Marker_10_11_12_13"},
      {255, ClientLanguage::kEnglish, "_Marker_10_to_13"},
      {255, ClientLanguage::kGerman, "_Marker_10_bis_13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fullLength) + " " + c.markerPart);
    TempDir dir;
    // Everything in the full path except the filling: the test folder, two slashes, the 49 bytes
    // of the relative name and the 23 bytes of the full marker part with its extension.
    const size_t fixed = dir.str().size() + 2 + relative.size() + std::string("_Marker_10_11_12_13.txt").size();
    const std::string folder = dir.str() + "/" + std::string(c.fullLength - fixed, 'd') + "/";
    fs::create_directories(folder);
    ClientPropertiesWrapper settings = plainSettings();
    settings.setMarkerNumbersInFileNames(1);
    FakeOwner owner;
    owner.language = c.language;
    auto wrapper = makeWrapper(std::make_unique<StampWriter>(), folder, settings, owner);
    std::string finalName;
    ASSERT_TRUE(convert(*wrapper, finalName, {10, 11, 12, 13}));
    EXPECT_EQ(finalName, folder + relative + c.markerPart + ".txt");
    // Shortening was enough: "_Marker_10_to_13" saves three bytes, so 255 becomes 252 and no other
    // folder is needed. The German form saves two.
    EXPECT_TRUE(owner.folderRequests.empty());
  }
}

TEST(ConversionFileWrapper, ExistingFileIsReplacedOnlyWhenTheListenersSaySo) {
  struct Case {
    // Positive answers replace the file. Zero and the negative ones keep it.
    int32_t answer;
    bool replaced;
  };
  const std::vector<Case> cases = {{1, true}, {2, true}, {0, false}, {-1, false}, {-2, false}, {-3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TempDir dir;
    const std::string existing = dir.str() + "/Trace_LOG1_" + kTimes + "_#01-1_.txt";
    testsupport::writeFile(existing, "kept");
    ClientPropertiesWrapper settings = plainSettings();
    FakeOwner owner;
    owner.answer = c.answer;
    auto wrapper = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
    // A name put in beforehand shows whether the wrapper wrote to the parameter: it must stay
    // untouched when the output is dropped.
    std::string finalName = "unchanged";
    // True for every answer, since dropping the new output at the owner's word is not an error.
    ASSERT_TRUE(convert(*wrapper, finalName));
    EXPECT_EQ(owner.existsQuestions, std::vector<std::string>{existing});
    EXPECT_EQ(finalName, c.replaced ? existing : "unchanged");
    EXPECT_EQ(testsupport::readFile(existing), c.replaced ? stamps() : "kept");
    // Either way nothing is left under a temporary name.
    EXPECT_EQ(namesIn(dir.str()), std::set<std::string>{fs::path(existing).filename().string()});
  }
}

TEST(ConversionFileWrapper, OutputWithoutDataIsDeletedAndGetsNoName) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  auto wrapper = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
  ASSERT_TRUE(wrapper->openTemporaryFile());
  wrapper->write(MarkerMessage(4, kFirst));  // a marker before data is not written
  std::string finalName = "unchanged";
  // StampWriter has turned the marker away and reports no data, so the temporary file is deleted.
  // Nothing failed, hence true.
  EXPECT_TRUE(wrapper->renameToFinalName(finalName));
  EXPECT_EQ(finalName, "unchanged");
  EXPECT_TRUE(namesIn(dir.str()).empty());
  EXPECT_FALSE(wrapper->isOpen());
  // Nothing open: nothing to do.
  EXPECT_TRUE(wrapper->renameToFinalName(finalName));
}

// A file of no bytes holds nothing whatever its writer says: no name, no file, no output made.
TEST(ConversionFileWrapper, AFileOfNoBytesGetsNoName) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  auto writer = std::make_unique<DirectWriter>();
  // hasData() now says true while the size is 0, so the wrapper cannot rely on that answer and has
  // to look at the bytes.
  writer->claimsData = true;
  auto wrapper = makeWrapper(std::move(writer), dir.str(), settings, owner);
  ASSERT_TRUE(wrapper->openTemporaryFile());
  std::string finalName = "unchanged";
  EXPECT_TRUE(wrapper->renameToFinalName(finalName));
  EXPECT_EQ(finalName, "unchanged");
  EXPECT_TRUE(namesIn(dir.str()).empty());
  EXPECT_FALSE(wrapper->hasProducedData());
  // A part with data is an output made.
  ASSERT_TRUE(convert(*wrapper, finalName));
  EXPECT_TRUE(wrapper->hasProducedData());
  EXPECT_EQ(namesIn(dir.str()), std::set<std::string>{fs::path(finalName).filename().string()});
}

// A writer that lets its data out only when it closes: the file it filled gets its name.
TEST(ConversionFileWrapper, DataLetOutByTheCloseIsKept) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  auto writer = std::make_unique<DirectWriter>();
  // Before the close this writer reports neither data nor size. A wrapper that decided by that
  // would delete a file that is about to be filled.
  writer->holdsBack = true;
  auto wrapper = makeWrapper(std::move(writer), dir.str(), settings, owner);
  std::string finalName;
  ASSERT_TRUE(convert(*wrapper, finalName));
  ASSERT_FALSE(finalName.empty());
  EXPECT_TRUE(wrapper->hasProducedData());
  EXPECT_EQ(namesIn(dir.str()), std::set<std::string>{fs::path(finalName).filename().string()});
  std::ifstream in(finalName, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stamps());
}

// Outputs of a range of ids begin at their first record, each part at its own: the range's
// bounds are no times of the recording.
TEST(ConversionFileWrapper, OutputsOfAnIdRangeBeginAtTheirFirstRecord) {
  struct SpanWriter : StampWriter {
    void write(const MessageBase& message) override {
      // Must run before the base class sets hasWrittenData_. It records the begin the writer sees
      // at its first record, which shows that the wrapper sets it before passing that record on.
      if (!hasWrittenData_) beginAtFirst.push_back(getTimeSpanBegin());
      StampWriter::write(message);
    }
    std::vector<uint64_t> beginAtFirst;
  };
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  settings.setFileTimeSpansLikeSelection(1);
  FakeOwner owner;
  auto writer = std::make_unique<SpanWriter>();
  // The wrapper owns the writer from here on; this pointer is good for as long as the wrapper
  // lives.
  SpanWriter* raw = writer.get();
  auto wrapper = makeWrapper(std::move(writer), dir.str(), settings, owner);
  // A begin of 0 would show up as 1970 in a name that follows the selection.
  wrapper->setTimeSpan(0, kSpanEnd);
  wrapper->setBeginAtFirstRecord(true);
  std::string first, second;
  ASSERT_TRUE(convert(*wrapper, first));
  // A second part one second after the last message of the first, so its begin can be told from
  // the earlier one.
  ASSERT_TRUE(convert(*wrapper, second, {}, kLast + 1000000, kLast + 2000000));
  EXPECT_EQ(raw->beginAtFirst, (std::vector<uint64_t>{kFirst, kLast + 1000000}));
  // The begin is replaced for each part while the end of the selection stays.
  EXPECT_EQ(wrapper->getTimeSpan(), std::make_pair(kLast + 1000000, kSpanEnd));
  // Names that follow the selection take that begin, never 1970.
  EXPECT_EQ(fs::path(first).filename().string(), "Trace_LOG1_20130917_145813_20130917_150000_#01-1_.txt");
  // A wrapper made from it begins at its own first record too.
  FakeOwner unused;
  auto made = makeWrapper(std::make_unique<SpanWriter>(), dir.str(), settings, unused);
  // Brings over the begin-at-first-record mode in place of the fixed begin that makeWrapper had
  // set.
  made->copySettingsFrom(*wrapper);
  EXPECT_EQ(made->getRequestedFormat(), wrapper->getRequestedFormat());
  std::string third;
  ASSERT_TRUE(convert(*made, third, {}, kLast + 3000000, kLast + 4000000));
  EXPECT_EQ(made->getTimeSpan().first, kLast + 3000000);
}

TEST(ConversionFileWrapper, TooLongFinalNameAsksForAShorterFolder) {
  const std::string relative = std::string("Trace_LOG1_") + kTimes + "_#01-1_Motor CAN.txt";
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given ? "a folder given" : "none given");
    TempDir dir;
    TempDir shorter;
    // Makes the full final path exactly 255 bytes, the shortest length refused. The relative name
    // has 62 bytes and two slashes are counted as well.
    const std::string folder = dir.str() + "/" + std::string(255 - dir.str().size() - 2 - relative.size(), 'd') + "/";
    fs::create_directories(folder);
    ClientPropertiesWrapper settings = plainSettings();
    FakeOwner owner;
    if (given) owner.shorterFolder = shorter.str();
    auto wrapper = makeWrapper(std::make_unique<StampWriter>(), folder, settings, owner);
    wrapper->addChannel(channel(BUSID_CAN, 0, "Motor CAN"));
    std::string finalName;
    const bool renamed = convert(*wrapper, finalName);
    // Asked once, with the room left for the folder: 255 - 62 = 193.
    EXPECT_EQ(owner.folderRequests, std::vector<size_t>{255 - relative.size()});
    if (given) {
      ASSERT_TRUE(renamed);
      // The folder was given without a slash at its end, so the wrapper adds it.
      EXPECT_EQ(finalName, shorter.str() + "/" + relative);
      EXPECT_EQ(testsupport::readFile(finalName), stamps());
      EXPECT_TRUE(namesIn(folder).empty());
    } else {
      EXPECT_FALSE(renamed);
      // The error carries the full name that was too long, not the temporary one.
      EXPECT_EQ(wrapper->getLastError(), std::make_pair(26, folder + relative));
      // The data stays under the temporary name.
      EXPECT_EQ(namesIn(folder), std::set<std::string>{fs::path(wrapper->getFileName()).filename().string()});
      EXPECT_EQ(testsupport::readFile(wrapper->getFileName()), stamps());
    }
  }
}

TEST(ConversionFileWrapper, TemporaryNameOf259BytesIsTheLongestTaken) {
  for (const size_t length : {259u, 260u}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const std::chrono::milliseconds at = freshMillisecond();
    FrozenClock clock(at);
    // Puts the frozen clock in place for this scope, so the millisecond in the temporary name is
    // known in advance.
    const platform::ScopedClock frozen(clock);
    const std::string stem = "tmp_krnx_trace_" + std::to_string(at.count());
    // The filling is what remains after the test folder, two slashes, the stem of 28 bytes and
    // ".txt". With a test folder of 20 bytes and a length of 259 that makes 205 times "d".
    const std::string folder = dir.str() + "/" + std::string(length - dir.str().size() - 2 - stem.size() - 4, 'd') + "/";
    fs::create_directories(folder);
    ClientPropertiesWrapper settings = plainSettings();
    FakeOwner owner;
    auto wrapper = makeWrapper(std::make_unique<StampWriter>(), folder, settings, owner);
    const bool opened = wrapper->openTemporaryFile();
    if (length == 259) {
      ASSERT_TRUE(opened);
      EXPECT_EQ(wrapper->getFileName(), folder + stem + ".txt");
      EXPECT_EQ(wrapper->getFileName().size(), 259u);
      std::string finalName;
      // Nothing was written, so this closes and deletes the temporary file. The overlong folder
      // does not matter, as no final name is needed.
      EXPECT_TRUE(wrapper->renameToFinalName(finalName));
    } else {
      EXPECT_FALSE(opened);
      // The error names the folder here, since no file was created.
      EXPECT_EQ(wrapper->getLastError(), std::make_pair(26, folder));
      EXPECT_TRUE(namesIn(folder).empty());
    }
  }
}

TEST(ConversionFileWrapper, WritersStartedInTheSameMillisecondKeepTheirOwnData) {
  TempDir dir;
  FrozenClock clock(freshMillisecond());
  const platform::ScopedClock frozen(clock);
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  auto first = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
  auto second = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
  // Gives the second wrapper "#02" in its name. With the same number both would aim at one final
  // name, as their times agree to the second.
  second->setFileNumber(2);
  ASSERT_TRUE(first->openTemporaryFile());
  ASSERT_TRUE(second->openTemporaryFile());
  EXPECT_NE(first->getFileName(), second->getFileName());
  std::string firstName;
  std::string secondName;
  ASSERT_TRUE(convert(*first, firstName, {}, kFirst, kLast));
  // Seven microseconds change the lines but not the seconds in the name, so mixed-up data would be
  // noticed.
  ASSERT_TRUE(convert(*second, secondName, {}, kFirst + 7, kLast + 7));
  EXPECT_EQ(testsupport::readFile(firstName), stamps(kFirst, kLast));
  EXPECT_EQ(testsupport::readFile(secondName), stamps(kFirst + 7, kLast + 7));
  // Two final names and no temporary file beside them.
  EXPECT_EQ(namesIn(dir.str()).size(), 2u);
}

TEST(ConversionFileWrapper, TemporaryNameTakenByAnotherProcessIsPassedOver) {
  TempDir dir;
  const std::chrono::milliseconds at = freshMillisecond();
  FrozenClock clock(at);
  const platform::ScopedClock frozen(clock);
  // With the clock frozen, this is the very name the wrapper would try first.
  const std::string taken = dir.str() + "/tmp_krnx_trace_" + std::to_string(at.count()) + ".txt";
  testsupport::writeFile(taken, "theirs");
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  auto wrapper = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
  ASSERT_TRUE(wrapper->openTemporaryFile());
  // A name that exists is passed over by counting on, so the suffix "_1" is tried next.
  EXPECT_EQ(wrapper->getFileName(), dir.str() + "/tmp_krnx_trace_" + std::to_string(at.count()) + "_1.txt");
  std::string finalName;
  ASSERT_TRUE(convert(*wrapper, finalName));
  EXPECT_EQ(testsupport::readFile(taken), "theirs");
}

// An output whose data did not reach the disk gets no name, and its temporary file goes; the
// failure names it by the final name it would have had, which is what a user looks for.
TEST(ConversionFileWrapper, OutputThatCannotBeFinishedGetsNoName) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  auto writer = std::make_unique<DirectWriter>();
  // Kept to change the writer's behaviour after the wrapper has taken it over.
  DirectWriter* direct = writer.get();
  auto wrapper = makeWrapper(std::move(writer), dir.str(), settings, owner);
  direct->closeResult = false;  // say the disk filled up while the file was finished
  std::string finalName = "unchanged";
  // The writes succeed and the close reports failure, so the wrapper must heed the result of
  // close() and not trust what is on disk.
  EXPECT_FALSE(convert(*wrapper, finalName));
  EXPECT_EQ(finalName, "unchanged");
  EXPECT_EQ(wrapper->getLastError(), std::make_pair(23, dir.str() + "/Trace_LOG1_" + kTimes + "_#01-1_.txt"));
  EXPECT_TRUE(namesIn(dir.str()).empty());
}

TEST(ConversionFileWrapper, FailedRenameKeepsTheDataUnderTheTemporaryName) {
  TempDir dir;
  const std::string finalPath = dir.str() + "/Trace_LOG1_" + kTimes + "_#01-1_.txt";
  // A file cannot be renamed over a folder. The inner folder proves afterwards that the blocking
  // one was not cleared away to make room.
  fs::create_directories(finalPath + "/inside");
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  // Permits the replacement, so it is the rename that fails and not the question that ends the
  // attempt.
  owner.answer = 1;
  auto wrapper = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
  std::string finalName = "unchanged";
  EXPECT_FALSE(convert(*wrapper, finalName));
  EXPECT_EQ(finalName, "unchanged");
  EXPECT_EQ(wrapper->getLastError(), std::make_pair(23, finalPath));
  EXPECT_TRUE(fs::is_directory(finalPath + "/inside"));
  // After a failed rename getFileName() still gives the temporary name, which is the way to the
  // kept data.
  EXPECT_EQ(testsupport::readFile(wrapper->getFileName()), stamps());
}

// A final name survives a crash only once its folder is synced after the rename, and a day
// folder made for it once the folder above is; a sync that fails fails the output, and the
// complete file keeps its name.
TEST(ConversionFileWrapper, FolderOfTheFinalNameIsSyncedAfterTheRename) {
  const std::string name = "Trace_LOG1_" + std::string(kTimes) + "_#01-1_.txt";
  const std::string day = "2013-09-17_Tuesday";
  struct Case {
    const char* what;
    bool dayFolders;
    bool dayFolderThere;  // made before the conversion
    int failingSync;      // which sync fails, from 1; 0: none
  };
  const Case cases[] = {
      {"in the folder itself", false, false, 0},
      {"in a day folder made for it", true, false, 0},
      {"in a day folder already there", true, true, 0},
      {"the folder's sync fails", false, false, 1},
      {"the sync above a new day folder fails", true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.dayFolderThere) fs::create_directories(dir.file(day));
    ClientPropertiesWrapper settings = plainSettings();
    settings.setConvertedFilesInSubDirsActive(c.dayFolders ? 1 : 0);
    FakeOwner owner;
    auto wrapper = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
    const std::string relative = c.dayFolders ? day + "/" + name : name;
    std::vector<std::string> synced;
    bool namedWhenSynced = true;
    // Stands in for the real folder sync. It notes the folder, checks that the final name already
    // exists, and returns 0 or an errno value.
    wrapper->setFolderSync([&](const std::string& folder) {
      synced.push_back(folder);
      namedWhenSynced = namedWhenSynced && fs::exists(dir.file(relative));
      // Counted after the push, so the first call compares 1. A failingSync of 0 never matches.
      return int(synced.size()) == c.failingSync ? EIO : 0;
    });
    std::string finalName;
    const bool named = convert(*wrapper, finalName);
    EXPECT_TRUE(namedWhenSynced);
    // The order matters: first the folder that holds the file, then the one above it.
    std::vector<std::string> expected{c.dayFolders ? dir.file(day) : dir.str()};
    // The folder above gained an entry only if the day folder was made now; for one already there
    // no second sync is expected.
    if (c.dayFolders && !c.dayFolderThere) expected.push_back(dir.str());
    // Nothing is expected after a failed sync. In the present cases the failing one is also the
    // last, so this cuts nothing off.
    if (c.failingSync > 0) expected.resize(size_t(c.failingSync));
    EXPECT_EQ(synced, expected);
    EXPECT_EQ(named, c.failingSync == 0);
    EXPECT_EQ(wrapper->getLastError(),
              c.failingSync == 0 ? std::make_pair(0, std::string()) : std::make_pair(23, dir.file(relative)));
    // Named either way, with every byte, and no temporary file left.
    EXPECT_EQ(finalName, dir.file(relative));
    EXPECT_EQ(testsupport::readFile(dir.file(relative)), stamps());
    EXPECT_EQ(testsupport::treeOf(dir.path()).count(relative), 1u);
    EXPECT_FALSE(fs::exists(wrapper->getFileName()));
  }
}

TEST(ConversionFileWrapper, RenameInAReadOnlyFolderFailsAndKeepsTheData) {
  TempDir dir;
  const std::string folder = dir.str() + "/out";
  fs::create_directories(folder);
  // Modes do not hold back root: the check runs in a child under an unprivileged user.
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    // Lets other users pass through the test folder without listing it, so that the unprivileged
    // child can reach the one inside.
    ASSERT_EQ(::chmod(dir.str().c_str(), 0711), 0);
    // The child has to own the folder: it creates a file there and later changes the folder's
    // mode.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The groups go first and the user last: once root is given up, the process may no longer
    // change its groups.
    if (asRoot && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                   ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(2);
    ClientPropertiesWrapper settings = plainSettings();
    FakeOwner owner;
    auto wrapper = makeWrapper(std::make_unique<DirectWriter>(), folder, settings, owner);
    // The child leaves through _exit with a code of its own for each step. That skips the
    // destructors, so the child does not remove the folder the parent still uses.
    if (!wrapper->openTemporaryFile()) ::_exit(3);
    wrapper->write(TimeJump(kFirst));
    wrapper->write(TimeJump(kLast));
    // Done after opening, because creating the file needs write permission on the folder. The
    // rename needs it too and therefore fails now.
    if (::chmod(folder.c_str(), 0555) != 0) ::_exit(4);
    std::string finalName;
    int status = 0;
    // The checks from here on overwrite status, so the code that comes out names the last one that
    // failed; 0 means none did.
    if (wrapper->renameToFinalName(finalName)) status = 10;
    if (wrapper->getLastError() != std::make_pair(23, folder + "/Trace_LOG1_" + kTimes + "_#01-1_.txt")) status = 11;
    if (namesIn(folder) != std::set<std::string>{fs::path(wrapper->getFileName()).filename().string()}) status = 12;
    if (testsupport::readFile(wrapper->getFileName()) != stamps()) status = 13;
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Code 2 comes from the change of user and says nothing about the wrapper, so the test is
  // skipped.
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot change to an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ConversionFileWrapper, ReplacementThatCannotBeDoneKeepsTheExistingFile) {
  // A shorter folder on another file system: the rename cannot replace the file there.
  TempDir dir;
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
  std::string other = "/dev/shm/krnx-test-XXXXXX";
  // mkdtemp replaces the six X in place, so other holds the real folder name afterwards.
  if (::mkdtemp(other.data()) == nullptr) GTEST_SKIP() << "no second file system";
  struct stat a {};
  struct stat b {};
  ::stat(dir.str().c_str(), &a);
  ::stat(other.c_str(), &b);
  const std::string relative = std::string("Trace_LOG1_") + kTimes + "_#01-1_.txt";
  // Fills the path to 255 bytes, so that the wrapper asks for a shorter folder and is sent to the
  // other file system.
  const std::string folder = dir.str() + "/" + std::string(255 - dir.str().size() - 2 - relative.size(), 'd') + "/";
  fs::create_directories(folder);
  const std::string existing = other + "/" + relative;
  testsupport::writeFile(existing, "kept");
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  owner.shorterFolder = other;
  // Both questions are answered in favour of replacing, which leaves the rename as the one thing
  // that can fail.
  owner.answer = 1;
  auto wrapper = makeWrapper(std::make_unique<StampWriter>(), folder, settings, owner);
  std::string finalName;
  const bool renamed = convert(*wrapper, finalName);
  // Results are read before the outside folder is removed, and it is removed before the skip and
  // the checks, which may leave the test.
  const std::string kept = testsupport::readFile(existing);
  const std::string data = testsupport::readFile(wrapper->getFileName());
  fs::remove_all(other);
  // Equal device numbers mean one file system, where the rename would succeed and the case does
  // not arise.
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
  EXPECT_FALSE(renamed);
  // The error names the target in the shorter folder, where the file was to go.
  EXPECT_EQ(wrapper->getLastError(), std::make_pair(23, existing));
  EXPECT_EQ(kept, "kept");
  EXPECT_EQ(data, stamps());
}

TEST(ConversionFileWrapper, WriterAskingForANewFileGetsItUnderTheSameTemporaryName) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  settings.setFileTimeSpansLikeSelection(1);
  FakeOwner owner;
  auto writer = std::make_unique<StampWriter>();
  // Used to ask for a new file from inside the writer, which the wrapper owns by then.
  StampWriter* raw = writer.get();
  auto wrapper = makeWrapper(std::move(writer), dir.str(), settings, owner);
  ASSERT_TRUE(wrapper->openTemporaryFile());
  const std::string temporary = wrapper->getFileName();
  wrapper->write(TimeJump(kFirst));
  wrapper->write(TimeJump(kLast));
  // The request runs from the writer to the wrapper, which has the owner close and rename the file
  // and then opens the next one. All of it has happened when the call returns.
  raw->requestNewFile();
  // The first part ends at its last message, not at the end of the selection.
  const std::string first = dir.str() + "/Trace_LOG1_20130917_140000_20130917_145815_#01-1_.txt";
  EXPECT_EQ(owner.renamed, std::vector<std::string>{first});
  EXPECT_TRUE(wrapper->isOpen());
  // The rename freed the temporary name, so the next part can use it again.
  EXPECT_EQ(wrapper->getFileName(), temporary);
  // The next part is named by the selection again.
  std::string second;
  ASSERT_TRUE(convert(*wrapper, second, {}, kLast + 1000000, kLast + 2000000));
  // The count is still 1: the end time differs from that of the first part, so the name is new.
  EXPECT_EQ(second, dir.str() + "/Trace_LOG1_20130917_140000_20130917_150000_#01-1_.txt");
  EXPECT_EQ(testsupport::readFile(first), "1379429893250000\n1379429895900000\n");
}

TEST(ConversionFileWrapper, NewFileAfterAFailedRenameNeverWritesOverTheKeptData) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  owner.answer = 1;
  const std::string blocked = dir.str() + "/Trace_LOG1_" + kTimes + "_#01-1_.txt";
  // Blocks the final name with a folder that cannot be replaced, so the rename in the middle of
  // the conversion fails.
  fs::create_directories(blocked + "/inside");
  auto writer = std::make_unique<StampWriter>();
  StampWriter* raw = writer.get();
  auto wrapper = makeWrapper(std::move(writer), dir.str(), settings, owner);
  ASSERT_TRUE(wrapper->openTemporaryFile());
  const std::string kept = wrapper->getFileName();
  wrapper->write(TimeJump(kFirst));
  wrapper->write(TimeJump(kLast));
  raw->requestNewFile();
  ASSERT_EQ(owner.renameResults, std::vector<bool>{false});
  ASSERT_TRUE(wrapper->isOpen());
  // The old temporary file still holds the first part. Opening that name again would truncate it,
  // so a new one is taken.
  EXPECT_NE(wrapper->getFileName(), kept);
  std::string next;
  // This part has later times and so another final name, which the folder does not block.
  ASSERT_TRUE(convert(*wrapper, next, {}, kLast + 1000000, kLast + 2000000));
  EXPECT_EQ(testsupport::readFile(kept), "1379429893250000\n1379429895900000\n");
  EXPECT_EQ(testsupport::readFile(next), stamps(kLast + 1000000, kLast + 2000000));
}

TEST(ConversionFileWrapper, CopiesTheSettingsOfAnotherWrapper) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  auto original = makeWrapper(std::make_unique<StampWriter>(), dir.str(), settings, owner);
  original->setTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  original->setFileNumber(4);
  original->addChannel(channel(BUSID_CAN, 0, "Motor CAN"));
  // Only markers are recorded. It shows that a listener added to the original also hears the
  // wrapper that copies from it.
  struct MarkerListener : ostrelin::ConversionFileListener {
    void onInvalidMessage(const std::string&, const MessageBase&) override {}
    void onMarker(uint16_t number) override { markers.push_back(number); }
    void onNewFileRequired() override {}
    int32_t onFileExists(const std::string&) override { return -1; }
    std::vector<uint16_t> markers;
  } listener;
  original->addListener(&listener);
  std::string ignored;
  ASSERT_TRUE(convert(*original, ignored, {9}));

  FakeOwner unused;
  ClientPropertiesWrapper otherSettings;
  // Folder, settings, logger name and time span are set to other values on purpose, so that each
  // one not replaced by the copy would show in the result.
  auto made = makeWrapper(std::make_unique<StampWriter>(), "/nowhere", otherSettings, unused);
  made->setLoggerName("OTHER");
  made->setTimeSpan(1, 2);
  made->copySettingsFrom(*original);
  // Set after the copy, so this number counts: the name carries "#05" and not "#04".
  made->setFileNumber(5);
  std::string name;
  ASSERT_TRUE(convert(*made, name, {6}));
  // No day folder appears although otherSettings has them on by default, so the settings of the
  // original are in use.
  EXPECT_EQ(name, dir.str() + "/Trace_LOG1_20130917_165813_20130917_165815_#05-1_Motor CAN.txt");
  EXPECT_EQ(made->getTimeSpan(), std::make_pair(kSpanBegin, kSpanEnd));
  // Markers collected by the original are not taken over; just the wrapper's own 6 is there.
  EXPECT_EQ(made->getMarkerNumbers(), std::vector<uint32_t>{6});
  EXPECT_EQ(listener.markers, (std::vector<uint16_t>{9, 6}));
  // The same holds for used names: the file of the original is not among them.
  EXPECT_EQ(made->getUsedNames(), std::set<std::string>{name});
}

TEST(ConversionFileWrapper, ConstructionRefusesNullArguments) {
  // The format info can be passed by reference or by pointer. Both ways refuse a null writer, and
  // the pointer is checked as well.
  const FormatInfo info;
  struct Case {
    std::function<void()> construct;
    const char* text;
  };
  const std::vector<Case> cases = {
      {[&] { ConversionFileWrapper w(nullptr, info); }, "nullptr pointer for IConversionFile"},
      {[&] { ConversionFileWrapper w(nullptr, &info); }, "nullptr pointer for IConversionFile"},
      {[&] { ConversionFileWrapper w(std::make_unique<StampWriter>(), nullptr); }, "nullptr pointer for IFormatInfo"},
  };
  for (const Case& c : cases) {
    try {
      c.construct();
      // Reached if the constructor accepts the null; the test then goes on with the next case.
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const QDException& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(ConversionFileWrapper, DestroyedWhileWritingLeavesNoTemporaryFile) {
  TempDir dir;
  ClientPropertiesWrapper settings = plainSettings();
  FakeOwner owner;
  auto wrapper = makeWrapper(std::make_unique<DirectWriter>(), dir.str(), settings, owner);
  ASSERT_TRUE(wrapper->openTemporaryFile());
  wrapper->write(TimeJump(kFirst));
  // The one entry is the temporary file, so the check after the reset has something to miss.
  EXPECT_EQ(namesIn(dir.str()).size(), 1u);
  // The destructor closes the writer and deletes the file. Data that was never given a final name
  // is not kept.
  wrapper.reset();
  EXPECT_TRUE(namesIn(dir.str()).empty());
}

}  // namespace ConversionFileWrapperTest
