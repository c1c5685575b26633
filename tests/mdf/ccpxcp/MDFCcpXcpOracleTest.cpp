// The CCP ECU of the device-file fixtures measured into "MDF_CCP_XCP_SIG": the writer is set up
// from the two XML files as the logger keeps them, and the physical values and times that the
// independent MDF reader finds in the file are those that an oracle written from the files'
// layout and the protocol (tests/support/ccpxcporacle.py) decodes from the same frames.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../mdf33/Mdf33TestSupport.h"
#include "CcpXcpTestDevices.h"
#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPFileTestSupport.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "mdf/ccpxcp/MDFCcpXcpSignalFile.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"

namespace MDFCcpXcpOracleTest {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kStart = 1700000000ULL * 1000000ULL + 123456;
// The Engine ECU of the fixtures: device 1, DTOs on 1795, answers on 1793, commands on 1792.
constexpr uint8_t kEngine = 1;
constexpr uint32_t kDaqId = 1795;
constexpr uint32_t kAnswerId = 1793;
constexpr uint32_t kCommandId = 1792;

struct Frame {
  bool command;
  uint64_t time;
  uint32_t id;
  Bytes data;
};

// name -> its values, and "time:" name -> the times of its group, from the reader's lines.
std::map<std::string, std::string> byName(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> names;        // "I.J.K" -> channel name
  std::map<std::string, std::string> timeChannel;  // "I.J" -> "I.J.K" of its time channel
  std::map<std::string, std::string> values;       // "I.J.K" -> its values
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string kind, id, field;
    in >> kind >> id;
    if (kind == "cn" && in >> field) {
      names[id] = field.substr(std::string("name=").size());
      if (line.find(" type=time ") != std::string::npos) timeChannel[id.substr(0, id.rfind('.'))] = id;
    } else if (kind == "values") {
      // A group without records lists no values.
      const size_t start = kind.size() + id.size() + 2;
      values[id] = line.size() > start ? line.substr(start) : std::string();
    }
  }
  std::map<std::string, std::string> out;
  for (const auto& [id, name] : names) {
    const std::string& time = timeChannel[id.substr(0, id.rfind('.'))];
    if (time == id) continue;
    out[name] = values[id];
    out["time:" + name] = values[time];
  }
  return out;
}

// The Engine's frames into a writer of its measurement at path, and into dir's frames.txt for
// the oracle; false when the writer cannot be set up or closed.
bool measureEngine(const ccpxcptest::FixtureFiles& files, const std::vector<Frame>& frames, testsupport::TempDir& dir,
                   const std::string& path) {
  std::ofstream list(dir.file("frames.txt"));
  MDFCcpXcpSignalFile writer;
  if (!writer.open(path) || !writer.init(kEngine, files.measurement, files.configuration)) return false;
  for (const Frame& f : frames) {
    list << (f.command ? "cro " : "dto ") << f.time << ' ' << f.id << ' ';
    for (const uint8_t b : f.data) list << std::hex << std::setw(2) << std::setfill('0') << unsigned{b};
    list << std::dec << '\n';
    const auto n = static_cast<uint8_t>(f.data.size());
    if (f.command)
      writer.write(CCP_CRO_Message(f.time, 0, CAN_FRAME_TX, 0, CAN_FORMAT_STANDARD, n, f.id, f.data.data(), kEngine));
    else
      writer.write(CCP_DTO_Message(f.time, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, n, f.id, f.data.data(), kEngine));
  }
  list.close();
  return writer.close() && list;
}

// The oracle's lines of the Engine's frames in dir's frames.txt: name -> its values.
std::map<std::string, std::string> oracleOf(testsupport::TempDir& dir, std::string& output) {
  std::map<std::string, std::string> out;
  if (testsupport::runPython(dir, ccpxcptest::oracleCommand(1, dir.file("frames.txt")), &output) != 0) return out;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) out[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return out;
}

}  // namespace

TEST(MDFCcpXcpOracle, PhysicalValuesOfTheFixtureEcuMatchTheOracle) {
  using namespace ccpxcpfiletest;
  const ccpxcptest::FixtureFiles files;
  const CCPXCPConfigFile& configuration = files.configuration;
  const CCPXCPMeasurement& measurement = files.measurement;
  ASSERT_TRUE(configuration.isValid());
  ASSERT_TRUE(measurement.isValid());

  // DAQ list 0 has PIDs 0x0A (EngineSpeed, Motorola uword) and 0x0B (CoolantTemp, sbyte with a
  // sign-extending mask); GearSelector is polled at 0x40002000, extension 1, address in Intel
  // order, and keeps its low nibble.
  std::vector<Frame> frames;
  for (int i = 0; i < 6; ++i) {
    const uint64_t t = kStart + static_cast<uint64_t>(i) * 10007;
    const uint16_t speed = static_cast<uint16_t>(1000 + 977 * i);
    frames.push_back({false, t, kDaqId, {0x0A, static_cast<uint8_t>(speed >> 8), static_cast<uint8_t>(speed), 0, 0}});
    frames.push_back({false, t + 55, kDaqId, {0x0B, static_cast<uint8_t>(0xE0 + 17 * i), 0, 0}});
    if (i % 2 == 0) {
      frames.push_back({true, t + 100, kCommandId, {0x0F, static_cast<uint8_t>(i), 0x01, 0x01, 0x00, 0x20, 0x00, 0x40}});
      frames.push_back({false, t + 180, kAnswerId, {0xFF, 0x00, static_cast<uint8_t>(i), static_cast<uint8_t>(0xF0 | i)}});
    }
  }

  testsupport::TempDir dir;
  const std::string path = dir.file("engine.mdf");
  ASSERT_TRUE(measureEngine(files, frames, dir, path));
  std::string output;
  const std::map<std::string, std::string> expected = oracleOf(dir, output);
  ASSERT_EQ(expected.size(), 6u) << output;  // three signals, each with its times
  EXPECT_EQ(byName(mdf33test::readMdf(dir, path)), expected);
}

// Only the answer to a SHORT_UP is polled memory: an error return ends the request, and neither
// the answer to a later command nor an event message of the ECU is taken for the memory. The
// oracle reads the same frames alike.
TEST(MDFCcpXcpOracle, OnlyTheAnswerToAShortUpIsPolledMemory) {
  const ccpxcptest::FixtureFiles files;
  ASSERT_TRUE(files.valid());
  for (const ccpxcptest::CcpPollCase& c : ccpxcptest::ccpPollCases()) {
    SCOPED_TRACE(c.what);
    std::vector<Frame> frames = {{false, kStart, kDaqId, {0x0A, 0x10, 0x00, 0, 0}}};
    for (size_t i = 0; i < c.frames.size(); ++i)
      frames.push_back({c.frames[i].first, kStart + 1000 * (i + 1), c.frames[i].first ? kCommandId : kAnswerId,
                        c.frames[i].second});
    testsupport::TempDir dir;
    const std::string path = dir.file("engine.mdf");
    ASSERT_TRUE(measureEngine(files, frames, dir, path));
    const std::string gear = c.answer < 0 ? "" : "D";
    EXPECT_EQ(byName(mdf33test::readMdf(dir, path))["GearSelector"], gear);
    std::string output;
    EXPECT_EQ(oracleOf(dir, output)["GearSelector"], gear) << output;
  }
}

// The XCP ECU of the fixtures (device 2 on CAN, DTOs on 2025, OilPressure an Intel ulong whose
// rational function is internal = 10 x): DAQ packets come back as physical values; a poll answer
// for memory no signal covers is listed as not written; the answer to DISCONNECT starts a new
// output.
TEST(MDFCcpXcpOracle, XcpEcuOfTheFixtures) {
  using namespace ccpxcpfiletest;
  const ccpxcptest::FixtureFiles files;
  const CCPXCPConfigFile& configuration = files.configuration;
  const CCPXCPMeasurement& measurement = files.measurement;
  ASSERT_TRUE(configuration.isValid() && measurement.isValid());

  testsupport::TempDir dir;
  mdf33test::Events events;
  MDFCcpXcpSignalFile writer;
  writer.addListener(&events);
  const std::string path = dir.file("gearbox.mdf");
  ASSERT_TRUE(writer.open(path));
  ASSERT_TRUE(writer.init(2, measurement, configuration)) << writer.getErrorText();
  constexpr uint32_t kDto = 2025;
  constexpr uint32_t kSlave = 2024;
  constexpr uint32_t kMaster = 2016;
  writer.write(ccpxcptest::xcpOnCan(kStart, false, 0x00, {0x10, 0x27, 0x00, 0x00}, kDto));         // 10000 -> 1000 bar
  writer.write(ccpxcptest::xcpOnCan(kStart + 5000, false, 0x00, {0x2C, 0x01, 0x00, 0x00}, kDto));  // 300 -> 30 bar
  writer.write(ccpxcptest::xcpOnCan(kStart + 6000, true, 0xF4, {0x04, 0x00, 0x00, 0x00, 0x10, 0x00, 0xD0}, kMaster));
  writer.write(ccpxcptest::xcpOnCan(kStart + 6100, false, 0xFF, {0x01, 0x02, 0x03, 0x04}, kSlave));
  writer.write(ccpxcptest::xcpOnCan(kStart + 7000, true, 0xFE, {}, kMaster));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"invalid MDF_CCP_XCP_SIG 25"}));
  writer.write(ccpxcptest::xcpOnCan(kStart + 7100, false, 0xFF, {}, kSlave));
  EXPECT_EQ(events.seen.back(), "new file");
  ASSERT_TRUE(writer.close());
  const std::vector<std::string> lines = mdf33test::readMdf(dir, path);
  EXPECT_EQ(mdf33test::linesWith(lines, "values"),
            (std::vector<std::string>{"values 0.0.0 0 0.005", "values 0.0.1 1000 30"}));
  EXPECT_EQ(mdf33test::linesWith(lines, "cn 0.0.1"),
            std::vector<std::string>{
                "cn 0.0.1 name=OilPressure type=data start=32 bits=32 dtype=0 unit=bar conv=rational(0,-1,0,0,0,-10) "
                "ce=dim(2,3489665024,,)"});
}

}  // namespace MDFCcpXcpOracleTest
