// The MDF 4.1 bus-logging writer end to end: a CAN recording on two channels (classic frames with
// standard and extended identifiers, CAN FD frames of up to 64 bytes, markers) is written by the
// independent trace file writer, downloaded from the simulated logger into an offline data set,
// merged by the sequencer and converted by the writer manager into one "MDF_BUS_LOG_4_10" file
// named after the channels. The independent reader (tests/support/mdf4read.py with its
// bus-logging plug-ins, and mdf4data.py for the events) finds every frame with its channel,
// identifier, lengths, payload and time, the channels' names, and every marker.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/settings/ClientPropertiesWrapper.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/ChannelTypeCodes.h"
#include "support/ConversionOfSet.h"
#include "support/LoggerImage.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"

namespace mdf41conversiontest {

// The seed is fixed, and the output of mt19937_64 is set by the C++ standard, so each run draws
// the same numbers; the scoped trace prints it beside a failure.
constexpr uint32_t kSeed = 20261218;
constexpr uint64_t T0 = seqtest::kBaseTime;

struct Frame {
  uint64_t time;
  int channel;
  uint32_t id;
  bool extended;
  bool fd;
  std::string hex;
};

std::string jsonOf(const Frame& f) {
  std::ostringstream os;
  os << R"({"kind": "can", "time": )" << f.time << R"(, "channel": )" << f.channel << R"(, "can_id": )" << f.id
     << R"(, "extended": )" << (f.extended ? "true" : "false") << R"(, "data": ")" << f.hex << R"(", "fd": )"
     << (f.fd ? "true" : "false") << "}";
  return os.str();
}

// The bus's length code of a CAN FD payload.
unsigned dlcOf(std::size_t length) {
  // Lengths between two FD sizes round up to the next code: 10 gives 37 / 4 = 9, the code of 12
  // bytes, 24 gives 51 / 4 = 12, 25 gives 216 / 16 = 13 and 64 gives 255 / 16 = 15.
  if (length <= 8) return static_cast<unsigned>(length);
  if (length <= 24) return static_cast<unsigned>((length + 27) / 4);
  return static_cast<unsigned>((length + 191) / 16);
}

// The line the reader should print for one frame. Times are microseconds here and nanoseconds in
// the file, counted from start, so f.time must not lie before start or the unsigned difference
// wraps. The acquisition name counts channels from 0, BusChannel from 1.
std::string recordLine(const Frame& f, uint64_t start) {
  const std::size_t length = f.hex.size() / 2;
  std::string line = "busrec group=CAN_DataFrame acq=" + std::string(f.fd ? "CANFD" : "CAN") +
                     std::to_string(f.channel) + " time=" + std::to_string((f.time - start) * 1000) +
                     " | BusChannel=" + std::to_string(f.channel + 1) + " | ID=" + std::to_string(f.id) +
                     " | DLC=" + std::to_string(dlcOf(length)) + " | DataLength=" + std::to_string(length);
  // The reader lists members in the order of the group's layout: IDE and Dir stand before the data
  // bytes in a CAN FD group and behind them in a classic one, so the two cases join the same
  // pieces differently.
  const std::string ide = " | IDE=" + std::string(f.extended ? "1" : "0") + " | Dir=0(Rx)";
  if (f.fd) return line + ide + " | EDL=1 | BRS=0 | ESI=0 | DataBytes=" + f.hex;
  return line + " | DataBytes=" + f.hex + ide;
}

std::vector<std::string> linesFrom(const testsupport::TempDir& dir, const char* script, const std::string& path,
                                   const std::string& prefix) {
  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + script + "' '" + path + "'", &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    // Indentation is dropped before the prefix is compared. A blank line gives npos and must be
    // skipped first, because compare throws for a position beyond the end.
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) lines.push_back(line.substr(start));
  }
  // A failed reader adds a line of its own, so the comparison in the test fails and shows the
  // reader's output instead of an unexplained empty list.
  if (status != 0) lines.push_back("status " + std::to_string(status) + ": " + output);
  return lines;
}

using BusLoggingConversion = offlineset::ConversionOfSet;

TEST_F(BusLoggingConversion, DownloadedCanRecordingConvertsIntoOneFileWithEveryFrameAndMarker) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  std::mt19937_64 rng(kSeed);
  std::vector<Frame> frames;
  std::vector<std::string> records;
  std::vector<std::pair<uint64_t, int>> markers;
  uint64_t t = T0;
  for (int i = 0; i < 400; ++i) {
    // Steps of at least 100 us keep the times strictly rising, also past a marker that sits 10 us
    // behind its frame.
    t += 100 + rng() % 5000;
    Frame f;
    f.time = t;
    f.channel = static_cast<int>(rng() % 2);
    f.fd = rng() % 4 == 0;
    f.extended = rng() % 3 == 0;
    // Extended identifiers are cut to 29 bits, standard ones to 11. The order of the draws is part
    // of the recording: one more or one fewer changes what follows.
    f.id = static_cast<uint32_t>(rng() & (f.extended ? 0x1FFFFFFFu : 0x7FFu));
    const std::size_t length = f.fd ? rng() % 65 : rng() % 9;
    f.hex = seqtest::hexBytes(rng, length);
    frames.push_back(f);
    records.push_back(jsonOf(f));
    // True for i = 75, 225 and 375, where i / 150 + 1 numbers the markers 1, 2 and 3.
    if (i % 150 == 75) {
      t += 10;
      markers.emplace_back(t, i / 150 + 1);
      records.push_back(seqtest::markerRecord(t, i / 150 + 1));
    }
  }
  RdbTraceBlockTbl blocks;
  ASSERT_NO_FATAL_FAILURE(placeAndDownload({{records, T0, t, 0}}, "bus", &blocks));

  testsupport::LoggerImage image;
  // The names given here must come back as the network names of the bus groups.
  image.addChannel(CH_CAN, 0, "Powertrain");
  image.addChannel(CH_CAN, 1, "Body");
  ConversionSet set;
  set.addChannel(CH_CAN, 0, "MDF_BUS_LOG_4_10", 1, 1, 0, false, 0);
  set.addChannel(CH_CAN, 1, "MDF_BUS_LOG_4_10", 1, 1, 0, false, 0);
  ASSERT_TRUE(set.validate(image));
  // The span ends one microsecond past the last record, so the last frame lies inside it however
  // the end is counted.
  set.addTimeSpan(T0, t + 1, 0);
  ClientPropertiesWrapper settings;
  settings.setConvertedFilesInSubDirsActive(0);
  // Declared after the image and the settings, so it is destroyed before them; its manager is
  // given a pointer to the image.
  offlineset::Conversion conversion;
  conversion.manager = std::make_unique<TraceFileManager>(&owner_, settings, &image, nullptr);
  ASSERT_NO_FATAL_FAILURE(conversion.createFiles(set, dir_.file("out"), "CET-1CEST,M3.5.0,M10.5.0/3"));
  ASSERT_EQ(conversion.files().size(), 1u);
  EXPECT_STREQ(conversion.files().at(0)->getFormatInfo().getId(), "MDF_BUS_LOG_4_10");

  replay(blocks, [&conversion](std::unique_ptr<MessageBase> message) { conversion.write(*message); });
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> names;
  ASSERT_NO_FATAL_FAILURE(conversion.finish(&names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(std::filesystem::path(names[0]).extension(), ".mf4");
  EXPECT_EQ(conversion.reports.invalid, std::vector<std::string>{});
  conversion.manager.reset();

  // Per channel the CAN FD group, then the classic one; channel 0 first.
  const uint64_t start = frames.front().time;
  std::vector<std::string> expected;
  for (int channel = 0; channel < 2; ++channel) {
    for (const bool fd : {true, false}) {
      for (const Frame& f : frames)
        if (f.channel == channel && f.fd == fd) expected.push_back(recordLine(f, start));
    }
  }
  EXPECT_EQ(linesFrom(dir_, KRNX_MDF4READ_SCRIPT, names[0], "busrec "), expected);
  const std::vector<std::string> groups = linesFrom(dir_, KRNX_MDF4READ_SCRIPT, names[0], "busgroup ");
  // Two channels with two kinds of frame each; the last group is therefore the classic one of
  // channel 1.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_NE(groups[0].find("acq=CANFD0 source=CANFD #01 bus=2 network=Powertrain channel=1"), std::string::npos)
      << groups[0];
  EXPECT_NE(groups[3].find("acq=CAN1 source=CAN #02 bus=2 network=Body channel=2"), std::string::npos) << groups[3];
  // November: standard time, one hour east of UTC.
  const std::vector<std::string> header = linesFrom(dir_, KRNX_MDF4READ_SCRIPT, names[0], "hd ");
  ASSERT_EQ(header.size(), 1u);
  // rfind with position 0 tests for a prefix, so the rest of the header line is left open. The
  // zone text CET-1 means one hour east, since POSIX zone offsets count westward.
  EXPECT_EQ(header[0].rfind("hd start_ns=" + std::to_string(start * 1000) + " | tz_min=60 | dst_min=0", 0), 0u)
      << header[0];

  std::vector<std::string> events;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    // Events are indexed from 0 while the marker numbers start at 1, and the base is in
    // nanoseconds from the first frame.
    events.push_back("ev " + std::to_string(i) + " type=6 sync=1 range=0 cause=2 name=Marker #" +
                     std::to_string(markers[i].second) + " base=" + std::to_string((markers[i].first - start) * 1000) +
                     " factor=1e-09 scopes= attachments=");
  }
  EXPECT_EQ(linesFrom(dir_, KRNX_MDF4DATA_SCRIPT, names[0], "ev "), events);
}

}  // namespace mdf41conversiontest
