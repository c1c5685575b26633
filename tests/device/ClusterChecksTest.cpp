// The cluster's two consistency checks: equal member firmware and colliding cluster channel
// numbers, with their HTML reports in English and German.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "device/base/ChannelTypeCodes.h"
#include "device/ClusterTextEvents.h"
#include "device/MemberTestSupport.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "support/TempDir.h"

namespace ClusterChecksTest {
namespace {

using testsupport::TempDir;
using testsupport::writeFile;

const LogInstance kChecksLog("client", "cluster-checks");

// Members opened from small offline sets (a logger name and a firmware each) and the cluster
// interface over them.
class Members {
 public:
  explicit Members(const std::vector<std::pair<std::string, std::string>>& nameAndFirmware) {
    membertest::registerFactories();
    list_ = std::make_unique<QLXMemberList>(&kChecksLog);
    int n = 0;
    for (const auto& [name, firmware] : nameAndFirmware) {
      const std::string folder = dir_.str() + "/set" + std::to_string(++n) + "/";
      writeFile(folder + "etc/DeviceConfiguration.xml",
                configtest::configDocument("qdng:Configuration",
                                           "<ConfigurationFile><instance>General.xml</instance></ConfigurationFile>"));
      writeFile(folder + "etc/General.xml",
                configtest::configDocument("qdng:GeneralConfiguration", "<General><name>" + name + "</name></General>"));
      writeFile(folder + "versions.txt", "mb SN=" + std::to_string(10 * n) + "\nSystem SW=" + firmware + "\n");
      auto* member = new QLXMember(&kChecksLog, LoggerConnectionInfo{});
      member->setOfflineOnly(true);
      member->setTempDirectory(dir_.str());
      list_->addMember(member);
      EXPECT_TRUE(member->initOffline(folder, true)) << name;
    }
    device_ = std::make_unique<QLXDeviceInterface>(list_.get());
    device_->setClientListener(&events);
  }

  QLXDeviceInterface& device() { return *device_; }
  clustertest::TextEvents events;

 private:
  TempDir dir_;
  std::unique_ptr<QLXMemberList> list_;
  std::unique_ptr<QLXDeviceInterface> device_;
};

TEST(ClusterFirmwareCheck, ReportsEachVersionWithItsLoggers) {
  const std::string head = "<html>Inconsistent FW-versions in QLX:<br>";
  const std::string tail = "Please start the FW-update on all devices and ensure same FW-version.<html>";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> members;
    bool equal;
    std::string text;
  };
  const Case cases[] = {
      {"one version", {{"A", "4.2.0.1"}, {"B", "4.2.0.1"}}, true, ""},
      {"single member", {{"A", "4.2.0.1"}}, true, ""},
      {"two versions, one logger each",
       {{"B", "4.2.0.2"}, {"A", "4.2.0.1"}},
       false,
       head + "FW-version 4.2.0.1 at following device:<br><ul><li>A</li></ul>" +
           "FW-version 4.2.0.2 at following device:<br><ul><li>B</li></ul>" + tail},
      {"two loggers on one version, one on another",
       {{"C", "4.2.0.1"}, {"A", "4.3.0.0"}, {"B", "4.2.0.1"}},
       false,
       head + "FW-version 4.2.0.1 at following devices:<br><ul><li>C</li><li>B</li></ul>" +
           "FW-version 4.3.0.0 at following device:<br><ul><li>A</li></ul>" + tail},
      // The versions are compared as texts: a trailing ".0" makes another version.
      {"same version in another form",
       {{"A", "4.2"}, {"B", "4.2.0"}},
       false,
       head + "FW-version 4.2 at following device:<br><ul><li>A</li></ul>" +
           "FW-version 4.2.0 at following device:<br><ul><li>B</li></ul>" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Members members(c.members);
    std::string text = "stale";
    EXPECT_EQ(members.device().checkEqualFirmwareVersions(text), c.equal);
    EXPECT_EQ(text, c.text);
  }
}

TEST(ClusterFirmwareCheck, GermanReport) {
  Members members({{"A", "1.0"}, {"B", "2.0"}});
  members.events.language = 0;
  std::string text;
  EXPECT_FALSE(members.device().checkEqualFirmwareVersions(text));
  EXPECT_EQ(text,
            "<html>Inkonsistente FW-Versionen in der QLX:<br>FW-Version 1.0 bei folgendem Ger\xC3\xA4t:<br><ul><li>A</li>"
            "</ul>FW-Version 2.0 bei folgendem Ger\xC3\xA4t:<br><ul><li>B</li></ul>"
            "Bitte FW-Update starten und alle Ger\xC3\xA4te auf dieselbe FW-Version updaten.<html>");
}

// ---- channel numbers --------------------------------------------------------------------------

// A channel of the cluster image: its public type code, index and offset; mapped: the mapped
// index (-1 for none).
struct ChannelSpec {
  int32_t type;
  uint8_t index;
  int32_t offset;
  int mapped = -1;
};

Channel channelOf(const ChannelSpec& spec) {
  Channel c(chTypeToChannelType(spec.type), spec.index, chTypeToSubKind(spec.type), "ch");
  c.setOffset(spec.offset);
  if (spec.mapped >= 0) {
    c.setMappingActive(true);
    c.setMappedChannelIndex(static_cast<uint8_t>(spec.mapped));
  }
  return c;
}

TEST(ClusterChannelCheck, CollisionsAreReportedOncePerBusKindInCodeOrder) {
  struct Case {
    const char* name;
    int32_t language;
    std::vector<ChannelSpec> channels;
    std::string text;  // empty: no collision
  };
  const Case cases[] = {
      {"distinct numbers", 1, {{CH_CAN, 0, 1}, {CH_CAN, 0, 11}, {CH_LIN, 0, 1}, {CH_CAN, 1, 11}}, ""},
      {"same number on different bus kinds", 1, {{CH_CAN, 0, 1}, {CH_LIN, 0, 1}, {CH_SERIAL, 0, 1}}, ""},
      // MII collides after CAN in the channel list, yet CAN's code comes first.
      {"CAN and MII",
       1,
       {{CH_MII, 1, 1}, {CH_MII, 0, 2}, {CH_CAN, 0, 5}, {CH_CAN, 2, 3}, {CH_CAN, 1, 4}},
       "<br><ul><li>CAN</li><li>ETH SPY</li></ul>"},
      {"Ethernet 99", 1, {{CH_ETHERNET, 98, 1}, {CH_ETHERNET, 0, 99}}, "<br><ul><li>Ethernet</li></ul>"},
      {"Ethernet 100 is the old spy numbering",
       1,
       {{CH_ETHERNET, 99, 1}, {CH_ETHERNET, 0, 100}},
       "<br><ul><li>Ethernet-Spy (old format)</li></ul>"},
      {"Ethernet spy in German",
       0,
       {{CH_ETHERNET, 99, 1}, {CH_ETHERNET, 0, 100}},
       "<br><ul><li>Ethernet-Spy (altes Format)</li></ul>"},
      {"Ethernet 99 and 100 do not meet", 1, {{CH_ETHERNET, 98, 1}, {CH_ETHERNET, 99, 1}}, ""},
      {"camera in English", 1, {{CH_CAMERA, 0, 1}, {CH_CAMERA, 0, 1}}, "<br><ul><li>Camera</li></ul>"},
      {"camera in German", 0, {{CH_CAMERA, 0, 1}, {CH_CAMERA, 0, 1}}, "<br><ul><li>Kamera</li></ul>"},
      // Still a collision, only without a word for it.
      {"camera in another language", 2, {{CH_CAMERA, 0, 1}, {CH_CAMERA, 0, 1}}, "<br><ul></ul>"},
      {"every reported kind",
       1,
       {{CH_DIGITAL_IN, 0, 1}, {CH_DIGITAL_IN, 0, 1}, {CH_CCPXCP, 0, 1}, {CH_CCPXCP, 0, 1}, {CH_ANALOG_IN, 0, 1},
        {CH_ANALOG_IN, 0, 1}, {CH_LIN, 0, 1}, {CH_LIN, 0, 1}, {CH_FLEXRAY, 0, 1}, {CH_FLEXRAY, 0, 1},
        {CH_SERIAL, 0, 1}, {CH_SERIAL, 0, 1}},
       "<br><ul><li>Serial</li><li>FlexRay</li><li>LIN</li><li>AnalogIn</li><li>CCP/XCP</li><li>DigitalIn</li>"
       "</ul>"},
      {"MOST and GPS are never reported", 1, {{CH_MOST150_CTRL, 0, 1}, {CH_MOST150_CTRL, 0, 1}, {CH_GPS, 0, 1},
                                              {CH_GPS, 0, 1}}, ""},
      // Mapped channels count by their mapped index + 1, whatever their offset.
      {"mapped channel meets a plain one", 1, {{CH_CAN, 4, 1}, {CH_CAN, 0, 50, 4}}, "<br><ul><li>CAN</li></ul>"},
      {"mapped channel keeps clear of its offset", 1, {{CH_CAN, 0, 50}, {CH_CAN, 0, 50, 7}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLXDeviceInterface device(nullptr);
    clustertest::TextEvents events;
    events.language = c.language;
    device.setClientListener(&events);
    for (const ChannelSpec& spec : c.channels) device.getClusterImage().getChannelList().push_back(channelOf(spec));
    std::string text = "stale";
    EXPECT_EQ(device.validateChannelOffsets(text), c.text.empty());
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace ClusterChecksTest
