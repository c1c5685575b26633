// The text and raw writers as a conversion gets them: made by the built-in registrations, set up
// by the writer manager from the client settings, wrapped, fed, closed and renamed. Each case
// shows that its format's setting arrived by what the writer then writes, read back by the
// format's independent reader (tests/support).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MostTestMessages.h"
#include "WriterTestSupport.h"
#include "client/OutputFormatRegistration.h"
#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/manager/ManagerTestSupport.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/TempDir.h"

namespace WritersThroughManagerTest {

namespace {

using managertest::FakeImage;
using managertest::SetChannel;
using mosttest::Bytes;
using testsupport::TempDir;
using Messages = std::vector<std::shared_ptr<MessageBase>>;
namespace fs = std::filesystem;

// 05.03.2021 14:07:09.042199 UTC, a Friday; and its midnight.
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42199;
// 50829 seconds before the second of kStamp, which is 14 hours, 7 minutes and 9 seconds.
constexpr uint64_t kMidnight = 1614902400ULL * 1000000ULL;
// Message times are in microseconds, so this and the next two constants are counts of them.
constexpr uint64_t kMs = 1000;
constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kDay = 86400 * kSecond;
// 100 ns units from 1601 to 1970: the time base of MOST image records.
constexpr uint64_t kImgEpoch = 116444736000000000ULL;

// One microsecond is ten units of 100 ns, hence the factor, added to the shift between the two
// epochs.
std::string img(uint64_t t) { return std::to_string(kImgEpoch + t * 10); }

// Builds a received CAN message without data by having the message factory decode a raw record.
// The factories must be registered before createMessage can find the one for this record type.
std::shared_ptr<MessageBase> can(uint64_t t, uint8_t channel, uint32_t id) {
  registerAllMessageFactories();
  Bytes payload{channel, 0 /* received */, 0, 0 /* no data */};
  msgtest::append32(payload, id);
  const Bytes record = msgtest::buildRecord(MSGID_CAN_EXT, t, payload);
  return std::shared_ptr<MessageBase>(createMessage(record.data(), record.size()).release());
}

// The data is passed as a half-open range, from its first byte to one past its last.
std::shared_ptr<MessageBase> esoData(uint64_t t, const Bytes& data) {
  return std::make_shared<EthernetTraceMessage_RX>(t, 0, ETHPROTO_ESOTRACE, data.data(), data.data() + data.size());
}

// Takes the time first like the other helpers here, while the MarkerMessage constructor takes the
// number first.
std::shared_ptr<MessageBase> marker(uint64_t t, uint16_t number) { return std::make_shared<MarkerMessage>(number, t); }

// Sets up a manager with one writer per test step. The manager is given the settings, the image
// and the databases by reference or pointer and writes into the directory, so it is declared after
// them and destroyed before them.
class WritersThroughManager : public ::testing::Test {
 protected:
  // The refusal texts are compared literally, so the language is fixed. Day folders are off unless
  // a test turns them on.
  void SetUp() override {
    registerOutputFormats();
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
    settings_.setConvertedFilesInSubDirsActive(0);
  }

  // One output writer for the channels (each named so by the logger) in a set of one span;
  // false when the manager refused.
  bool makeWriter(const std::vector<SetChannel>& channels, const std::string& name = "Bus",
                  bool microseconds = false) {
    // Channel list and set start empty on each call, so one test can call this several times.
    image_.getChannelList().clear();
    for (const SetChannel& c : channels) image_.addChannel(c.chType, c.index, name);
    set_ = ConversionSet();
    managertest::addChannels(set_, channels);
    // Three days, so that messages a day after kStamp still lie in the span.
    set_.addTimeSpan(kMidnight, kMidnight + 3 * kDay, 0);
    set_.validate(image_);
    manager_ = std::make_unique<TraceFileManager>(nullptr, settings_, &image_, &databases_);
    // Set before the writers are created, so that they are made with the wanted resolution.
    manager_->setMicrosecondTimeStamps(microseconds);
    if (!manager_->createTraceFiles(set_, dir_.str())) return false;
    // All channels must end up in a single file; false therefore also means that they were spread
    // over several or gave none.
    if (manager_->getTraceFiles().size() != 1) return false;
    // The wrapper belongs to the manager. It is valid only after a true result and until the
    // manager is replaced or reset.
    wrapper_ = manager_->getTraceFiles().at(0);
    // A zone without offset, so that times in names do not depend on the machine.
    wrapper_->setTimeZone("UTC0");
    return true;
  }

  // One output file of the messages, closed and renamed; its final path.
  std::string file(const Messages& messages) {
    // The messages go to a temporary file first; its final name is known once their times are, and
    // comes back through finalName. On a failure the name may be empty, which the caller has to
    // check.
    EXPECT_TRUE(wrapper_->openTemporaryFile());
    for (const auto& message : messages) wrapper_->write(*message);
    std::string finalName;
    EXPECT_TRUE(wrapper_->renameToFinalName(finalName)) << wrapper_->getLastError().second;
    return finalName;
  }

  TempDir dir_;
  ClientPropertiesWrapper settings_;
  FakeImage image_;
  DatabaseAssignmentList databases_;
  ConversionSet set_;
  std::unique_ptr<TraceFileManager> manager_;
  ConversionFileWrapper* wrapper_ = nullptr;
};

TEST_F(WritersThroughManager, EachFormatWritesByTheSettingsItWasGiven) {
  const Bytes raw{1, 2, 3, 4, 5, 6, 7, 8};
  // The messages go through the writer, and expected holds what the reader script prints for the
  // finished file.
  struct Case {
    const char* name;
    SetChannel channel;
    std::function<void(ClientPropertiesWrapper&)> configure;
    bool microseconds;
    Messages messages;
    const char* reader;
    std::vector<std::string> expected;
  };
  // The pseudo frame's data shows how the settings are packed. Function 0x1F3 keeps its low byte
  // f3, 0x0A5 appears as the digits 0a5, and marker 0x0102 ends the used bytes with its low byte
  // first, as 0201. Zeros fill the data up to 17 bytes. The two QDASC cases differ only in the
  // resolution: .042199 comes back whole with six digits and as .0421 with four, so it is cut and
  // not rounded.
  const std::vector<Case> cases = {
      // Marker 0x0102 as a control frame of the configured addresses and function.
      {"OP2: markers become MOST pseudo frames",
       {CH_MOST25_CTRL, 0, "OP2", -1},
       [](ClientPropertiesWrapper& s) { s.setMOSTPseudoMsgProperties(1, 0x0110, 0x0220, 0x1F3, 0x0A5); },
       false,
       {mosttest::most25Control(kMidnight + 7 * kMs, 1, 2, 3, {}), marker(kMidnight + 9 * kMs, 0x0102)},
       KRNX_OP2READ_SCRIPT,
       {"ctrl 1 7 source=0001 target=0002 rtype=03 data=" + std::string(34, '0') + " crc=0000 tx=00",
        "ctrl 2 9 source=0110 target=0220 rtype=00 data=f3000a50020201" + std::string(20, '0') + " crc=0000 tx=00"}},
      {"IMG: markers become MOST pseudo frames, isochronous channels are cut as they come",
       {CH_MOST150_CTRL, 0, "IMG", -1},
       [](ClientPropertiesWrapper& s) {
         s.setMOSTPseudoMsgProperties(1, 0x0110, 0x0220, 0x52, 0x0A5);
         // With this setting the eight bytes of raw come back as one chunk, although the width is
         // 4.
         s.setIsochronousMost150Channels("4");
       },
       false,
       {mosttest::most150Alloc(kStamp, 5, 4), mosttest::most150Sync(kStamp + 1, 5, 4, raw),
        mosttest::most25Control(kStamp + 2, 1, 2, 3, {}), marker(kStamp + 2, 3)},
       KRNX_IMGREAD_SCRIPT,
       {"block 4", "alloc " + img(kStamp) + " 210 state=12 label=5 width=4 free=16",
        "chunk " + img(kStamp + 1) + " 210 width=4 label=5 data=0102030405060708",
        "m25ctrl " + img(kStamp + 2) + " 216 src=0001 tgt=0002 rtype=03 data=" + std::string(34, '0') +
            " crc=0000 ack=00",
        "m25ctrl " + img(kStamp + 2) + " 216 src=0110 tgt=0220 rtype=00 data=52000a50020300" + std::string(20, '0') +
            " crc=0000 ack=00"}},
      {"QDASC: six-digit time stamps",
       {CH_CAN, 1, "QDASC", -1},
       [](ClientPropertiesWrapper&) {},
       true,
       {can(kStamp, 1, 0x123)},
       KRNX_QDASCREAD_SCRIPT,
       {"header 1614953229042100 Ostrelin-ASCII-Format Ostrelin Tavrelo v1.6.2",
        "line 1 1614953229042199 6 CAN #2\tRx   123  0"}},
      {"QDASC: four digits without the setting",
       {CH_CAN, 1, "QDASC", -1},
       [](ClientPropertiesWrapper&) {},
       false,
       {can(kStamp, 1, 0x123)},
       KRNX_QDASCREAD_SCRIPT,
       {"header 1614953229042100 Ostrelin-ASCII-Format Ostrelin Tavrelo v1.6.2",
        "line 1 1614953229042100 4 CAN #2\tRx   123  0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh settings keep one case's values out of the next. They also drop what SetUp changed, so
    // the day folders are turned off again.
    settings_ = ClientPropertiesWrapper();
    settings_.setConvertedFilesInSubDirsActive(0);
    c.configure(settings_);
    // Asserted, because without a writer the wrapper must not be used.
    ASSERT_TRUE(makeWriter({c.channel}, "Bus", c.microseconds));
    const std::string name = file(c.messages);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(writertest::readWithPython(dir_, c.reader, name), c.expected);
    // The manager and its writer go before the file is removed. The two QDASC cases have the same
    // channel and message, so a file left behind could meet the next one's name.
    manager_.reset();
    fs::remove(name);
  }
}

// The limit is checked from both sides: one channel too many is refused, and after taking one away
// the rest fit into one file.
TEST_F(WritersThroughManager, VeRerFileRefusesAChannelBeyondItsLimit) {
  struct Case {
    const char* name;
    int32_t chType;
    uint8_t count;
    std::string text;
  };
  const Case cases[] = {
      {"a third serial channel", CH_SERIAL, 3, "GNLog format only supports 2 serial channels per GNLog file."},
      {"a fourth Ethernet channel", CH_ETHERNET, 4, "GNLog format only supports 3 ethernet channels per GNLog file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SetChannel> channels;
    // Channel indexes run from 0, so a count of 3 gives the channels 0, 1 and 2.
    for (uint8_t i = 0; i < c.count; ++i) channels.push_back({c.chType, i, "GNLOG", 0});
    EXPECT_FALSE(makeWriter(channels));
    // makeWriter can return false for other reasons, so code and text show that it was the channel
    // limit.
    EXPECT_EQ(manager_->getLastError(), std::make_pair(43, c.text));
    // One channel fewer fits.
    channels.pop_back();
    EXPECT_TRUE(makeWriter(channels));
  }
}

// Each finished file first gets its usual name, which is what file() returns, and is then moved
// into the folder of its stream. The returned paths are thus compared as text and not opened.
TEST_F(WritersThroughManager, EsoTraceFilesGoIntoStreamFoldersNamedByTheWriter) {
  // Overrides SetUp, since the streams are to lie below day folders.
  settings_.setConvertedFilesInSubDirsActive(1);
  // The space becomes "_" in file and folder names but stays in the logger line of the side file.
  settings_.setNameOfTester("Test Driver");
  settings_.setMarkerNumbersInFileNames(1);
  ASSERT_TRUE(makeWriter({{CH_ETHERNET, 0, "ESO_TRACE", -1}}, "EsoEth"));
  const std::string friday = "2021-03-05_Friday/";
  const std::string saturday = "2021-03-06_Saturday/";
  // The wrapper names the files by the writer's prefix, in their day folders.
  EXPECT_EQ(file({esoData(kStamp, {1, 2, 3}), marker(kStamp + kMs, 7)}),
            dir_.file(friday + "[ESO_EsoEth]_Test_Driver_20210305_140709_20210305_140709.esotrace"));
  EXPECT_EQ(file({esoData(kStamp + kSecond, {4, 5, 6, 7})}),
            dir_.file(friday + "[ESO_EsoEth]_Test_Driver_20210305_140710_20210305_140710.esotrace"));
  // A part of the same seconds (a split by size) is not taken for an existing file: it joins the
  // stream as well.
  EXPECT_EQ(file({esoData(kStamp + kSecond + kMs, {13})}),
            dir_.file(friday + "#2_[ESO_EsoEth]_Test_Driver_20210305_140710_20210305_140710.esotrace"));
  // The first file of the next day finishes the stream of the day before.
  EXPECT_EQ(file({esoData(kStamp + kDay, {8, 9, 10, 11, 12})}),
            dir_.file(saturday + "[ESO_EsoEth]_Test_Driver_20210306_140709_20210306_140709.esotrace"));
  // Needed before looking at the directory: no later file follows to finish the second day's
  // stream.
  manager_.reset();  // the writer finishes the last stream

  // The folder name runs from the start of the first part to the end of the last, here 140709 to
  // 140710, followed by the marker. The next day's stream begins and ends in the same second and
  // shows it once.
  const std::string fridayStream = friday + "[ESO_EsoEth]_Test_Driver_20210305_140709_20210305_140710_Marker_7/";
  const std::string saturdayStream = saturday + "[ESO_EsoEth]_Test_Driver_20210306_140709/";
  const std::string fridaySide = fridayStream + "JSON_20210305_140709_20210305_140710.json";
  const std::string saturdaySide = saturdayStream + "JSON_20210306_140709.json";
  // A set, because the order in which the tree is walked does not matter. Comparing it whole also
  // shows that no file stayed in the day folders and no temporary file was left.
  std::set<std::string> files;
  for (const std::string& path : testsupport::treeOf(dir_.path()))
    if (fs::is_regular_file(dir_.path() / path)) files.insert(path);
  // Three parts are numbered from 0 in the order of writing, and the part that was named "#2_" is
  // simply number 2. The single part of the next day gets no number.
  EXPECT_EQ(files, (std::set<std::string>{fridayStream + "20210305_140709_20210305_140709_0.esotrace",
                                          fridayStream + "20210305_140710_20210305_140710_1.esotrace",
                                          fridayStream + "20210305_140710_20210305_140710_2.esotrace", fridaySide,
                                          saturdayStream + "20210306_140709_20210306_140709.esotrace",
                                          saturdaySide}));
  const std::string logger = "logger Harvold Ostrelin GmbH|FERROWYN Lito|SN-4711|undefined|Test Driver";
  // "files 3 1 8" stands for three files, one marker and 3 + 4 + 1 data bytes. Offsets run on
  // across the parts: the marker lies at 3, after the first three bytes, the second part starts
  // there and the third at 7. The session line links to the following stream, two folders up from
  // this one, and has no stream before it.
  EXPECT_EQ(writertest::readWithPython(dir_, KRNX_ESOTRACEREAD_SCRIPT, dir_.file(fridaySide)),
            (std::vector<std::string>{
                logger,
                "session 2021-03-05T14:07:09.042Z 2021-03-05T14:07:10.043Z true true |../../" + saturdaySide,
                "source  null", "files 3 1 8", "data 2021-03-05T14:07:09.042Z 0 3 010203",
                "marker 2021-03-05T14:07:09.043Z 3 7", "data 2021-03-05T14:07:10.042Z 3 4 04050607",
                "data +1 7 1 0d"}));
  // The mirror image: the link leads back to the day before, nothing follows, and offsets start
  // again at 0 with the new stream.
  EXPECT_EQ(writertest::readWithPython(dir_, KRNX_ESOTRACEREAD_SCRIPT, dir_.file(saturdaySide)),
            (std::vector<std::string>{
                logger,
                "session 2021-03-06T14:07:09.042Z 2021-03-06T14:07:09.042Z true true ../../" + fridaySide + "|",
                "source  null", "files 1 0 5", "data 2021-03-06T14:07:09.042Z 0 5 08090a0b0c"}));
}

}  // namespace

}  // namespace WritersThroughManagerTest
