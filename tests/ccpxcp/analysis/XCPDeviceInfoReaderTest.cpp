// The XCP device analysis against the independent XCP slave of tests/support/xcpslave.py: the
// frames the slave received (LEN, CTR, PID and parameters in the slave's byte order), the
// comparisons with the configured device, the waits for a slave that is silent, skips packets or
// answers from elsewhere, and the decoding of answers on their own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ccpxcp/StandardOutput.h"
#include "ccpxcp/analysis/XCPDeviceInfoReader.h"
#include "ccpxcp/analysis/XCPDeviceInfoRegistry.h"
#include "device/base/UdpSocket.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"
#include "support/XcpSlavePeer.h"

namespace XCPDeviceInfoReaderTest {
namespace {

using testsupport::LogCapture;
using testsupport::XcpSlavePeer;
using Frame = XcpSlavePeer::Frame;
using Bytes = std::vector<uint8_t>;

// The device the slave of baseScript() describes, as the analysis defaults have it: byte
// granularity, MAX_CTO 255, MAX_DTO 1248, versions 1, dynamic DAQ, identification field 3.
XCPDeviceInfo matchingDevice(uint16_t maxEventChannel = 3) {
  XCPDeviceInfo d;
  d.addressGranularity = 1;
  d.maxCto = 255;
  d.maxDto = 1248;
  d.protocolVersion = 1;
  d.transportVersion = 1;
  d.daqConfigType = 1;
  d.maxDaq = 4;
  d.maxEventChannel = maxEventChannel;
  d.identificationFieldType = 3;
  d.isByteOrderLE = true;
  d.prescalerSupported = true;
  return d;
}

// Three event channels (10 ms DAQ, 100 ms STIM with consistency DAQ, 1 s both); DAQ processor
// dynamic with prescaler, four DAQ lists, identification field 3; extra: further JSON members.
std::string script(const std::string& extra = "", uint16_t maxEventChannel = 3) {
  return R"({"connect": {"resource": 21, "max_cto": 255, "max_dto": 1248},
             "daq_processor": {"properties": 3, "max_daq": 4, "max_event_channel": )" +
         std::to_string(maxEventChannel) + R"(, "min_daq": 0, "key_byte": 192},
             "events": [{"properties": 4, "max_daq_list": 1, "time_cycle": 10, "time_unit": 6, "priority": 0},
                        {"properties": 72, "max_daq_list": 2, "time_cycle": 100, "time_unit": 6, "priority": 1},
                        {"properties": 12, "max_daq_list": 3, "time_cycle": 1, "time_unit": 9, "priority": 2}])" +
         extra + "}";
}

struct Analysis {
  explicit Analysis(const XcpSlavePeer& slave, int32_t localPort = -1)
      : reader(slave.address(), slave.port(), localPort) {}
  XCPDeviceInfo device() {
    XCPDeviceInfo d;
    reader.getXCPDeviceInfo(d);
    return d;
  }
  XCPDeviceInfoReader reader;
};

std::vector<int> pidsOf(const std::vector<Frame>& frames) {
  std::vector<int> pids;
  for (const Frame& f : frames) pids.push_back(f.pid);
  return pids;
}

TEST(XcpDeviceAnalysis, TheWholeSequenceFrameByFrame) {
  XcpSlavePeer slave(script());
  Analysis a(slave);
  a.reader.setXCPDeviceInfo(matchingDevice());
  LogCapture log;
  ASSERT_TRUE(a.reader.analyzeDevice()) << a.reader.getErrorMessages();
  EXPECT_FALSE(a.reader.hasErrors()) << a.reader.getErrorMessages();
  EXPECT_FALSE(a.reader.hasWarnings()) << a.reader.getWarningMessages();
  EXPECT_STREQ(a.reader.getErrorMessages(), "");
  ASSERT_TRUE(slave.waitForEnd());
  const auto frames = slave.frames();
  ASSERT_EQ(frames.size(), 7u);
  struct Expected {
    int pid;
    Bytes params;
  };
  const std::vector<Expected> expected = {{0xFF, {0x00}},
                                          {0xFD, {}},
                                          {0xDA, {}},
                                          {0xD7, {0x00, 0x00, 0x00}},
                                          {0xD7, {0x00, 0x01, 0x00}},
                                          {0xD7, {0x00, 0x02, 0x00}},
                                          {0xFE, {}}};
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].pid, expected[i].pid);
    EXPECT_EQ(frames[i].params, expected[i].params);
    EXPECT_EQ(frames[i].len, static_cast<int>(expected[i].params.size() + 1));
    EXPECT_EQ(frames[i].ctr, static_cast<int>(i));
    EXPECT_EQ(frames[i].size, expected[i].params.size() + 5);
    EXPECT_EQ(frames[i].sender, "127.0.0.1");
    // The analysis binds the slave's port number.
    EXPECT_EQ(frames[i].senderPort, slave.port());
  }
  const auto& channels = a.reader.getXCPEventChannelsCopy();
  ASSERT_EQ(channels.size(), 3u);
  struct Channel {
    uint16_t number;
    uint8_t maxDaq, cycle, unit, priority;
  };
  const Channel want[] = {{0, 1, 10, 6, 0}, {1, 2, 100, 6, 1}, {2, 3, 1, 9, 2}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(channels[i].getChannelNumber(), want[i].number);
    EXPECT_EQ(channels[i].getMaxDAQList(), want[i].maxDaq);
    EXPECT_EQ(channels[i].getTimeCycle(), want[i].cycle);
    EXPECT_EQ(channels[i].getTimeUnit(), want[i].unit);
    EXPECT_EQ(channels[i].getPriority(), want[i].priority);
    // Direction and consistency are not taken from the answer.
    EXPECT_EQ(channels[i].direction, xcp::daqDirection_t::DAQ);
  }
  // Level 1: the start-up lines and the two CONNECT lines; no step lines.
  EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::analyzeDevice] Network Server UDP Connection Startup"));
  EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::startupNetwork] Start up finished."));
  EXPECT_TRUE(
      log.contains("[XCPDeviceInfoReader::handleConnect] COMM_MODE_BASIC=0x00 (bit mask): BYTE_ORDER=Intel; "
                   "AG=BYTE; SLAVE_BLOCK_MODE=false; OPTIONAL=false"));
  EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::handleConnect] MAX_CTO=255"));
  EXPECT_FALSE(log.contains("Handle PID"));
}

TEST(XcpDeviceAnalysis, OutputLevels) {
  for (const int level : {0, 2}) {
    SCOPED_TRACE(level);
    XcpSlavePeer slave(script());
    Analysis a(slave);
    a.reader.setXCPDeviceInfo(matchingDevice());
    a.reader.setOutputLevel(level);
    std::vector<std::string> printed;
    const auto previous = ccp_xcp::setStandardOutputSink([&](const std::string& line) { printed.push_back(line); });
    LogCapture log;
    EXPECT_TRUE(a.reader.analyzeDevice());
    ccp_xcp::setStandardOutputSink(previous);
    EXPECT_TRUE(log.contains("MAX_CTO=255"));
    EXPECT_EQ(log.contains("Start up finished."), level >= 1);
    EXPECT_EQ(log.contains("[XCPDeviceInfoReader::handleRequest] Handle PID GET_DAQ_EVENT_INFO"), level >= 2);
    EXPECT_EQ(log.contains("[XCPDeviceInfoReader::handleGetDaqEventInfoResponse] EVENT_CHANNEL_TIME_UNIT (bit mask): "
                           "EVENT_CHANNEL_TIME_UNIT=1 S"),
              level >= 2);
    if (level >= 2) {
      // Each received datagram on standard output: the answer to CONNECT first.
      ASSERT_EQ(printed.size(), 7u);
      EXPECT_EQ(printed[0], "08 00 00 00 ff 15 00 ff e0 04 01 01 ");
    } else {
      EXPECT_TRUE(printed.empty());
    }
  }
}

TEST(XcpDeviceAnalysis, DifferencesAreReportedAndTheSlavesValuesTaken) {
  XcpSlavePeer slave(script(R"(, "status": {"session": 64, "config_id": 4660})", 3));
  Analysis a(slave);
  XCPDeviceInfo configured = matchingDevice(64);
  configured.maxCto = 8;
  configured.maxDto = 8;
  configured.protocolVersion = 2;
  configured.transportVersion = 3;
  configured.slaveBlockMode = true;
  configured.daqConfigType = 0;
  configured.prescalerSupported = false;
  configured.minDaq = 1;
  configured.identificationFieldType = 0;
  configured.timeStampSupported = true;
  configured.canTransportId = 77;  // the XCP-on-CAN part is not the analysis'
  a.reader.setXCPDeviceInfo(configured);
  LogCapture log;
  // Differences other than the byte order never stop the sequence.
  EXPECT_TRUE(a.reader.analyzeDevice());
  EXPECT_STREQ(a.reader.getWarningMessages(),
               "ECU says SLAVE_BLOCK_MODE is false but true is configured. Wrong A2L file?\n"
               "ECU says MAX_CTO is 255 but 8 is configured. Wrong A2L file?\n"
               "ECU says MAX_DTO is 1248 but 8 is configured. Wrong A2L file?\n"
               "ECU use protocol version 1.x but 2.x is configured. Wrong A2L file?\n"
               "ECU use transport version 1.x but 3.x is configured. Wrong A2L file?\n"
               "DAQ(s) already running. Perhaps last session wasn't closed correctly.\n"
               "ECU says PRESCALER_SUPPORTED=true but false is configured. Wrong A2L file?\n"
               "ECU says TIMESTAMP_SUPPORTED=false but true is configured. Wrong A2L file?\n"
               "ECU says MAX_EVENT_CHANNEL=3 but 64 is configured. Wrong A2L file?\n");
  EXPECT_STREQ(a.reader.getErrorMessages(),
               "ECU says DAQ_CONFIG_TYPE is DYNAMIC but STATIC is configured. Wrong A2L file?\n"
               "ECU says MIN_DAQ=0 but 1 is configured. Wrong A2L file?\n"
               "ECU says Identification_Field_Type=RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED but ABSOLUTE_ODT_NUMBER is "
               "configured. Wrong A2L file?\n");
  EXPECT_TRUE(log.contains("[WARNING][][]"));
  EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::handleError] ECU says MIN_DAQ=0"));
  XCPDeviceInfo corrected = matchingDevice(3);
  corrected.canTransportId = 0;
  XCPDeviceInfo read;
  read.canTransportId = 99;
  a.reader.getXCPDeviceInfo(read);
  EXPECT_EQ(read.canTransportId, 99);
  read.canTransportId = 0;
  EXPECT_EQ(read, corrected);
  // Exactly the three channels the slave has.
  const auto frames = slave.frames();
  EXPECT_EQ(pidsOf(frames), (std::vector<int>{0xFF, 0xFD, 0xDA, 0xD7, 0xD7, 0xD7, 0xFE}));
}

TEST(XcpDeviceAnalysis, AddressGranularityOfTheSlave) {
  XcpSlavePeer slave(
      script(R"(, "stay": true)").replace(script().find("\"resource\""), 0, "\"address_granularity\": 2, "));
  Analysis a(slave);
  a.reader.setXCPDeviceInfo(matchingDevice());
  EXPECT_TRUE(a.reader.analyzeDevice());
  EXPECT_STREQ(a.reader.getErrorMessages(),
               "ECU use address granularity WORD but BYTE is configured. Wrong A2L file?\n");
  EXPECT_STREQ(a.reader.getWarningMessages(), "Address granularity != BYTE is currently not supported.\n");
  EXPECT_EQ(a.device().addressGranularity, 2);
}

TEST(XcpDeviceAnalysis, MotorolaSlave) {
  XcpSlavePeer slave(script(R"(, "byte_order": "motorola", "stay": true)"));
  {
    // Configured as Intel: the analysis ends after CONNECT.
    Analysis a(slave);
    a.reader.setXCPDeviceInfo(matchingDevice());
    LogCapture log;
    EXPECT_FALSE(a.reader.analyzeDevice());
    EXPECT_STREQ(a.reader.getErrorMessages(),
                 "ECU use byte order Motorola but Intel is configured. Wrong A2L file?\nAnalysis error\n");
    EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::handleAnalyze] CONNECT to device failed"));
    EXPECT_EQ(pidsOf(slave.frames()), std::vector<int>{0xFF});
  }
  // Configured as Motorola: parameters and answers in big-endian order.
  Analysis a(slave);
  XCPDeviceInfo motorola = matchingDevice();
  motorola.isByteOrderLE = false;
  a.reader.setXCPDeviceInfo(motorola);
  EXPECT_TRUE(a.reader.analyzeDevice()) << a.reader.getErrorMessages();
  EXPECT_FALSE(a.reader.hasWarnings()) << a.reader.getWarningMessages();
  const auto frames = slave.frames();
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(frames[5].params, (Bytes{0x00, 0x00, 0x01}));
  EXPECT_EQ(frames[6].params, (Bytes{0x00, 0x00, 0x02}));
  // The counter goes on from the first analyzer's one answered command.
  EXPECT_EQ(frames[1].ctr, 0);
  EXPECT_EQ(a.device().maxDto, 1248);
}

TEST(XcpDeviceAnalysis, ASilentSlaveIsWaitedForFiveTimesFourTenthsOfASecond) {
  // A pace of ten: a late wake-up of the busy machine counts ten times in the clock's time, and
  // the five windows leave 200 ms of real time before the bound.
  platform::FastClock fast(10);
  platform::ScopedClock scoped(fast);
  XcpSlavePeer slave(script(R"(, "replies": {"CONNECT": [["silent"]]}, "stay": true)"));
  Analysis a(slave);
  a.reader.setXCPDeviceInfo(matchingDevice());
  a.reader.setOutputLevel(2);
  LogCapture log;
  const auto start = platform::clock().now();
  EXPECT_FALSE(a.reader.analyzeDevice());
  const auto waited = platform::clock().now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(2000));
  EXPECT_LT(waited, std::chrono::milliseconds(4000));
  EXPECT_EQ(log.count("pselect() timeout."), 5u);
  EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::receive] Receive timeout reached!"));
  EXPECT_TRUE(log.contains("CONNECT to device failed"));
  EXPECT_STREQ(a.reader.getErrorMessages(), "Timeout on receiving udp packet\n");
  EXPECT_EQ(pidsOf(slave.frames()), std::vector<int>{0xFF});
}

TEST(XcpDeviceAnalysis, PacketsOtherThanAPositiveResponseAreSkipped) {
  {
    XcpSlavePeer slave(
        script(R"(, "replies": {"CONNECT": [["negative", "event", "service", "raw:0100", "positive"]]})"));
    Analysis a(slave);
    a.reader.setXCPDeviceInfo(matchingDevice());
    EXPECT_TRUE(a.reader.analyzeDevice()) << a.reader.getErrorMessages();
    const auto frames = slave.frames();
    ASSERT_GE(frames.size(), 2u);
    // Four skipped packets and the answer: the next command carries CTR 5.
    EXPECT_EQ(frames[1].ctr, 5);
    EXPECT_EQ(frames.back().ctr, 10);
  }
  // Skipped packets alone end in the time-out, and they do not lengthen the wait: sixteen of them
  // 25 ms apart would hold a window that each one opened again for 4 s of this clock.
  platform::FastClock fast(10);
  platform::ScopedClock scoped(fast);
  XcpSlavePeer slave(script(R"(, "replies": {"CONNECT": [["event", "delay:25", "event", "delay:25", "event",
      "delay:25", "event", "delay:25", "event", "delay:25", "event", "delay:25", "event", "delay:25", "event",
      "delay:25", "event", "delay:25", "event", "delay:25", "event", "delay:25", "event", "delay:25", "event",
      "delay:25", "event", "delay:25", "event", "delay:25", "negative"]]}, "stay": true)"));
  Analysis a(slave);
  a.reader.setXCPDeviceInfo(matchingDevice());
  const auto start = platform::clock().now();
  EXPECT_FALSE(a.reader.analyzeDevice());
  EXPECT_LT(platform::clock().now() - start, std::chrono::milliseconds(4000));
  EXPECT_STREQ(a.reader.getErrorMessages(), "Timeout on receiving udp packet\n");
}

TEST(XcpDeviceAnalysis, OnlyTheSlaveAnswersACommand) {
  {
    XcpSlavePeer slave(script(
        R"(, "replies": {"CONNECT": [["other_port", "other_address", "positive"]], "GET_STATUS": [["other_port", "positive"]]})"));
    Analysis a(slave);
    a.reader.setXCPDeviceInfo(matchingDevice());
    LogCapture log;
    EXPECT_TRUE(a.reader.analyzeDevice()) << a.reader.getErrorMessages();
    EXPECT_EQ(a.reader.getForeignDatagrams(), 3u);
    EXPECT_EQ(log.count("Ignore UDP response from unexpected server"), 2u);
    EXPECT_TRUE(log.contains("Ignored 2 UDP datagrams from unexpected servers while waiting for CONNECT"));
    // A foreign datagram is no answer and no skipped packet of the slave: CTR does not move.
    EXPECT_EQ(slave.frames()[1].ctr, 1);
  }
  platform::FastClock fast(40);
  platform::ScopedClock scoped(fast);
  XcpSlavePeer slave(script(R"(, "replies": {"CONNECT": [["other_address"]]}, "stay": true)"));
  Analysis a(slave);
  a.reader.setXCPDeviceInfo(matchingDevice());
  EXPECT_FALSE(a.reader.analyzeDevice());
  EXPECT_STREQ(a.reader.getErrorMessages(), "Timeout on receiving udp packet\n");
}

TEST(XcpDeviceAnalysis, ShortEmptyAndTruncatedAnswers) {
  {
    // An empty datagram is waited past; DISCONNECT answers with its PID alone.
    XcpSlavePeer slave(script(R"(, "replies": {"CONNECT": [["empty", "positive"]], "DISCONNECT": [["short"]]})"));
    Analysis a(slave);
    a.reader.setXCPDeviceInfo(matchingDevice());
    LogCapture log;
    EXPECT_TRUE(a.reader.analyzeDevice()) << a.reader.getErrorMessages();
    EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::receive] Lost connection - socket down!"));
  }
  // The commands whose answer carries parameters fail on a shorter one, down to the PID alone.
  struct Case {
    const char* command;
    const char* action;
    const char* error;
  };
  const char* connect = "[handleConnect]Invalid data size, minDataSize=7\n";
  const char* status = "[handleStatus]Invalid data size, minDataSize=5\n";
  const char* processor = "[handleGetDaqProcessorInfoResponse]Invalid data size, minDataSize=7\n";
  const char* event = "[handleGetDaqEventInfoResponse]Invalid data size, minDataSize=6\n";
  for (const auto& c : {Case{"CONNECT", "truncate:6", connect}, Case{"CONNECT", "short", connect},
                        Case{"GET_STATUS", "truncate:4", status}, Case{"GET_STATUS", "short", status},
                        Case{"GET_DAQ_PROCESSOR_INFO", "truncate:3", processor},
                        Case{"GET_DAQ_PROCESSOR_INFO", "short", processor},
                        Case{"GET_DAQ_EVENT_INFO", "truncate:5", event}, Case{"GET_DAQ_EVENT_INFO", "short", event}}) {
    SCOPED_TRACE(std::string(c.command) + " " + c.action);
    XcpSlavePeer slave(script(std::string(R"(, "stay": true, "replies": {")") + c.command + R"(": [[")" + c.action +
                              R"("]]})"));
    Analysis a(slave);
    a.reader.setXCPDeviceInfo(matchingDevice());
    EXPECT_FALSE(a.reader.analyzeDevice());
    EXPECT_EQ(std::string(a.reader.getErrorMessages()), std::string(c.error) + "Analysis error\n");
    EXPECT_NE(pidsOf(slave.frames()).back(), 0xFE);
  }
}

// LEN and CTR of XCP on Ethernet (little-endian), as the slave's "raw:" action takes bytes.
std::string headerHex(uint16_t len, uint16_t ctr = 0) {
  char text[9];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", len & 0xFF, len >> 8, ctr & 0xFF, ctr >> 8);
  return text;
}

// packet (hexadecimal) filled up to bytes with a ramp 00 01 02 ...
std::string padded(std::string packet, size_t bytes) {
  char text[3];
  for (size_t i = packet.size() / 2; i < bytes; ++i) {
    std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(i & 0xFF));
    packet += text;
  }
  return packet;
}

TEST(XcpDeviceAnalysis, APacketIsReadWithinItsLen) {
  // The slave's CONNECT answer with MAX_CTO 8 where 255 is configured, behind LEN and CTR.
  const std::string answer = "ff" "15" "00" "08" "e004" "01" "01";
  // GET_STATUS's answer, no session running.
  const std::string status = "ff" "00" "00" "00" "0000";
  struct Case {
    const char* what;
    const char* command;
    std::string datagram;
    const char* error;
  };
  for (const auto& c : {
           Case{"LEN leaves the parameters outside the packet", "CONNECT", "01000000" + answer,
                "[handleConnect]Invalid data size, minDataSize=7\n"},
           Case{"LEN past the datagram", "CONNECT", "09000000" + answer,
                "[receiveAndAnalyze]Invalid packet length for pid=CONNECT: LEN=9, 8 bytes after the header\n"},
           Case{"LEN without the PID", "CONNECT", "00000000" + answer,
                "[receiveAndAnalyze]Invalid packet length for pid=CONNECT: LEN=0, 8 bytes after the header\n"},
           Case{"LEN one byte past the MAX_CTO the answer gives", "CONNECT", headerHex(9) + answer + "00",
                "[receiveAndAnalyze]Packet too long for pid=CONNECT: LEN=9, more than MAX_CTO=8\n"},
           Case{"a CONNECT answer of 1,408 bytes in a datagram of 1,412", "CONNECT",
                headerHex(1408) + padded(answer, 1408),
                "[receiveAndAnalyze]Packet too long for pid=CONNECT: LEN=1408, more than MAX_CTO=8\n"},
           Case{"an answer past the slave's MAX_CTO of 255", "GET_STATUS", headerHex(256) + padded(status, 256),
                "[receiveAndAnalyze]Packet too long for pid=GET_STATUS: LEN=256, more than MAX_CTO=255\n"},
       }) {
    SCOPED_TRACE(c.what);
    const bool connect = std::string(c.command) == "CONNECT";
    XcpSlavePeer slave(script(std::string(R"(, "stay": true, "replies": {")") + c.command + R"(": [["raw:)" +
                              c.datagram + R"("]]})"));
    Analysis a(slave);
    a.reader.setXCPDeviceInfo(matchingDevice());
    EXPECT_FALSE(a.reader.analyzeDevice());
    EXPECT_EQ(std::string(a.reader.getErrorMessages()), std::string(c.error) + "Analysis error\n");
    // Nothing outside the packet was taken for a parameter.
    EXPECT_FALSE(a.reader.hasWarnings()) << a.reader.getWarningMessages();
    EXPECT_EQ(a.device().maxCto, 255);
    EXPECT_EQ(pidsOf(slave.frames()), (connect ? std::vector<int>{0xFF} : std::vector<int>{0xFF, 0xFD}));
  }
  // A datagram holds more than one packet, and may be longer than any CTO: the CONNECT answer
  // (LEN at its MAX_CTO of 8) and behind it a DAQ packet of 1,400 bytes. Only the first is read.
  XcpSlavePeer slave(script(R"(, "replies": {"CONNECT": [["raw:)" + headerHex(8) + answer + headerHex(1400, 1) +
                            padded("00", 1400) + R"("]]})"));
  Analysis a(slave);
  a.reader.setXCPDeviceInfo(matchingDevice());
  EXPECT_TRUE(a.reader.analyzeDevice()) << a.reader.getErrorMessages();
  EXPECT_STREQ(a.reader.getWarningMessages(), "ECU says MAX_CTO is 8 but 255 is configured. Wrong A2L file?\n");
  EXPECT_EQ(a.device().maxCto, 8);
}

TEST(XcpDeviceAnalysis, UnavailableEventChannelsAndTwoAnalyses) {
  const std::string events = R"({"daq_processor": {"properties": 1, "max_event_channel": 3, "key_byte": 192},
      "stay": true, "events": [{"properties": 4, "time_cycle": 1}, {"properties": 0}, {"properties": 8, "time_cycle": 3}]})";
  XcpSlavePeer slave(events);
  Analysis a(slave);
  XCPDeviceInfo d = matchingDevice(3);
  d.maxDaq = 0;
  d.prescalerSupported = false;
  a.reader.setXCPDeviceInfo(d);
  EXPECT_TRUE(a.reader.analyzeDevice());
  EXPECT_STREQ(a.reader.getWarningMessages(), "EVENT_CHANNEL_NO=1 is not available\n");
  auto channels = a.reader.getXCPEventChannelsCopy();
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].channelNo, 0);
  EXPECT_EQ(channels[1].channelNo, 2);
  // A second analysis appends its channels; the counter goes on.
  EXPECT_TRUE(a.reader.analyzeDevice());
  channels = a.reader.getXCPEventChannelsCopy();
  ASSERT_EQ(channels.size(), 4u);
  EXPECT_EQ(channels[3].channelNo, 2);
  EXPECT_EQ(channels[3].timeCycle, 3);
  const auto frames = slave.frames();
  ASSERT_EQ(frames.size(), 14u);
  EXPECT_EQ(frames[7].pid, 0xFF);
  EXPECT_EQ(frames[7].ctr, 7);
  EXPECT_EQ(frames[13].ctr, 13);
  EXPECT_EQ(a.reader.getXCPEventChannels()->getSize(), 4);
}

TEST(XcpDeviceAnalysis, StartUpFailuresKeepTheLastResults) {
  XcpSlavePeer slave(script(R"(, "stay": true, "replies": {"CONNECT": [["negative", "positive"]]})"));
  Analysis a(slave);
  XCPDeviceInfo d = matchingDevice();
  d.maxCto = 8;
  a.reader.setXCPDeviceInfo(d);
  ASSERT_TRUE(a.reader.analyzeDevice());
  ASSERT_TRUE(a.reader.hasWarnings());
  // A port held by a socket that shares nothing: binding it fails.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  socklen_t length = sizeof any;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&any), &length);
  a.reader.setLocalPort(ntohs(any.sin_port));
  LogCapture log;
  EXPECT_FALSE(a.reader.analyzeDevice());
  ::close(holder);
  EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::startupConnection] bind(): WSA=98"));
  EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::analyzeDevice] Failed to startup UDP connection"));
  EXPECT_TRUE(a.reader.hasWarnings());
  // Any free port: the analysis starts afresh and works.
  a.reader.setLocalPort(0);
  EXPECT_TRUE(a.reader.analyzeDevice());
  EXPECT_NE(slave.frames().back().senderPort, slave.port());

  // No slave answers from these: the start-up refuses them before anything is sent.
  for (const char* address : {"not an address", "0.0.0.0", "255.255.255.255"}) {
    SCOPED_TRACE(address);
    XCPDeviceInfoReader nowhere(address, 5555);
    LogCapture refused;
    EXPECT_FALSE(nowhere.analyzeDevice());
    EXPECT_TRUE(refused.contains(std::string("[XCPDeviceInfoReader::startupConnection] No IPv4 address of the slave: \"") +
                                 address + "\""));
  }
}

// A UDP port on 127.0.0.1 that nothing holds.
uint16_t freePort() { return UdpSocket("127.0.0.1", 0).localPort(); }

TEST(XcpDeviceAnalysis, TheAnalyzersOwnRequestsAreNeverAnswers) {
  platform::FastClock fast(40);
  platform::ScopedClock scoped(fast);
  {
    // Nobody at 127.0.0.1: bound to the slave's port number, the analyzer would hear its own
    // CONNECT come from the slave's address and port.
    const uint16_t port = freePort();
    XCPDeviceInfoReader reader("127.0.0.1", port);
    reader.setXCPDeviceInfo(matchingDevice());
    EXPECT_FALSE(reader.analyzeDevice());
    EXPECT_STREQ(reader.getErrorMessages(), "Timeout on receiving udp packet\n");
    EXPECT_NE(reader.getBoundPort(), port);
  }
  {
    // A slave on 127.0.0.1 is asked from another port, and its answers reach the analyzer.
    XcpSlavePeer slave(script(), "127.0.0.1");
    Analysis a(slave);
    a.reader.setXCPDeviceInfo(matchingDevice());
    ASSERT_TRUE(a.reader.analyzeDevice()) << a.reader.getErrorMessages();
    ASSERT_TRUE(slave.waitForEnd());
    const auto frames = slave.frames();
    EXPECT_EQ(pidsOf(frames), (std::vector<int>{0xFF, 0xFD, 0xDA, 0xD7, 0xD7, 0xD7, 0xFE}));
    for (const Frame& f : frames) EXPECT_EQ(f.senderPort, a.reader.getBoundPort());
    EXPECT_NE(a.reader.getBoundPort(), slave.port());
  }
  // Told to bind exactly the slave's address and port: refused, nothing is sent.
  XcpSlavePeer slave(script(R"(, "stay": true)"), "127.0.0.1");
  Analysis a(slave, slave.port());
  LogCapture log;
  EXPECT_FALSE(a.reader.analyzeDevice());
  EXPECT_TRUE(log.contains("[XCPDeviceInfoReader::startupConnection] Local port " + std::to_string(slave.port()) +
                           " is the slave's own port on the address the analysis sends from"));
  EXPECT_TRUE(slave.frames().empty());
}

// Datagrams as the slave would send them: LEN and CTR little-endian, then the packet.
Bytes datagram(const Bytes& packet, int len = -1) {
  const auto l = static_cast<uint16_t>(len < 0 ? packet.size() : len);
  Bytes d = {static_cast<uint8_t>(l), static_cast<uint8_t>(l >> 8), 0x07, 0x00};
  d.insert(d.end(), packet.begin(), packet.end());
  return d;
}

TEST(XcpDeviceAnalysisDecoding, OneDatagramAtATime) {
  using V = XCPDeviceInfoReader::Verdict;
  XCPDeviceInfoReader reader("127.0.0.1", 1);
  reader.setXCPDeviceInfo(matchingDevice());
  const Bytes event = {0xFF, 0x04, 0x01, 0x00, 0x0A, 0x16, 0x02};
  struct Case {
    const char* what;
    uint8_t request;
    Bytes bytes;
    V verdict;
    size_t channels;  // in the list afterwards
  };
  for (const auto& c : {
           Case{"fewer bytes than a PID", 0xD7, {0x01, 0x00, 0x00}, V::Skipped, 0},
           Case{"an error packet", 0xD7, datagram({0xFE, 0x20}), V::Skipped, 0},
           Case{"only the PID", 0xD7, datagram({0xFF}), V::AnalysisError, 0},
           Case{"LEN says only the PID", 0xD7, datagram(event, 1), V::AnalysisError, 0},
           Case{"an event channel", 0xD7, datagram(event), V::Answered, 1},
           Case{"LEN longer than the datagram", 0xD7, datagram(event, 8), V::AnalysisError, 1},
           Case{"LEN without the PID", 0xD7, datagram(event, 0), V::AnalysisError, 1},
           Case{"a second packet behind the first is not read", 0xD7,
                [&] {
                  Bytes two = datagram({0xFF, 0x04, 0x01});
                  const Bytes second = datagram(event);
                  two.insert(two.end(), second.begin(), second.end());
                  return two;
                }(),
                V::AnalysisError, 1},
           Case{"only the PID answers a command without parameters", 0xFE, datagram({0xFF}), V::AnsweredWithoutData,
                1},
           Case{"an answer to a command without a handler", 0xFE, datagram(event), V::AnsweredWithoutData, 1},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reader.decodeResponse(c.request, c.bytes.data(), c.bytes.size()), c.verdict);
    EXPECT_EQ(reader.getXCPEventChannelsCopy().size(), c.channels);
  }
  // The time unit is the low four bits of its byte.
  EXPECT_EQ(reader.getXCPEventChannelsCopy()[0].timeUnit, 6u);
}

TEST(XcpDeviceInfoRegistry, RecordsLiveFromCreationToTheirFreeing) {
  XCPDeviceInfo* a = XCPDeviceInfoRegistry::create();
  XCPDeviceInfo* b = XCPDeviceInfoRegistry::create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Made with every field zero.
  bool zero = false;
  EXPECT_TRUE(XCPDeviceInfoRegistry::with(a, [&](XCPDeviceInfo& r) { zero = r == XCPDeviceInfo{}; }));
  EXPECT_TRUE(zero);
  XCPDeviceInfo local;
  XCPDeviceInfoRegistry::free(&local);
  XCPDeviceInfoRegistry::free(nullptr);
  XCPDeviceInfoRegistry::free(a);
  XCPDeviceInfoRegistry::free(a);
  EXPECT_FALSE(XCPDeviceInfoRegistry::with(a, [](XCPDeviceInfo&) {}));
  EXPECT_FALSE(XCPDeviceInfoRegistry::with(&local, [](XCPDeviceInfo&) {}));
  EXPECT_TRUE(XCPDeviceInfoRegistry::with(b, [](XCPDeviceInfo&) {}));
  // What hosts leave is freed at unload.
  XCPDeviceInfoRegistry::freeAll();
  EXPECT_FALSE(XCPDeviceInfoRegistry::with(b, [](XCPDeviceInfo&) {}));
}

}  // namespace
}  // namespace XCPDeviceInfoReaderTest
