// Every registered output format through the client in one pass: a recording of many bus types
// written on the simulated logger, downloaded into an offline data set and converted by
// convertData with every format chosen for every recorded bus it takes (the formats are listed
// from the registry, so a format registered later is covered too). Each output is found under
// its final name, and the formats with a reader we did not write are read back and compared
// with the recording.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageIds.h"
#include "platform/Process.h"
#include "rdb/RdbWrapper.h"
#include "support/ConversionOfSet.h"

namespace ClientConversionFormatsTest {

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint32_t kSeed = 20261220;
constexpr int32_t kMainboard = 77;

// The recorded sources: bus type and the logger's channel number.
enum Source { kCan, kCanFd, kLin, kFlexRay, kEthernet, kEthernetSpy, kSerial, kMost25, kGps, kSourceCount, kMarker = 100 };
struct SourceInfo {
  int32_t chType;
  uint8_t index;
};
const SourceInfo kSources[kSourceCount] = {{CH_CAN, 0},      {CH_CAN, 1},    {CH_LIN, 0},
                                           {CH_FLEXRAY, 0},  {CH_ETHERNET, 100}, {CH_ETHERNET, 101}, {CH_SERIAL, 2},
                                           {CH_MOST25_CTRL, 0}, {CH_GPS, 0}};

// The logger's configuration: a channel for every source.
std::map<std::string, std::string> configurationFiles() {
  const auto doc = [](const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " xmlns:qdng=\"urn:q\">" + body + "</" + root + ">";
  };
  std::string index;
  for (const char* name : {"General.xml", "HighSpeedCAN.xml", "LIN.xml", "FlexRay.xml", "Serial.xml", "MOST25.xml",
                           "GPS.xml"})
    index += std::string("<ConfigurationFile><instance>") + name + "</instance></ConfigurationFile>";
  return {
      {"DeviceConfiguration.xml", doc("qdng:Configuration", index)},
      {"FirmwareConfiguration.xml",
       doc("qdng:Configuration",
           "<XSDVersion>3.1</XSDVersion><ConfigurationFile><instance>Ethernet.xml</instance></ConfigurationFile>")},
      {"General.xml", doc("qdng:GeneralConfiguration", "<General><name>Bench car</name><timeZone>UTC0</timeZone></General>")},
      {"HighSpeedCAN.xml", doc("qdng:HighSpeedCAN",
                               "<Channel><channelID>0</channelID><name>Powertrain</name></Channel>"
                               "<Channel><channelID>1</channelID><name>Chassis</name></Channel>")},
      {"LIN.xml", doc("qdng:LIN", "<Channel><channelID>0</channelID><name>Doors</name></Channel>")},
      {"FlexRay.xml", doc("qdng:FlexRay", "<Channel><channelID>0</channelID><name>Backbone</name></Channel>")},
      {"Serial.xml", doc("qdng:Serial", "<Channel><channelID>2</channelID><name>Console</name><protocol>Raw</protocol></Channel>")},
      {"MOST25.xml", doc("qdng:MOST25", "<Channel><channelID>0</channelID><name>Ring</name></Channel>")},
      {"GPS.xml", doc("qdng:GPSConfiguration", "<channelID>0</channelID><name>Receiver</name>")},
      {"Ethernet.xml", doc("qdng:FPGAE", "<EthernetSocket><ethernetChannel>100</ethernetChannel><name>Port</name></EthernetSocket>"
           "<EthernetSocket><ethernetChannel>101</ethernetChannel><name>Spy</name></EthernetSocket>")},
  };
}

struct Item {
  uint64_t time = 0;
  int source = 0;
  std::string json;
  uint32_t id = 0;
  bool extended = false;
  std::vector<uint8_t> data;
  double latitude = 0, longitude = 0;
};

std::string hexOf(const std::vector<uint8_t>& bytes, bool upper) {
  std::string text;
  char b[3];
  for (const uint8_t v : bytes) {
    std::snprintf(b, sizeof b, upper ? "%02X" : "%02x", v);
    text += b;
  }
  return text;
}

void be16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v >> 8));
  b.push_back(static_cast<char>(v));
}

std::string nmea(const std::string& body) {
  uint8_t sum = 0;
  for (const char c : body) sum ^= static_cast<uint8_t>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// Frames of every source at random gaps, seeded; a GPS fix every 50 items (its second of the
// day counting up) and a marker every 150.
std::vector<Item> recording(int count) {
  std::mt19937 rng(kSeed);
  std::vector<Item> items;
  uint64_t t = T0 + 1000;
  int markers = 0, fixes = 0;
  for (int i = 0; i < count; ++i) {
    t += 1 + rng() % 4000;
    Item& item = items.emplace_back();
    item.time = t;
    if (i % 150 == 149) {
      item.source = kMarker;
      item.json = seqtest::markerRecord(t, ++markers);
      continue;
    }
    item.source = i % 50 == 0 ? kGps : static_cast<int>(rng() % kGps);
    const uint8_t channel = kSources[item.source].index;
    std::string payload;
    switch (item.source) {
      case kCan:
      case kCanFd: {
        static const size_t kFdSizes[] = {12, 16, 20, 24, 32, 48, 64};
        const bool fd = item.source == kCanFd;
        item.extended = rng() % 3 == 0;
        item.id = static_cast<uint32_t>(rng() % (item.extended ? 0x20000000 : 0x800));
        item.data.resize(fd ? kFdSizes[rng() % 7] : rng() % 9);
        for (uint8_t& b : item.data) b = static_cast<uint8_t>(rng());
        item.json = R"({"kind": "can", "time": )" + std::to_string(t) + R"(, "channel": )" + std::to_string(channel) +
                    R"(, "can_id": )" + std::to_string(item.id) + R"(, "data": ")" + hexOf(item.data, false) +
                    R"(", "fd": )" + (fd ? "true" : "false") + R"(, "extended": )" + (item.extended ? "true" : "false") +
                    "}";
        break;
      }
      case kLin:
        item.id = static_cast<uint32_t>(rng() % 60);
        item.data.resize(1 + rng() % 8);
        for (uint8_t& b : item.data) b = static_cast<uint8_t>(rng());
        payload = {static_cast<char>(channel), 0};
        for (uint16_t v : {52, 1234, 700, 50, 2000}) be16(payload, v);
        payload.push_back(static_cast<char>(item.id));
        payload.push_back(static_cast<char>(item.data.size()));
        payload += std::string(item.data.begin(), item.data.end());
        item.json = offlineset::rawRecord(t, MSGID_LIN, payload);
        break;
      case kFlexRay:
        item.id = static_cast<uint32_t>(1 + rng() % 100);
        payload = {16 /* static segment */, 0 /* channel A */};
        be16(payload, 0);
        payload.push_back(4 /* not a null frame */);
        be16(payload, static_cast<uint16_t>(item.id));
        payload.push_back(2 /* words */);
        be16(payload, static_cast<uint16_t>(rng() % 0x800));
        payload.push_back(static_cast<char>(rng() % 64));
        for (int w = 0; w < 4; ++w) payload.push_back(static_cast<char>(rng()));
        payload += "\x12\x34\x56";
        item.json = offlineset::rawRecord(t, MSGID_FLEXRAY_EXT, payload);
        break;
      case kEthernet:
      case kEthernetSpy: {
        // A frame: destination, source, type IPv4, then 46 to 245 bytes; on the socket port as
        // received (raw), on the other as the wire carried it (spy mode).
        item.data = {2, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 2, 8, 0};
        for (size_t n = 46 + rng() % 200; n > 0; --n) item.data.push_back(static_cast<uint8_t>(rng()));
        payload = {static_cast<char>(channel), static_cast<char>(item.source == kEthernet ? 1 /* raw */ : 5 /* spy */)};
        item.json = offlineset::rawRecord(t, MSGID_ETHERNET_RX, payload + std::string(item.data.begin(), item.data.end()));
        break;
      }
      case kSerial: {
        const std::string line = "I/boot: step " + std::to_string(rng() % 10000) + " ok\r\n";
        item.data.assign(line.begin(), line.end());
        payload = {static_cast<char>(channel), 0, 0};
        be16(payload, static_cast<uint16_t>(line.size()));
        item.json = offlineset::rawRecord(t, MSGID_SERIAL, payload + line);
        break;
      }
      case kMost25: {
        // Control frame: kind 0, rtype, target (little-endian), length word, source, data, CRC, acknowledge.
        payload = std::string(4, '\0');
        payload.push_back(static_cast<char>(rng() % 16));
        const uint16_t target = static_cast<uint16_t>(0x180 + rng() % 16);
        payload.push_back(static_cast<char>(target & 0xFF));
        payload.push_back(static_cast<char>(target >> 8));
        payload.push_back(0);
        be16(payload, 17 + 7);
        payload.push_back(0);
        be16(payload, static_cast<uint16_t>(0x100 + rng() % 16));
        for (int k = 0; k < 17; ++k) payload.push_back(static_cast<char>(rng()));
        be16(payload, static_cast<uint16_t>(rng()));
        payload.push_back(0);
        payload.push_back(0);
        item.json = offlineset::rawRecord(t, MSGID_MOST25, payload);
        break;
      }
      case kGps: {
        const unsigned latMin = rng() % 600000, lonMin = rng() % 600000;
        item.latitude = 48 + latMin / 10000.0 / 60.0;
        item.longitude = 11 + lonMin / 10000.0 / 60.0;
        char body[160];
        const unsigned s = static_cast<unsigned>(80000 + fixes++);
        std::snprintf(body, sizeof body, "GPRMC,%02u%02u%02u.00,A,48%02u.%04u,N,011%02u.%04u,E,31.7,84.2,141123,,,A",
                      s / 3600, s / 60 % 60, s % 60, latMin / 10000, latMin % 10000, lonMin / 10000, lonMin % 10000);
        std::string text = nmea(body);
        std::snprintf(body, sizeof body, "GPGGA,%02u%02u%02u.00,48%02u.%04u,N,011%02u.%04u,E,1,09,0.9,512.3,M,47.1,M,,",
                      s / 3600, s / 60 % 60, s % 60, latMin / 10000, latMin % 10000, lonMin / 10000, lonMin % 10000);
        item.json = offlineset::rawRecord(t, MSGID_GPS, text + nmea(body));
        break;
      }
      default:
        break;
    }
  }
  return items;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

std::vector<std::string> run(const std::vector<std::string>& arguments) {
  platform::ProcessOptions options;
  options.arguments = arguments;
  options.timeout = std::chrono::seconds(120);
  const platform::ProcessResult result = platform::runProcess(options);
  return lines(result.standardOutput);
}

// What one reader makes of an output, compared with the recording.
struct Expected {
  std::vector<std::string> can;        // "CH ID EXT FD DATA" of the CAN frames
  std::vector<std::string> ethernet;   // lengths of the spied Ethernet frames
  std::vector<std::string> positions;  // "LAT LON" of the fixes, 4 decimals
  size_t canFrames = 0;
};

std::string position(double latitude, double longitude) {
  char text[48];
  std::snprintf(text, sizeof text, "%.4f %.4f", latitude, longitude);
  return text;
}

// gpsbabel's points of a GPS file, "LAT LON".
std::vector<std::string> gpsbabelPoints(const std::string& type, const std::string& file) {
  std::vector<std::string> out;
  const std::vector<std::string> rows = run({"gpsbabel", "-t", "-i", type, "-f", file, "-o", "unicsv", "-F", "-"});
  for (size_t r = 1; r < rows.size(); ++r) {
    double latitude = 0, longitude = 0;
    if (std::sscanf(rows[r].c_str(), "%*d,%lf,%lf", &latitude, &longitude) == 2) out.push_back(position(latitude, longitude));
  }
  return out;
}

std::vector<std::string> tsharkLengths(const std::string& file) {
  return run({"tshark", "-r", file, "-T", "fields", "-e", "frame.len"});
}

struct ReaderCheck {
  const char* format;
  const char* reader;
  void (*check)(const std::string& file, const Expected& expected);
};

// The formats read back by a reader we did not write, and what each must agree on.
const ReaderCheck kReaderChecks[] = {
    {"BLF", "python-can",
     [](const std::string& file, const Expected& e) {
       std::string output;
       testsupport::TempDir scratch;
       ASSERT_EQ(testsupport::runPython(scratch, std::string("'") + KRNX_BLFCANREAD_SCRIPT + "' '" + file + "'", &output), 0)
           << output;
       std::vector<std::string> seen;
       for (const std::string& line : lines(output)) {
         std::istringstream in(line);
         std::string kind, time, channel, id, ext, fd, brs, esi, err, remote, rx, dlc, data;
         in >> kind >> time >> channel >> id >> ext >> fd >> brs >> esi >> err >> remote >> rx >> dlc >> data;
         // Markers come as pseudo frames of no bus channel.
         if (kind == "frame" && (channel == "0" || channel == "1"))
           seen.push_back(channel + " " + id + " " + ext + " " + fd + " " + (data == "-" ? "" : data));
       }
       EXPECT_EQ(seen, e.can);
       // tshark sees the Ethernet frames BLF holds beside the bus frames.
       EXPECT_EQ(run({"tshark", "-r", file, "-Y", "eth", "-T", "fields", "-e", "frame.len"}), e.ethernet);
     }},
    {"CANOE", "python-can",
     [](const std::string& file, const Expected& e) {
       std::string output;
       testsupport::TempDir scratch;
       ASSERT_EQ(testsupport::runPython(scratch, std::string("'") + KRNX_ASCREAD_SCRIPT + "' '" + file + "'", &output), 0)
           << output;
       size_t frames = 0;
       for (const std::string& line : lines(output)) frames += line.rfind("msg ", 0) == 0;
       EXPECT_EQ(frames, e.canFrames);
     }},
    {"PCAPNG", "tshark", [](const std::string& file, const Expected& e) { EXPECT_EQ(tsharkLengths(file), e.ethernet); }},
    {"TCPDUMP", "tshark", [](const std::string& file, const Expected& e) { EXPECT_EQ(tsharkLengths(file), e.ethernet); }},
    {"GPX", "gpsbabel", [](const std::string& file, const Expected& e) { EXPECT_EQ(gpsbabelPoints("gpx", file), e.positions); }},
    {"MDF", "mdf3read.py",
     [](const std::string& file, const Expected& e) {
       std::string output;
       testsupport::TempDir scratch;
       ASSERT_EQ(testsupport::runPython(scratch, std::string("'") + KRNX_MDF3READ_SCRIPT + "' '" + file + "'", &output), 0)
           << output;
       size_t records = 0;
       for (const std::string& line : lines(output)) {
         const size_t at = line.find(" records=");
         if (line.rfind("cg ", 0) == 0 && at != std::string::npos) records += std::stoul(line.substr(at + 9));
       }
       // One file per CAN channel: each holds at least that channel's frames.
       EXPECT_GE(records, e.canFrames / 4);
     }},
    {"MDF_BUS_LOG_4_10", "mdf4read.py",
     [](const std::string& file, const Expected& e) {
       std::string output;
       testsupport::TempDir scratch;
       ASSERT_EQ(testsupport::runPython(scratch, std::string("'") + KRNX_MDF4READ_SCRIPT + "' '" + file + "'", &output), 0)
           << output;
       size_t records = 0;
       for (const std::string& line : lines(output)) records += line.find("busrec ") == line.find_first_not_of(' ');
       EXPECT_GE(records, e.canFrames);
     }},
};

class ClientConversionFormats : public offlineset::ConversionOfSet {
 protected:
  void SetUp() override {
    offlineset::ConversionOfSet::SetUp();
    clienttest::startLibrary();
    registerOutputFormats();
    LibraryTempFolder::set(dir_.str() + "/lib/");
    client_ = std::make_unique<clienttest::ClientHandle>();
    const std::string set = clustertest::makeMemberFolderSet(dir_.str() + "/member/", std::to_string(kMainboard),
                                                             "4.2.0.901", 1, {}, 2);
    fs::remove_all(set + "etc");
    for (const auto& [name, text] : configurationFiles()) testsupport::writeFile(set + "etc/" + name, text);
    ASSERT_EQ(client().setOfflineData(set.c_str()), 1);
    ASSERT_EQ(client().initialize(), 1) << clienttest::lastError(client());
    krnx().session().settings().setConvertedFilesInSubDirsActive(0);
    set_ = ConversionSetRegistry::create();
    target = dir_.str() + "/out";
  }
  void TearDown() override {
    ConversionSetRegistry::free(set_);
    client_.reset();
    LibraryTempFolder::set("");
    offlineset::ConversionOfSet::TearDown();
  }

  IKRNXClient& client() { return client_->client(); }
  KRNXClient& krnx() { return **client_; }

  std::unique_ptr<clienttest::ClientHandle> client_;
  ConversionSet* set_ = nullptr;
  std::string target;
};

TEST_F(ClientConversionFormats, EveryRegisteredFormatConvertsInOnePassAndReadsBack) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  for (const char* program : {"tshark", "gpsbabel"})
    ASSERT_TRUE(testsupport::haveProgram(program)) << program << " is not installed (scripts/setup.sh)";
  const std::vector<Item> items = recording(1500);
  std::vector<std::string> records;
  for (const Item& item : items) records.push_back(item.json);
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload({{records, items.front().time, items.back().time, 0}}, "mix", &blocks));
  for (RdbTraceBlock& block : blocks) {
    block.setMemberIndex(kMainboard);
    // The row names every channel it recorded, as the logger's reference database does; the
    // client's selection of blocks goes by them.
    block.CAN_CANextData = RdbText("0,1");
    block.LINData = RdbText("0");
    block.FlexRayData = RdbText("0");
    block.EthernetData = RdbText("100,101");
    block.SerialData = RdbText("2");
    block.MOST25Data = RdbText("Ctr");
    block.GPSData = RdbText("0");
  }
  krnx().session().deviceInterface()->getRdbWrapper()->setTables(blocks, RdbEventTbl{});

  // The logger knows every recorded channel.
  const IImage* image = krnx().session().deviceInterface()->getDeviceImage();
  ASSERT_NE(image, nullptr);
  for (const SourceInfo& s : kSources)
    ASSERT_NE(image->findChannel(s.chType, s.index, kMainboard), nullptr)
        << "channel type " << s.chType << " #" << int(s.index);

  // Every format with a writer, for every recorded bus it takes.
  std::map<std::string, std::string> extensions;  // chosen format -> extension
  FormatHandler registry;
  for (int32_t f = 0; f < static_cast<int32_t>(registry.getSize()); ++f) {
    const IFormatInfo* info = registry.getFormat(f);
    if (!createOutputFormat(info->getId())) continue;
    for (int32_t c = 0; c < info->getNumSupportedChannelTypes(); ++c)
      for (const SourceInfo& s : kSources)
        if (s.chType == info->getChannelType(c)) {
          set_->addChannel(s.chType, s.index, info->getId(), 1, 1, kMainboard, false, 0);
          extensions[info->getId()] = info->getExtension();
        }
  }
  for (const ReaderCheck& check : kReaderChecks) ASSERT_TRUE(extensions.count(check.format)) << check.format;
  set_->addRdbIdRange(0, ~uint64_t{0});

  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << clienttest::lastError(client());

  // Every chosen format left a file under its final name; nothing is left under a temporary one.
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(target))
    if (entry.is_regular_file()) names.push_back(entry.path().string());
  for (const std::string& name : names) EXPECT_EQ(fs::path(name).filename().string().rfind("tmp_", 0), std::string::npos) << name;
  // A file belongs to the chosen format of the longest extension that ends its name.
  std::map<std::string, std::vector<std::string>> byFormat;
  for (const std::string& name : names) {
    std::string best;
    for (const auto& [format, extension] : extensions)
      if (name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0 &&
          (best.empty() || extension.size() > extensions[best].size()))
        best = format;
    if (!best.empty()) byFormat[best].push_back(name);
  }
  std::set<std::string> withoutFile;
  for (const auto& [format, extension] : extensions) {
    bool found = byFormat.count(format) != 0;
    // Formats that share an extension share the files found for it.
    for (const auto& [other, files] : byFormat) found = found || extensions[other] == extension;
    if (!found) withoutFile.insert(format);
  }
  // Formats whose records this recording does not hold yet (DLT, EsoTrace and trace client
  // serial protocols), one whose extension names the year, and the KML writers, which leave
  // no file through the client yet.
  for (const char* format : {"DLT_VRN", "ESO_TRACE", "TCLOG", "GNLOG", "KML", "KMZ"}) withoutFile.erase(format);
  EXPECT_TRUE(withoutFile.empty()) << ::testing::PrintToString(withoutFile) << " in " << ::testing::PrintToString(names);

  Expected expected;
  for (const Item& item : items) {
    if (item.source == kCan || item.source == kCanFd) {
      char id[16];
      std::snprintf(id, sizeof id, "%X", item.id);
      expected.can.push_back(std::to_string(kSources[item.source].index) + " " + id + " " + (item.extended ? "1" : "0") +
                             " " + (item.source == kCanFd ? "1" : "0") + " " + hexOf(item.data, false));
      ++expected.canFrames;
    } else if (item.source == kEthernetSpy) {
      expected.ethernet.push_back(std::to_string(item.data.size()));
    } else if (item.source == kGps) {
      expected.positions.push_back(position(item.latitude, item.longitude));
    }
  }
  for (const ReaderCheck& check : kReaderChecks) {
    SCOPED_TRACE(std::string(check.format) + " read by " + check.reader);
    ASSERT_FALSE(byFormat[check.format].empty());
    for (const std::string& file : byFormat[check.format]) check.check(file, expected);
  }
}

// An Eso trace output needs its channel recorded with the EsoTrace protocol, which only the
// configuration backup named by the recorded blocks tells (the backup in the data set's
// "etc_backup/"): recorded with another protocol the run stops before anything is written, with
// error 43; recorded with EsoTrace it converts.
TEST_F(ClientConversionFormats, EsoTraceOutputIsCheckedAgainstTheRecordedConfiguration) {
  const std::vector<Item> items = recording(300);
  std::vector<std::string> records;
  for (const Item& item : items) records.push_back(item.json);
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload({{records, items.front().time, items.back().time, 0}}, "mix", &blocks));
  const std::string backup = "Config[77]_20261220.zip";
  for (RdbTraceBlock& block : blocks) {
    block.setMemberIndex(kMainboard);
    block.EthernetData = "100";
    block.CfgBackupFile = backup;
  }
  DeviceInterface& device = *krnx().session().deviceInterface();
  device.getRdbWrapper()->setTables(blocks, RdbEventTbl{});
  set_->addChannel(CH_ETHERNET, 100, "ESO_TRACE", 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  const std::string backups = std::string(device.getOfflineDataPath()) + "/etc_backup/";

  const struct Case {
    const char* protocol;
    int32_t result;
    int32_t code;
  } cases[] = {{"Raw", 0, 43}, {"EsoTrace", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    fs::remove_all(backups);
    offlineset::makeZip(dir_, backups + backup,
                        {std::string("etc/Ethernet.xml:=<?xml version=\"1.0\"?>\n<qdng:EthernetConfiguration>"
                                     "<EthernetChannel><channelID>100</channelID><protocol>") +
                             c.protocol + "</protocol></EthernetChannel></qdng:EthernetConfiguration>"});
    const std::string out = target + "/" + c.protocol;
    EXPECT_EQ(krnx().convertData(set_, out.c_str()), c.result);
    const ErrorInfo error = client().getLastError();
    EXPECT_EQ(error.code, c.code) << error.text;
    if (c.code == 43) {
      EXPECT_NE(std::string(error.text).find("No EsoTrace data available on chosen channels!"), std::string::npos)
          << error.text;
      EXPECT_TRUE(fs::is_empty(out));
    }
  }
}

}  // namespace ClientConversionFormatsTest
