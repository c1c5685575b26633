/*
 * Checks the event channels of both protocols and the XCP channel list that is handed out through
 * an interface. Channels are tested for their debug text, clones and equality across kinds. The
 * list test also listens to the standard output, since fetching a channel through the interface
 * writes a line there. For that, a helper object replaces the output sink while it lives and puts
 * the former one back.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ccpxcp/DebugTextOf.h"

#include "ccpxcp/CcpEventChannel.h"
#include "ccpxcp/StandardOutput.h"
#include "ccpxcp/XCPEventChannelList.h"

namespace EventChannelsTest {
namespace {

using namespace ccp_xcp;

using ccpxcptest::text;

// Collects the standard output lines while it lives.
class CapturedStandardOutput {
 public:
  CapturedStandardOutput() {
    // The sink keeps a pointer to this object, so the object must stay where it is and outlive the
    // time the sink is installed.
    previous_ = setStandardOutputSink([this](const std::string& line) { lines.push_back(line); });
  }
  // Restores the sink even when an assertion leaves the test early. Nested captures work as long
  // as they end in reverse order.
  ~CapturedStandardOutput() { setStandardOutputSink(previous_); }
  std::vector<std::string> lines;

 private:
  StandardOutputSink previous_;
};

TEST(CcpXcpEventChannels, DefaultsAndDebugTexts) {
  EXPECT_EQ(EventChannelBase{}.getEventChannelType(), EventChannelBase::UNKNOWN);
  std::ostringstream kind;
  printEventChannelType(kind, EventChannelBase{}.type);
  // 4 is no known kind and prints as "invalid", which differs from the named value UNKNOWN.
  printEventChannelType(kind << ' ', static_cast<EventChannelBase::type_t>(4));
  EXPECT_EQ(kind.str(), "UNKNOWN invalid");
  EXPECT_EQ(text(XcpEventChannel{}),
            "[DEBUG] ccp_xcp::XcpEventChannel\n[DEBUG] ccp_xcp::EventChannelBase\nchannelNo=0\nname=noName\n"
            "shortName=\ntimeCycle=0\ntimeUnit=1 NS\npriority=0\nmaxDaqNo=0\ndirection=DAQ\nconsistency=ODT");
  EXPECT_EQ(XcpEventChannel{}.type, EventChannelBase::XCP);
  CcpEventChannel ccp;
  EXPECT_EQ(ccp.type, EventChannelBase::CCP);
  ccp.channelNo = 2;
  ccp.timeFactor = 10;
  ccp.scaleUnit = 3;
  EXPECT_EQ(text(ccp),
            "[DEBUG] ccp_xcp::CcpEventChannel\n[DEBUG] ccp_xcp::EventChannelBase\nchannelNo=2\n"
            "name=noName\ntimeFactor=10\nscaleUnit=3");
  XcpEventChannel odd;
  // The time unit is a plain number, so it can hold a value such as 13 that has no unit text.
  odd.timeUnit = 13;
  odd.direction = static_cast<xcp::daqDirection_t>(0);
  odd.consistency = static_cast<xcp::eventConsistency_t>(3);
  EXPECT_NE(text(odd).find("timeUnit=invalid time unit\npriority=0\nmaxDaqNo=0\ndirection=invalid type\n"
                           "consistency=invalid consistency"),
            std::string::npos);
}

TEST(CcpXcpEventChannels, ClonesAndEquality) {
  XcpEventChannel x;
  x.channelNo = 4;
  x.name = "10ms";
  x.shortName = "t10";
  x.timeCycle = 10;
  x.timeUnit = 6;
  x.consistency = xcp::eventConsistency_t::DAQ;
  EXPECT_TRUE(*x.clone() == x);
  CcpEventChannel c;
  c.channelNo = 4;
  c.name = "10ms";
  c.timeFactor = 1;
  EXPECT_TRUE(*c.clone() == c);
  // Number and name are equal on purpose, so only the kind can tell the two apart, whichever
  // stands on the left.
  EXPECT_FALSE(static_cast<const EventChannelBase&>(c) == x);
  EXPECT_FALSE(static_cast<const EventChannelBase&>(x) == c);
  XcpEventChannel y = x;
  y.priority = 1;
  EXPECT_FALSE(y == x);
  // The base's clone keeps the common fields only.
  const auto base = static_cast<const EventChannelBase&>(x).EventChannelBase::clone();
  // Naming the base class in the call bypasses the virtual override, so the result is a plain base
  // object whose kind is not taken from the XCP channel.
  EXPECT_EQ(base->type, EventChannelBase::UNKNOWN);
  EXPECT_EQ(base->name, "10ms");
}

TEST(CcpXcpEventChannelList, InterfaceAndStandardOutputLine) {
  CapturedStandardOutput out;
  XCPEventChannelList list;
  const IXCPEventChannelList& host = list;
  EXPECT_EQ(host.getSize(), 0);
  // An index past the end gives null, and the check after it shows that such a miss writes no
  // line.
  EXPECT_EQ(host.getEventChannel(0), nullptr);
  EXPECT_TRUE(out.lines.empty());
  XcpEventChannel channel;
  channel.channelNo = 0x2A;
  channel.timeCycle = 10;
  channel.timeUnit = 3;
  channel.maxDaqNo = 2;
  channel.priority = 7;
  list.push_back(channel);
  // A successful fetch writes one line, with the channel number in lower case hex: 0x2A becomes
  // "0x2a".
  const IXCPEventChannel* seen = host.getEventChannel(0);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(out.lines, std::vector<std::string>{"ev chan 0x2a"});
  EXPECT_EQ(seen->getChannelNumber(), 0x2A);
  EXPECT_EQ(seen->getTimeCycle(), 10);
  EXPECT_EQ(seen->getTimeUnit(), 3);
  EXPECT_EQ(seen->getMaxDAQList(), 2);
  EXPECT_EQ(seen->getPriority(), 7);
  EXPECT_EQ(host.getEventChannel(1), nullptr);
  // This access returns the address of the stored element itself and stays silent.
  EXPECT_EQ(list.eventChannelAt(0), &list[0]);
  // Still one line: neither the getters, nor the failed fetch of index 1, nor the silent access
  // added another.
  EXPECT_EQ(out.lines.size(), 1u);
  const XCPEventChannelList copy(list);
  EXPECT_EQ(copy.getSize(), 1);
  EXPECT_TRUE(copy[0] == list[0]);
}

}  // namespace
}  // namespace EventChannelsTest
