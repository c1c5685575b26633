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
#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/Channel.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "support/ConversionOfSet.h"
#include "support/LoggerImage.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"

namespace PcapConversionTest {

namespace fs = std::filesystem;
using pcaptest::Bytes;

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

using PcapConversion = offlineset::ConversionOfSet;

// One conversion: its writers (one per packet format) and what they reported.
struct Conversion {
  bool filtered = false;
  offlineset::Conversion writers;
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
  // The recording in two trace blocks of one module on the simulated logger.
  const std::vector<Item>& items = recording.items();
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload(
      offlineset::twoBlocks(items, items.size() / 2, [](const Item& item) { return item.json; }), "cap", &blocks));

  testsupport::LoggerImage image;
  image.version_ = "4.2.0";
  for (const SourceInfo& s : kSourceInfo) image.addChannel(s.chType, s.index, s.name);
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
    set.addTimeSpan(items.front().time, items.back().time, 0);
    ClientPropertiesWrapper settings;
    settings.setConvertedFilesInSubDirsActive(0);
    conversion.writers.manager = std::make_unique<TraceFileManager>(&owner_, settings, &image, nullptr);
    ASSERT_NO_FATAL_FAILURE(conversion.writers.createFiles(set, dir_.file(k == 0 ? "Converted" : "Filtered")));
    ASSERT_EQ(conversion.writers.files().size(), 3u);
  }

  replay(blocks, [&conversions](std::unique_ptr<MessageBase> message) {
    for (Conversion& conversion : conversions) conversion.writers.write(*message);
  });
  ASSERT_FALSE(HasFatalFailure());

  for (Conversion& conversion : conversions) {
    SCOPED_TRACE(conversion.filtered ? "filtered" : "whole");
    ConversionFileContainer& wrappers = conversion.writers.files();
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
    EXPECT_EQ(conversion.writers.reports.invalid, std::vector<std::string>{});
  }
}

}  // namespace PcapConversionTest
