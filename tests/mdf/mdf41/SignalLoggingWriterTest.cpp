// The signal-logging file writer ("MDF_SIG_LOG_4_10"): CAN frames decoded with DBC files that
// canmatrix writes (tests/support/canmatrixdecode.py) come back from the file, as our
// independent MDF reader decodes it, with the values canmatrix decodes from the same frames;
// CCP measurements of the device-file fixtures come back with the values and times the CCP/XCP
// oracle (tests/support/ccpxcporacle.py) decodes; frames no database describes are reported.

#include "mdf/mdf41/MDFSignalLoggingFile_4_10.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../busdb/AutosarTestDocument.h"
#include "../ccpxcp/CcpXcpTestDevices.h"
#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "conversion/base/ConversionFileListener.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf33/MDFCANSignalFile.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/MessageIds.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace siglogwritertest {
namespace {

namespace fs = std::filesystem;

struct Events : ostrelin::ConversionFileListener {
  void onInvalidMessage(const std::string& formatId, const MessageBase& message) override {
    seen.push_back("invalid " + formatId + " " + std::to_string(message.getMessageId()));
  }
  void onMarker(uint16_t number) override { seen.push_back("marker " + std::to_string(number)); }
  void onNewFileRequired() override { seen.push_back("new file"); }
  int32_t onFileExists(const std::string&) override { return 0; }
  std::vector<std::string> seen;
};

std::vector<std::string> readMdf(const testsupport::TempDir& dir, const std::string& path) {
  const testsupport::ScopedEnv signalsOn("MDF4READ_SIGNALS", std::string("1"));
  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + KRNX_MDF4READ_SCRIPT + "' '" + path + "'", &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

// "signal t=T | name=N | raw=R | phys=P" -> (T, N) -> "R P".
std::map<std::pair<uint64_t, std::string>, std::string> signalsOf(const std::vector<std::string>& lines) {
  std::map<std::pair<uint64_t, std::string>, std::string> out;
  for (const std::string& line : lines) {
    const size_t at = line.find("signal t=");
    if (at == std::string::npos) continue;
    std::istringstream in(line.substr(at + 9));
    uint64_t t = 0;
    std::string bar, name, bar2, raw, bar3, phys;
    in >> t >> bar >> name >> bar2 >> raw >> bar3 >> phys;
    out[{t, name.substr(5)}] = raw.substr(4) + " " + phys.substr(5);
  }
  return out;
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::ostringstream out;
  for (const uint8_t b : bytes) out << std::hex << std::setw(2) << std::setfill('0') << unsigned{b};
  return out.str();
}

constexpr const char* kEngine =
    R"({"name": "Engine", "id": 256, "extended": false, "fd": false, "size": 8, "signals": [
     {"name": "Speed", "start": 0, "length": 16, "intel": true, "type": "unsigned", "factor": "0.5", "offset": "0", "mux": ""},
     {"name": "Temp", "start": 23, "length": 8, "intel": false, "type": "signed", "factor": "1", "offset": "-40", "mux": ""}]})";
constexpr const char* kBody =
    R"({"name": "Body", "id": 512, "extended": false, "fd": false, "size": 4, "signals": [
     {"name": "Counter", "start": 7, "length": 16, "intel": false, "type": "unsigned", "factor": "1", "offset": "0", "mux": ""}]})";

// Writes the DBC file of the messages with canmatrix and decodes the frames with it:
// frame index -> signal -> "RAW PHYS".
std::map<size_t, std::map<std::string, std::string>> canmatrix(
    const testsupport::TempDir& dir, const std::string& name, const std::vector<std::string>& messages,
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& frames) {
  std::string model = "{\"messages\": [";
  for (size_t i = 0; i < messages.size(); ++i) model += (i ? ", " : "") + messages[i];
  model += "], \"frames\": [";
  for (size_t i = 0; i < frames.size(); ++i)
    model += std::string(i ? ", " : "") + "{\"message\": \"" + frames[i].first + "\", \"data\": \"" + hex(frames[i].second) + "\"}";
  model += "]}";
  testsupport::writeFile(dir.file(name + ".json"), model);
  std::string output;
  EXPECT_EQ(0, testsupport::runPython(dir, "'" KRNX_CANMATRIXDECODE_SCRIPT "' '" + dir.file(name + ".json") + "' '" +
                                               dir.file(name + ".dbc") + "' '" + dir.file(name + ".out") + "'",
                                      &output))
      << output;
  std::map<size_t, std::map<std::string, std::string>> decoded;
  std::istringstream in(testsupport::readFile(dir.file(name + ".out")));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '[') continue;
    // [FRAME, "SIGNAL", "RAW", "PHYS"]
    std::vector<std::string> fields;
    std::string field;
    for (const char c : line.substr(1, line.find(']') - 1)) {
      if (c == ',') {
        fields.push_back(field);
        field.clear();
      } else if (c != '"' && c != ' ') {
        field += c;
      }
    }
    fields.push_back(field);
    if (fields.size() == 4) decoded[std::stoul(fields[0])][fields[1]] = fields[2] + " " + fields[3];
  }
  return decoded;
}

CANExtTraceMessage frame(uint64_t t, uint32_t id, const std::vector<uint8_t>& data) {
  return CANExtTraceMessage(t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, static_cast<uint8_t>(data.size()), id,
                            data.data());
}

}  // namespace

// Two DBC files for one CAN channel, the second assigned after frames of a message both define:
// the frames already written stay, the message keeps its definition, the second file's other
// message is decoded too; each value is the one canmatrix decodes. A frame no file describes
// is reported as not writable; PHY status records are dropped without report.
TEST(MDFSignalLoggingFile_4_10, CanFramesComeBackAsCanmatrixDecodesThem) {
  testsupport::TempDir dir;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> frames;
  for (uint8_t i = 0; i < 6; ++i)
    frames.push_back({"Engine", {static_cast<uint8_t>(10 * i), 1, static_cast<uint8_t>(0xF0 + i), 0, 0, 0, 0, 0}});
  for (uint8_t i = 0; i < 3; ++i) frames.push_back({"Body", {0x12, static_cast<uint8_t>(i), 0, 0}});
  canmatrix(dir, "first", {kEngine}, {});
  const auto expected = canmatrix(dir, "second", {kEngine, kBody}, frames);
  ASSERT_EQ(expected.size(), frames.size());

  Events events;
  MDFSignalLoggingFile_4_10 writer;
  writer.addListener(&events);
  writer.setDataBlockLimit(64);
  ASSERT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("first.dbc")));
  const std::string path = dir.file("signals.mf4");
  ASSERT_TRUE(writer.open(path));
  constexpr uint64_t kStart = 1700000000000000ull;
  std::map<uint64_t, size_t> frameAt;  // ns in the file -> frame index
  auto feed = [&](size_t f) {
    const uint64_t us = kStart + 1000 * f;
    frameAt[1000000ull * f] = f;
    writer.write(frame(us, frames[f].first == "Engine" ? 0x100 : 0x200, frames[f].second));
  };
  for (size_t f = 0; f < 3; ++f) feed(f);
  ASSERT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("second.dbc")));
  for (size_t f = 3; f < frames.size(); ++f) feed(f);
  writer.write(frame(kStart + 50000, 0x300, {1, 2}));
  EXPECT_FALSE(writer.addDatabase(CH_CAN, 0, dir.file("missing.dbc")));
  EXPECT_TRUE(writer.hasData());
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(events.seen, (std::vector<std::string>{"invalid MDF_SIG_LOG_4_10 11"}));

  const std::vector<std::string> lines = readMdf(dir, path);
  ASSERT_EQ(lines.back().rfind("status", 0), std::string::npos) << ::testing::PrintToString(lines);
  const auto ours = signalsOf(lines);
  size_t compared = 0;
  for (const auto& [t, f] : frameAt) {
    for (const auto& [name, value] : expected.at(f)) {
      const auto found = ours.find({t, name});
      ASSERT_NE(found, ours.end()) << "frame " << f << " " << name;
      EXPECT_EQ(found->second, value) << "frame " << f << " " << name;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 6u * 2 + 3u);
  EXPECT_EQ(ours.size(), compared);
}

// A file has a manager per database message and channel: with hundreds of them, frames of
// messages and channels interleaved each reach the group of their own message and channel, in
// the second file of the writer as well (whose managers are new). Each channel's database names
// its signals after the channel, so a frame in another channel's group shows.
TEST(MDFSignalLoggingFile_4_10, FramesOfManyMessagesAndChannelsReachTheirOwnGroups) {
  testsupport::TempDir dir;
  constexpr uint32_t kMessages = 100;
  constexpr uint8_t kChannels = 3;
  MDFSignalLoggingFile_4_10 writer;
  for (uint8_t channel = 0; channel < kChannels; ++channel) {
    std::string dbc = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n";
    for (uint32_t m = 0; m < kMessages; ++m)
      dbc += "BO_ " + std::to_string(0x100 + m) + " M" + std::to_string(m) + ": 1 ECU\n SG_ C" +
             std::to_string(channel) + "_S" + std::to_string(m) + " : 0|8@1+ (1,0) [0|255] \"\" ECU\n\n";
    const std::string path = dir.file("channel" + std::to_string(channel) + ".dbc");
    testsupport::writeFile(path, dbc);
    ASSERT_TRUE(writer.addDatabase(CH_CAN, channel, path));
  }
  std::mt19937 random(53);
  for (const std::string name : {"first.mf4", "second.mf4"}) {
    ASSERT_TRUE(writer.open(dir.file(name)));
    std::map<std::pair<uint64_t, std::string>, std::string> expected;
    for (uint64_t i = 0; i < 3000; ++i) {
      const uint32_t m = random() % kMessages;
      const auto channel = static_cast<uint8_t>(random() % kChannels);
      const auto value = static_cast<uint8_t>(random());
      writer.write(CANExtTraceMessage(1700000000000000ull + 10 * i, channel, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 1,
                                      0x100 + m, &value));
      std::ostringstream raw;
      raw << std::hex << std::setw(16) << std::setfill('0') << unsigned{value};
      expected[{10000 * i, "C" + std::to_string(channel) + "_S" + std::to_string(m)}] =
          raw.str() + " " + std::to_string(value) + ".0";
    }
    ASSERT_TRUE(writer.close()) << name;
    EXPECT_EQ(expected, signalsOf(readMdf(dir, dir.file(name)))) << name;
  }
}

// An AUTOSAR database of one CAN FD frame (id 0x300, 16 bytes) that carries the signal Level
// (16 bits) in a PDU of header id 5, written as fd.arxml into the folder.
void writeCanFdPduDatabase(const testsupport::TempDir& dir) {
  using namespace autosartest;
  const std::string triggering = element(
      "CAN-FRAME-TRIGGERING", shortName("T_Fd") + ref("FRAME-REF", "CAN-FRAME", "/Frames/Fd") +
                                  element("CAN-ADDRESSING-MODE", "STANDARD") + element("CAN-FRAME-RX-BEHAVIOR", "CAN-FD") +
                                  element("IDENTIFIER", "768"));
  const std::string pdu = signalPdu("P_Level", "2", signalMapping("Level", 0),
                                    element("CONTAINED-I-PDU-PROPS", element("HEADER-ID-SHORT-HEADER", "5")));
  testsupport::writeFile(dir.file("fd.arxml"), canDocument(triggering, canFrame("Fd", "16", pduMapping("I-SIGNAL-I-PDU", "P_Level")),
                                                          pdu, signal("Level", "16")));
}

// A CAN FD frame whose database message carries its signals in a PDU (header id 5): a frame cut
// into that PDU gives the signal's value; a frame that holds no PDU (a zero length in its first
// header) has nothing the database describes and is reported as not written, but it ends the
// file's time span as any frame of the database does.
TEST(MDFSignalLoggingFile_4_10, CanFdFrameWithoutPdusIsReported) {
  testsupport::TempDir dir;
  writeCanFdPduDatabase(dir);

  Events events;
  MDFSignalLoggingFile_4_10 writer;
  writer.addListener(&events);
  ASSERT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("fd.arxml")));
  const std::string path = dir.file("fd.mf4");
  ASSERT_TRUE(writer.open(path));
  const std::vector<uint8_t> withPdu = {0, 0, 5, 2, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> withoutPdu(16, 0);
  writer.write(CANExtTraceMessage(1700000000000000ull, 0, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 16, 0x300, withPdu.data()));
  writer.write(
      CANExtTraceMessage(1700000000001000ull, 0, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 16, 0x300, withoutPdu.data()));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"invalid MDF_SIG_LOG_4_10 11"}));
  // A frame of the database all the same: the file's time span takes it.
  EXPECT_EQ(writer.getLastTimeStamp(), 1700000000001000ull);
  ASSERT_TRUE(writer.close());
  const auto values = signalsOf(readMdf(dir, path));
  ASSERT_EQ(values.size(), 1u) << ::testing::PrintToString(readMdf(dir, path));
  EXPECT_EQ(values.begin()->first.second, "Level");
  EXPECT_EQ(values.begin()->second, "0000000000001234 4660.0");
}

// The two signal writers give one conversion's files the same time span, and so the same
// times in their names: from the first frame to the last frame the database describes, whether
// a sample of it could be stored or not (a CAN FD frame without PDUs, a frame too short for any
// signal); a frame the database does not describe never ends it.
TEST(MDFSignalLoggingFile_4_10, BothSignalWritersEndTheTimeSpanAtTheLastFrameOfTheDatabase) {
  testsupport::TempDir dir;
  writeCanFdPduDatabase(dir);
  testsupport::writeFile(dir.file("plain.dbc"), "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\nBO_ 256 Plain: 8 ECU\n"
                                                " SG_ Speed : 0|16@1+ (1,0) [0|0] \"\" ECU\n\n");
  constexpr uint64_t t0 = 1700000000000000ull;
  std::vector<uint8_t> withPdu = {0, 0, 5, 2, 0x34, 0x12};
  withPdu.resize(16, 0);
  const std::vector<uint8_t> withoutPdu(16, 0);
  const auto fd = [](uint64_t t, const std::vector<uint8_t>& data) {
    return CANExtTraceMessage(t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, static_cast<uint8_t>(data.size()), 0x300,
                              data.data());
  };
  struct Case {
    const char* name;
    const char* database;
    std::vector<CANExtTraceMessage> frames;
    uint64_t last;
  };
  const std::vector<Case> cases = {
      {"a CAN FD frame without PDUs last", "fd.arxml", {fd(t0, withPdu), fd(t0 + 1000, withoutPdu)}, t0 + 1000},
      {"a frame too short for any signal last", "plain.dbc", {frame(t0, 0x100, {1, 2}), frame(t0 + 1000, 0x100, {})},
       t0 + 1000},
      {"a frame the database does not describe last", "plain.dbc",
       {frame(t0, 0x100, {1, 2}), frame(t0 + 1000, 0x101, {1, 2})}, t0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MDFCANSignalFile mdf3;
    MDFSignalLoggingFile_4_10 mdf4;
    ASSERT_TRUE(mdf3.addDatabase(CH_CAN, 0, dir.file(c.database)));
    ASSERT_TRUE(mdf4.addDatabase(CH_CAN, 0, dir.file(c.database)));
    ASSERT_TRUE(mdf3.open(dir.file("span.mdf")));
    ASSERT_TRUE(mdf4.open(dir.file("span.mf4")));
    for (const CANExtTraceMessage& f : c.frames) {
      mdf3.write(f);
      mdf4.write(f);
    }
    EXPECT_EQ(mdf3.getFirstTimeStamp(), t0);
    EXPECT_EQ(mdf4.getFirstTimeStamp(), t0);
    EXPECT_EQ(mdf3.getLastTimeStamp(), c.last);
    EXPECT_EQ(mdf4.getLastTimeStamp(), c.last);
    EXPECT_TRUE(mdf3.close());
    EXPECT_TRUE(mdf4.close());
  }
}

// CAN FD frames that carry, beside the PDUs of the database (header ids 5 and 6), one it does not
// describe (9): that PDU gets no data group of the time channel alone, and is named in one
// warning. Signal names go into the file as UTF-8: "Gr\u00f6\u00df" as the database has it, the
// name that is not UTF-8 ("Temp" and the Windows-1252 degree sign) repaired, with one warning
// naming it. The independent reader refuses a text that is not UTF-8.
TEST(MDFSignalLoggingFile_4_10, PdusWithoutSignalsGetNoGroupAndNamesAreUtf8) {
  using namespace autosartest;
  testsupport::TempDir dir;
  const std::string triggering = element(
      "CAN-FRAME-TRIGGERING", shortName("T_Fd") + ref("FRAME-REF", "CAN-FRAME", "/Frames/Fd") +
                                  element("CAN-ADDRESSING-MODE", "STANDARD") + element("CAN-FRAME-RX-BEHAVIOR", "CAN-FD") +
                                  element("IDENTIFIER", "768"));
  const std::string degrees = "Temp\xB0";
  const std::string umlauts = "Gr\xC3\xB6\xC3\x9F";
  const std::string pdus =
      signalPdu("P_Level", "2", signalMapping("Level", 0),
                element("CONTAINED-I-PDU-PROPS", element("HEADER-ID-SHORT-HEADER", "5"))) +
      signalPdu("P_Temp", "2", signalMapping(degrees, 0) + signalMapping(umlauts, 8),
                element("CONTAINED-I-PDU-PROPS", element("HEADER-ID-SHORT-HEADER", "6")));
  const std::string document =
      canDocument(triggering,
                  canFrame("Fd", "24", pduMapping("I-SIGNAL-I-PDU", "P_Level") + pduMapping("I-SIGNAL-I-PDU", "P_Temp")),
                  pdus, signal("Level", "16") + signal(degrees, "8") + signal(umlauts, "8"));
  testsupport::writeFile(dir.file("fd.arxml"), document);

  testsupport::LogCapture log;
  Events events;
  MDFSignalLoggingFile_4_10 writer;
  writer.addListener(&events);
  ASSERT_TRUE(writer.addDatabase(CH_CAN, 0, dir.file("fd.arxml")));
  EXPECT_EQ(1u, log.count("is not UTF-8")) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(1u, log.count("Signal name \"Temp\u00b0\"")) << ::testing::PrintToString(log.lines());
  const std::string path = dir.file("fd.mf4");
  ASSERT_TRUE(writer.open(path));
  // Short PDU headers: 3 bytes of id, 1 of length.
  std::vector<uint8_t> data = {0, 0, 5, 2, 0x34, 0x12, 0, 0, 9, 2, 0xAA, 0xBB, 0, 0, 6, 2, 0x21, 0x42};
  data.resize(24, 0);
  for (uint64_t i = 0; i < 3; ++i)
    writer.write(CANExtTraceMessage(1700000000000000ull + 1000 * i, 0, CAN_FRAME_RX, 0, CAN_FORMAT_FD_STD, 24, 0x300,
                                    data.data()));
  ASSERT_TRUE(writer.close());
  EXPECT_TRUE(events.seen.empty()) << ::testing::PrintToString(events.seen);
  EXPECT_EQ(1u, log.count("No signal of Fd lies in the PDU 0x9")) << ::testing::PrintToString(log.lines());

  const std::vector<std::string> lines = readMdf(dir, path);
  size_t groups = 0;
  for (const std::string& line : lines) groups += line.rfind("dg ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(2u, groups) << ::testing::PrintToString(lines);
  const auto values = signalsOf(lines);
  std::map<std::string, std::string> last;
  for (const auto& [key, value] : values) last[key.second] = value;
  EXPECT_EQ(last, (std::map<std::string, std::string>{{"Level", "0000000000001234 4660.0"},
                                                        {"Temp\u00b0", "0000000000000021 33.0"},
                                                        {"Gr\u00f6\u00df", "0000000000000042 66.0"}}))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(values.size(), 9u);
}

// The CCP ECU of the device-file fixtures on a CCP/XCP channel of the writer: DAQ values and a
// polled value come back as the oracle decodes them from the same frames, at its times, and
// an ECU log message goes to the side file named after the channel, whose name cannot take the
// file out of the output folder.
TEST(MDFSignalLoggingFile_4_10, CcpMeasurementsMatchTheOracle) {
  using namespace ccpxcpfiletest;
  const ccpxcptest::FixtureFiles files;
  ASSERT_TRUE(files.valid());
  testsupport::TempDir dir;
  MDFSignalLoggingFile_4_10 writer;
  Events events;
  writer.addListener(&events);
  writer.setOutputFolder(dir.path().string());
  // A channel name that would lead out of the folder if taken as a path.
  Channel engine(BUSID_CCP_XCP, 1, 0, "../Engine");
  writer.addChannel(engine);
  writer.addChannel(Channel(BUSID_CAN, 0, 0, "CAN"));  // not a CCP/XCP channel: ignored
  EXPECT_TRUE(writer.hasCcpXcpChannels());
  EXPECT_FALSE(writer.isCcpXcpConfigured(0));
  ASSERT_TRUE(writer.setCcpXcpConfiguration(0, files.measurement, files.configuration))
      << writer.getCcpXcpConfigurationErrors();
  EXPECT_TRUE(writer.isCcpXcpConfigured(0));
  const std::string path = dir.file("ccp.mf4");
  ASSERT_TRUE(writer.open(path));

  // Times on whole 10 us, the oracle's resolution.
  constexpr uint64_t kStart = 1700000000000000ull;
  std::ofstream list(dir.file("frames.txt"));
  auto send = [&](bool command, uint64_t t, uint32_t id, const std::vector<uint8_t>& data) {
    list << (command ? "cro " : "dto ") << t << ' ' << id << ' ' << hex(data) << '\n';
    const auto n = static_cast<uint8_t>(data.size());
    if (command)
      writer.write(CCP_CRO_Message(t, 0, CAN_FRAME_TX, 0, CAN_FORMAT_STANDARD, n, id, data.data(), 1));
    else
      writer.write(CCP_DTO_Message(t, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, n, id, data.data(), 1));
  };
  for (int i = 0; i < 5; ++i) {
    const uint64_t t = kStart + static_cast<uint64_t>(i) * 10010;
    const uint16_t speed = static_cast<uint16_t>(1000 + 977 * i);
    send(false, t, 1795, {0x0A, static_cast<uint8_t>(speed >> 8), static_cast<uint8_t>(speed), 0, 0});
    send(false, t + 50, 1795, {0x0B, static_cast<uint8_t>(0xE0 + 17 * i), 0, 0});
    if (i % 2 == 0) {
      send(true, t + 100, 1792, {0x0F, static_cast<uint8_t>(i), 0x01, 0x01, 0x00, 0x20, 0x00, 0x40});
      send(false, t + 180, 1793, {0xFF, 0x00, static_cast<uint8_t>(i), static_cast<uint8_t>(0xF0 | i)});
    }
  }
  list.close();
  const std::string text = "engine started";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  EcuLogMessage log(kStart + 20, 1, EcuLogMessage::PROTOCOL_CCP, 1, bytes, bytes + text.size());
  writer.write(log);
  ASSERT_TRUE(writer.close());
  EXPECT_TRUE(events.seen.empty()) << ::testing::PrintToString(events.seen);

  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, ccpxcptest::oracleCommand(1, dir.file("frames.txt")), &output), 0) << output;
  // The oracle's lines "NAME v..." and "time:NAME t..." against the reader's values (texts
  // compared as texts, numbers to 1e-9). GearSelector's value 4 has no text in its table: the
  // oracle gives the number, the file's value-to-text conversion the table's default text.
  std::map<std::string, std::vector<std::string>> oracle;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    for (std::string v; fields >> v;) oracle[name].push_back(v);
  }
  ASSERT_EQ(oracle.size(), 6u) << output;
  std::map<std::string, std::vector<std::string>> ours;
  for (const auto& [key, value] : signalsOf(readMdf(dir, path))) {
    std::string phys = value.substr(value.find(' ') + 1);
    if (phys.size() >= 2 && phys.front() == '\'') phys = phys.substr(1, phys.size() - 2);
    ours[key.second].push_back(phys);
    ours["time:" + key.second].push_back(std::to_string(static_cast<double>(key.first) * 1e-9));
  }
  ASSERT_EQ(ours.size(), oracle.size());
  auto same = [](const std::string& a, const std::string& b) {
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    if (*endA != '\0' || *endB != '\0' || a.empty() || b.empty()) return a == b;
    return std::fabs(x - y) <= 1e-9;
  };
  for (const auto& [name, values] : oracle) {
    ASSERT_EQ(ours[name].size(), values.size()) << name;
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_TRUE(same(ours[name][i], values[i]) || (name == "GearSelector" && ours[name][i] == "invalid" && values[i] == "4"))
          << name << " " << i << ": ours " << ours[name][i] << ", oracle "
                                                  << values[i];
  }

  // The side file: named after the time span and the channel.
  std::vector<std::string> sideFiles;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (entry.path().filename().string().rfind("ecuLogMessages_", 0) == 0) sideFiles.push_back(entry.path().filename());
  ASSERT_EQ(sideFiles.size(), 1u);
  EXPECT_NE(sideFiles[0].find("_#2_"), std::string::npos) << sideFiles[0];
  EXPECT_NE(sideFiles[0].find("Engine_mf4.txt"), std::string::npos) << sideFiles[0];
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "Engine_mf4.txt"));
}

// A configuration that changes the ECU's settings retires its ECU: the values recorded before
// the change are still in the file, in groups before those of the new ECU.
TEST(MDFSignalLoggingFile_4_10, ChangedConfigurationRetiresTheEcu) {
  using namespace ccpxcpfiletest;
  const ccpxcptest::FixtureFiles first;
  ASSERT_TRUE(first.valid());
  std::string changed = testsupport::readFile(fixtureFolder() / "CCPXCPConfiguration.xml");
  const std::string timeout = "<rxSlaveTimeout>25</rxSlaveTimeout>";
  ASSERT_NE(changed.find(timeout), std::string::npos);
  changed.replace(changed.find(timeout), timeout.size(), "<rxSlaveTimeout>26</rxSlaveTimeout>");
  Folder folder;
  fs::copy_file(fixtureFolder() / "CCPXCPMeasurement.xml", folder.dir.path() / "CCPXCPMeasurement.xml");
  folder.write("CCPXCPConfiguration.xml", changed);
  const LoggerConfigPaths configurationPaths = folder.configurationPaths();
  const LoggerConfigPaths measurementPaths = folder.measurementPaths();
  const CCPXCPConfigFile configuration(&configurationPaths);
  const CCPXCPMeasurement measurement(&measurementPaths);
  ASSERT_TRUE(configuration.isValid() && measurement.isValid());

  testsupport::TempDir dir;
  MDFSignalLoggingFile_4_10 writer;
  writer.addChannel(Channel(BUSID_CCP_XCP, 1, 0, "Engine"));
  ASSERT_TRUE(writer.setCcpXcpConfiguration(0, first.measurement, first.configuration));
  const std::string path = dir.file("retired.mf4");
  ASSERT_TRUE(writer.open(path));
  constexpr uint64_t kStart = 1700000000000000ull;
  const std::vector<uint8_t> before = {0x0A, 0x03, 0xE8, 0, 0};  // EngineSpeed raw 1000
  const std::vector<uint8_t> after = {0x0A, 0x07, 0xD0, 0, 0};   // raw 2000
  writer.write(CCP_DTO_Message(kStart, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 5, 1795, before.data(), 1));
  ASSERT_TRUE(writer.setCcpXcpConfiguration(0, measurement, configuration)) << writer.getCcpXcpConfigurationErrors();
  writer.write(CCP_DTO_Message(kStart + 1000, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 5, 1795, after.data(), 1));
  ASSERT_TRUE(writer.close());
  std::vector<std::string> speeds;  // in file order
  size_t channels = 0;             // one per ECU
  for (const std::string& line : readMdf(dir, path)) {
    if (line.find("name=EngineSpeed |") != std::string::npos) speeds.push_back(line.substr(line.find("signal t=")));
    if (line.find("cn name='EngineSpeed'") != std::string::npos) ++channels;
  }
  EXPECT_EQ(channels, 2u);
  ASSERT_EQ(speeds.size(), 2u);
  EXPECT_EQ(speeds[0].substr(0, 11), "signal t=0 ");
  EXPECT_EQ(speeds[1].substr(0, 17), "signal t=1000000 ");
}

// A full disk (or the file-size limit) fails the close with the cause named, and leaves no file:
// the CCP/XCP records stream to the output as they come, their groups follow at close.
bool fullDiskLeavesNoFile(const std::string& folder) {
  const ccpxcptest::FixtureFiles files;
  testsupport::LogCapture log;
  const std::string path = folder + "/ccp.mf4";
  MDFSignalLoggingFile_4_10 writer;
  writer.addChannel(Channel(BUSID_CCP_XCP, 1, 0, "Engine"));
  if (!files.valid() || !writer.setCcpXcpConfiguration(0, files.measurement, files.configuration) ||
      !writer.open(path))
    return false;
  for (uint32_t i = 0; i < 40000; ++i) {
    const std::vector<uint8_t> dto = {0x0A, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 0, 0};
    writer.write(CCP_DTO_Message(1700000000000000ull + i * 100, 0, CAN_FRAME_RX, 0, CAN_FORMAT_STANDARD, 5, 1795,
                                 dto.data(), 1));
  }
  if (writer.close()) return false;
  const bool named = log.contains("[MDF_4_10_FileBase::close] The file could not be written completely: ") &&
                     (log.contains(std::strerror(ENOSPC)) || log.contains(std::strerror(EFBIG)));
  return named && !fs::exists(path) && fs::is_empty(folder);
}

TEST(MDFSignalLoggingFile_4_10, AFullDiskFailsTheCloseAndLeavesNoFile) {
  testsupport::expectOnSmallDisks(256 * 1024, &fullDiskLeavesNoFile);
}

}  // namespace siglogwritertest
