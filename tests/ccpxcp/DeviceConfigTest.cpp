/*
 * Checks the device configuration, which owns its DAQ lists, event channels, transports,
 * conversion methods and tables through base class pointers held in maps. Copying a device
 * therefore has to clone each owned object, and equality has to compare the objects behind the
 * pointers. A list class that counts its live instances shows when owned objects are created and
 * destroyed, and a filled sample device serves the copy, equality and lookup tests. The last test
 * follows a signal through its conversion method name to a factor, an offset and a unit.
 */
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "ccpxcp/DebugTextOf.h"

#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/CcpEventChannel.h"
#include "ccpxcp/IdenticalCompuMethod.h"
#include "ccpxcp/LinearCompuMethod.h"
#include "ccpxcp/RatFuncCompuMethod.h"
#include "ccpxcp/TabCompuMethod.h"
#include "ccpxcp/VerbalCompuTab.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "ccpxcp/XcpDaqList.h"

namespace DeviceConfigTest {
namespace {

using namespace ccp_xcp;

using ccpxcptest::text;

// A DAQ list that counts how many of its kind are alive.
class CountedDaqList : public CcpDaqList {
 public:
  // Shared by all instances, so a test can rely on the numbers only if every list made earlier is
  // gone and the count is back at 0.
  static inline int alive = 0;
  // Only this constructor counts up. The implicit copy constructor would not, while the destructor
  // would still count down, so instances must not be copied directly.
  CountedDaqList() { ++alive; }
  ~CountedDaqList() override { --alive; }
  // A device knows its lists only by their base type and copies them through this call. Without
  // the override a copy would hold plain CcpDaqList objects and the count would miss them.
  std::unique_ptr<DaqListBase> clone() const override {
    // Default construction followed by the base assignment keeps the count right. Only the common
    // fields are carried over.
    auto copy = std::make_unique<CountedDaqList>();
    copy->assignDaqListBase(*this);
    return copy;
  }
};

// A device holding one object of every owned kind and two signals.
template <class Device>
Device filledDevice() {
  Device d;
  d.deviceId = 3;
  d.name = "ECU";
  d.optCmdCodes = {0x12, 0xD7};
  MeasureSignal s;
  s.signalNo = 1;
  // The names "lin" and "rat" are resolved through the map of conversion methods when a value is
  // asked for, so the methods can be added further down.
  s.mCompuMethodRef = "lin";
  d.signals[1] = s;
  s.signalNo = 2;
  s.mCompuMethodRef = "rat";
  // Set after the first signal was stored, so signal 1 keeps an empty unit and signal 2 has its
  // own.
  s.physUnit = "V";
  d.signals[2] = s;
  // An XCP list goes into whatever device type is being filled, as the map takes any class derived
  // from the list base.
  auto list = std::make_unique<XcpDaqList>();
  list->daqNo = 4;
  // The map key repeats the number inside the object. Lookups go by the key, so the two have to be
  // kept in step.
  d.daqLists[4] = std::move(list);
  auto channel = std::make_unique<CcpEventChannel>();
  channel->channelNo = 2;
  d.eventChannels[2] = std::move(channel);
  auto transport = std::make_unique<CCPDAQTransport>();
  transport->id = 1;
  d.daqTransports[1] = std::move(transport);
  auto linear = std::make_unique<LinearCompuMethod>();
  linear->id = "lin";
  linear->factor = 2.5;
  linear->offset = -1;
  linear->unit = "km/h";
  d.compuMethods["lin"] = std::move(linear);
  auto rat = std::make_unique<RatFuncCompuMethod>();
  rat->id = "rat";
  // These give a factor of 2 / 4 = 0.5 and an offset of -8 / 4 = -2.
  rat->coeffB = 4;
  rat->coeffC = 8;
  rat->coeffF = 2;
  d.compuMethods["rat"] = std::move(rat);
  auto table = std::make_unique<VerbalCompuTab>();
  table->id = "VT";
  d.mCompuTabs["VT"] = std::move(table);
  return d;
}

TEST(CcpXcpDeviceConfig, DefaultsAndDebugText) {
  // The base part of the text is the same for all three device classes apart from the device type
  // line, which is why that line is kept out of it.
  const std::string common =
      "deviceId=0\nname=\nprotocolVersion=UNKNOWN\nactive=false\nbusloadMax=0\nrxSlaveTimeout=0\ntransportId=0\n"
      "commonByteOrderLE=true\nprotocolByteOrderLE=true\nsakActive=false\nsakFilename=\nsakFctName=\nsakFctType=0\n"
      "[DEBUG] ccp_xcp::A2LInfo\nlocalPath=\nchecksum=\nprojectName=\nmoduleName=\nautoReconnectOnError=1\n"
      "autoConnectRetries=30\ndaqResponseTimeout=2000\n\nstartCondition=\n[DEBUG] ccp_xcp::Condition\nevent = off\n"
      "complexTriggerId = 0\nstopCondition=\n[DEBUG] ccp_xcp::Condition\nevent = off\ncomplexTriggerId = 0\n"
      "signals.size()=0\ndaqLists.size()=0\neventChannels.size()=0\ndaqTransports.size()=0\ncompuMethods.size()=0\n"
      "mCompuTabs.size()=0\n";
  EXPECT_EQ(text(DeviceConfigBase{}), "[DEBUG] ccp_xcp::DeviceConfigBase\ndeviceType=unknown\n" + common);
  EXPECT_EQ(text(CCPDeviceConfig{}),
            "[DEBUG] ccp_xcp::CCPDeviceConfig\n[DEBUG] ccp_xcp::DeviceConfigBase\ndeviceType=ccp\n" + common +
                "\necuAddress=0");
  EXPECT_EQ(text(XCPDeviceConfig{}),
            "[DEBUG] ccp_xcp::XCPDeviceConfig\n[DEBUG] ccp_xcp::DeviceConfigBase\ndeviceType=xcp\n" + common +
                "\nt1=0\nt2=0\nt3=0\nt4=0\nt5=0\nt6=0\nt7=0\nmaxCto=0\nmMaxDto=0\nag=BYTE\nslaveBlock=0\n"
                "masterBlock=0\nmaxBs=0\nminSt=0\ndaqConfigType=STATIC\nmaxDaq=0\nmaxEventChannels=0\nminDaq=0\n"
                "odtOptimisationType=DEFAULT\ndaqAddressExtension=FREE\nidentFieldType=ABSOLUTE_ODT_NUMBER\n"
                "odtEntrySizeGranularity=BYTE\nmaxOdtEntrySizeDaq=0\noverloadIndicationType=NO\n"
                "daqAlternatingSupported=false\nprescalerSupported=false\nresumeSupported=false\n"
                "storeDaqSupported=false\ntimestampSupported=false\ntimestampTicks=0\ntimestampType=NO\n"
                "timestampUnit=1 NS\ntimestampFixed=false\npidOffSupported=false");
  XCPDeviceConfig odd;
  odd.identFieldType = xcp::identificationType_t::CTO_PACKET_CODE;
  EXPECT_NE(text(odd).find("\nidentFieldType=CTO_PACKET_CODE\n"), std::string::npos);
  // Values without a name must print as a plain notice, each with its own wording for types and
  // time units.
  odd.identFieldType = static_cast<xcp::identificationType_t>(7);
  odd.timestampUnit = static_cast<xcp::timestampUnit_t>(13);
  EXPECT_NE(text(odd).find("\nidentFieldType=invalid type\n"), std::string::npos);
  EXPECT_NE(text(odd).find("\ntimestampUnit=invalid time unit\n"), std::string::npos);
  CCPDeviceConfig codes;
  // The command codes are printed in decimal, so 0x0C becomes 12 and 0x12 becomes 18. Without
  // codes the text goes straight on to the start condition.
  codes.optCmdCodes = {0x0C, 0x12};
  EXPECT_NE(text(codes).find("daqResponseTimeout=2000\n\noptCmdCodes[0]=12\noptCmdCodes[1]=18\nstartCondition="),
            std::string::npos);
}

TEST(CcpXcpDeviceConfig, OwnedObjectsAreDeletedAndCopiesAreDeep) {
  {
    CCPDeviceConfig d;
    d.daqLists[1] = std::make_unique<CountedDaqList>();
    d.daqLists[2] = std::make_unique<CountedDaqList>();
    // Two lists are cloned for the copy, which brings the count from 2 to 4. Shared pointers would
    // leave it at 2.
    CCPDeviceConfig copy = d;
    EXPECT_EQ(CountedDaqList::alive, 4);
    EXPECT_EQ(copy, d);
    // Resetting the original destroys its two lists and must leave those of the copy alone.
    d.init();
    EXPECT_EQ(CountedDaqList::alive, 2);
    EXPECT_TRUE(d.daqLists.empty());
    // Assigning an empty device has to release what the target held before, which takes the count
    // to 0.
    copy = CCPDeviceConfig{};
    EXPECT_EQ(CountedDaqList::alive, 0);
    // One list is left in place, so that the end of the block also checks the destructor.
    copy.daqLists[1] = std::make_unique<CountedDaqList>();
  }
  EXPECT_EQ(CountedDaqList::alive, 0);

  XCPDeviceConfig source = filledDevice<XCPDeviceConfig>();
  source.maxCto = 8;
  source.maxDaq = 12;
  XCPDeviceConfig copy;
  copy = source;
  EXPECT_EQ(copy, source);
  EXPECT_NE(copy.daqLists.at(4).get(), source.daqLists.at(4).get());
  // With the source emptied, the values read from the copy below can only come from its own
  // objects.
  source.init();
  EXPECT_EQ(copy.getDaqList(4)->daqNo, 4);
  EXPECT_EQ(copy.maxCto, 8);
  const XCPDeviceConfig before = copy;
  // Assigning to itself must not clear the maps before cloning from them, or the device would end
  // up empty.
  copy = copy;
  EXPECT_EQ(copy, before);
}

TEST(CcpXcpDeviceConfig, CopyBaseConfigKeepsTheKindAndTheOwnFields) {
  // A plain base object is the source, so it has no XCP fields that could be copied.
  const DeviceConfigBase common = filledDevice<DeviceConfigBase>();
  XCPDeviceConfig xcp;
  xcp.maxCto = 8;
  xcp.copyBaseConfig(common);
  EXPECT_EQ(xcp.deviceType, DeviceConfigBase::XCP);
  EXPECT_EQ(xcp.maxCto, 8);
  EXPECT_EQ(xcp.name, "ECU");
  EXPECT_EQ(xcp.compuMethods.size(), 2u);
  EXPECT_EQ(xcp.optCmdCodes, common.optCmdCodes);
}

TEST(CcpXcpDeviceConfig, Equality) {
  const XCPDeviceConfig a = filledDevice<XCPDeviceConfig>();
  XCPDeviceConfig b = a;
  EXPECT_EQ(a, b);
  // The change is made inside an owned object while the map keys stay the same, so it is found
  // only if the comparison follows the pointers.
  static_cast<RatFuncCompuMethod&>(*b.compuMethods.at("rat")).coeffE = 1;
  EXPECT_NE(a, b);
  b = a;
  b.mCompuTabs["VT2"] = std::make_unique<VerbalCompuTab>();
  EXPECT_NE(a, b);
  b = a;
  b.timestampTicks = 1;
  EXPECT_NE(a, b);
  const CCPDeviceConfig ccp;
  const XCPDeviceConfig xcp;
  // Both directions are tried through the base type, because the left operand may decide which
  // comparison runs.
  EXPECT_NE(static_cast<const DeviceConfigBase&>(ccp), xcp);
  EXPECT_NE(static_cast<const DeviceConfigBase&>(xcp), ccp);
  // A kind value on an object of another class is never read as that class.
  DeviceConfigBase pretender;
  pretender.deviceType = DeviceConfigBase::XCP;
  EXPECT_NE(static_cast<const DeviceConfigBase&>(xcp), pretender);
}

TEST(CcpXcpDeviceConfig, Lookups) {
  // The device is const, so a failed lookup gives null and cannot insert an empty entry.
  const CCPDeviceConfig d = filledDevice<CCPDeviceConfig>();
  EXPECT_NE(d.getDaqList(4), nullptr);
  EXPECT_EQ(d.getDaqList(5), nullptr);
  EXPECT_EQ(d.getDaqTransport(2), nullptr);
  EXPECT_EQ(d.getEventChannel(3), nullptr);
  EXPECT_EQ(d.getCompuMethod("x"), nullptr);
  EXPECT_EQ(d.getCompuTab("x"), nullptr);
  EXPECT_NE(d.getCompuTab("VT"), nullptr);
  EXPECT_TRUE(d.isOptCmdSupported(0xD7));
  EXPECT_FALSE(d.isOptCmdSupported(0x13));
  // An empty code list supports nothing, not even code 0.
  EXPECT_FALSE(CCPDeviceConfig{}.isOptCmdSupported(0));
  EXPECT_STREQ(getDeviceTypeName(9), "unknown");
}

TEST(CcpXcpDeviceConfig, SignalFactorOffsetAndUnit) {
  CCPDeviceConfig d = filledDevice<CCPDeviceConfig>();
  auto add = [&](uint16_t number, const char* method, const char* unit) {
    MeasureSignal s;
    s.signalNo = number;
    s.mCompuMethodRef = method;
    s.physUnit = unit;
    d.signals[number] = s;
  };
  auto identical = std::make_unique<IdenticalCompuMethod>();
  identical->unit = "bar";
  d.compuMethods["id"] = std::move(identical);
  // A table method has no factor and no unit set here, so signal 6 falls back to 1, 0 and an empty
  // unit.
  d.compuMethods["tab"] = std::make_unique<TabCompuMethod>();
  add(3, "", "own");
  add(4, "missing", "");
  add(5, "id", "");
  add(6, "tab", "");
  add(7, "lin", "own");
  struct Case {
    uint16_t signal;
    double factor;
    double offset;
    const char* unit;
  };
  // A signal's own unit wins over that of its method: signal 7 keeps "own", while signal 1 has
  // none and takes "km/h". No method name, an unknown name and an unknown signal number, as with
  // 3, 4 and 99, give the neutral factor 1 and offset 0.
  for (const auto& c : {Case{1, 2.5, -1, "km/h"}, Case{2, 0.5, -2, "V"}, Case{3, 1, 0, "own"}, Case{4, 1, 0, ""},
                        Case{5, 1, 0, "bar"}, Case{6, 1, 0, ""}, Case{7, 2.5, -1, "own"}, Case{99, 1, 0, ""}}) {
    EXPECT_EQ(d.getSignalFactor(c.signal), c.factor) << c.signal;
    EXPECT_EQ(d.getSignalOffset(c.signal), c.offset) << c.signal;
    EXPECT_EQ(d.getSignalUnit(c.signal), c.unit) << c.signal;
  }
  // A rational function that is not linear gives no factor.
  static_cast<RatFuncCompuMethod&>(*d.compuMethods.at("rat")).coeffA = 1;
  // The method itself reports 0 as factor when it is not linear. The device answers 1 instead, so
  // scaling leaves the raw value as it is.
  EXPECT_EQ(d.getSignalFactor(2), 1.0);
  EXPECT_EQ(d.getSignalOffset(2), 0.0);
}

}  // namespace
}  // namespace DeviceConfigTest
