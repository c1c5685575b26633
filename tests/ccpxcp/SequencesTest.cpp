/*
 * Checks the debug texts of CCP and XCP sequences, and the adaptation that writes the header and
 * tail around the data of an XCP command to suit its transport. Single commands go through a table
 * of accepted and refused settings, then through transports and devices that can't be used at all.
 * A whole sequence comes last, since it hands its commands on one after another and stops at a
 * refusal. Commands start with marker bytes in header and tail, so a field that was rewritten or
 * emptied can be told from one left alone.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "ccpxcp/DebugTextOf.h"

#include "ccpxcp/CANFDTransport.h"
#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/CCPSequence.h"
#include "ccpxcp/EthernetTransport.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/XCPSequence.h"
#include "support/LogCapture.h"

namespace SequencesTest {
namespace {

using namespace ccp_xcp;

using ccpxcptest::text;

// The markers 0x11 and 0x22 match no adapted result expected below: tails there are empty or all
// zeros, headers empty or four bytes long.
CTO cto(size_t dataBytes) {
  CTO c;
  c.pid = XCP_Message::cmdCode_t::SHORT_UPLOAD;
  c.data.assign(dataBytes, 0xAB);
  c.tail = {0x11};
  c.header = {0x22};
  return c;
}

// The default id 5 turns up again in the expected "deviceId=5." messages.
XCPDeviceConfig device(uint8_t maxCto, uint8_t id = 5) {
  XCPDeviceConfig d;
  d.deviceId = id;
  d.maxCto = maxCto;
  return d;
}

TEST(CcpXcpSequences, DebugTexts) {
  CCPSequence s;
  s.name = "loggerStartup single";
  s.sequenceId = 3;
  s.deviceId = 1;
  CRO cro;
  cro.number = 0;
  cro.command = CCP_CRO_Message::CCP_CONNECT;
  cro.data = {0x01, 0x02, 0x0A};
  s.cros[0] = cro;
  EXPECT_EQ(text(s),
            "[DEBUG] ccp_xcp::CCPSequence\n[DEBUG] ccp_xcp::SequenceBase\nsequenceId=3\ndeviceId=1\n"
            "startCondition:\n[DEBUG] ccp_xcp::Condition\nevent = off\ncomplexTriggerId = 0\nexecutionMode:\n"
            "[DEBUG] ccp_xcp::SequenceExecution\nmode=unknown\nperiodTime=0\n########## next CRO ##########\n"
            "[DEBUG] ccp_xcp::CRO\nnumber=0\ncommand=0xCONNECT\n  data = 01 02 0a\n\n");
  // A code without a name prints as INVALID_COMMAND_CODE, and empty data as "00000000:" instead of
  // a blank.
  CRO unnamed;
  unnamed.command = static_cast<CCP_CRO_Message::cmdCode_t>(0x30);
  EXPECT_EQ(text(unnamed), "[DEBUG] ccp_xcp::CRO\nnumber=0\ncommand=0xINVALID_COMMAND_CODE\n  data = 00000000:\n");
  CTO c;
  c.number = 12;
  c.pid = XCP_Message::cmdCode_t::CONNECT;
  c.header = {4, 0, 0, 0};
  c.data = {0};
  // The 42 written after the command must come out in decimal. Had the hexadecimal format of the
  // bytes stayed on in the stream, it would read 2a.
  std::ostringstream out;
  out << c << ' ' << 42;
  EXPECT_EQ(out.str(),
            "[DEBUG] ccp_xcp::CTO\nnumber = 12\npid = 0xff\nheader = 04 00 00 00\n  data = 00\n"
            "  tail = 00000000:\n 42");
  EXPECT_EQ(s.getCRO(0)->data.size(), 3u);
  // A number that isn't in the sequence gives a null pointer, so callers have to test the result
  // before using it.
  EXPECT_EQ(s.getCRO(1), nullptr);
  EXPECT_EQ(XCPSequence{}.getCTO(0), nullptr);
}

TEST(CcpXcpSequences, TransportAdaptation) {
  CANTransport can;
  can.maxDlc = true;
  CANTransport canNoFill;
  CANFDTransport fd;
  fd.maxDLCValue = 12;
  CANFDTransport fdShort;
  fdShort.maxDLCValue = 4;
  EthernetTransport eth;
  using Bytes = std::vector<uint8_t>;
  // A null error marks a row where no message is looked for.
  struct Case {
    const char* what;
    const TransportBase* transport;
    uint8_t maxCto;
    size_t dataBytes;
    bool accepted;
    Bytes header;
    Bytes tail;
    const char* error;
  };
  // A refused command must keep both markers, so the checks on header and tail apply to refusals
  // too.
  const Bytes untouchedHeader{0x22}, untouchedTail{0x11};
  for (const auto& c : {
           // The fill makes up what PID and data leave of the frame: 8 - (1 + 2) = 5 zeros here,
           // none with 7 data bytes, and 12 - (1 + 3) = 8 for CAN FD with 12. CAN FD with 4 is
           // already full at 1 + 3. The Ethernet header starts with the length of PID and data,
           // low byte first: 1 + 300 = 301 = 0x012D gives 2D 01.
           Case{"CAN, fill", &can, 8, 2, true, {}, Bytes(5, 0), nullptr},
           Case{"CAN, 7 data bytes", &can, 8, 7, true, {}, {}, nullptr},
           Case{"CAN, no fill", &canNoFill, 8, 2, true, {}, {}, nullptr},
           Case{"CAN, MAX_CTO 7", &can, 7, 2, false, untouchedHeader, untouchedTail, "MAX_CTO != 8."},
           Case{"CAN, MAX_CTO 9", &can, 9, 2, false, untouchedHeader, untouchedTail, "MAX_CTO != 8."},
           Case{"CAN FD, 12", &fd, 64, 3, true, {}, Bytes(8, 0), nullptr},
           Case{"CAN FD, 4", &fdShort, 64, 3, true, {}, {}, nullptr},
           Case{"CAN FD, MAX_CTO 65", &fd, 65, 3, false, untouchedHeader, untouchedTail, "MAX_CTO > 64."},
           Case{"Ethernet", &eth, 8, 3, true, {4, 0, 0, 0}, {}, nullptr},
           Case{"Ethernet, 300 bytes", &eth, 8, 300, true, {0x2D, 1, 0, 0}, {}, nullptr},
       }) {
    SCOPED_TRACE(c.what);
    testsupport::LogCapture log;
    CTO command = cto(c.dataBytes);
    const XCPDeviceConfig d = device(c.maxCto);
    EXPECT_EQ(command.setTransportSpecificStuff(c.transport, &d), c.accepted);
    EXPECT_EQ(command.header, c.header);
    EXPECT_EQ(command.tail, c.tail);
    if (c.error) {
      EXPECT_TRUE(log.contains(c.error));
    }
  }
  struct Refusal {
    const char* what;
    TransportBase* transport;
    const char* error;
  };
  CCPTransport ccp;
  // Plain base objects, two of them labelled with a CAN kind. The kind alone must not be enough to
  // treat an object as the derived class, or fields it doesn't have would be read.
  TransportBase unknown;
  TransportBase notCan;
  notCan.type = TK_CAN;
  TransportBase notFd;
  notFd.type = TK_CAN_FD;
  for (const auto& r : {Refusal{"CCP", &ccp, "Unsupported transport type."},
                        Refusal{"unknown", &unknown, "Unsupported transport type."},
                        Refusal{"CAN kind, no CAN object", &notCan, "pCanTp == nullptr, deviceId=5."},
                        Refusal{"CAN FD kind, no CAN FD object", &notFd, "pCanFDTp == nullptr, deviceId=5."}}) {
    SCOPED_TRACE(r.what);
    testsupport::LogCapture log;
    CTO command = cto(2);
    const XCPDeviceConfig d = device(8);
    EXPECT_FALSE(command.setTransportSpecificStuff(r.transport, &d));
    // The text includes the closing bracket of the method's name, so the message has to follow it
    // directly.
    EXPECT_TRUE(log.contains("ccp_xcp::CTO::setTransportSpecificStuff] " + std::string(r.error)));
    EXPECT_EQ(command.tail, untouchedTail);
  }
  // A CCP device has no MAX_CTO to fit a command to; nothing is read through a null pointer.
  CTO command = cto(2);
  const CCPDeviceConfig ccpDevice;
  EXPECT_FALSE(command.setTransportSpecificStuff(&can, &ccpDevice));
  EXPECT_FALSE(command.setTransportSpecificStuff(nullptr, &ccpDevice));
  EXPECT_FALSE(command.setTransportSpecificStuff(&can, nullptr));
  // One command went through all three refusals, so this single check covers them together.
  EXPECT_EQ(command.tail, untouchedTail);
}

TEST(CcpXcpSequences, SequenceAdaptation) {
  CANFDTransport fd;
  fd.maxDLCValue = 8;
  XCPSequence s;
  for (uint16_t i = 0; i < 3; ++i) {
    // The last command is one byte shorter, so its fill must be worked out from its own data: 8 -
    // (1 + 2) = 5 zeros for the first two, 8 - (1 + 1) = 6 for the third.
    s.ctos[i] = cto(i == 2 ? 1 : 2);
    s.ctos[i].number = i;
  }
  const XCPDeviceConfig d = device(8);
  EXPECT_TRUE(s.setTransportSpecificStuff(&fd, &d));
  EXPECT_EQ(s.ctos[0].tail, std::vector<uint8_t>(5, 0));
  EXPECT_EQ(s.ctos[2].tail, std::vector<uint8_t>(6, 0));
  // An empty sequence has nothing to refuse and counts as adapted.
  EXPECT_TRUE(XCPSequence{}.setTransportSpecificStuff(&fd, &d));

  // A refusal ends the walk: nothing is adapted after it.
  CANTransport can;
  const XCPDeviceConfig wrong = device(7);
  // The copy already carries the CAN FD tails, so comparing it with s afterwards shows that the
  // refused command was left alone as well.
  XCPSequence t = s;
  testsupport::LogCapture log;
  EXPECT_FALSE(t.setTransportSpecificStuff(&can, &wrong));
  EXPECT_EQ(t, s);
  EXPECT_TRUE(log.contains("ccp_xcp::XCPSequence::setTransportSpecificStuff] Can't set transport specific settings."));
  // Three commands but one message: the walk ended at the first.
  EXPECT_EQ(log.count("MAX_CTO != 8."), 1u);
}

}  // namespace
}  // namespace SequencesTest
