/*
 * Checks the objects that describe data acquisition: DAQ lists, their CAN transports, bit masks
 * and measured signals. Lists and transports share base classes, so the tests look at which fields
 * a clone or a base assignment carries over and that the kind of the target stays. The bit mask
 * cases follow a raw value through masking, shifting and sign extension. The signal tests check
 * sizes by data type, a debug text that changes with the execution mode, and the reset to
 * defaults.
 */
#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "ccpxcp/DebugTextOf.h"

#include "ccpxcp/A2LInfo.h"
#include "ccpxcp/CANDAQTransport.h"
#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/MeasureSignal.h"
#include "ccpxcp/XcpDaqList.h"

namespace DaqListsAndSignalsTest {
namespace {

using namespace ccp_xcp;

using ccpxcptest::text;

TEST(CcpXcpDaqLists, DefaultsKindsAndDebugTexts) {
  EXPECT_EQ(DaqListBase{}.type, DaqListBase::UNKNOWN);
  EXPECT_EQ(DAQTransportBase{}.type, DAQTransportBase::UNKNOWN);
  const CANDAQTransport can;
  EXPECT_EQ(can.type, DAQTransportBase::CAN);
  EXPECT_TRUE(can.canIdfixed);
  EXPECT_EQ(text(CcpDaqList{}),
            "[DEBUG] ccp_xcp::CcpDaqList\n[DEBUG] ccp_xcp::DaqListBase\ndaqNo=0\ntype=CCP\nname=\ntransportId=0\n"
            "daqLength=0\neventChNo=0\nfirstPid=0\neventMutable=true\nprescaler= 1\nfirstPid=0\nscaleUnit=0");
  XcpDaqList xcp;
  xcp.daqNo = 2;
  xcp.firstPid = 200;
  xcp.availEventChNo = {1, 4};
  xcp.supDirection = xcp::daqDirection_t::BOTH;
  // 9 is no valid direction and must print as "invalid type" without disturbing the fields after
  // it.
  xcp.cfgDirection = static_cast<xcp::daqDirection_t>(9);
  EXPECT_EQ(text(xcp),
            "[DEBUG] ccp_xcp::XcpDaqList\n[DEBUG] ccp_xcp::DaqListBase\ndaqNo=2\ntype=XCP\nname=\ntransportId=0\n"
            "daqLength=0\neventChNo=0\nfirstPid=200\nsupDirection=BOTH\ncfgDirection=invalid type\nmaxOdt=0\n"
            "maxOdtEntry=0\neventFixed=false\ndefEventChNo=none\navailEventChNo[0]=1\navailEventChNo[1]=4\n"
            "predefined=false\nprescaler= 1\npriority=0\nenableTimestamp=false\nswitchPidOff=false\n"
            "enableAlternatingMode=false\nstartSynchronously=false");
  CANDAQTransport t;
  t.id = 3;
  t.canId = 0x300;
  t.canIdType = CT_EXTENDED;
  t.canIdfixed = false;
  EXPECT_EQ(text(t),
            "[DEBUG] ccp_xcp::CANDAQTransport\n[DEBUG] ccp_xcp::CCPDAQTransport\n[DEBUG] ccp_xcp::DAQTransportBase\n"
            "id=3\ntype=CAN\ncanId = 768\ncanIdType = EXTENDED\ncanIdfixed=false");
  // The coded form marks an extended identifier in bit 31: 0x300 | 0x80000000 = 0x80000300. The
  // debug text shows the plain identifier instead, 768 in decimal.
  EXPECT_EQ(t.getCanIdCoded(), 0x80000300u);
  t.canIdType = CT_STANDARD;
  EXPECT_EQ(t.getCanIdCoded(), 0x300u);
}

TEST(CcpXcpDaqLists, ClonesAssignmentsAndEquality) {
  XcpDaqList xcp;
  xcp.daqNo = 5;
  xcp.name = "fast";
  xcp.transportId = 2;
  xcp.daqLength = 3;
  xcp.eventChNo = 1;
  xcp.firstPid = 7;
  xcp.availEventChNo = {1, 2};
  xcp.priority = 9;
  const auto copy = xcp.clone();
  EXPECT_EQ(*copy, xcp);
  CcpDaqList ccp;
  // Only the common fields come over from the XCP list. The type is left alone, otherwise a CCP
  // list would claim to be an XCP one.
  ccp.assignDaqListBase(xcp);
  EXPECT_EQ(ccp.type, DaqListBase::CCP);
  EXPECT_EQ(ccp.name, "fast");
  EXPECT_EQ(ccp.firstPid, 7);
  // Same common fields, different kinds.
  EXPECT_NE(static_cast<const DaqListBase&>(ccp), xcp);
  XcpDaqList other = xcp;
  // The same channels in another order make a different list, as the entries are compared by
  // position.
  other.availEventChNo = {2, 1};
  EXPECT_NE(other, xcp);

  CCPDAQTransport a, b;
  b.canId = 1;
  EXPECT_NE(a, b);
  // A changed identifier of a CAN DAQ transport is a changed transport too.
  CANDAQTransport c, d;
  d.canId = 1;
  EXPECT_NE(c, d);
  // Back at the default identifier the two are equal again, which shows that nothing else had
  // differed.
  d.canId = 0;
  EXPECT_EQ(c, d);
  EXPECT_EQ(*d.clone(), c);
  CANDAQTransport e;
  // The source is a plain CCP transport, so the identifier 1 is taken over while the target
  // remains a CAN transport.
  e.assignCCPDAQTransport(b);
  EXPECT_EQ(e.type, DAQTransportBase::CAN);
  EXPECT_EQ(e.canId, 1u);
}

TEST(CcpXcpBitMask, ShiftLengthAndApply) {
  struct Case {
    uint64_t mask;
    int8_t shiftNo;
    bool shiftRight;
    bool signExtend;
    int shift;
    int length;
    uint64_t raw;
    uint64_t value;
  };
  // A shift number of -1 means that the shift follows from the lowest set bit of the mask. For
  // 0xFF00 that is 8: 0x12345678 & 0xFF00 = 0x5600, and moved right by 8 it is 0x56. An explicit 4
  // gives 0x560 instead. A mask of 0 lets the raw value through unchanged.
  for (const auto& c : {
           Case{0, -1, true, true, 0, 0, 0x12345678, 0x12345678},
           Case{0x0000FF00, -1, true, false, -8, 8, 0x12345678, 0x56},
           Case{0x0000FF00, 4, true, false, -4, 8, 0x12345678, 0x560},
           Case{0xF000000000000000, 8, false, false, 8, 0, 0xF000000000000000, 0},
           Case{0x0F0, 6, true, false, -6, 2, 0x0F0, 0x3},
           Case{0xFF, -1, true, true, 0, 8, 0x80, 0xFFFFFFFFFFFFFF80},
           Case{0xFF, -1, true, true, 0, 8, 0x7F, 0x7F},
           Case{0xFF, -1, true, true, 0, 8, 0, 0},
           Case{0x0F0, -1, true, true, -4, 4, 0x0A0, static_cast<uint64_t>(-6)},
           Case{0x0F0, -1, true, true, -4, 4, 0x050, 0x5},
           Case{0x8000000000000000, -1, true, true, -63, 1, 0x8000000000000000, ~uint64_t{0}},
       }) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.mask << " shift " << std::dec << int{c.shiftNo});
    BitMask m;
    m.mask = c.mask;
    m.shiftNo = c.shiftNo;
    m.shiftRight = c.shiftRight;
    // Sign extension looks at the top bit of the shifted field. Mask 0xF0 on 0xA0 leaves 1010 in
    // four bits, which is -6, while 0x50 leaves 0101, which stays 5.
    m.signExtend = c.signExtend;
    // Right shifts are reported as negative numbers and left shifts as positive ones.
    EXPECT_EQ(m.getShift(), c.shift);
    // The length counts the mask bits that survive the shift: 0xF0 moved right by 6 keeps two of
    // its four bits, and a mask in the top four bits moved left by 8 keeps none.
    EXPECT_EQ(m.getBitLength(), c.length);
    EXPECT_EQ(m.apply(c.raw), c.value);
  }
  BitMask m;
  m.mask = 0xAB00;
  m.shiftNo = -3;
  EXPECT_EQ(text(m), "[DEBUG] ccp_xcp::BitMask\nmask = 0xab00\nshiftRight = 1\nshiftNo = -3\nsignExtend = 0");
}

TEST(CcpXcpMeasureSignal, DataTypes) {
  struct Case {
    int32_t type;
    const char* name;
    int size;
    int valueType;
  };
  // The value type is 0 for signed integers, 1 for unsigned ones, 2 for 32-bit and 3 for 64-bit
  // floats. Types outside the list, here 10 and -3, are treated as one unsigned byte, so the size
  // never becomes 0 in these cases.
  for (const auto& c : {Case{0, "ubyte", 1, 1}, Case{1, "sbyte", 1, 0}, Case{2, "uword", 2, 1}, Case{3, "sword", 2, 0},
                        Case{4, "ulong", 4, 1}, Case{5, "slong", 4, 0}, Case{6, "float32_ieee", 4, 2},
                        Case{7, "a_uint64", 8, 1}, Case{8, "a_int64", 8, 0}, Case{9, "float64_ieee", 8, 3},
                        Case{10, "unknown", 1, 1}, Case{-3, "unknown", 1, 1}}) {
    MeasureSignal s;
    s.dataType = static_cast<MeasureSignalDataType>(c.type);
    EXPECT_STREQ(MeasureSignal::getDataTypeName(s.dataType), c.name);
    EXPECT_EQ(s.getDataTypeSize(), c.size) << c.type;
    EXPECT_EQ(s.getSignalValueType(), c.valueType) << c.type;
  }
}

TEST(CcpXcpMeasureSignal, DebugTextByExecutionMode) {
  MeasureSignal s;
  s.signalNo = 7;
  s.shortName = "rpm";
  s.name = "EngineSpeed";
  s.dataType = UWORD;
  s.executionMode.mode = Execution::POLLING;
  s.executionMode.interval = 100;
  s.address.address = 0x1234;
  s.maxValue = 8000;
  s.physUnit = "1/min";
  // The expected text is cut where the execution mode adds something: the interval goes between
  // head and middle, the DAQ position between middle and mask.
  const std::string head =
      "[DEBUG] ccp_xcp::MeasureSignal\nsignalNo=7\nshortName=rpm\nname=EngineSpeed\ndataType=uword\n"
      "startCondition=\n[DEBUG] ccp_xcp::Condition\nevent = off\ncomplexTriggerId = 0\nexecutionMode=\n"
      "[DEBUG] ccp_xcp::Execution\nmode = ";
  const std::string middle =
      "\naddress=\n[DEBUG] ccp_xcp::Address\naddress = 0x00001234\naddressExt = 0x00\nminValue=0\nmaxValue=8000\n"
      "physUnit=1/min\ncomment=";
  const std::string mask =
      "\nmBitMask=\n[DEBUG] ccp_xcp::BitMask\nmask = 0x0\nshiftRight = 1\nshiftNo = -1\nsignExtend = 0";
  // A polled signal has no place in a DAQ list, so the three DAQ, ODT and element numbers are left
  // out.
  EXPECT_EQ(text(s), head + "polling\ninterval = 100" + middle + mask +
                         "\nmCompuMethodRef=\nbitOffset=255\ndefEventChNo=none\n\n");
  // The interval is still 100 but is no longer printed, and the position in the DAQ list appears
  // instead.
  s.executionMode.mode = Execution::CYCLIC;
  s.mDaqNo = 2;
  s.mOdtNo = 1;
  s.mOdtElementNo = 3;
  s.defEventChNo = 3;
  s.availEventChNo = {3, 4};
  s.mCompuMethodRef = "CM_rpm";
  EXPECT_EQ(text(s), head + "cyclic" + middle + "\nmDaqNo=2\nmOdtNo=1\nmOdtElementNo=3" + mask +
                         "\nmCompuMethodRef=CM_rpm\nbitOffset=255\ndefEventChNo=3\n\navailEventChNo[0]=3\n"
                         "availEventChNo[1]=4\n");
}

TEST(CcpXcpMeasureSignal, EqualityAndInit) {
  MeasureSignal a;
  a.availEventChNo = {1};
  MeasureSignal b = a;
  EXPECT_EQ(a, b);
  b.mBitMask.signExtend = true;
  EXPECT_NE(a, b);
  b = a;
  // NaN in one limit is enough to make a signal unequal to its own copy.
  b.minValue = std::numeric_limits<double>::quiet_NaN();
  const MeasureSignal copy = b;
  EXPECT_NE(copy, b);
  // init() must replace the NaN as well, because the comparison with a fresh signal could not
  // succeed otherwise.
  b.init();
  EXPECT_EQ(b, MeasureSignal{});
  EXPECT_EQ(b.bitOffset, 255);
  // 0xFFFF stands for no default event channel and is printed as "none", which leaves channel 0
  // usable as a real number.
  EXPECT_EQ(b.defEventChNo, 0xFFFF);
  EXPECT_EQ(b.executionMode.mode, Execution::UNKNOWN);
  A2LInfo info;
  info.checksum = "0x1234";
  EXPECT_EQ(text(info), "[DEBUG] ccp_xcp::A2LInfo\nlocalPath=\nchecksum=0x1234\nprojectName=\nmoduleName=");
  info.init();
  EXPECT_EQ(info, A2LInfo{});
}

}  // namespace
}  // namespace DaqListsAndSignalsTest
