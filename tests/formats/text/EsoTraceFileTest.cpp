// The Eso trace writer: which records become data and events, the stream folders its files move
// into, the side file's exact text for a short stream, and whole conversions read back by the
// independent reader (tests/support/esotraceread.py), which loads the side file with Python's
// json module and re-cuts the data files into the chunks received.
#include "formats/text/EsoTraceFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>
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
#include "support/TempDir.h"

namespace EsoTraceFileTest {

namespace {

using testsupport::TempDir;
using writertest::readWithPython;
using Bytes = std::vector<uint8_t>;
using Messages = std::vector<std::unique_ptr<MessageBase>>;
namespace fs = std::filesystem;

// 05.03.2021 14:07:09.042199 UTC, a Friday.
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42199;
// Time stamps in these tests count microseconds, so a millisecond is 1000 of them; the 42199 in
// kStamp is 42.199 ms and shows as .042 in event times.
constexpr uint64_t kMs = 1000;
constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kDay = 86400 * kSecond;
const std::string kHost = "10.0.0.7";
// The day folders end in a slash because they are put directly in front of file and folder names.
const std::string kFriday = "2021-03-05_Friday/";
const std::string kSaturday = "2021-03-06_Saturday/";

// Builds a received record. The default protocol is the one the writer keeps as data; another one,
// such as ETHPROTO_DLT, is expected to be reported as invalid.
std::unique_ptr<MessageBase> ethernet(uint64_t t, const Bytes& data, ethernetproto_t protocol = ETHPROTO_ESOTRACE) {
  return std::make_unique<EthernetTraceMessage_RX>(t, 0, protocol, data.data(), data.data() + data.size());
}

// The default protocol value is the one whose serial records are expected as data.
// SERIAL_PROTO_TRACECLIENT is used as the counterexample.
std::unique_ptr<MessageBase> serial(uint64_t t, const Bytes& data, int32_t protocol = 4) {
  return std::make_unique<SerialDataTraceMessage>(t, 0, protocol, 0, data.data(), data.data() + data.size());
}

std::unique_ptr<MessageBase> system(uint64_t t, const std::string& text) {
  return std::make_unique<SystemMessage>(SYSMSG_INFO, text, t);
}

// A system text about the writer's own source. Host and port have to match the defaults of
// Settings, since texts naming another address are expected to leave no event.
std::unique_ptr<MessageBase> about(uint64_t t, const std::string& what) {
  return system(t, "EsoTrace client " + kHost + ":5000 " + what);
}

// The time comes first here as in the other helpers, while MarkerMessage takes the number first.
std::unique_ptr<MessageBase> marker(uint64_t t, uint16_t number) { return std::make_unique<MarkerMessage>(number, t); }

// Ascending bytes, so that a shifted or swapped chunk shows in a comparison. The cast wraps after
// 255: from = 250 and n = 8 would give 250 to 255, then 0 and 1.
Bytes counting(size_t n, uint8_t from = 0) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(from + i);
  return bytes;
}

// The time as it stands in file and folder names without separators, in whole seconds of UTC:
// kStamp gives 20210305_140709.
std::string names(uint64_t t) { return timestampToFileNameString(t, false, "UTC0"); }

// Two lower-case digits per byte, high half first, so 10 becomes "0a". This has to stay the
// notation of the Python reader, whose lines are compared as text.
std::string hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// The defaults reappear literally in the expected folder names and side files below, so changing
// one means changing those texts too.
struct Settings {
  std::string channelName = "EsoEth";
  std::string owner = "Test Driver";
  bool separated = false;
  // 1 gives English and 0 German words in the marker part of folder names.
  int32_t language = 1;
  bool markerNames = false;
  // -1 stands for an unknown port, which the side file shows as null.
  int32_t port = 5000;
  std::string vendor = "Harvold Ostrelin GmbH";
  std::string host = kHost;
};

// The writer as the conversion drives it: each output file opened under a temporary name,
// closed, renamed to its final name in its day folder (deleted when empty) and handed over; the
// markers the writer reports are collected per file, as the conversion's wrapper does.
class Conversion : public ostrelin::ConversionFileListener {
 public:
  // The writer is fully set up before the first open. It receives pointers to markers and
  // outputNames, so both sets must live as long as it does. The folder is kept with a trailing
  // slash here because file() builds its paths by plain concatenation, while the writer gets it
  // without one.
  explicit Conversion(const std::string& folder, const Settings& settings = Settings()) : folder_(folder + "/") {
    writer.setMarkerSource(&markers);
    writer.setOutputNameSet(&outputNames);
    writer.addChannel(Channel(BUSID_ETHERNET, 0, 0, settings.channelName));
    writer.init(folder, settings.vendor, "Tavrelo 3", "SN0042", "2.4.1", settings.owner, settings.separated,
                settings.language, settings.markerNames);
    writer.setSource(settings.host, settings.port);
    // An empty zone gives event times in UTC, which the expected side files rely on.
    writer.setTimeZone("");
    writer.addListener(this);
    separated_ = settings.separated;
  }

  // Kept as format id and message id, for example "ESO_TRACE " followed by the number, so a test
  // can check both the count and the reporting format.
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    invalid.push_back(formatId + " " + std::to_string(message.getMessageId()));
  }
  // The number goes into two lists: markers is emptied for each file and is what the writer reads,
  // while reported keeps growing over the whole conversion for the tests to compare.
  void onMarker(uint16_t number) override {
    markers.push_back(number);
    reported.push_back(number);
  }
  void onNewFileRequired() override {}
  int32_t onFileExists(const std::string&) override { return 0; }

  // One output file of the messages; its final path, or "" when it was empty and deleted.
  std::string file(const std::string& dayFolder, const Messages& messages) {
    // The marker list describes one file, so numbers of the file before must be gone before new
    // records are written.
    markers.clear();
    // The counter keeps temporary names apart within one conversion, also when a file before was
    // deleted as empty.
    const std::string temporary = folder_ + "tmp_krnx_trace_" + std::to_string(++files_) + ".esotrace";
    EXPECT_TRUE(writer.open(temporary));
    for (const auto& message : messages) writer.write(*message);
    const bool withData = writer.hasData();
    EXPECT_TRUE(writer.close()) << writer.getLastError();
    // A file without data is removed and not handed over with addFile, so it does not become part
    // of a stream. The empty path tells the caller so.
    if (!withData) {
      fs::remove(temporary);
      return {};
    }
    const auto time = [this](uint64_t t) { return timestampToFileNameString(t, separated_, "UTC0"); };
    // With the default settings a file within one second becomes
    // [ESO_EsoEth]_Test_Driver_20210305_140709_20210305_140709.esotrace. Two files of the same day
    // folder with equal first and last seconds would get the same name, which is why tests with
    // several files space them a second apart.
    const std::string final = folder_ + dayFolder + writer.getPrefix() + "_" + time(writer.getFirstTimeStamp()) + "_" +
                              time(writer.getLastTimeStamp()) + ".esotrace";
    // The rename needs the day folder to exist; for a folder that is already there this does
    // nothing.
    fs::create_directories(folder_ + dayFolder);
    fs::rename(temporary, final);
    // The name is entered before addFile because the writer replaces it in this set when it later
    // moves the file into its stream folder.
    outputNames.insert(final);
    writer.addFile(dayFolder, final);
    // This path holds until the stream is finished. Then the file moves and gets a shorter name,
    // so tests read it either here, before that, or in the stream folder.
    return final;
  }

  // Declared before the writer: its destruction still reads and renames in them.
  std::vector<uint32_t> markers;  // of the current file
  std::set<std::string> outputNames;
  // Numbers from all files of the conversion, unlike markers.
  std::vector<uint32_t> reported;
  std::vector<std::string> invalid;
  EsoTraceFile writer;

 private:
  std::string folder_;
  // A copy of the setting, needed again whenever file() writes times into a final name.
  bool separated_ = false;
  int files_ = 0;
};

// Files below the folder (relative), without folders.
std::set<std::string> filesBelow(const TempDir& dir) {
  // The sorted set makes comparisons independent of the order in which the file system lists
  // entries. Empty folders do not show up in the result.
  std::set<std::string> files;
  for (const std::string& path : testsupport::treeOf(dir.path()))
    if (fs::is_regular_file(dir.path() / path)) files.insert(path);
  return files;
}

// Writes the events as one line that is easy to compare: the kind number, with ":size" for data
// and "#id" for markers. Connect, 10 bytes of data and marker 7 give "0 1:10 3#7".
std::string kindsOf(const EsoTraceFile::EventList& events) {
  std::string text;
  for (const auto& event : events) {
    text += text.empty() ? "" : " ";
    text += std::to_string(event.kind);
    if (event.kind == EsoTraceFile::kData) text += ":" + std::to_string(event.size);
    if (event.kind == EsoTraceFile::kMarker) text += "#" + std::to_string(event.id);
  }
  return text;
}

// The kept events come back whole and in order: times that step back or jump far, kinds,
// sizes and ids at the ends of their ranges, across several blocks and lists joined by append.
TEST(EsoTraceFile, EventListGivesBackEveryEventWhole) {
  using Event = EsoTraceFile::EventInfo;
  // Each entry pushes one field to an end of its range or forces an unusual step from its
  // neighbour. The loop below repeats them, so every such step also occurs at many different
  // places in the blocks.
  const Event edges[] = {
      {kStamp, EsoTraceFile::kConnect, 0, 0},
      {kStamp, EsoTraceFile::kData, 1, 0},                   // no step in time
      {kStamp + 1, EsoTraceFile::kData, UINT32_MAX, 0},      // the largest size
      {kStamp - kDay, EsoTraceFile::kMarker, 0, UINT32_MAX}, // a day back, the largest id
      {UINT64_MAX, EsoTraceFile::kDisconnectError, 7, 9},   // as far as a time goes
      {0, EsoTraceFile::kData, 300, 0},                      // and back to the start
      {5, EsoTraceFile::kNoEvent, 0, 0},                     // kinds the head byte has no room for
      {6, INT32_MIN, 0, 1},
      {7, INT32_MAX, 2, 0},
      {8, 14, 0, 0},
      {9, 15, 0, 0},
  };
  std::vector<Event> expected;
  EsoTraceFile::EventList list;
  EsoTraceFile::EventList other;
  // Far more than one block of each list: the first event of every block stands alone.
  for (size_t i = 0; i < 60000; ++i) {
    // With 11 edges, index 11 starts again at the first one.
    Event event = edges[i % std::size(edges)];
    // The first four entries drift forward by 250 microseconds per index, so index 11 has kStamp +
    // 2750 and the steps differ from round to round. The others stay fixed: adding to UINT64_MAX
    // would wrap round.
    if (i % std::size(edges) < 4) event.timeStamp += i * 250;
    (i < 40000 ? list : other).push_back(event);
    expected.push_back(event);
  }
  // 40000 % 11 is 4, so the second list starts with the event at UINT64_MAX. Its first event has
  // to be readable without anything from the first list.
  EXPECT_EQ(other.front().kind, expected[40000].kind);
  // Appending hands the events over, and the source list must be empty afterwards.
  list.append(std::move(other));
  EXPECT_TRUE(other.empty());
  // Further events continue from the last one appended.
  for (const Event& event : edges) {
    // The next event follows the last appended one, not the last one pushed to this list directly.
    // A wrong starting time after append would show here. The list now holds 60011 events.
    list.push_back(event);
    expected.push_back(event);
  }
  ASSERT_EQ(list.size(), expected.size());
  size_t i = 0;
  for (const Event& event : list) {
    // Stops before expected is read past its end if the iteration yields too many events; the
    // check of i after the loop covers too few.
    ASSERT_LT(i, expected.size());
    const Event& want = expected[i];
    // ASSERT ends the test at the first difference. Once one event is read wrongly, thousands
    // after it could differ as well.
    ASSERT_EQ(event.timeStamp, want.timeStamp) << "event " << i;
    ASSERT_EQ(event.kind, want.kind) << "event " << i;
    ASSERT_EQ(event.size, want.size) << "event " << i;
    ASSERT_EQ(event.id, want.id) << "event " << i;
    ++i;
  }
  EXPECT_EQ(i, expected.size());
  EXPECT_EQ(list.front().timeStamp, expected.front().timeStamp);
  EXPECT_EQ(list.back().kind, expected.back().kind);
  list.clear();
  EXPECT_TRUE(list.empty());
  // Compared with != because that is the operator the range loop above depends on to stop.
  EXPECT_FALSE(list.begin() != list.end());
}

TEST(EsoTraceFile, DescriptionOfTheFormat) {
  // The description is available without a writer; the last check below makes sure an instance
  // reports the same format id.
  const FormatInfo& info = EsoTraceFile::formatDescription();
  EXPECT_EQ(info.id(), "ESO_TRACE");
  EXPECT_STREQ(info.getExtension(), ".esotrace");
  EXPECT_TRUE(info.isBinary());
  EXPECT_FALSE(info.isMultiChannelSupport());
  EXPECT_STREQ(info.getName("de"), "Eso Trace Datei");
  EXPECT_STREQ(info.getName("en"), "Eso Trace File");
  // ASSERT, because the next two lines index the channel types.
  ASSERT_EQ(info.getNumSupportedChannelTypes(), 2);
  EXPECT_EQ(info.getChannelType(0), CH_ETHERNET);
  EXPECT_EQ(info.getChannelType(1), CH_SERIAL);
  EsoTraceFile writer;
  EXPECT_EQ(writer.getFormatInfo().getId(), std::string("ESO_TRACE"));
}

// Each case writes a single file and checks three results together: the raw bytes, the event list
// and the number of reports. A record that is refused must leave no trace in the first two.
TEST(EsoTraceFile, OnlyEsoTraceRecordsBecomeData) {
  struct Case {
    const char* name;
    // A function instead of a list: the messages are held by unique_ptr and cannot be copied out
    // of a braced initializer. Lambdas without captures convert to this pointer type.
    std::vector<std::unique_ptr<MessageBase>> (*messages)();
    std::string fileBytes;
    std::string events;
    size_t invalid;
  };
  const Case cases[] = {
      {"two serial records are concatenated",
       [] {
         // The data file has no separators, so 10 and 20 bytes make 30. Only the events "1:10
         // 1:20" still tell where one record ends.
         Messages m;
         m.push_back(serial(kStamp, Bytes(10, 'a')));
         m.push_back(serial(kStamp + kMs, Bytes(20, 'b')));
         return m;
       },
       std::string(10, 'a') + std::string(20, 'b'), "1:10 1:20", 0},
      {"received and sent Ethernet records",
       [] {
         Messages m;
         m.push_back(ethernet(kStamp, {'r', 'x'}));
         const Bytes tx{'t', 'x'};
         m.push_back(std::make_unique<EthernetTraceMessage_TX>(kStamp + 1, 1, ETHPROTO_ESOTRACE, tx.data(), tx.data() + 2));
         return m;
       },
       "rxtx", "1:2 1:2", 0},
      {"Ethernet of another capture kind is invalid",
       [] {
         Messages m;
         // The three bytes are reported once and left out. The record after it shows that writing
         // goes on normally.
         m.push_back(ethernet(kStamp, {'d', 'l', 't'}, ETHPROTO_DLT));
         m.push_back(ethernet(kStamp + 1, {'!'}));
         return m;
       },
       "!", "1:1", 1},
      {"serial of another protocol is invalid",
       [] {
         Messages m;
         m.push_back(serial(kStamp, {'t', 'c'}, SERIAL_PROTO_TRACECLIENT));
         m.push_back(serial(kStamp + 1, {'!'}));
         return m;
       },
       "!", "1:1", 1},
      {"other messages are dropped unreported",
       [] {
         Messages m;
         const Bytes can{0x01, 0x02};
         // System texts that do not concern the source are skipped without a call to
         // onInvalidMessage, hence 0 invalid despite two such messages.
         m.push_back(system(kStamp, "unrelated text"));
         m.push_back(std::make_unique<SystemMessage>(SYSMSG_INFO, "x", kStamp));
         m.push_back(serial(kStamp + 1, {'!'}));
         return m;
       },
       "!", "1:1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Conversion conversion(dir.str());
    // Read while the conversion still exists: its end would finish the stream and move the file
    // away from this path.
    const std::string path = conversion.file("", c.messages());
    EXPECT_EQ(testsupport::readFile(path), c.fileBytes);
    EXPECT_EQ(kindsOf(conversion.writer.getCurrentStream().events), c.events);
    EXPECT_EQ(conversion.invalid.size(), c.invalid);
    // The first 10 characters are the format id with the space after it.
    for (const std::string& text : conversion.invalid) EXPECT_EQ(text.substr(0, 10), "ESO_TRACE ");
  }
}

// The writer follows whether the source is connected, and the cases check that state through the
// events. Data alone counts as being connected, so "Connection lost" after a data byte is an
// event, but the same text at the start or after another disconnect is not.
TEST(EsoTraceFile, ConnectionTextsAndMarkersBecomeEvents) {
  // Steps: 'S' a system text about the source (or 'O' one about another), 'D' one data byte,
  // 'M' a marker with the number in the text.
  struct Step {
    char what;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // In the notation of kindsOf: "0 1:1 4" is a connect, one byte of data and a disconnect of
    // kind 4.
    std::string events;
    // Markers passed on to the listener. They have to be the same ones that became events: in the
    // case with markers 3 and 7, the first comes before any event and is in neither list.
    std::vector<uint32_t> reported;
  };
  // Each disconnect text has its own kind. "Connection lost" is also the beginning of "Connection
  // lost (shutdown)", so the two cases, 9 and 8, check that the longer text is not taken for the
  // shorter one.
  const std::vector<Case> cases = {
      {"connect, data, removed", {{'S', "connected"}, {'D', ""}, {'S', "removed"}}, "0 1:1 4", {}},
      {"receive timed out", {{'S', "connected"}, {'D', ""}, {'S', "receive timed out"}}, "0 1:1 5", {}},
      {"stopping server", {{'S', "connected"}, {'D', ""}, {'S', "stopping server"}}, "0 1:1 6", {}},
      {"connection lost at shutdown", {{'S', "connected"}, {'D', ""}, {'S', "Connection lost (shutdown)"}},
       "0 1:1 8", {}},
      {"connection lost", {{'D', ""}, {'S', "Connection lost"}}, "1:1 9", {}},
      {"a disconnect while not connected is none", {{'S', "Connection lost"}, {'S', "removed"}, {'D', ""}}, "1:1", {}},
      {"a second disconnect is none", {{'D', ""}, {'S', "removed"}, {'S', "Connection lost"}}, "1:1 4", {}},
      {"texts about another source are none", {{'O', "connected"}, {'D', ""}, {'O', "removed"}}, "1:1", {}},
      {"unknown texts about the source are none", {{'S', "says hello"}, {'D', ""}}, "1:1", {}},
      {"a marker before any event is none and unreported", {{'M', "3"}, {'D', ""}, {'M', "7"}}, "1:1 3#7", {7}},
      {"a marker while disconnected is none", {{'D', ""}, {'S', "removed"}, {'M', "4"}}, "1:1 4", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Conversion conversion(dir.str());
    Messages messages;
    uint64_t t = kStamp;
    for (const Step& step : c.steps) {
      // Every step gets its own millisecond, the first one at kStamp + 1 ms.
      t += kMs;
      if (step.what == 'S') messages.push_back(about(t, step.text));
      // The address differs from kHost in its last digit alone, so a loose comparison of the host
      // would be noticed.
      if (step.what == 'O') messages.push_back(system(t, "EsoTrace client 10.0.0.8:5000 " + step.text));
      if (step.what == 'D') messages.push_back(ethernet(t, {'d'}));
      if (step.what == 'M') messages.push_back(marker(t, static_cast<uint16_t>(std::stoi(step.text))));
    }
    conversion.file("", messages);
    EXPECT_EQ(kindsOf(conversion.writer.getCurrentStream().events), c.events);
    EXPECT_EQ(conversion.reported, c.reported);
  }
}

// Fixes the side file character by character, with tabs and CRLF line ends, and then lets the
// independent reader interpret the same file. The first check catches any change of layout, the
// second shows that the content still fits the data.
TEST(EsoTraceFile, SideFileOfAShortStream) {
  TempDir dir;
  const Bytes first = counting(100);
  const Bytes second(50, 'Z');
  {
    Conversion conversion(dir.str());
    Messages messages;
    messages.push_back(about(kStamp, "connected"));
    // 1 ms after the connect, so its time is .043. The next record comes 3 ms later and is written
    // as a "dtime" with "ms":3 instead of a full time.
    messages.push_back(ethernet(kStamp + 1 * kMs, first));
    messages.push_back(ethernet(kStamp + 4 * kMs, second));
    messages.push_back(marker(kStamp + 5 * kMs, 7));
    messages.push_back(about(kStamp + 6 * kMs, "removed"));
    conversion.file("", messages);
    EXPECT_EQ(conversion.reported, std::vector<uint32_t>{7});
  }  // the stream is finished when the writer goes
  // The folder carries start and end time because the first and last event differ, here by 6 ms.
  // Both read 140709 since names stop at seconds. A stream with a single time stamp gets just one
  // time, as in the folder reuse test.
  const std::string folder = "[ESO_EsoEth]_Test_Driver_20210305_140709_20210305_140709/";
  EXPECT_EQ(filesBelow(dir), (std::set<std::string>{folder + "20210305_140709_20210305_140709.esotrace",
                                                     folder + "JSON_20210305_140709_20210305_140709.json"}));
  // 100 and 50 bytes back to back; the side file gives this total as its size, and the marker and
  // disconnect behind the data have offset 150.
  std::string data(first.begin(), first.end());
  data += std::string(second.begin(), second.end());
  EXPECT_EQ(testsupport::readFile(dir.path() / (folder + "20210305_140709_20210305_140709.esotrace")), data);
  const std::string sideFile = dir.file(folder + "JSON_20210305_140709_20210305_140709.json");
  // The first data event has a full time and an offset. The one directly after it has just its
  // step and size, so its place follows by adding up: 0 + 100 = 100. Marker and disconnect carry
  // full times again.
  EXPECT_EQ(testsupport::readFile(sideFile),
            "{\r\n"
            "\t\"logger\" : {\r\n"
            "\t\t\"vendor\" : \"Harvold Ostrelin GmbH\",\r\n"
            "\t\t\"product\" : \"Tavrelo 3\",\r\n"
            "\t\t\"serial\" : \"SN0042\",\r\n"
            "\t\t\"version\" : \"2.4.1\",\r\n"
            "\t\t\"owner\" : \"Test Driver\"\r\n"
            "\t},\r\n"
            "\t\"session\" : {\r\n"
            "\t\t\"start\" : \"2021-03-05T14:07:09.042Z\",\r\n"
            "\t\t\"end\" : \"2021-03-05T14:07:09.048Z\",\r\n"
            "\t\t\"pre-cut\" : false,\r\n"
            "\t\t\"post-cut\" : false,\r\n"
            "\t\t\"prev-data-set\" : \"\",\r\n"
            "\t\t\"next-data-set\" : \"\"\r\n"
            "\t}\r\n"
            ",\r\n"
            "\t\"stream\" : {\r\n"
            "\t\t\"file\" : {\r\n"
            "\t\t\t\"basename\" : \"????????_??????_????????_??????\",\r\n"
            "\t\t\t\"digits\" : 0,\r\n"
            "\t\t\t\"suffix\" : \".esotrace\",\r\n"
            "\t\t\t\"size\" : 150,\r\n"
            "\t\t\t\"md5\" : \"e09466f275d95a7c3287c4b3d93cbf6c\"\r\n"
            "\t\t},\r\n"
            "\t\t\"source\" : {\r\n"
            "\t\t\t\"host\" : \"10.0.0.7\",\r\n"
            "\t\t\t\"port\" : 5000\r\n"
            "\t\t},\r\n"
            "\t\t\"events\" : [\r\n"
            "\t\t\t{\"event\":\"connect\", \"ts\":\"2021-03-05T14:07:09.042Z\", \"offset\":0},\r\n"
            "\t\t\t{\"event\":\"time\", \"ts\":\"2021-03-05T14:07:09.043Z\", \"offset\":0, \"size\":100},\r\n"
            "\t\t\t{\"event\":\"dtime\", \"ms\":3, \"size\":50},\r\n"
            "\t\t\t{\"event\":\"marker\", \"ts\":\"2021-03-05T14:07:09.047Z\", \"offset\":150, \"description\":\"\", "
            "\"id\":7},\r\n"
            "\t\t\t{\"event\":\"disconnect\", \"ts\":\"2021-03-05T14:07:09.048Z\", \"offset\":150, \"reason\":\"end\"}\r\n"
            "\t\t]\r\n"
            "\r\n"
            "\t}\r\n"
            "\r\n"
            "}\r\n");
  // The reader works out the offset that "dtime" leaves out: "+3 100 50" is 3 ms later, at byte
  // 100, 50 bytes long. "files 1 0 150" gives the number of files, the index digits and the total
  // size.
  EXPECT_EQ(readWithPython(dir, KRNX_ESOTRACEREAD_SCRIPT, sideFile),
            (std::vector<std::string>{
                "logger Harvold Ostrelin GmbH|Tavrelo 3|SN0042|2.4.1|Test Driver",
                "session 2021-03-05T14:07:09.042Z 2021-03-05T14:07:09.048Z false false |",
                "source 10.0.0.7 5000",
                "files 1 0 150",
                "connect 2021-03-05T14:07:09.042Z 0",
                "data 2021-03-05T14:07:09.043Z 0 100 " + hex(first),
                "data +3 100 50 " + hex(second),
                "marker 2021-03-05T14:07:09.047Z 150 7",
                "disconnect 2021-03-05T14:07:09.048Z 150 end",
            }));
}

// The file counts sit on both sides of the limits: one file has no index, 3 files need one digit
// and 11 files need two, since the last index is 10.
TEST(EsoTraceFile, FilesOfAStreamAreIndexed) {
  struct Case {
    size_t files;
    int32_t digits;
  };
  for (const Case& c : {Case{1, 0}, Case{3, 1}, Case{11, 2}}) {
    SCOPED_TRACE(std::to_string(c.files) + " files");
    TempDir dir;
    std::set<std::string> expected;
    {
      Conversion conversion(dir.str());
      for (size_t i = 0; i < c.files; ++i) {
        Messages messages;
        // File i holds i + 1 bytes, so every file differs in size and the total is n(n + 1)/2: 6
        // bytes for 3 files, 66 for 11. The steps of one second keep the final names apart.
        messages.push_back(ethernet(kStamp + i * kSecond, counting(i + 1)));
        conversion.file("", messages);
      }
      // Finished explicitly, while the conversion is still there to be asked for its names and its
      // stream. The destructor that follows must not add or rename anything more, which the file
      // comparison after the block checks.
      conversion.writer.finishStreams();
      // The time of the last file. With one file it equals kStamp, and the folder and side file
      // then carry a single time.
      const uint64_t last = kStamp + (c.files - 1) * kSecond;
      const std::string folder =
          "[ESO_EsoEth]_Test_Driver_" + names(kStamp) + (c.files > 1 ? "_" + names(last) : "") + "/";
      for (size_t i = 0; i < c.files; ++i) {
        const uint64_t t = kStamp + i * kSecond;
        std::string index = c.files == 1 ? "" : "_" + std::to_string(i);
        // Pads to the width of the largest index by inserting behind the underscore: "_3" becomes
        // "_03" with 11 files, while "_10" stays.
        if (c.files > 10 && i < 10) index.insert(1, "0");
        expected.insert(folder + names(t) + "_" + names(t) + index + ".esotrace");
      }
      std::set<std::string> moved;
      // Built before the side file joins expected, because outputNames lists data files and has
      // full paths.
      for (const std::string& name : expected) moved.insert(dir.file(name));
      EXPECT_EQ(conversion.outputNames, moved);  // the conversion's list follows the files
      EXPECT_EQ(conversion.writer.getCurrentStream().digits, c.digits);
      expected.insert(folder + "JSON_" + names(kStamp) + (c.files > 1 ? "_" + names(last) : "") + ".json");
    }
    EXPECT_EQ(filesBelow(dir), expected);
    // The side file sorts last: all names share the folder, and "J" comes after the digits that
    // start the data files.
    const std::vector<std::string> read = readWithPython(dir, KRNX_ESOTRACEREAD_SCRIPT, dir.file(*expected.rbegin()));
    // Guards read[3]; on failure the last line of the reader is shown as the reason.
    ASSERT_GE(read.size(), 4u) << (read.empty() ? "" : read.back());
    EXPECT_EQ(read[3], "files " + std::to_string(c.files) + " " + std::to_string(c.digits) + " " +
                           std::to_string(c.files * (c.files + 1) / 2));
  }
}

// A new day folder starts a new stream. Friday has two files and Saturday one, and the connection
// lasts over the change of day, so the connect is found in the first stream and the disconnect in
// the second.
TEST(EsoTraceFile, DayFoldersMakeStreamsThatNameEachOther) {
  TempDir dir;
  {
    Conversion conversion(dir.str());
    Messages friday1;
    friday1.push_back(about(kStamp, "connected"));
    friday1.push_back(ethernet(kStamp + kMs, {1, 2, 3}));
    conversion.file(kFriday, friday1);
    Messages friday2;
    // A serial record in the same stream as the Ethernet one before. It follows 999 ms after that
    // chunk, which the reader shows as "+999" although the two are in different files.
    friday2.push_back(serial(kStamp + kSecond, {4, 5, 6, 7}));
    conversion.file(kFriday, friday2);
    Messages saturday;
    saturday.push_back(ethernet(kStamp + kDay, {8, 9, 10, 11, 12}));
    saturday.push_back(about(kStamp + kDay + kMs, "removed"));
    // The changed day folder makes the writer finish Friday's stream, so its files already have
    // their indexed names below while Saturday's stream is still open.
    conversion.file(kSaturday, saturday);
    // The stream of the day before is finished by the first file of the next day.
    EXPECT_EQ(conversion.writer.getPreviousStream().files,
              (std::vector<std::string>{dir.file(kFriday + "[ESO_EsoEth]_Test_Driver_20210305_140709_20210305_140710/"
                                                           "20210305_140709_20210305_140709_0.esotrace"),
                                        dir.file(kFriday + "[ESO_EsoEth]_Test_Driver_20210305_140709_20210305_140710/"
                                                           "20210305_140710_20210305_140710_1.esotrace")}));
  }
  const std::string fridayStream = kFriday + "[ESO_EsoEth]_Test_Driver_20210305_140709_20210305_140710/";
  const std::string saturdayStream = kSaturday + "[ESO_EsoEth]_Test_Driver_20210306_140709_20210306_140709/";
  // The end time in the name is that of the second file, 14:07:10, not that of the first.
  const std::string fridaySide = fridayStream + "JSON_20210305_140709_20210305_140710.json";
  const std::string saturdaySide = saturdayStream + "JSON_20210306_140709_20210306_140709.json";
  EXPECT_EQ(filesBelow(dir), (std::set<std::string>{fridayStream + "20210305_140709_20210305_140709_0.esotrace",
                                                    fridayStream + "20210305_140710_20210305_140710_1.esotrace",
                                                    fridaySide,
                                                    saturdayStream + "20210306_140709_20210306_140709.esotrace",
                                                    saturdaySide}));
  const std::vector<std::string> friday = readWithPython(dir, KRNX_ESOTRACEREAD_SCRIPT, dir.file(fridaySide));
  const std::vector<std::string> saturday = readWithPython(dir, KRNX_ESOTRACEREAD_SCRIPT, dir.file(saturdaySide));
  // Skips the logger line, which other tests cover. The session ends with "false true": not cut
  // before, cut after. The path to the next side file climbs two levels, out of the stream folder
  // and the day folder. Offsets run on through the files, so the second chunk starts at 3 and the
  // total is 7.
  EXPECT_EQ(std::vector<std::string>(friday.begin() + 1, friday.end()),
            (std::vector<std::string>{"session 2021-03-05T14:07:09.042Z 2021-03-05T14:07:10.042Z false true |../../" +
                                          saturdaySide,
                                      "source 10.0.0.7 5000", "files 2 1 7", "connect 2021-03-05T14:07:09.042Z 0",
                                      "data 2021-03-05T14:07:09.043Z 0 3 010203", "data +999 3 4 04050607"}));
  // The counterpart: "true false", with the path leading back to Friday. Offsets start again at 0,
  // and the disconnect follows the 5 bytes at offset 5.
  EXPECT_EQ(std::vector<std::string>(saturday.begin() + 1, saturday.end()),
            (std::vector<std::string>{"session 2021-03-06T14:07:09.042Z 2021-03-06T14:07:09.043Z true false ../../" +
                                          fridaySide + "|",
                                      "source 10.0.0.7 5000", "files 1 0 5", "data 2021-03-06T14:07:09.042Z 0 5 08090a0b0c",
                                      "disconnect 2021-03-06T14:07:09.043Z 5 end"}));
}

TEST(EsoTraceFile, EventsWithoutDataLeaveNoFiles) {
  // Every file of such a conversion is empty and deleted: its events have no stream to go to.
  TempDir dir;
  {
    Conversion conversion(dir.str());
    Messages messages;
    messages.push_back(about(kStamp, "connected"));
    messages.push_back(about(kStamp + kMs, "removed"));
    // A connect and a disconnect are events but no data, so the file is deleted and file() returns
    // an empty path.
    EXPECT_EQ(conversion.file("", messages), "");
  }
  EXPECT_EQ(filesBelow(dir), std::set<std::string>{});
}

TEST(EsoTraceFile, StreamFolderNamesAreNeverReused) {
  TempDir dir;
  // One time, because the single record below is both start and end of the stream.
  const std::string name = "[ESO_EsoEth]_Test_Driver_20210305_140709";
  // Empty folders are enough to take a name. With the plain name and "_#2" gone, the stream has to
  // go to "_#3".
  fs::create_directories(dir.path() / name);
  fs::create_directories(dir.path() / (name + "_#2"));
  {
    Conversion conversion(dir.str());
    Messages messages;
    messages.push_back(ethernet(kStamp, {1}));
    conversion.file("", messages);
  }
  // The suffix belongs to the folder alone; the data file and the side file keep their usual
  // names.
  EXPECT_EQ(filesBelow(dir), (std::set<std::string>{name + "_#3/20210305_140709_20210305_140709.esotrace",
                                                    name + "_#3/JSON_20210305_140709.json"}));
}

// The folder name ends with the first and last marker number, joined by a word in the chosen
// language, or with one number if there is just one marker. 3, 5 and 9 give "_Marker_3_to_9",
// where 5 is not mentioned.
TEST(EsoTraceFile, MarkerNumbersInStreamFolderNames) {
  struct Case {
    const char* name;
    bool markerNames;
    int32_t language;
    std::vector<uint16_t> markers;
    std::string ending;
  };
  const Case cases[] = {
      {"English range", true, 1, {3, 5, 9}, "_Marker_3_to_9"},
      {"German range", true, 0, {3, 5, 9}, "_Marker_3_bis_9"},
      {"one marker", true, 1, {4}, "_Marker_4"},
      {"setting off", false, 1, {3, 5}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Settings settings;
    settings.markerNames = c.markerNames;
    settings.language = c.language;
    // Without an owner, its part of the name and the underscore before it disappear.
    settings.owner = "";
    {
      Conversion conversion(dir.str(), settings);
      Messages messages;
      // Data comes first because a marker before any event would be dropped.
      messages.push_back(ethernet(kStamp, {1}));
      // The number also sets the time, marker 3 at kStamp + 3 ms. The last event then differs from
      // the first, which puts the end time into the folder name.
      for (uint16_t number : c.markers) messages.push_back(marker(kStamp + number * kMs, number));
      conversion.file("", messages);
    }
    const std::string folder = "[ESO_EsoEth]_20210305_140709_20210305_140709" + c.ending + "/";
    EXPECT_EQ(filesBelow(dir), (std::set<std::string>{folder + "20210305_140709_20210305_140709.esotrace",
                                                      folder + "JSON_20210305_140709_20210305_140709.json"}));
  }
}

TEST(EsoTraceFile, EventTimesAndDeltas) {
  struct TimeCase {
    std::string zone;
    uint64_t timeStamp;
    std::string expected;
  };
  // The hour is that of the zone while the "Z" stays. For CET the March stamp is one hour ahead of
  // UTC, 15:07, and the one 120 days later, on 3 July, two hours ahead because of summer time,
  // 16:07.
  const TimeCase times[] = {
      {"", kStamp, "2021-03-05T14:07:09.042Z"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kStamp, "2021-03-05T15:07:09.042Z"},  // wall-clock time of the zone
      {"CET-1CEST,M3.5.0,M10.5.0/3", kStamp + 120 * kDay, "2021-07-03T16:07:09.042Z"},
      {"no zone", kStamp, "1970-01-01T00:00:00.042Z"},  // cannot be converted
  };
  for (const TimeCase& c : times) {
    EsoTraceFile writer;
    writer.setTimeZone(c.zone);
    EXPECT_EQ(writer.formatEventTime(c.timeStamp), c.expected) << c.zone;
  }
  struct DeltaCase {
    uint64_t timeStamp;
    uint64_t previous;
    uint64_t expected;
  };
  // The step is the difference divided down to whole milliseconds, not the difference of two
  // rounded times. 2999 microseconds give 2, although the displayed times .042 and .045 are 3
  // apart. 999 would give 0 and is raised to 1, while two zero stamps stay at 0.
  const DeltaCase deltas[] = {
      {kStamp + 999, kStamp, 1},  // the same millisecond counts as one
      {kStamp + 2999, kStamp, 2},
      {kStamp + 1000 * kMs, kStamp, 1000},
      {0, 0, 0},
  };
  for (const DeltaCase& c : deltas)
    EXPECT_EQ(EsoTraceFile::formatDeltaMs(c.timeStamp, c.previous), c.expected) << c.timeStamp - c.previous;
}

// The path is asked for before any file exists. The folder shows the times of 1 January 1970 in
// their place and the file name a "?" for each digit, so the text has the length of a real path in
// either time format.
TEST(EsoTraceFile, LongestPathOfADayFolder) {
  for (const bool separated : {false, true}) {
    Settings settings;
    settings.separated = separated;
    TempDir dir;
    Conversion conversion(dir.str(), settings);
    const std::string times = separated ? "[1970-01-01]_00.00.00_[1970-01-01]_00.00.00" : "19700101_000000_19700101_000000";
    // "?" runs before "-" written as "?\?": they would read as trigraphs.
    const std::string pattern =
        separated ? "[??\?\?-?\?-?\?]_??.??.??_[??\?\?-?\?-?\?]_??.??.??" : "????????_??????_????????_??????";
    // The double slash between folder and file name is part of the expected text, so it has to
    // match literally.
    EXPECT_EQ(conversion.writer.getLongestOutputPath(kFriday),
              dir.str() + "/" + kFriday + "[ESO_EsoEth]_Test_Driver_" + times + "//" + pattern + ".esotrace");
  }
}

TEST(EsoTraceFile, TextsOfTheRecordingKeepTheSideFileJson) {
  struct Case {
    const char* name;
    Settings settings;
    std::string product;
    std::string logger;  // as the reader shows the texts back
    std::string source;
  };
  Settings unknownPort;
  unknownPort.port = -1;
  Settings odd;
  // Quotes and an umlaut in UTF-8, which must come back unchanged in meaning.
  odd.vendor = "Harvold \"H\" M\xC3\xBCller";
  // A backslash and a line end, both of which JSON accepts inside a string only when escaped.
  odd.host = "ho\\st\n";
  const Case cases[] = {
      {"unknown source port", unknownPort, "Tavrelo 3",
       "logger Harvold Ostrelin GmbH|Tavrelo 3|SN0042|2.4.1|Test Driver", "source 10.0.0.7 null"},
      {"quotes, backslashes, line ends, control and stray bytes", odd, "Tav\x01relo\r\n\t3\xFF",
       R"(logger Harvold "H" M\xfcller|Tav\x01relo\r\n\t3\ufffd|SN0042|2.4.1|Test Driver)", R"(source ho\\st\n 5000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      Conversion conversion(dir.str(), c.settings);
      // A second init, before any file is opened, sets the product, which Settings has no field
      // for. The remaining values repeat those of the constructor.
      conversion.writer.init(dir.str(), c.settings.vendor, c.product, "SN0042", "2.4.1", "Test Driver", false, 1, false);
      Messages messages;
      messages.push_back(ethernet(kStamp, {1, 2}));
      conversion.file("", messages);
    }
    std::string sideFile;
    for (const std::string& path : filesBelow(dir))
      if (path.find("/JSON_") != std::string::npos) sideFile = dir.file(path);
    const std::vector<std::string> read = readWithPython(dir, KRNX_ESOTRACEREAD_SCRIPT, sideFile);
    // Guards read[0] and read[2], and shows the reader's last line if the side file could not be
    // loaded.
    ASSERT_GE(read.size(), 3u) << (read.empty() ? "" : read.back());
    EXPECT_EQ(read[0], c.logger);
    EXPECT_EQ(read[2], c.source);
    // The data event stands behind all the odd texts in the file, so finding it intact shows that
    // none of them broke the JSON around it.
    EXPECT_EQ(read.back(), "data 2021-03-05T14:07:09.042Z 0 2 0102");
  }
}

// Channel and owner are free text but must end up in one folder name. A slash left in "Eth/1"
// would make two nested folders; it becomes "Eth_1". Backslashes, spaces and line ends in the
// cases turn into underscores too, and the byte E4 of the code page becomes the UTF-8 pair C3 A4.
TEST(EsoTraceFile, NamesMakeOneFolderOfTheStream) {
  struct Case {
    const char* name;
    std::string channel;
    std::string owner;
    std::string prefix;
  };
  const Case cases[] = {
      {"separator in the channel name", "Eth/1", "", "[ESO_Eth_1]"},
      {"separators in channel and owner", "Eso\\Trace", "Team A/B", "[ESO_Eso_Trace]_Team_A_B"},
      {"line end in the owner", "Eth", "Kim\nLee", "[ESO_Eth]_Kim_Lee"},
      {"channel name in its code page", "Kanal \xE4", "", "[ESO_Kanal \xC3\xA4]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Settings settings;
    settings.channelName = c.channel;
    settings.owner = c.owner;
    {
      Conversion conversion(dir.str(), settings);
      // The prefix is known from the settings alone, before the first file is written.
      EXPECT_EQ(conversion.writer.getPrefix(), c.prefix);
      Messages messages;
      messages.push_back(ethernet(kStamp, {1}));
      conversion.file("", messages);
    }
    const std::string folder = c.prefix + "_20210305_140709/";
    EXPECT_EQ(filesBelow(dir), (std::set<std::string>{folder + "20210305_140709_20210305_140709.esotrace",
                                                      folder + "JSON_20210305_140709.json"}));
  }
}

// A recording over two days in several files per day, chunks of random sizes from serial and
// Ethernet records, markers between them: the reader cuts each stream's files back into the
// chunks received.
TEST(EsoTraceFile, ConversionComesBackChunkByChunk) {
  // A fixed seed gives the same recording in each run. Values are taken from mt19937 with %, not
  // through a distribution, because the generator's sequence is set by the standard and a
  // distribution's results are not.
  const uint32_t seed = 20260611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  TempDir dir;
  // One list of chunks per day, as each day folder becomes a stream of its own.
  std::vector<std::vector<std::string>> expectedChunks(2);
  std::vector<std::string> sideFiles;
  {
    Conversion conversion(dir.str());
    uint64_t t = kStamp;
    uint16_t markerNumber = 1;
    for (int day = 0; day < 2; ++day) {
      // Back to the start of the day, whatever the files of the day before added to t.
      t = kStamp + day * kDay;
      const int files = 1 + static_cast<int>(random() % 3);
      for (int f = 0; f < files; ++f) {
        t += kSecond;  // files of one second would get the same final name
        Messages messages;
        // The source connects once, so Saturday's stream begins without a connect event.
        if (day == 0 && f == 0) messages.push_back(about(t, "connected"));
        const int chunks = 5 + static_cast<int>(random() % 200);
        for (int i = 0; i < chunks; ++i) {
          // 1 to 5000 microseconds: times rise strictly, and many steps are shorter than the
          // millisecond that the side file can show.
          t += 1 + random() % 5000;
          // 1 to 300 bytes, so there is no empty chunk.
          Bytes data(1 + random() % 300);
          for (auto& b : data) b = static_cast<uint8_t>(random());
          // "size hex", the same form that is put together from the reader's lines below.
          expectedChunks[day].push_back(std::to_string(data.size()) + " " + hex(data));
          messages.push_back(random() % 2 == 0 ? ethernet(t, data) : serial(t, data));
          // About one chunk in 40 is followed by a marker with a time of its own. It interrupts
          // the row of data events, so the reader must find the right place in the data again
          // afterwards.
          if (random() % 40 == 0) messages.push_back(marker(++t, markerNumber++));
        }
        conversion.file(day == 0 ? kFriday : kSaturday, messages);
      }
    }
  }
  // The paths come sorted, Friday's folder before Saturday's, so the position in sideFiles equals
  // the day.
  for (const std::string& path : filesBelow(dir))
    if (path.find("/JSON_") != std::string::npos) sideFiles.push_back(path);
  // ASSERT, because both entries are used as indexes in the loop below.
  ASSERT_EQ(sideFiles.size(), 2u);
  for (int day = 0; day < 2; ++day) {
    std::vector<std::string> chunks;
    for (const std::string& line : readWithPython(dir, KRNX_ESOTRACEREAD_SCRIPT, dir.file(sideFiles[day]))) {
      // rfind with position 0 tests just the beginning of the line.
      if (line.rfind("data ", 0) == 0) {
        // "data TS OFFSET SIZE HEX": the chunk without its time and place
        std::istringstream fields(line);
        // Time and offset are read to get past them. The comparison is about the chunks, whose
        // times may be rounded in the side file.
        std::string word, ts, offset, size, bytes;
        fields >> word >> ts >> offset >> size >> bytes;
        chunks.push_back(size + " " + bytes);
      } else if (line.rfind("error", 0) == 0 || line.rfind("status", 0) == 0) {
        // Messages of the reader join the list, so a failed run differs from the expected chunks
        // and shows its reason in the output.
        chunks.push_back(line);
      }
    }
    EXPECT_EQ(chunks, expectedChunks[day]) << sideFiles[day];
  }
}

}  // namespace

}  // namespace EsoTraceFileTest
