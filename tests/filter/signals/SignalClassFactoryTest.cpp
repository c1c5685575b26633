/*
 * Runs a small XML configuration through a config reader and the installed signal factory, then
 * checks which signal objects land in the registry. The fixture installs its own
 * SignalClassFactory for each test and puts the earlier one back afterwards. Reader parses the
 * text on construction, the create calls turn its definitions into signals, and destroying it
 * takes them out of the registry again. A Reader must therefore live no longer than the fixture's
 * factory and registry. One test covers class, id range and cleanup for each kind of signal; the
 * other follows a CAN frame through to a physical value.
 */
#include "filter/signals/SignalClassFactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "config/SignalConfigBase.h"
#include "filter/signals/AnalogSignal.h"
#include "filter/signals/BaseSignal.h"
#include "filter/signals/CANSignal.h"
#include "filter/signals/DigitalSignal.h"
#include "filter/signals/EthernetSignal.h"
#include "filter/signals/FlexRaySignal.h"
#include "filter/signals/GPSSignal.h"
#include "filter/signals/LINSignal.h"
#include "filter/signals/LoggerStatusSignal.h"
#include "filter/signals/SignalRegistry.h"
#include "messages/can/CANExtTraceMessage.h"
#include "support/TempDir.h"

namespace signalclassfactorytest {

// Minimal concrete reader that takes its XML from a string. Parsing happens in the constructor, so
// a test can call isValid() and the create methods straight away.
class Reader : public SignalConfigBase {
 public:
  Reader(const LoggerConfigPaths* paths, const std::string& text, signalRegistry_t* registry)
      : SignalConfigBase(8, "SignalConfiguration", false, paths, "", registry) {
    parsers.emplace("SignalConfiguration", nullptr);
    readConfigText(text, "signals.xml");
  }
  void dump(std::ostream&) const override {}
};

// One signal of every kind a configuration can hold.
const std::string kConfiguration = "<?xml version=\"1.0\"?>\n<SignalConfiguration xmlns=\"" +
                                   std::string(kConfigurationNamespaceUri) + "\">" + R"(
<CANSignals>
  <signal id="5">
    <name>Engine Speed</name><channel>0</channel><bits>16</bits><scale>0.25</scale><offset>0</offset>
    <positions><position><startBit>0</startBit><canID>291</canID></position></positions>
  </signal>
</CANSignals>
<LINSignals>
  <signal id="3"><name>Door</name><startBit>8</startBit><linID>33</linID><bits>8</bits></signal>
</LINSignals>
<FlexRaySignals>
  <signal id="9">
    <name>Wheel</name><channel>1</channel><bits>16</bits>
    <positions><position><flexRayType>static</flexRayType><slot>17</slot><baseCycle>2</baseCycle>
      <cycleRepetition>4</cycleRepetition><startBit>16</startBit></position></positions>
  </signal>
</FlexRaySignals>
<EthernetSignals>
  <signal id="11">
    <name>Eth</name><channel>4</channel><bits>32</bits>
    <positions><IPDUposition><startBit>0</startBit><pduID>99</pduID><ipProtocol>udp</ipProtocol>
      <destinationPort>30490</destinationPort></IPDUposition></positions>
  </signal>
</EthernetSignals>
<AnalogInputs><signal id="3"><name>Voltage</name><channel>3</channel><bits>16</bits></signal></AnalogInputs>
<DigitalInputs><signal id="4"><name>Ignition</name><channel>4</channel></signal></DigitalInputs>
<LoggerSignals><signal id="1"><name>Logger.Status</name></signal></LoggerSignals>
<GPSSignals><signal id="2"><name>GPS.Speed</name></signal></GPSSignals>
</SignalConfiguration>
)";

// Member order matters here: defaults and paths are both built from dir.path(), so dir has to be
// declared before them.
class SignalClassFactoryTest : public ::testing::Test {
 protected:
  SignalClassFactoryTest()
      : defaults(dir.path() / "opt"), paths(configtest::signalConfigurationPaths(dir.path() / "opt")) {
    // The returned pointer is the factory that was active before; the destructor needs it to
    // restore the global state for later tests.
    previous = SignalFactory::install(&factory);
  }
  // Runs before the members are destroyed, so the installed pointer never refers to a dead
  // factory.
  ~SignalClassFactoryTest() override { SignalFactory::install(previous); }

  // Seven calls cover eight kinds of signal, because createInputSignals handles both analog and
  // digital inputs.
  static void createAll(SignalConfigBase& reader) {
    reader.createCANSignals(false);
    reader.createLINSignals(false);
    reader.createFlexRaySignals(false);
    reader.createEthernetSignals(false);
    reader.createInputSignals(false);
    reader.createLoggerSignals(false);
    reader.createGPSSignals(false);
  }

  testsupport::TempDir dir;
  configtest::ScopedDefaultFolder defaults;
  LoggerConfigPaths paths;
  configtest::CapturedConsole console;
  SignalClassFactory factory;
  SignalFactory* previous = nullptr;
  signalRegistry_t registry;
};

// Gives each class check the same plain function type, so the checks fit in a table. A null signal
// yields false.
template <typename Class>
bool isA(BaseSignal* signal) {
  return dynamic_cast<Class*>(signal) != nullptr;
}

TEST_F(SignalClassFactoryTest, EveryDefinitionBecomesASignalOfItsBusClass) {
  struct Expected {
    const char* instance;
    bool (*isClass)(BaseSignal*);
    uint64_t idBase;
  };
  // Bus signals are named after the id attribute (id 5 becomes CAN.signal5), while logger and GPS
  // signals keep the text of their name element.
  const Expected expected[] = {
      {"CAN.signal5", isA<CANSignal>, kCanSignalIdBase},
      {"LIN.signal3", isA<LINSignal>, kLinSignalIdBase},
      {"FLEXRAY.signal9", isA<FlexRaySignal>, kFlexRaySignalIdBase},
      {"MII.signal11", isA<EthernetSignal>, kEthernetSignalIdBase},
      {"AI.3", isA<AnalogSignal>, kAnalogSignalIdBase},
      {"DI.4", isA<DigitalSignal>, kDigitalSignalIdBase},
      {"Logger.Status", isA<LoggerStatusSignal>, kLoggerStatusSignalIdBase},
      {"GPS.Speed", isA<GPSSignal>, kGpsSignalIdBase},
  };
  {
    // The inner block ends the reader's life before the registry is checked for leftovers.
    Reader reader(&paths, kConfiguration, &registry);
    ASSERT_TRUE(reader.isValid());
    createAll(reader);
    createAll(reader);  // a second call creates nothing new
    EXPECT_EQ(registry.byName.size(), std::size(expected));
    for (const Expected& e : expected) {
      SCOPED_TRACE(e.instance);
      BaseSignal* signal = BaseSignal::findSignal(e.instance, &registry);
      ASSERT_NE(signal, nullptr);
      EXPECT_TRUE(e.isClass(signal));
      // Each class takes its id from its own range; none was refused.
      EXPECT_NE(signal->getId(), kRefusedSignalId);
      // Clears the bits below the base and expects exactly the base to remain. With a base of
      // 0x1000, id 0x1007 gives 0x1000 and passes, but 0x2007 gives 0x2000 and fails. This needs
      // each base to be a single bit.
      EXPECT_EQ(signal->getId() & ~(e.idBase - 1), e.idBase);
    }
  }
  // The reader gives its signals back to the factory when it goes.
  EXPECT_TRUE(registry.byName.empty());
  EXPECT_TRUE(registry.byId.empty());
}

TEST_F(SignalClassFactoryTest, CreatedCanSignalDecodesItsFrames) {
  Reader reader(&paths, kConfiguration, &registry);
  reader.createCANSignals(false);
  const uint8_t data[8] = {0x40, 0x1F, 0, 0, 0, 0, 0, 0};  // 0x1F40 = 8000
  // Identifier 291 matches the canID in the configuration, and 1234 is the time expected back from
  // read().
  CANExtTraceMessage frame(1234, 0, CAN_FRAME_RX, 0, 0, 8, 291, data);
  std::vector<uint64_t> ids;
  ASSERT_TRUE(CANSignal::decodeMessage(frame, ids, 0, &registry));
  BaseSignal* signal = BaseSignal::findSignal("CAN.signal5", &registry);
  ASSERT_NE(signal, nullptr);
  EXPECT_EQ(ids, std::vector<uint64_t>{signal->getId()});
  double value = 0;
  uint64_t timestamp = 0;
  EXPECT_TRUE(signal->read(value, timestamp));
  // Raw 8000 times the configured scale 0.25, plus offset 0.
  EXPECT_DOUBLE_EQ(value, 2000.0);
  EXPECT_EQ(timestamp, 1234u);
}

}  // namespace signalclassfactorytest
