// The "MDF_CCP_XCP_SIG" writer: the traffic of one CCP ECU (commands, poll answers, DAQ DTOs,
// markers) becomes one MDF 3.30 file that the independent reader (tests/support/mdf3read.py)
// reads back with the physical values; new outputs start when the configuration changes, the
// time field overflows or the ECU disconnects; a full disk leaves no file.

#include "mdf/ccpxcp/MDFCcpXcpSignalFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../mdf33/Mdf33TestSupport.h"
#include "CcpXcpTestDevices.h"
#include "ccpxcp/EthernetTransport.h"
#include "common/TimeStampTexts.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "messages/system/MarkerMessage.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

using namespace ccpxcptest;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kStart = 1614953229ULL * 1000000ULL;
constexpr uint32_t kMasterCanId = 0x320;

CCP_CRO_Message command(uint64_t t, const Bytes& data) {
  return CCP_CRO_Message(t, 0, CAN_FRAME_TX, 0, CAN_FORMAT_STANDARD, static_cast<uint8_t>(data.size()), kMasterCanId,
                         data.data(), 3);
}

// SHORT_UP of one byte at 0x2000, extension 0, address in the device's (big-endian) order.
CCP_CRO_Message shortUp(uint64_t t) { return command(t, {0x0F, 0x01, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00}); }

struct Writer {
  explicit Writer(const std::string& path) : device(engine(false)), transport(engineTransport()) {
    writer.addListener(&events);
    events.onNewFile = [this] {
      writer.close();
      writer.open(this->path + "." + std::to_string(++reopened));
    };
    this->path = path;
    EXPECT_TRUE(writer.open(path));
  }
  bool init() { return writer.init(3, device, transport); }
  // ODT 0 of a sample: Speed, Temp, Gear.
  void sample(uint64_t t, uint16_t speed, int8_t temp, uint8_t gear) {
    writer.write(dto(t, kDaqCanId,
                     {0x00, static_cast<uint8_t>(speed >> 8), static_cast<uint8_t>(speed), static_cast<uint8_t>(temp),
                      gear, 0, 0, 0}));
  }
  ccp_xcp::CCPDeviceConfig device;
  ccp_xcp::CCPTransport transport;
  mdf33test::Events events;
  MDFCcpXcpSignalFile writer;
  std::string path;
  int reopened = 0;
};

std::vector<std::string> dataLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line.rfind("values", 0) == 0 || line.rfind("dg ", 0) == 0 || line.rfind("cg ", 0) == 0) out.push_back(line);
  return out;
}

}  // namespace

// DAQ samples of both ODTs and a poll answer reach their groups, in key order (DAQ keys, then
// the polled memory), with the time since the first measurement message; a marker before the
// first measurement message reaches the listeners, and a DTO before the configuration is
// listed as not written.
TEST(MDFCcpXcpSignalFile, WritesTheEcuWithPhysicalValues) {
  testsupport::TempDir dir;
  Writer w(dir.file("ecu.mdf"));
  w.writer.write(MarkerMessage(1, kStart - 10, kStart - 10));
  w.sample(kStart - 5, 1, 1, 1);
  ASSERT_TRUE(w.init()) << w.writer.getErrorText();
  EXPECT_EQ(w.writer.getNumberOfDataGroups(), 3u);
  w.sample(kStart, 258, -6, 7);
  w.writer.write(dto(kStart + 500, kDaqCanId, {0x01, 0, 0, 0, 1}));
  w.writer.write(shortUp(kStart + 900));
  w.writer.write(dto(kStart + 1000, kSlaveCanId, {0xFF, 0x00, 0x01, 0x2A}));
  w.sample(kStart + 20000, 20, 8, 3);
  EXPECT_TRUE(w.writer.hasData());
  const uint64_t projected = w.writer.getFileSize();
  ASSERT_TRUE(w.writer.close());
  EXPECT_EQ(w.events.seen, (std::vector<std::string>{"marker 1", "invalid MDF_CCP_XCP_SIG 24"}));

  const std::vector<std::string> lines = mdf33test::readMdf(dir, w.path);
  EXPECT_EQ(dataLines(lines), (std::vector<std::string>{
                                  "dg 0 cgs=1 recids=0",
                                  "cg 0.0 id=0 channels=4 recsize=8 records=2",
                                  "values 0.0.0 0 0.02",
                                  "values 0.0.1 139 20",
                                  "values 0.0.2 -5 2",
                                  "values 0.0.3 7 3",
                                  "dg 1 cgs=1 recids=0",
                                  "cg 1.0 id=0 channels=2 recsize=8 records=1",
                                  "values 1.0.0 0.0005",
                                  "values 1.0.1 on",
                                  "dg 2 cgs=1 recids=0",
                                  "cg 2.0 id=0 channels=2 recsize=5 records=1",
                                  "values 2.0.0 0.001",
                                  "values 2.0.1 42",
                              }));
  EXPECT_EQ(fs::file_size(w.path), projected);
}

// Records of interleaved groups, many times what a group holds back before it hands its records
// on, come back complete and in the order they were written, each group's in its own run.
TEST(MDFCcpXcpSignalFile, LongInterleavedRunsKeepEveryRecordInOrder) {
  testsupport::TempDir dir;
  Writer w(dir.file("ecu.mdf"));
  ASSERT_TRUE(w.init()) << w.writer.getErrorText();
  constexpr int kSamples = 1500;
  std::string speeds = "values 0.0.1";
  std::string bits = "values 1.0.1";
  for (int i = 0; i < kSamples; ++i) {
    const uint64_t t = kStart + 100 * static_cast<uint64_t>(i);
    const auto raw = static_cast<uint16_t>(2 * i);
    w.sample(t, raw, 0, 1);
    w.writer.write(dto(t + 50, kDaqCanId, {0x01, 0, 0, 0, static_cast<uint8_t>(i % 3 == 0)}));
    // The fixture's speed: 0.5 a bit, 10 added.
    speeds += " " + std::to_string(i + 10);
    bits += i % 3 == 0 ? " on" : " off";
  }
  ASSERT_TRUE(w.writer.close());
  const std::vector<std::string> lines = mdf33test::readMdf(dir, w.path);
  EXPECT_EQ(mdf33test::linesWith(lines, "cg "),
            (std::vector<std::string>{"cg 0.0 id=0 channels=4 recsize=8 records=1500",
                                      "cg 1.0 id=0 channels=2 recsize=8 records=1500",
                                      "cg 2.0 id=0 channels=2 recsize=5 records=0"}));
  EXPECT_EQ(mdf33test::linesWith(lines, "values 0.0.1"), std::vector<std::string>{speeds});
  EXPECT_EQ(mdf33test::linesWith(lines, "values 1.0.1"), std::vector<std::string>{bits});
}

// Poll answers only count while their request is pending: the good answer takes it, a further
// answer finds none; a refused answer (return code not 0) ends the request, so the answer
// after it finds none either.
TEST(MDFCcpXcpSignalFile, PollAnswersNeedTheirRequest) {
  testsupport::TempDir dir;
  Writer w(dir.file("ecu.mdf"));
  ASSERT_TRUE(w.init());
  w.sample(kStart, 1, 1, 1);
  w.writer.write(shortUp(kStart + 10));
  w.writer.write(dto(kStart + 20, kSlaveCanId, {0xFF, 0x00, 0x01, 0x12}));
  w.writer.write(dto(kStart + 30, kSlaveCanId, {0xFF, 0x00, 0x01, 0x13}));
  w.writer.write(shortUp(kStart + 40));
  w.writer.write(dto(kStart + 50, kSlaveCanId, {0xFF, 0x33, 0x01, 0x11}));
  w.writer.write(dto(kStart + 60, kSlaveCanId, {0xFF, 0x00, 0x01, 0x14}));
  ASSERT_TRUE(w.writer.close());
  const std::vector<std::string> values = mdf33test::linesWith(mdf33test::readMdf(dir, w.path), "values 2.0.1");
  EXPECT_EQ(values, std::vector<std::string>{"values 2.0.1 18"});
}

// What starts a new output, counted by the listener's requests; the data after it lands in the
// next file. An unchanged configuration starts none.
TEST(MDFCcpXcpSignalFile, NewOutputsStartOnTheirTriggers) {
  struct Case {
    const char* what;
    std::function<void(Writer&)> trigger;
    int newFiles;
  };
  const Case cases[] = {
      {"DISCONNECT", [](Writer& w) { w.writer.write(command(kStart + 10, {0x07, 0x02, 0x00, 0x00, 0x00, 0x00})); }, 1},
      {"time field overflow", [](Writer& w) { w.sample(kStart + mdf33test::kLongestSpan + 10, 2, 2, 2); }, 1},
      {"message before the first", [](Writer& w) { w.sample(kStart - 1, 2, 2, 2); }, 1},
      {"changed transport",
       [](Writer& w) {
         ccp_xcp::CCPTransport other = w.transport;
         other.idSlave = 0x333;
         EXPECT_TRUE(w.writer.setNewConfiguration(w.device, other));
       },
       1},
      {"changed device",
       [](Writer& w) {
         ccp_xcp::CCPDeviceConfig other = w.device;
         other.signals.erase(5);
         EXPECT_TRUE(w.writer.setNewConfiguration(other, w.transport));
         EXPECT_EQ(w.writer.getNumberOfDataGroups(), 2u);
       },
       1},
      {"same configuration", [](Writer& w) { EXPECT_TRUE(w.writer.setNewConfiguration(w.device, w.transport)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    Writer w(dir.file("ecu.mdf"));
    ASSERT_TRUE(w.init());
    w.sample(kStart, 1, 1, 1);
    c.trigger(w);
    EXPECT_EQ(w.reopened, c.newFiles);
    ASSERT_TRUE(w.writer.close());
    // The first output holds the sample before the trigger.
    EXPECT_EQ(mdf33test::linesWith(mdf33test::readMdf(dir, w.path), "cg 0.0"),
              std::vector<std::string>{"cg 0.0 id=0 channels=4 recsize=8 records=1"});
  }
}

// Configurations the writer cannot take are refused with a text for the error list.
TEST(MDFCcpXcpSignalFile, RefusesConfigurationsItCannotWrite) {
  testsupport::TempDir dir;
  Writer w(dir.file("ecu.mdf"));
  ccp_xcp::EthernetTransport ethernet;
  EXPECT_FALSE(w.writer.init(3, w.device, ethernet));
  EXPECT_FALSE(w.writer.getErrorText().empty());
  EXPECT_FALSE(w.writer.isInitialized());
  // More distinct polled memories than the header counts data groups.
  ccp_xcp::CCPDeviceConfig many = w.device;
  for (uint32_t i = 0; i < 65536; ++i) {
    ccp_xcp::MeasureSignal s = many.signals[5];
    s.signalNo = static_cast<uint16_t>(i);
    s.address.address = 0x10000 + i;
    many.signals[static_cast<uint16_t>(i)] = s;
  }
  EXPECT_FALSE(w.writer.init(3, many, w.transport));
  EXPECT_FALSE(w.writer.isInitialized());
  ASSERT_TRUE(w.init());
  EXPECT_FALSE(w.writer.init(3, w.device, w.transport));  // once only
  EXPECT_TRUE(w.writer.close());
}

namespace {

EcuLogMessage ecuLog(uint64_t t, int32_t type, const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return EcuLogMessage(t, type, EcuLogMessage::PROTOCOL_CCP, 3, bytes, bytes + text.size());
}

}  // namespace

// ECU log messages (not those of type 0) go to a side file that the independent reader of the
// ASCII format reads, named at close by the measurement's time span and the ECU's name; a name
// from the device file that would climb out of the folder stays one plain name.
TEST(MDFCcpXcpSignalFile, EcuLogMessagesGoToASideFileNamedAtClose) {
  testsupport::TempDir dir;
  Writer w(dir.file("ecu.mdf"));
  w.device.name = "../Eng/ine\n";
  w.writer.setOutputFolder(dir.str());
  w.writer.setTimeZone("UTC0");
  ASSERT_TRUE(w.init());
  w.writer.write(ecuLog(kStart - 100, 1, "connect failed"));
  w.writer.write(ecuLog(kStart - 50, 0, "info only"));
  w.sample(kStart, 1, 1, 1);
  w.writer.write(ecuLog(kStart + 200, 2, "slow answer"));
  w.sample(kStart + 1000000, 2, 2, 2);
  EXPECT_EQ(fs::path(w.writer.getEcuLogPath()).filename(), "ECU_4_.._Eng_ine__tmpEcuLogMessagesmdf.txt");
  ASSERT_TRUE(w.writer.close());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  const std::string side = "ecuLogMessages_" + timestampToFileNameString(kStart, false, "UTC0") + "_" +
                           timestampToFileNameString(kStart + 1000000, false, "UTC0") + "_.._Eng_ine_mdf.txt";
  EXPECT_EQ(names, (std::vector<std::string>{"ecu.mdf", side}));
  std::string output;
  ASSERT_EQ(testsupport::runPython(dir, std::string("'") + KRNX_QDASCREAD_SCRIPT + "' '" + dir.file(side) + "'", &output),
            0)
      << output;
  EXPECT_NE(output.find("connect failed"), std::string::npos) << output;
  EXPECT_NE(output.find("slow answer"), std::string::npos) << output;
  EXPECT_EQ(output.find("info only"), std::string::npos) << output;
}

namespace {

bool fullDiskLeavesNoFile(const std::string& folder) {
  const std::string path = folder + "/ecu.mdf";
  Writer w(path);
  if (!w.init()) return false;
  for (uint64_t i = 0; i < 100000; ++i) w.sample(kStart + i * 100, static_cast<uint16_t>(i), 1, 1);
  return !w.writer.close() && !fs::exists(path);
}

}  // namespace

TEST(MDFCcpXcpSignalFile, FullDiskFailsTheCloseAndLeavesNoFile) {
  testsupport::expectOnSmallDisks(256 * 1024, &fullDiskLeavesNoFile);
}
