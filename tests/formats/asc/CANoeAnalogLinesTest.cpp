// Analog inputs in the ASC trace: each sample becomes the CAN frame of the message its port
// names in a DBC file the test writes. python-can reads the frames from the file, and canmatrix
// decodes their bytes through the same DBC file: the carrying signal gives back the sample.
// Samples the settings cannot map are reported and give no line.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AscTestSupport.h"
#include "config/AnalogToCANPseudoSettings.h"
#include "formats/asc/CANoeFile.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "support/TempDir.h"

namespace CANoeAnalogLinesTest {

namespace {

using asctest::kBegin;
using asctest::kSecond;
using testsupport::TempDir;

// Start bits as the file gives them: the least significant bit of a little-endian (@1) signal,
// the most significant bit of a big-endian (@0) one. 2566848528 is 0x18FF0010 with bit 31, the
// file's mark of an extended identifier.
const char* const kDbc = R"(VERSION ""

NS_ :

BS_:

BU_: Logger

BO_ 288 Battery: 8 Logger
 SG_ Voltage : 0|32@1- (0.001,0) [0|0] "V" Logger

BO_ 2566848528 Pressure: 8 Logger
 SG_ Pressure : 7|32@0+ (0.5,-100) [0|0] "kPa" Logger

BO_ 304 Thermo: 16 Logger
 SG_ Status : 0|8@1+ (1,0) [0|0] "" Logger
 SG_ Temperature : 64|32@1- (0.1,0) [0|0] "degC" Logger
)";

// An analog record as the logger writes it: one entry per (port, value).
std::unique_ptr<AnalogTraceMessage> analogRecord(uint64_t timeStamp, uint16_t port, int32_t value) {
  msgtest::Bytes payload;
  msgtest::append16(payload, port);
  msgtest::append8(payload, 0x01);  // no error, input
  msgtest::append32(payload, static_cast<uint32_t>(value));
  msgtest::append8(payload, 0xFD);  // 10^-3
  msgtest::append8(payload, 2);     // volt
  const msgtest::Bytes record = msgtest::buildRecord(MSGID_ANALOG, timeStamp, payload);
  auto message = AnalogTraceMessage::create(record.data(), record.size());
  EXPECT_NE(message, nullptr);
  return std::unique_ptr<AnalogTraceMessage>(static_cast<AnalogTraceMessage*>(message.release()));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

struct Sample {
  const char* name;
  uint16_t port;
  int32_t value;
  // What python-can reads: "T CH ID EXT FD BRS ESI ERR RX DLC" (DATA is decoded by canmatrix).
  std::string frame;
  // What canmatrix decodes: signal -> raw and physical value.
  std::map<std::string, std::pair<std::string, double>> signals;
};

TEST(CANoeAnalogLines, SamplesBecomeFramesOfTheirDbcMessages) {
  TempDir dir;
  const std::string dbc = dir.file("analog.dbc");
  testsupport::writeFile(dbc, kDbc);

  // Ports 0 to 2 on CAN channels 0 to 2 (lines 1 to 3); port 3 names a message the file does
  // not have; port 4 is switched off; port 5 has no settings at all.
  AnalogToCANPseudoSettings settings;
  settings.setAnalogToCANPseudoActive(true);
  ASSERT_TRUE(settings.addPortSettings(AnalogPortSettings(true, 0, 0x120, 0, dbc)));
  ASSERT_TRUE(settings.addPortSettings(AnalogPortSettings(true, 1, 0x98FF0010u, 1, dbc)));
  ASSERT_TRUE(settings.addPortSettings(AnalogPortSettings(true, 2, 0x130, 2, dbc)));
  ASSERT_TRUE(settings.addPortSettings(AnalogPortSettings(true, 0, 0x555, 3, dbc)));
  ASSERT_TRUE(settings.addPortSettings(AnalogPortSettings(false, 0, 0x120, 4, dbc)));

  const std::vector<Sample> samples = {
      {"Intel signed, scaled", 0, -12345, "1.000000 0 120 0 0 0 0 0 1 8", {{"Voltage", {"-12345", -12.345}}}},
      {"Motorola unsigned, extended identifier", 1, 4000, "2.000000 1 18FF0010 1 0 0 0 0 1 8",
       {{"Pressure", {"4000", 1900}}}},
      {"CAN FD message of 16 bytes, the signal behind byte 8", 2, -215, "3.000000 2 130 0 1 0 0 0 1 16",
       {{"Status", {"0", 0}}, {"Temperature", {"-215", -21.5}}}},
  };
  struct Unmapped {
    const char* name;
    uint16_t port;
  };
  const Unmapped unmapped[] = {{"message not in the file", 3}, {"port switched off", 4}, {"port without settings", 5}};

  CANoeFile writer;
  asctest::Events events;
  writer.addListener(&events);
  writer.setTimeZone("UTC0");
  writer.setTimeSpan(kBegin, kBegin);
  writer.setAnalogToCanPseudoSettings(settings);
  const std::string path = dir.file("analog.asc");
  ASSERT_TRUE(writer.open(path));
  uint64_t time = kBegin;
  for (const Sample& s : samples) {
    time += kSecond;
    writer.write(*analogRecord(time, s.port, s.value));
  }
  std::vector<std::string> expectedEvents;
  for (const Unmapped& u : unmapped) {
    time += kSecond;
    writer.write(*analogRecord(time, u.port, 1));
    expectedEvents.push_back("invalid CANOE " + std::to_string(MSGID_ANALOG));
  }
  // A record without entries has nothing to write and nothing to report.
  writer.write(AnalogTraceMessage(time + kSecond));
  ASSERT_TRUE(writer.close()) << writer.getLastError();
  EXPECT_EQ(events.seen, expectedEvents);

  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, std::string("'") + KRNX_ASCREAD_SCRIPT + "' '" + path + "'", &output), 0)
      << output;
  const std::vector<std::string> read = linesOf(output);
  ASSERT_EQ(read.size(), samples.size()) << output;

  // The frames' bytes through the DBC file: "<index> <id> <ext> <hex>" for the peer.
  std::string frames;
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    const std::vector<std::string> f = fields(read[i]);
    ASSERT_EQ(f.size(), 12u) << read[i];
    std::string frame = f[1];
    for (size_t k = 2; k < 11; ++k) frame += " " + f[k];
    EXPECT_EQ(frame, samples[i].frame);
    frames += std::to_string(i) + " " + std::to_string(std::stoul(f[3], nullptr, 16)) + " " + f[4] + " " + f[11] + "\n";
  }
  testsupport::writeFile(dir.file("frames.txt"), frames);
  ASSERT_EQ(testsupport::runPython(dir,
                                   "'" + std::string(KRNX_DBCPEER_SCRIPT) + "' decode '" + dbc + "' '" +
                                       dir.file("frames.txt") + "' '" + dir.file("decoded.txt") + "'",
                                   &output),
            0)
      << output;
  std::map<size_t, std::map<std::string, std::pair<std::string, double>>> decoded;
  for (const std::string& line : linesOf(testsupport::readFile(dir.file("decoded.txt")))) {
    const std::vector<std::string> f = fields(line);
    ASSERT_EQ(f.size(), 4u) << line;
    decoded[std::stoul(f[0])][f[1]] = {f[2].substr(4), std::stod(f[3].substr(5))};
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    const auto& theirs = decoded[i];
    ASSERT_EQ(theirs.size(), samples[i].signals.size());
    for (const auto& [signal, value] : samples[i].signals) {
      SCOPED_TRACE(signal);
      const auto found = theirs.find(signal);
      ASSERT_NE(found, theirs.end());
      EXPECT_EQ(found->second.first, value.first);
      EXPECT_DOUBLE_EQ(found->second.second, value.second);
    }
  }
}

}  // namespace

}  // namespace CANoeAnalogLinesTest
