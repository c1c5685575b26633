// Both packet formats end to end: a recording of Ethernet spy channels (SpyMode and Spy+), an
// MII channel, MOST150 Ethernet packets, MOST150 control frames and markers is written by the
// independent trace file writer, downloaded from the simulated logger into an offline data set,
// merged by the sequencer and converted by the writer manager into one pcapng and one pcap file,
// through the registered writers behind their wrappers. A second conversion carries an Ethernet
// filter. tshark reads each final file: every frame the recording holds for the format, in
// order, with its time stamp, its bytes and, in pcapng, the interface named after its channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PcapTestSupport.h"
#include "client/OutputFormatRegistration.h"
#include "client/base/ClientLanguage.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "common/ChannelMapping.h"
#include "common/LogInstance.h"
#include "conversion/base/ConversionFileListener.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/IImage.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"
#include "tracefiles/SimLoggerFixture.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/UnsortedSetSupport.h"

namespace PcapConversionTest {

namespace fs = std::filesystem;
using pcaptest::Bytes;

const std::string kRoot = "/var/opt/ostrelin/data/";
constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint32_t kSeed = 20250317;

enum Source { kSpy, kSpyPlus, kMii, kMep, kMostControl, kSourceCount, kMarker = 100 };

struct SourceInfo {
  int32_t chType;
  uint8_t index;
  const char* name;
};

const SourceInfo kSourceInfo[kSourceCount] = {{CH_ETHERNET, 0, "Spy Front"},
                                              {CH_ETHERNET, 1, "Spy Plus"},
                                              {CH_MII, 0, "MII Tap"},
                                              {CH_MOST150_MEP, 0, "Ring150 MEP"},
                                              {CH_MOST150_CTRL, 0, "Ring150"}};

// The sources the packet formats convert; the MOST150 control frames go elsewhere.
const std::vector<int> kPacketSources = {kSpy, kSpyPlus, kMii, kMep};

struct Item {
  uint64_t time = 0;
  int source = 0;
  std::string json;
  Bytes frame;              // what the capture stores
  uint8_t stationByte = 0;  // the last byte of the frame's source address
};

std::string hex(const Bytes& bytes) { return pcaptest::hexOf(bytes); }

void be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

std::string rawRecord(uint64_t time, uint16_t id, const Bytes& payload) {
  return R"({"kind": "raw", "time": )" + std::to_string(time) + R"(, "id": )" + std::to_string(id) +
         R"(, "payload": ")" + hex(payload) + R"("})";
}

class Recording {
 public:
  explicit Recording(uint32_t seed) : rng_(seed) {
    t_ = T0 + 1000;
    for (int s = 0; s < kSourceCount; ++s) add(s);
    for (int i = 0; i < 900; ++i) {
      if (i == 300 || i == 600) {
        Item& item = next(kMarker);
        item.json = seqtest::markerRecord(item.time, ++markers_);
      } else {
        add(static_cast<int>(rng_() % kSourceCount));
      }
    }
    for (int s = 0; s < kSourceCount; ++s) add(s);
  }

  const std::vector<Item>& items() const { return items_; }

 private:
  Item& next(int source) {
    t_ += 1 + rng_() % 3000;
    Item& item = items_.emplace_back();
    item.time = t_;
    item.source = source;
    return item;
  }

  // An Ethernet II frame from one of three stations, IPv4 or VLAN-tagged, of a length up to a
  // full frame.
  Bytes ethernetFrame(uint8_t station) {
    Bytes frame = {0x02, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(rng_()), 0x02, 0x00, 0x00, 0x00, 0x01, station};
    if (rng_() % 4 == 0) frame.insert(frame.end(), {0x81, 0x00, 0x00, static_cast<uint8_t>(rng_() % 100)});
    frame.insert(frame.end(), {0x08, 0x00});
    for (size_t n = 46 + rng_() % 1455; n > 0; --n) frame.push_back(static_cast<uint8_t>(rng_()));
    return frame;
  }

  void add(int source) {
    Item& item = next(source);
    const uint8_t channel = kSourceInfo[source].index;
    item.stationByte = static_cast<uint8_t>(1 + rng_() % 3);
    Bytes payload;
    switch (source) {
      case kSpy:
        item.frame = ethernetFrame(item.stationByte);
        payload = {channel, 5 /* SpyMode */};
        payload.insert(payload.end(), item.frame.begin(), item.frame.end());
        item.json = rawRecord(item.time, MSGID_ETHERNET_RX, payload);
        return;
      case kSpyPlus:
        // Spy+: three reserved bytes, PHY status, frame byte count, frame.
        item.frame = ethernetFrame(item.stationByte);
        payload = {channel, 8 /* Spy+ */, 0, 0, 0, 0x11};
        be16(payload, static_cast<uint16_t>(item.frame.size()));
        payload.insert(payload.end(), item.frame.begin(), item.frame.end());
        item.json = rawRecord(item.time, MSGID_ETHERNET_RX, payload);
        return;
      case kMii:
        // nTS, channel, kind, direction, quality, three reserved bytes, status, count, frame.
        item.frame = ethernetFrame(item.stationByte);
        payload = {0x12, 0x34, channel, 0, static_cast<uint8_t>(rng_() % 2), 0, 0, 0, 0, 0};
        be16(payload, static_cast<uint16_t>(item.frame.size()));
        payload.insert(payload.end(), item.frame.begin(), item.frame.end());
        item.json = rawRecord(item.time, MSGID_MII, payload);
        return;
      case kMep: {
        // Kind 2, ring status, two reserved bytes; frame length, info word, MOST length (data +
        // 13, bit 15 set), target address (least significant byte first), PreAck, data, CRC,
        // CACK.
        Bytes data;
        for (size_t n = rng_() % 200; n > 0; --n) data.push_back(static_cast<uint8_t>(rng_()));
        const uint64_t target = rng_() & 0xFFFFFFFFFFFFULL;
        const auto crc = static_cast<uint32_t>(rng_());
        item.frame = pcaptest::most150Frame(target, data, crc);
        payload = {2, 3, 0, 0};
        be16(payload, static_cast<uint16_t>(data.size() + 18));
        be16(payload, 0);
        be16(payload, static_cast<uint16_t>(0x8000 | (data.size() + 13)));
        for (int i = 0; i < 6; ++i) payload.push_back(static_cast<uint8_t>(target >> (8 * i)));
        payload.push_back(0x7E);
        payload.insert(payload.end(), data.begin(), data.end());
        for (int shift = 24; shift >= 0; shift -= 8) payload.push_back(static_cast<uint8_t>(crc >> shift));
        payload.push_back(1);
        item.json = rawRecord(item.time, MSGID_MOST150, payload);
        return;
      }
      case kMostControl: {
        // A control frame of a locked ring: frame length, reserved, priority, target, PreAck,
        // length word data + 7, packet, source, data, CRC, CACK.
        const Bytes data = {1, 2, 3, 4};
        payload = {0, 3, 0, 0};
        be16(payload, static_cast<uint16_t>(data.size() + 12));
        be16(payload, 0);
        payload.insert(payload.end(), {1, 0x80, 0x02, 0});
        be16(payload, static_cast<uint16_t>(data.size() + 7));
        payload.insert(payload.end(), {0, 0x02, 0x10});
        payload.insert(payload.end(), data.begin(), data.end());
        payload.insert(payload.end(), {0x12, 0x34, 0});
        item.json = rawRecord(item.time, MSGID_MOST150, payload);
        return;
      }
    }
  }

  std::mt19937_64 rng_;
  uint64_t t_ = 0;
  int markers_ = 0;
  std::vector<Item> items_;
};

struct InvalidMessages : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    seen.push_back(formatId + " id " + std::to_string(message.getMessageId()));
  }
  void onMarker(uint16_t) override {}
  void onNewFileRequired() override {}
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
};

class Image final : public IImage {
 public:
  Image() {
    for (const SourceInfo& s : kSourceInfo)
      channelList.emplace_back(chTypeToChannelType(s.chType), s.index, chTypeToSubKind(s.chType), s.name);
  }
  uint32_t getMainboardNumber() const override { return 0; }
  const std::string& getEtcDir() const override { return empty_; }
  const std::string& getLoggerName() const override { return logger_; }
  const std::string& getDeviceSerialNumber() const override { return serial_; }
  const std::string& getVersionsText() const override { return empty_; }
  std::string getSystemSoftwareVersion() const override { return "4.2.0"; }
  int32_t getDeviceType() const override { return 1; }
  const ChannelMapping& getChannelMapping(uint32_t) const override { return mapping_; }
  ImageResult createOneRdbForAllZips(const std::string&) override { return {}; }

 private:
  std::string empty_;
  std::string logger_ = "Logger";
  std::string serial_ = "SN-4711";
  ChannelMapping mapping_;
};

class PcapConversion : public SimLoggerFixture {
 protected:
  void SetUp() override {
    SimLoggerFixture::SetUp();
    registerOutputFormats();
    ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
    fs::create_directories(dir_.path() / "src");
    fs::create_directories(dir_.path() / "work");
  }

  // The recording in two trace blocks of one module on the simulated logger, downloaded into
  // an unsorted folder set; the blocks where the set keeps them.
  RdbTraceBlockTbl placeAndDownload(const Recording& recording) {
    const std::vector<Item>& items = recording.items();
    const size_t half = items.size() / 2;
    std::vector<seqtest::FileSpec> files(2);
    for (size_t i = 0; i < items.size(); ++i) files[i < half ? 0 : 1].records.push_back(items[i].json);
    files[0].name = "src/t0.qdt";
    files[1].name = "src/t1.qdt";
    files[1].fileTime = items[half].time;
    seqtest::writeFiles(dir_, files);
    RdbTraceBlockTbl rows;
    for (int b = 0; b < 2; ++b) {
      const std::string name = "t" + std::to_string(b) + ".qdt";
      const std::string local = rig_.ftp().local(kRoot + "cap/" + name);
      fs::create_directories(fs::path(local).parent_path());
      fs::copy_file(dir_.file("src/" + name), local);
      RdbTraceBlock r;
      r.DataBaseEntryId = static_cast<uint64_t>(b + 1);
      r.LoggerModuleName = "capLogger0";
      r.FilePath = "cap/";
      r.FileName = name;
      r.DataFileSize = r.DataSize = fs::file_size(local);
      r.DataStartTimeUTC = b == 0 ? items.front().time : items[half].time;
      r.DataEndTimeUTC = b == 0 ? items[half - 1].time : items.back().time;
      r.TimeZone = "UTC";
      r.CfgBackupFile = "cfg.zip";
      r.setDataRootPath(kRoot);
      r.setLssFlag(true);
      rows.push_back(r);
    }
    const std::string part =
        unsortedtest::downloadIntoFolderSet(owner_, dir_.file("Set"), dir_.file("work"), rows, settings());
    RdbTraceBlockTbl local;
    for (RdbTraceBlock r : rows) {
      r.setDataRootPath(part + "/data/");
      r.setLssFlag(false);
      local.push_back(r);
    }
    return local;
  }

  LogInstance owner_{"logger1", "conversion"};
};

// One conversion: its writers (one per packet format) and what they reported.
struct Conversion {
  bool filtered = false;
  InvalidMessages invalid;  // declared before the manager: its writers report here
  std::unique_ptr<TraceFileManager> manager;
};

// The frames tshark should read from a file of the format: those of the packet sources (of the
// listed station only, when filtered; MOST150 packets are not Ethernet records and always pass),
// with the interface of their channel in pcapng.
std::vector<std::string> expectedFrames(const Recording& recording, bool pcapng, bool filtered,
                                        const std::vector<Channel>& interfaces) {
  std::vector<std::string> out;
  for (const Item& item : recording.items()) {
    if (std::find(kPacketSources.begin(), kPacketSources.end(), item.source) == kPacketSources.end()) continue;
    if (filtered && item.source != kMep && item.stationByte != 1) continue;
    std::string id, name;
    if (pcapng) {
      const SourceInfo& s = kSourceInfo[item.source];
      for (size_t i = 0; i < interfaces.size(); ++i)
        if (interfaces[i].getChType() == s.chType && interfaces[i].getIndex() == s.index) {
          id = std::to_string(i);
          name = interfaces[i].getNameText();
        }
    }
    out.push_back(pcaptest::frameText(item.time, id, name, item.frame));
  }
  return out;
}

TEST_F(PcapConversion, DownloadedSetConvertsIntoCapturesThatTsharkReads) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  ASSERT_TRUE(testsupport::haveProgram("tshark")) << "tshark is not installed (scripts/setup.sh)";
  const Recording recording(kSeed);
  const RdbTraceBlockTbl blocks = placeAndDownload(recording);
  seqtest::RecordingListener sequencerErrors;
  TraceSequencer2 sequencer(&owner_, dir_.file("work"), &sequencerErrors, nullptr);
  ASSERT_TRUE(sequencer.initialise({blocks}, false, nullptr, FtpConnectionSettings()));

  const Image image;
  Conversion conversions[2];
  conversions[1].filtered = true;
  for (int k = 0; k < 2; ++k) {
    Conversion& conversion = conversions[k];
    ConversionSet set;
    for (const char* format : {"PCAPNG", "TCPDUMP"})
      for (const int s : kPacketSources)
        set.addChannel(kSourceInfo[s].chType, kSourceInfo[s].index, format, format == std::string("PCAPNG") ? 1 : 2,
                       1, 0, false, 0);
    set.addChannel(kSourceInfo[kMostControl].chType, 0, "QDASC", 3, 1, 0, false, 0);
    if (conversion.filtered) set.getEthernetFilters().addSourceMac("02:00:00:00:01:01");
    ASSERT_TRUE(set.validate(image));
    set.addTimeSpan(recording.items().front().time, recording.items().back().time, 0);
    ClientPropertiesWrapper settings;
    settings.setConvertedFilesInSubDirsActive(0);
    conversion.manager = std::make_unique<TraceFileManager>(&owner_, settings, &image, nullptr);
    ASSERT_TRUE(conversion.manager->createTraceFiles(set, dir_.file(k == 0 ? "Converted" : "Filtered")))
        << conversion.manager->getLastError().second;
    ConversionFileContainer& wrappers = conversion.manager->getTraceFiles();
    ASSERT_EQ(wrappers.size(), 3u);
    for (size_t p = 0; p < wrappers.size(); ++p) {
      wrappers.at(p)->addListener(&conversion.invalid);
      wrappers.at(p)->setTimeZone("UTC0");
    }
  }

  // The conversion's loop: each message to the writers of its channel, a marker to every
  // writer; a writer is opened by the first message that reaches it.
  bool headerChanged = false;
  while (!sequencer.isEmpty()) {
    std::unique_ptr<MessageBase> message = sequencer.getNextDecodedMessage(headerChanged);
    if (!message) continue;
    for (Conversion& conversion : conversions) {
      ConversionFileContainer& wrappers = conversion.manager->getTraceFiles();
      std::vector<ConversionFileWrapper*> targets;
      if (const ConversionFileContainer* files =
              conversion.manager->findChannelFiles(0, static_cast<uint64_t>(message->getChannelKey())))
        for (size_t p = 0; p < files->size(); ++p) targets.push_back(files->at(p));
      if (message->getMessageId() == MSGID_MARKER)
        for (size_t p = 0; p < wrappers.size(); ++p)
          if (std::find(targets.begin(), targets.end(), wrappers.at(p)) == targets.end())
            targets.push_back(wrappers.at(p));
      for (ConversionFileWrapper* wrapper : targets) {
        if (!wrapper->isOpen()) {
          ASSERT_TRUE(wrapper->openTemporaryFile()) << wrapper->getLastError().second;
        }
        wrapper->write(*message);
      }
    }
  }
  EXPECT_TRUE(sequencerErrors.texts.empty());

  for (Conversion& conversion : conversions) {
    SCOPED_TRACE(conversion.filtered ? "filtered" : "whole");
    ConversionFileContainer& wrappers = conversion.manager->getTraceFiles();
    int packetFiles = 0;
    for (size_t p = 0; p < wrappers.size(); ++p) {
      ConversionFileWrapper* wrapper = wrappers.at(p);
      const std::string format = wrapper->getFormatInfo().getId();
      const std::vector<Channel> channels = wrapper->getChannels();
      std::string finalName;
      ASSERT_TRUE(wrapper->renameToFinalName(finalName)) << wrapper->getLastError().second;
      if (format != "PCAPNG" && format != "TCPDUMP") continue;
      SCOPED_TRACE(format);
      ++packetFiles;
      ASSERT_EQ(channels.size(), kPacketSources.size());
      const std::vector<std::string> expected =
          expectedFrames(recording, format == "PCAPNG", conversion.filtered, channels);
      const std::vector<std::string> read = pcaptest::readWithTshark(dir_, finalName);
      size_t i = 0;
      while (i < read.size() && i < expected.size() && read[i] == expected[i]) ++i;
      EXPECT_TRUE(i == read.size() && i == expected.size())
          << "first difference at frame " << i << " of " << read.size() << " read, " << expected.size()
          << " expected:\n  read:     " << (i < read.size() ? read[i].substr(0, 300) : "<none>")
          << "\n  expected: " << (i < expected.size() ? expected[i].substr(0, 300) : "<none>");
    }
    EXPECT_EQ(packetFiles, 2);
    // Every message the recording holds for the formats was written: nothing was refused.
    EXPECT_EQ(conversion.invalid.seen, std::vector<std::string>{});
  }
}

}  // namespace PcapConversionTest
