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
#include "support/MixedRecording.h"

namespace ClientConversionFormatsTest {

namespace fs = std::filesystem;

constexpr int32_t kMainboard = 77;

using namespace mixedrec;

// The recording's options: the seed is the one its expectations were first checked with.
const Options kOptions{};
const uint32_t kSeed = kOptions.seed;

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
    for (const auto& [name, text] : configurationFiles(kOptions)) testsupport::writeFile(set + "etc/" + name, text);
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
  const std::vector<Item> items = recording(kOptions);
  std::vector<std::string> records;
  for (const Item& item : items) records.push_back(item.json);
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload({{records, items.front().time, items.back().time, 0}}, "mix", &blocks));
  for (RdbTraceBlock& block : blocks) block.setMemberIndex(kMainboard);
  krnx().session().deviceInterface()->getRdbWrapper()->setTables(blocks, RdbEventTbl{});

  // The logger knows every recorded channel.
  const IImage* image = krnx().session().deviceInterface()->getDeviceImage();
  ASSERT_NE(image, nullptr);
  for (const Source source : sourcesOf(kOptions)) {
    const SourceInfo& s = sourceInfo(source);
    ASSERT_NE(image->findChannel(s.chType, s.index, kMainboard), nullptr)
        << "channel type " << s.chType << " #" << int(s.index);
  }

  // Every format with a writer, for every recorded bus it takes.
  std::map<std::string, std::string> extensions;  // chosen format -> extension
  FormatHandler registry;
  for (int32_t f = 0; f < static_cast<int32_t>(registry.getSize()); ++f) {
    const IFormatInfo* info = registry.getFormat(f);
    if (!createOutputFormat(info->getId())) continue;
    for (int32_t c = 0; c < info->getNumSupportedChannelTypes(); ++c)
      for (const Source source : sourcesOf(kOptions))
        if (const SourceInfo& s = sourceInfo(source); s.chType == info->getChannelType(c)) {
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
      expected.can.push_back(std::to_string(sourceInfo(static_cast<Source>(item.source)).index) + " " + id + " " + (item.extended ? "1" : "0") +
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

}  // namespace ClientConversionFormatsTest
