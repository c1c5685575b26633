/*
 * Checks the transport classes as values: their defaults, texts, equality, coded CAN identifiers
 * and partial assignment. CAN FD builds on CAN, CAN on CCP and CCP on the common base, while
 * Ethernet extends the base directly. Many checks therefore ask whether a derived class adds its
 * own fields to those it inherits and keeps its own kind. Several go through a reference to a base
 * class, where the answer must still be that of the object's real class.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "ccpxcp/DebugTextOf.h"

#include "ccpxcp/CANFDTransport.h"
#include "ccpxcp/EthernetTransport.h"

namespace TransportsTest {
namespace {

using namespace ccp_xcp;

using ccpxcptest::text;

TEST(CcpXcpTransports, DefaultsAndKinds) {
  const TransportBase base;
  EXPECT_EQ(base.getTransportType(), TK_UNKNOWN);
  EXPECT_EQ(base.version, TRANSPORT_VERSION_UNKNOWN);
  // The kind comes from construction alone; nothing has to be set afterwards.
  EXPECT_EQ(CCPTransport{}.type, TK_CCP);
  EXPECT_EQ(CANTransport{}.type, TK_CAN);
  const CANFDTransport fd;
  EXPECT_EQ(fd.type, TK_CAN_FD);
  EXPECT_EQ(fd.maxDLCValue, 8);
  EXPECT_TRUE(fd.maxDLCRequired);
  const EthernetTransport eth;
  EXPECT_EQ(eth.type, TK_ETHERNET);
  EXPECT_EQ(eth.ipProtocolType, IP_UNKNOWN);
}

TEST(CcpXcpTransports, VersionTextsAndParsing) {
  // The two printers differ in how they spell a version they have no name for: "UNKNOWN" for the
  // protocol, "unknown" for the transport.
  struct Case {
    const char* text;
    int32_t value;
    bool accepted;
    const char* protocolText;
    const char* transportText;
  };
  // The match is exact, so a capital V or a leading blank is refused. Being accepted and having a
  // name are separate matters: v1.3 and v1.4 parse to 3 and 4 yet print as unknown.
  for (const auto& c : {Case{"v1.0", 0, true, "V1.0", "V1.0"}, Case{"v1.1", 1, true, "V1.1", "V1.1"},
                        Case{"v1.2", 2, true, "V1.2", "V1.2"}, Case{"v1.3", 3, true, "UNKNOWN", "unknown"},
                        Case{"v1.4", 4, true, "UNKNOWN", "unknown"}, Case{"v2.1", 5, true, "V2.1", "V2.1"},
                        Case{"V1.0", 6, false, "UNKNOWN", "unknown"}, Case{" v1.0", 6, false, "UNKNOWN", "unknown"},
                        Case{"", 6, false, "UNKNOWN", "unknown"}}) {
    SCOPED_TRACE(c.text);
    // No row expects -1, so the check on the value also proves that a refused text overwrites it,
    // with 6.
    int32_t value = -1;
    EXPECT_EQ(parseVersionText(c.text, value), c.accepted);
    EXPECT_EQ(value, c.value);
    std::ostringstream out;
    printProtocolVersion(out, static_cast<protocolVersion_t>(value));
    EXPECT_EQ(out.str(), c.protocolText);
    EXPECT_STREQ(transportVersionName(static_cast<transportVersion_t>(value)), c.transportText);
  }
  EXPECT_STREQ(transportKindName(TK_CAN_ISO_TP), "can_iso_tp");
  // A number without a kind name still gives a printable text, not a null pointer.
  EXPECT_STREQ(transportKindName(static_cast<transportKind_t>(17)), "unknown");
}

TEST(CcpXcpTransports, DebugTextOfACanTransport) {
  CANTransport can;
  can.id = 1;
  can.version = TV1_0;
  can.channel = 2;
  can.idMaster = 1792;
  can.idSlave = 1793;
  // Headlines run from the derived class down to the base, the fields the other way round: id,
  // version and type of the base come first, maxDlc of the CAN class last.
  EXPECT_EQ(text(can),
            "[DEBUG] ccp_xcp::CANTransport\n[DEBUG] ccp_xcp::CCPTransport\n[DEBUG] ccp_xcp::TransportBase\n"
            "id = 1\nversion = V1.0\ntype = can\nchannel = 2\nidMaster = 1792\nidMasterType = STANDARD\n"
            "idSlave = 1793\nidSlaveType = STANDARD\nidBroadcast = 0\nidBroadcastType = STANDARD\n"
            "idMasterInc = 0\nmaxDlc = 0");
  CANFDTransport fd;
  fd.idSlaveType = CT_EXTENDED;
  fd.maxDLCValue = 64;
  EXPECT_NE(text(fd).find("idSlaveType = EXTENDED\n"), std::string::npos);
  // The search is case-sensitive, so it stops at the CAN field maxDlc and not at maxDLCValue. The
  // rest of the text shows the CAN FD fields following it.
  EXPECT_EQ(text(fd).substr(text(fd).find("maxDlc = ")), "maxDlc = 0\nmaxDLCValue = 64\nmaxDLCRequired = 1");
  EthernetTransport eth;
  eth.id = 4;
  eth.ipProtocolType = IP_UDP;
  eth.targetIp = "192.168.1.5";
  eth.targetPort = 5555;
  // The IP protocol prints as its number, and unset strings leave nothing after the equals sign.
  EXPECT_EQ(text(eth),
            "[DEBUG] ccp_xcp::EthernetTransport\n[DEBUG] ccp_xcp::TransportBase\nid = 4\nversion = unknown\n"
            "type = ethernet\nipProtocolType=0\ndevice=\ntargetIp=192.168.1.5\ntargetPort=5555\nhostIp=\nhostMask=");
}

TEST(CcpXcpTransports, EqualityComparesEveryFieldOfTheClass) {
  CCPTransport a, b;
  b.idMaster = 0x700;
  EXPECT_NE(a, b);
  // A CAN transport is a CCP transport with more: a changed identifier is a changed transport.
  CANTransport c, d;
  EXPECT_EQ(c, d);
  d.idMaster = 0x700;
  EXPECT_NE(c, d);
  // Copying takes the changed identifier back, which leaves maxDlc as the one difference for the
  // next check.
  d = c;
  d.maxDlc = true;
  EXPECT_NE(c, d);
  CANFDTransport e;
  e.id = c.id;
  // Compared both ways round, because the result must not depend on whose class does the
  // comparing.
  EXPECT_NE(static_cast<const TransportBase&>(c), e);
  EXPECT_NE(static_cast<const TransportBase&>(e), c);
  EthernetTransport f, g;
  g.hostMask = "255.255.255.0";
  EXPECT_NE(f, g);
  // Same kind value on an object of another class: unequal, never read as the other class.
  TransportBase plain;
  // The kind is an ordinary field that can be set on a plain base object, so equality can't rest
  // on it alone.
  plain.type = TK_ETHERNET;
  EXPECT_NE(static_cast<const TransportBase&>(f), plain);
}

TEST(CcpXcpTransports, CodedIdentifiersAndFrameFormats) {
  CANTransport can;
  can.idSlave = 0x123;
  can.idSlaveType = CT_EXTENDED;
  can.idMaster = 0x123;
  can.idBroadcast = 0x7FF;
  can.idBroadcastType = CT_EXTENDED;
  // Bit 31 marks an extended identifier: 0x123 becomes 0x80000123. The type decides, not the size,
  // so the master with the same 0x123 stays as it is and the broadcast 0x7FF gets the bit although
  // it would fit a standard identifier.
  EXPECT_EQ(can.getIdSlaveCoded(), 0x80000123u);
  EXPECT_EQ(can.getIdMasterCoded(), 0x123u);
  EXPECT_EQ(can.getIdBroadcastCoded(), 0x800007FFu);
  EXPECT_EQ(can.getMasterFrameFormat(), 0);
  EXPECT_EQ(can.getSlaveFrameFormat(), 1);
  CANFDTransport fd;
  // CAN gives 0 for standard and 1 for extended; CAN FD gives 2 and 3.
  EXPECT_EQ(fd.getMasterFrameFormat(), 2);
  fd.idMasterType = CT_EXTENDED;
  // Called through the CAN class, the CAN FD object must still answer with its own format, 3 and
  // not 1.
  EXPECT_EQ(static_cast<const CANTransport&>(fd).getMasterFrameFormat(), 3);
}

TEST(CcpXcpTransports, PartialAssignmentsKeepTheKind) {
  CCPTransport ccp;
  ccp.id = 3;
  ccp.version = TV2_1;
  ccp.channel = 4;
  ccp.idMaster = 10;
  ccp.idSlaveType = CT_EXTENDED;
  CANTransport can;
  // CCP has no broadcast identifier, so this value has to survive the assignment.
  can.idBroadcast = 9;
  can.assignCCPTransport(ccp);
  EXPECT_EQ(can.type, TK_CAN);
  EXPECT_EQ(can.id, 3);
  EXPECT_EQ(can.version, TV2_1);
  EXPECT_EQ(can.channel, 4);
  EXPECT_EQ(can.idMaster, 10u);
  EXPECT_EQ(can.idSlaveType, CT_EXTENDED);
  EXPECT_EQ(can.idBroadcast, 9u);
  can.maxDlc = true;
  CANFDTransport fd;
  fd.maxDLCValue = 12;
  // Takes over the CAN fields, the broadcast identifier and maxDlc included, while the CAN FD
  // object's own maximum of 12 and its kind stay.
  fd.assignCANTransport(can);
  EXPECT_EQ(fd.type, TK_CAN_FD);
  EXPECT_TRUE(fd.maxDlc);
  EXPECT_EQ(fd.idBroadcast, 9u);
  EXPECT_EQ(fd.maxDLCValue, 12);
  EthernetTransport eth;
  // The source is a CCP transport, yet the target takes its id and remains Ethernet.
  eth.assignTransportBase(ccp);
  EXPECT_EQ(eth.type, TK_ETHERNET);
  EXPECT_EQ(eth.id, 3);
}

}  // namespace
}  // namespace TransportsTest
