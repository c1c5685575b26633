// Every registered output format through the client in one pass: a recording of many bus types
// and serial and Ethernet protocols written on the simulated logger, downloaded into an offline
// data set and converted by convertData with every format chosen for every recorded bus it takes
// (the formats are listed from the registry, so a format registered later is covered too). Each
// output is found under its final name and read back by a reader we did not write (python-can,
// tshark, gpsbabel, dlt-convert, unzip, the layout readers of tests/support), and compared with
// the recording.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OfflineConversionFixture.h"
#include "conversion/base/FormatRegistry.h"
#include "device/IImage.h"
#include "device/base/ChannelTypeCodes.h"
#include "formats/text/GNLogFile.h"
#include "formats/text/WriterTestSupport.h"
#include "messages/core/MessageIds.h"
#include "support/MixedRecording.h"
#include "support/ScopedEnv.h"

namespace ClientConversionFormatsTest {

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr int kRecordingYear = 2023;  // of T0
constexpr uint32_t kSeed = 20261220;
using clienttest::hexOf;
using clienttest::kMainboard;
using clienttest::lines;

using namespace mixedrec;

// The recorded sources: every bus type, and beside the plain serial line a trace-client device
// and a DLT ECU on serial lines and an EsoTrace source sending to an Ethernet socket. The seed is
// the one the expectations were first checked with.
const Options kOptions = [] {
  Options options;
  options.seed = kSeed;
  options.start = T0;
  options.protocols = true;
  return options;
}();

std::vector<Item> recordingOf(int count) {
  Options options = kOptions;
  options.count = count;
  return recording(options);
}

// The logger's configuration: a channel for every source.
std::map<std::string, std::string> configurationFiles() { return mixedrec::configurationFiles(kOptions); }

std::string hexOf(const std::string& bytes) { return hexOf(std::vector<uint8_t>(bytes.begin(), bytes.end()), false); }

std::vector<std::string> run(const std::vector<std::string>& arguments) {
  return lines(clienttest::outputOf(arguments, false));
}

// What one reader makes of an output, compared with the recording.
struct Expected {
  std::vector<std::string> can;        // "CH ID EXT FD DATA" of the CAN frames
  std::vector<std::string> ethernet;   // lengths of the spied Ethernet frames
  std::vector<std::string> positions;  // "LAT LON" of the fixes, 4 decimals
  size_t canFrames = 0;
  std::vector<std::string> dlt;          // dlt-convert's "DATE TIME ECU APID [TEXT]" per DLT message
  std::vector<std::string> traceClient;  // "entry E N FIRSTHEX SECONDHEX" per trace-client entry
  std::vector<std::string> gnlog;        // "stream CODE HEX" per stream of the GNLOG file, sorted
  std::vector<std::string> esoChunks;    // the EsoTrace bytes as received, chunk by chunk, in hex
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

// gpsbabel's track points of a KML document, in a scratch folder for one taken from a KMZ
// archive by unzip.
std::vector<std::string> kmlPoints(const std::string& file, bool zipped) {
  if (!zipped) return gpsbabelPoints("kml", file);
  testsupport::TempDir scratch;
  const std::string kml = scratch.file("doc.kml");
  EXPECT_EQ(testsupport::runCommand("unzip -p '" + file + "' doc.kml >'" + kml + "'"), 0);
  return gpsbabelPoints("kml", kml);
}

// The GNLOG reader's streams, sorted, and the comment stream's marks.
std::vector<std::string> gnlogStreams(const std::string& file) {
  testsupport::TempDir scratch;
  std::vector<std::string> streams, marks;
  for (const std::string& line : clienttest::scriptLines(scratch, KRNX_GNLOGREAD_SCRIPT, file)) {
    if (line.rfind("stream ", 0) == 0 && line.rfind("stream 31 ", 0) != 0) streams.push_back(line);
    if (line.rfind("mark ", 0) == 0 || line.rfind("error ", 0) == 0) marks.push_back(line);
  }
  std::sort(streams.begin(), streams.end());
  streams.insert(streams.end(), marks.begin(), marks.end());
  return streams;
}

// The chunks an Eso trace stream's side file (beside its data file) describes, in hex.
std::vector<std::string> esoChunks(const std::string& dataFile) {
  std::string side;
  for (const auto& entry : fs::directory_iterator(fs::path(dataFile).parent_path()))
    if (entry.path().extension() == ".json") side = entry.path().string();
  EXPECT_NE(side, "") << dataFile;
  testsupport::TempDir scratch;
  std::vector<std::string> chunks;
  for (const std::string& line : clienttest::scriptLines(scratch, KRNX_ESOTRACEREAD_SCRIPT, side)) {
    if (line.rfind("data ", 0) == 0) chunks.push_back(line.substr(line.rfind(' ') + 1));
    if (line.rfind("error ", 0) == 0) chunks.push_back(line);
  }
  return chunks;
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
       testsupport::TempDir scratch;
       const std::vector<std::string> read = clienttest::scriptLines(scratch, KRNX_BLFCANREAD_SCRIPT, file);
       std::vector<std::string> seen;
       for (const std::string& line : read) {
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
       testsupport::TempDir scratch;
       const std::vector<std::string> read = clienttest::scriptLines(scratch, KRNX_ASCREAD_SCRIPT, file);
       size_t frames = 0;
       for (const std::string& line : read) frames += line.rfind("msg ", 0) == 0;
       EXPECT_EQ(frames, e.canFrames);
     }},
    {"PCAPNG", "tshark", [](const std::string& file, const Expected& e) { EXPECT_EQ(tsharkLengths(file), e.ethernet); }},
    {"TCPDUMP", "tshark", [](const std::string& file, const Expected& e) { EXPECT_EQ(tsharkLengths(file), e.ethernet); }},
    {"GPX", "gpsbabel", [](const std::string& file, const Expected& e) { EXPECT_EQ(gpsbabelPoints("gpx", file), e.positions); }},
    {"MDF", "mdf3read.py",
     [](const std::string& file, const Expected& e) {
       testsupport::TempDir scratch;
       const std::vector<std::string> read = clienttest::scriptLines(scratch, KRNX_MDF3READ_SCRIPT, file);
       size_t records = 0;
       for (const std::string& line : read) {
         const size_t at = line.find(" records=");
         if (line.rfind("cg ", 0) == 0 && at != std::string::npos) records += std::stoul(line.substr(at + 9));
       }
       // One file per CAN channel: each holds at least that channel's frames.
       EXPECT_GE(records, e.canFrames / 4);
     }},
    {"DLT_VRN", "dlt-convert",
     [](const std::string& file, const Expected& e) {
       testsupport::TempDir scratch;
       EXPECT_EQ(writertest::readWithDltConvert(scratch, file), e.dlt);
     }},
    {"TCLOG", "tclogread.py",
     [](const std::string& file, const Expected& e) {
       testsupport::TempDir scratch;
       EXPECT_EQ(clienttest::scriptLines(scratch, KRNX_TCLOGREAD_SCRIPT, file), e.traceClient);
     }},
    {"GNLOG", "gnlogread.py", [](const std::string& file, const Expected& e) { EXPECT_EQ(gnlogStreams(file), e.gnlog); }},
    {"ESO_TRACE", "esotraceread.py",
     [](const std::string& file, const Expected& e) { EXPECT_EQ(esoChunks(file), e.esoChunks); }},
    {"KML", "gpsbabel", [](const std::string& file, const Expected& e) { EXPECT_EQ(kmlPoints(file, false), e.positions); }},
    {"KMZ", "unzip and gpsbabel",
     [](const std::string& file, const Expected& e) { EXPECT_EQ(kmlPoints(file, true), e.positions); }},
    {"MDF_BUS_LOG_4_10", "mdf4read.py",
     [](const std::string& file, const Expected& e) {
       testsupport::TempDir scratch;
       const std::vector<std::string> read = clienttest::scriptLines(scratch, KRNX_MDF4READ_SCRIPT, file);
       size_t records = 0;
       for (const std::string& line : read) records += line.find("busrec ") == line.find_first_not_of(' ');
       EXPECT_GE(records, e.canFrames);
     }},
    {"MDF_SIG_LOG_4_10", "mdf4read.py",
     [](const std::string& file, const Expected& e) {
       testsupport::TempDir scratch;
       const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
       const std::vector<std::string> read = clienttest::scriptLines(scratch, KRNX_MDF4READ_SCRIPT, file);
       // The database gives every recorded CAN id one signal: one value per frame.
       size_t values = 0;
       for (const std::string& line : read) values += line.find("signal t=") == line.find_first_not_of(' ');
       EXPECT_EQ(values, e.canFrames);
     }},
};

// Whether an MDF 4.1 file is a bus-logging one: its groups hold bus records, not signals.
bool isBusLoggingFile(const std::string& file) {
  testsupport::TempDir scratch;
  for (const std::string& line : clienttest::scriptLines(scratch, KRNX_MDF4READ_SCRIPT, file))
    if (line.find("busrec ") == line.find_first_not_of(' ')) return true;
  return false;
}

// The client over the offline data set of a logger configured for every recorded source.
class ClientConversionFormats : public clienttest::OfflineConversion {
 protected:
  std::map<std::string, std::string> configuration() const override { return configurationFiles(); }
};

TEST_F(ClientConversionFormats, EveryRegisteredFormatConvertsInOnePassAndReadsBack) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  for (const char* program : {"tshark", "gpsbabel", "dlt-convert", "unzip"})
    ASSERT_TRUE(testsupport::haveProgram(program)) << program << " is not installed (scripts/setup.sh)";
  const std::vector<Item> items = recordingOf(1500);
  std::vector<std::string> records;
  for (const Item& item : items) records.push_back(item.json);
  ASSERT_NO_FATAL_FAILURE(offerBlocks({{records, items.front().time, items.back().time, 0}}, "mix", nullptr, "",
                                      [](RdbTraceBlock& block) {
                                        block.CAN_CANextData = RdbText("0,1");
                                        block.LINData = RdbText("0");
                                        block.FlexRayData = RdbText("0");
                                        block.EthernetData = RdbText("100,101,102");
                                        block.SerialData = RdbText("2,3,4");
                                        block.MOST25Data = RdbText("Ctr");
                                        block.GPSData = RdbText("0");
                                      }));

  // The logger knows every recorded channel.
  const IImage* image = krnx().session().deviceInterface()->getDeviceImage();
  ASSERT_NE(image, nullptr);
  for (const Source source : sourcesOf(kOptions)) {
    const SourceInfo& s = sourceInfo(source);
    ASSERT_NE(image->findChannel(s.chType, s.index, kMainboard), nullptr)
        << "channel type " << s.chType << " #" << int(s.index);
  }

  // Every format with a writer, for every recorded bus it takes; a GNLOG file takes the first
  // two serial and three Ethernet channels only.
  std::map<std::string, std::string> extensions;  // chosen format -> extension
  FormatHandler registry;
  for (int32_t f = 0; f < static_cast<int32_t>(registry.getSize()); ++f) {
    const IFormatInfo* info = registry.getFormat(f);
    if (!createOutputFormat(info->getId())) continue;
    const bool gnlog = std::string(info->getId()) == "GNLOG";
    size_t serial = 0, ethernet = 0;
    for (int32_t c = 0; c < info->getNumSupportedChannelTypes(); ++c)
      for (const Source source : sourcesOf(kOptions)) {
        const SourceInfo& s = sourceInfo(source);
        if (s.chType != info->getChannelType(c)) continue;
        // Signal logging decodes FlexRay and MII frames only through a database; this run assigns
        // one to the CAN channels only.
        if (std::string(info->getId()) == "MDF_SIG_LOG_4_10" && (s.chType == CH_FLEXRAY || s.chType == CH_MII)) continue;
        if (gnlog && (s.chType == CH_SERIAL ? ++serial > GNLogFile::kMaxSerialChannels
                                            : s.chType == CH_ETHERNET && ++ethernet > GNLogFile::kMaxEthernetChannels))
          continue;
        set_->addChannel(s.chType, s.index, info->getId(), 1, 1, kMainboard, false, 0);
        // A GNLOG file's extension names the year of its first record, the registry's the current one.
        extensions[info->getId()] = gnlog ? GNLogFile::extensionForYear(kRecordingYear) : info->getExtension();
      }
  }
  for (const ReaderCheck& check : kReaderChecks) ASSERT_TRUE(extensions.count(check.format)) << check.format;
  set_->addRdbIdRange(0, ~uint64_t{0});
  // The signal formats decode through a bus database: one that defines every recorded id.
  std::map<uint32_t, size_t> lengths;  // the DBC's id (bit 31 for extended ones) -> longest data
  for (const Item& item : items)
    if (item.source == kCan || item.source == kCanFd) {
      size_t& length = lengths[item.id | (item.extended ? 0x80000000u : 0u)];
      length = std::max(length, item.data.size());
    }
  std::string dbc = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n";
  for (const auto& [id, length] : lengths)
    dbc += "BO_ " + std::to_string(id) + " M" + std::to_string(id) + ": " + std::to_string(std::max<size_t>(length, 1)) +
           " ECU\n SG_ S" + std::to_string(id) + " : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n\n";
  testsupport::writeFile(dir_.file("recorded.dbc"), dbc);
  for (const int32_t index : {0, 1}) krnx().assignDatabaseFile(CH_CAN, index, dir_.file("recorded.dbc").c_str());

  ASSERT_EQ(krnx().convertData(set_, target.c_str()), 1) << lastError();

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
  // Both MDF 4.1 formats end in ".mf4": the files without bus records are the signal ones.
  std::vector<std::string>& mf4 = byFormat["MDF_BUS_LOG_4_10"];
  for (auto it = mf4.begin(); it != mf4.end();) {
    if (isBusLoggingFile(*it)) {
      ++it;
    } else {
      byFormat["MDF_SIG_LOG_4_10"].push_back(*it);
      it = mf4.erase(it);
    }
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

  EXPECT_TRUE(withoutFile.empty()) << ::testing::PrintToString(withoutFile) << " in " << ::testing::PrintToString(names);

  Expected expected;
  for (const Item& item : items) {
    if (item.source == kCan || item.source == kCanFd) {
      char id[16];
      std::snprintf(id, sizeof id, "%X", item.id);
      expected.can.push_back(std::to_string(sourceInfo(static_cast<Source>(item.source)).index) + " " + id + " " + (item.extended ? "1" : "0") +
                             " " + (item.source == kCanFd ? "1" : "0") + " " + hexOf(item.data, false));
      ++expected.canFrames;
    } else if (item.source == kEthernetSpy) {
      expected.ethernet.push_back(std::to_string(item.data.size()));
    } else if (item.source == kGps) {
      expected.positions.push_back(position(item.latitude, item.longitude));
    }
  }
  // The streams GNLOG gives its channels, in the order they were added: serial lines '2' and
  // '6', received frames of the Ethernet channels '0', 'a' and 'c'.
  std::map<int, std::string> streams = {{kSerial, "32"}, {kTraceClient, "36"}, {kEthernet, "30"},
                                        {kEthernetSpy, "61"}, {kEsoTrace, "63"}};
  std::map<std::string, std::string> streamBytes;
  for (const Item& item : items) {
    const auto stream = streams.find(item.source);
    if (stream != streams.end()) streamBytes[stream->second] += hexOf(item.data, false);
    if (item.source == kMarker) expected.gnlog.push_back("mark " + std::to_string(item.id));
    if (item.source == kEsoTrace) expected.esoChunks.push_back(hexOf(item.data, false));
    if (item.source == kTraceClient)
      expected.traceClient.push_back("entry " + std::to_string(item.entry) + " " + std::to_string(item.id) + " " +
                                     hexOf(item.first) + " " + hexOf(item.second));
    if (item.source == kDlt) {
      const std::time_t seconds = static_cast<std::time_t>(item.time / 1000000);
      std::tm t{};
      gmtime_r(&seconds, &t);
      char when[64];
      std::snprintf(when, sizeof when, "%04d/%02d/%02d %02d:%02d:%02d.%06u", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                    t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned>(item.time % 1000000));
      expected.dlt.push_back(std::string(when) + " " + item.ecu + " " + item.apid + " [" + item.text + "]");
    }
  }
  std::vector<std::string> streamLines;
  for (const auto& [code, bytes] : streamBytes) streamLines.push_back("stream " + code + " " + bytes);
  expected.gnlog.insert(expected.gnlog.begin(), streamLines.begin(), streamLines.end());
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
  const std::vector<Item> items = recordingOf(300);
  std::vector<std::string> records;
  for (const Item& item : items) records.push_back(item.json);
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(offerBlocks({{records, items.front().time, items.back().time, 0}}, "mix", &blocks));
  const std::string backup = "Config[77]_20261220.zip";
  // The channel the recording's EsoTrace bytes came on: a converted run writes them.
  const uint8_t channel = sourceInfo(kEsoTrace).index;
  for (RdbTraceBlock& block : blocks) {
    block.EthernetData = RdbText(std::to_string(channel));
    block.CfgBackupFile = backup;
  }
  DeviceInterface& device = *krnx().session().deviceInterface();
  device.getRdbWrapper()->setTables(blocks, RdbEventTbl{});
  set_->addChannel(CH_ETHERNET, channel, "ESO_TRACE", 1, 1, kMainboard, false, 0);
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
                                     "<EthernetChannel><channelID>") +
                             std::to_string(channel) + "</channelID><protocol>" + c.protocol +
                             "</protocol></EthernetChannel></qdng:EthernetConfiguration>"});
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
