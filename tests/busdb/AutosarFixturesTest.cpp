// The hand-written AUTOSAR 4 files of data/ (each says what it holds, and each is well-formed to
// xmllint) load into the CAN, FlexRay and Ethernet databases with the frames, PDUs and signals
// written in them: CAN FD frames with container, secured and multiplexed PDUs and PDUs at
// offsets; a FlexRay cluster with a variant, two channels, static and dynamic slots, cycle
// repetitions and update bits; an Ethernet channel whose socket connections name PDUs by header
// id. What the files hold that cannot be built is left out with a line naming it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busdb/AutosarDatabaseLines.h"
#include "busdb/CanDataBase.h"
#include "busdb/EthernetDataBase.h"
#include "busdb/FlexRayDataBase.h"
#include "busdb/PrivateDumpFolder.h"
#include "busdb/ResultDump.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace autosarfixturestest {

using autosarlines::describe;

std::string fixture(const char* name) { return std::string(KRNX_AUTOSAR_DATA_DIR) + "/" + name; }

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(AutosarFixtures, AreWellFormed) {
  for (const char* name : {"can_fd.arxml", "flexray_cluster.arxml", "ethernet_channel.arxml"}) {
    EXPECT_EQ(0, testsupport::runCommand("xmllint --noout '" + fixture(name) + "'")) << name;
  }
}

TEST(AutosarFixtures, CanFdFramesGiveTheirContainedSecuredAndMultiplexedSignals) {
  testsupport::LogCapture log;
  CanDataBase database;
  ASSERT_TRUE(database.loadFile(fixture("can_fd.arxml"))) << joined(log.lines());
  const std::vector<std::string> expected = {
      "frame 291 ClassicFrame dlc=8 tx=Gateway fd=0 addressing=1",
      "signal Ignition start=0 size=1 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=-",
      "frame 512 MuxFrame dlc=8 tx= fd=0 addressing=1",
      "signal A1 start=8 size=8 le=1 type=1 factor=1 offset=0 unit= mux=m1 pdu=-",
      "signal A2 start=16 size=8 le=1 type=1 factor=1 offset=0 unit= mux=m1 pdu=-",
      "signal B1 start=8 size=16 le=1 type=0 factor=1 offset=0 unit= mux=m2 pdu=-",
      "signal Counter start=56 size=8 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=-",
      "signal Message_MuxFrame_multiplexer start=0 size=4 le=1 type=1 factor=1 offset=0 unit= mux=M pdu=-",
      // The rear PDU starts at byte 32: its little-endian field at 0 lies at bit 256, its
      // big-endian one with its top bit at 23 (byte 2) at bit 279 (byte 34).
      "frame 768 SplitFrame dlc=64 tx=Body fd=1 addressing=1",
      "signal Angle start=279 size=8 le=0 type=1 factor=1 offset=0 unit= mux=- pdu=-",
      "signal Load start=256 size=16 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=-",
      "signal Speed start=0 size=16 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=-",
      // Fields of contained PDUs lie in their PDU, named by its header id; the secured PDU's
      // payload takes the secured PDU's id; the dynamic-length signal Blob is not placed.
      "frame 2566844672 ContainerFrame dlc=64 tx=Gateway fd=1 addressing=2",
      "signal Message_ContainerFrame_PDU_48_multiplexer start=0 size=8 le=1 type=1 factor=1 offset=0 unit= mux=M "
      "pdu=48",
      "signal Mode start=8 size=4 le=1 type=1 factor=1 offset=0 unit= mux=m3 pdu=48 values=0:Off,1:Eco",
      "signal Pressure start=15 size=12 le=0 type=0 factor=1 offset=0 unit= mux=- pdu=16",
      "signal Temperature start=0 size=8 le=1 type=1 factor=0.5 offset=-40 unit=degC mux=- pdu=16",
      "signal Torque start=0 size=16 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=32",
  };
  EXPECT_EQ(joined(expected), joined(describe(database)));
  // Limits come from the raw-value constraint rules.
  const CanDBMessage* container = database.getCanMessage(2566844672u);
  ASSERT_NE(nullptr, container);
  for (const auto& signal : container->getSignals()) {
    if (signal->getName() == "Temperature") {
      EXPECT_EQ(0.0, signal->getMinimum());
      EXPECT_EQ(255.0, signal->getMaximum());
    }
  }
  // The frame whose PDU the document does not hold is left out with its cause; the two PDUs of a
  // kind the builder does not read are reported once.
  EXPECT_EQ(1u, log.count("[WARNING]")) << joined(log.lines());
  EXPECT_EQ(1u, log.count("AutosarCanDBMessageBuilder::addMessageForFrameTriggering] Could not resolve XML reference"))
      << joined(log.lines());
  EXPECT_EQ(1u, log.count("Ignoring PDU-REFs with DEST \"DCM-I-PDU\"")) << joined(log.lines());
  EXPECT_EQ(0u, log.count("[ERROR]")) << joined(log.lines());
}

TEST(AutosarFixtures, AFlexRayClusterGivesItsVariantsFramesWithTheirTimings) {
  testsupport::LogCapture log;
  FlexRayDataBase database;
  ASSERT_TRUE(database.loadFile(fixture("flexray_cluster.arxml"))) << joined(log.lines());
  // The variant's 40 static slots make slot 41 dynamic. The second PDU is packed big-endian at
  // 71, so its fields lie 64 bits on; it has a header id. The frame triggered on both channels
  // is a frame of each, with signals of its own. The frame scheduled by a cycle counter has no
  // usable timing: it is not built, and the error names it.
  const std::vector<std::string> expected = {
      "frame EngineFrame slot=5 base=1 repetition=4 dlc=16 tx=Engine",
      "signal Coolant start=23 size=8 le=0 type=1 factor=1 offset=-40 unit= mux=- pdu=- dynamic=0 update=127",
      "signal Current start=71 size=8 le=0 type=1 factor=1 offset=0 unit= mux=- pdu=5 dynamic=0 update=-",
      "signal Rpm start=0 size=16 le=1 type=1 factor=0.25 offset=0 unit=rpm mux=- pdu=- dynamic=0 update=127",
      "signal Voltage start=67 size=8 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=5 dynamic=0 update=-",
      "frame DynamicFrame slot=41 base=0 repetition=1 dlc=8 tx=",
      "signal Frame_DynamicFrame_multiplexer start=0 size=4 le=1 type=1 factor=1 offset=0 unit= mux=M pdu=- "
      "dynamic=1 update=-",
      "signal Level start=8 size=8 le=1 type=1 factor=1 offset=0 unit= mux=m1 pdu=- dynamic=1 update=-",
      "frame EngineFrame slot=9 base=0 repetition=2 dlc=16 tx=Engine",
      "signal Coolant start=23 size=8 le=0 type=1 factor=1 offset=-40 unit= mux=- pdu=- dynamic=0 update=127",
      "signal Current start=71 size=8 le=0 type=1 factor=1 offset=0 unit= mux=- pdu=5 dynamic=0 update=-",
      "signal Rpm start=0 size=16 le=1 type=1 factor=0.25 offset=0 unit=rpm mux=- pdu=- dynamic=0 update=127",
      "signal Voltage start=67 size=8 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=5 dynamic=0 update=-",
  };
  EXPECT_EQ(joined(expected), joined(describe(database)));
  EXPECT_EQ(0u, log.count("[WARNING]")) << joined(log.lines());
  EXPECT_EQ(1u, log.count("[ERROR]")) << joined(log.lines());
  EXPECT_EQ(1u, log.count("found no ABSOLUTELY-SCHEDULED-TIMINGS! Ingoring frame CounterFrame")) << joined(log.lines());
  // A recorded frame of slot 5 is found in the cycles its schedule names.
  EXPECT_NE(nullptr, database.findFrame(5, 5));
  EXPECT_EQ(nullptr, database.findFrame(5, 6));
}

TEST(AutosarFixtures, AnEthernetChannelGivesThePdusItsSocketConnectionsName) {
  const autosartest::PrivateDumpFolder dumpFolder;
  testsupport::LogCapture log;
  EthernetDataBase database;
  ASSERT_TRUE(database.loadFile(fixture("ethernet_channel.arxml"))) << joined(log.lines());
  // The signal PDU under two header ids is two PDUs sharing their signals; the multiplexed PDU
  // gives its static part and one switch per multiplexed signal; the secured PDU the signals of
  // its payload. The container PDU, the received one and the one whose port no ECU holds give
  // none.
  const std::vector<std::string> expected = {
      "pdu 100 Status dlc=24 tx=Sensor",
      "signal Odometer start=23 size=64 le=0 type=1 factor=1 offset=0 unit= mux=- pdu=100",
      "signal Speed start=0 size=16 le=1 type=1 factor=0.1 offset=0 unit=km/h mux=- pdu=100",
      "pdu 101 Status dlc=24 tx=Sensor",
      "signal Odometer start=23 size=64 le=0 type=1 factor=1 offset=0 unit= mux=- pdu=101",
      "signal Speed start=0 size=16 le=1 type=1 factor=0.1 offset=0 unit=km/h mux=- pdu=101",
      "pdu 200 NmPdu dlc=8 tx=Sensor",
      "signal NmSource start=0 size=8 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=200",
      "pdu 300 EthMux dlc=8 tx=Sensor",
      "signal A start=8 size=8 le=1 type=1 factor=1 offset=0 unit= mux=m1 pdu=300",
      "signal A_multiplexer start=0 size=8 le=1 type=1 factor=1 offset=0 unit= mux=M pdu=300",
      "signal Alive start=63 size=1 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=300",
      "signal B start=8 size=8 le=1 type=1 factor=1 offset=0 unit= mux=m2 pdu=300",
      "signal B_multiplexer start=0 size=8 le=1 type=1 factor=1 offset=0 unit= mux=M pdu=300",
      "pdu 400 EthSecured dlc=16 tx=Sensor",
      "signal Torque start=0 size=16 le=1 type=1 factor=1 offset=0 unit= mux=- pdu=400",
  };
  EXPECT_EQ(joined(expected), joined(describe(database)));
  const EthernetDBPdu* first = database.getPdu(100);
  const EthernetDBPdu* second = database.getPdu(101);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_EQ(first->getSignals().front(), second->getSignals().front());
  // The 65-bit signal (in both PDUs) and the header id beyond 32 bits are reported, each naming
  // what it leaves out.
  EXPECT_EQ(2u, log.count("I-signal /Signals/Wide in PDU Status is 65 bits long")) << joined(log.lines());
  EXPECT_EQ(1u, log.count("Header id 4294967296 of PDU triggering /Cluster/Ethernet/Channel/PT_Status is not"))
      << joined(log.lines());
  EXPECT_EQ(3u, log.count("[WARNING]")) << joined(log.lines());
  EXPECT_EQ(0u, log.count("[ERROR]")) << joined(log.lines());
  // The listing of the PDUs lies in the library's temporary folder; a signal that two PDUs share
  // is listed under the PDU id of each of its positions.
  const std::string dump = testsupport::readFile(ResultDump::filePath());
  EXPECT_NE(std::string::npos, dump.find("PDU EthMux ID 0x0000012c\n\t DLC: 8\n\t Signals: 5\n")) << dump;
  EXPECT_NE(std::string::npos, dump.find("Total signals: 15\n")) << dump;
}

}  // namespace autosarfixturestest
