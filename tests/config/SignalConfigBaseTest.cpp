/*
 * Feeds XML texts to a reader of signal definitions and checks the tables it fills, the console
 * lines it writes and the signals it creates. The test reader parses its text inside its own
 * constructor, so a test builds one and then looks at its tables and at the captured console. The
 * creation tests install a fake factory first, which notes each creation and keeps the signals in
 * registries of plain pointers. There the reader lives in an inner scope, so that its destructor
 * runs while the factory is still installed and its counters can be checked afterwards. The port
 * masking rules and the address parsers are tested directly, without any XML.
 */
#include "config/SignalConfigBase.h"

#include <arpa/inet.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "common/XmlTestEncodings.h"
#include "config/ConfigTestSupport.h"
#include "support/TempDir.h"

// A fake of the signal classes (which live above the configuration readers), so that the
// creation and ownership rules can be checked here. Defined at namespace scope to match the
// declarations of SignalFactory.h.
class BaseSignal {
 public:
  // Inside the initialisers the name in brackets is the parameter and the one outside is the
  // member, so each string is moved from its by-value parameter into the member.
  BaseSignal(std::string kind, std::string instance) : kind(std::move(kind)), instance(std::move(instance)) {}
  std::string kind;
  std::string instance;
};

// Maps an instance name to its signal. The pointers are plain ones and the struct has no
// destructor, so whoever fills a registry also has to see that its signals are deleted.
struct signalRegistry_t {
  std::map<std::string, BaseSignal*> byName;
};

namespace SignalConfigBaseTest {
namespace {

namespace fs = std::filesystem;
using configtest::CapturedConsole;
using configtest::ScopedDefaultFolder;
using testsupport::TempDir;
using testsupport::writeFile;

// Held as a std::string so that literals can be joined to it with +.
const std::string kNs = kConfigurationNamespaceUri;
// The fixed end of the range error. It is searched for inside a line and not compared whole,
// because the text before it depends on the definition.
const std::string kRange = ": bitsize or bytesize out of range (>64 bits or >8 Bytes)";

// Every create function ends in make(), which logs, allocates and registers the signal. Signals
// are freed in two places: destroySignal() for one that is handed back, and the destructor for
// whatever is still in the global registry.
class FakeFactory : public SignalFactory {
 public:
  // Used whenever a caller passes a null registry; see resolve().
  signalRegistry_t global;
  std::vector<std::string> log;  // "kind instance" per creation, in order
  // The pointer exactly as the caller passed it, null included, once per creation. That lets a
  // test tell a reader's own registry from the default one, and gives destroySignal() the list of
  // places to search.
  std::vector<signalRegistry_t*> registriesUsed;
  int destroyed = 0;

  // Frees what nobody handed back, such as a signal a test put in by hand or one a keeping reader
  // left behind. A registry that belongs to a test is not touched here, so it has to be emptied
  // before the test ends.
  ~FakeFactory() override {
    for (auto& [name, s] : global.byName) delete s;
  }
  signalRegistry_t* resolve(signalRegistry_t* r) { return r ? r : &global; }
  // Gives null for an unknown name. The creation tests expect that an instance already found in
  // the registry is not made a second time.
  BaseSignal* findSignal(const std::string& instance, signalRegistry_t* r) override {
    const auto it = resolve(r)->byName.find(instance);
    return it == resolve(r)->byName.end() ? nullptr : it->second;
  }
  // The log entry is written before anything else can hide a repeated creation: emplace() leaves
  // an existing entry of the same name alone, so a second signal would be returned without being
  // in the registry, but the log would still show both.
  BaseSignal* make(const char* kind, const signalDef_t& def, signalRegistry_t* r) {
    registriesUsed.push_back(r);
    log.push_back(std::string(kind) + " " + def.instance);
    auto* s = new BaseSignal(kind, def.instance);
    resolve(r)->byName.emplace(def.instance, s);
    return s;
  }
  // The bool is ignored here and in the other create functions. Digital, analog, logger and GPS
  // signals share one definition type, so the kind text is what tells them apart in the log.
  BaseSignal* createCANSignal(const canSignalDef_t& d, bool, signalRegistry_t* r) override { return make("CAN", d, r); }
  BaseSignal* createLINSignal(const linSignalDef_t& d, bool, signalRegistry_t* r) override { return make("LIN", d, r); }
  BaseSignal* createFlexRaySignal(const flexRaySignalDef_t& d, bool, signalRegistry_t* r) override {
    return make("FR", d, r);
  }
  BaseSignal* createEthernetSignal(const ethernetSignalDef_t& d, bool, signalRegistry_t* r) override {
    return make("ETH", d, r);
  }
  BaseSignal* createDigitalSignal(const inputSignalDef_t& d, bool, signalRegistry_t* r) override {
    return make("DI", d, r);
  }
  BaseSignal* createAnalogSignal(const inputSignalDef_t& d, bool, signalRegistry_t* r) override {
    return make("AI", d, r);
  }
  BaseSignal* createLoggerStatusSignal(const inputSignalDef_t& d, bool, signalRegistry_t* r) override {
    return make("LOG", d, r);
  }
  BaseSignal* createGPSSignal(const inputSignalDef_t& d, bool, signalRegistry_t* r) override {
    return make("GPS", d, r);
  }
  // Is given no registry, so it searches each one that was used for a creation. A registry listed
  // several times does no harm, as the entry is gone after the first visit. The delete has to come
  // last because the loop still reads the signal's instance name.
  void destroySignal(BaseSignal* s) override {
    for (signalRegistry_t* r : registriesUsed) {
      auto& byName = resolve(r)->byName;
      // The pointer is compared as well as the name, so that a different signal registered under
      // the same name keeps its entry.
      if (auto it = byName.find(s->instance); it != byName.end() && it->second == s) byName.erase(it);
    }
    ++destroyed;
    delete s;
  }
};

// Installs a factory for the length of a scope and then puts the earlier one back. Declare it
// after the factory and before any reader: destruction runs backwards, so the reader goes first,
// then the installation, then the factory.
class ScopedFactory {
 public:
  explicit ScopedFactory(SignalFactory* f) : previous_(SignalFactory::install(f)) {}
  ~ScopedFactory() { SignalFactory::install(previous_); }

 private:
  // What install() handed back. It is only passed on again, never deleted here.
  SignalFactory* previous_;
};

// The smallest concrete reader: it adds the root element, reads a text straight from memory and
// makes createName reachable for callers outside the class.
class TestSignalReader : public SignalConfigBase {
 public:
  // The whole parse happens in this constructor body. By then the base class and the member starts
  // are ready and virtual calls reach this class, so startElement() below counts from the first
  // element. The root name has to be entered in parsers before the text is read.
  TestSignalReader(const LoggerConfigPaths* paths, const std::string& text, bool keep = false,
                   std::string prefix = "", signalRegistry_t* registry = nullptr)
      : SignalConfigBase(8, "SignalConfiguration", keep, paths, std::move(prefix), registry) {
    parsers.emplace("SignalConfiguration", nullptr);
    readConfigText(text, "signals.xml");
  }
  // Left empty, since no test here looks at a dump.
  void dump(std::ostream&) const override {}
  // Counts the elements the parser hands over: the work a document costs.
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attributes) override {
    // Counted before the base class sees the element, so an element that makes the base class
    // throw is in the count too.
    ++starts;
    SignalConfigBase::startElement(uri, localname, qname, attributes);
  }
  using SignalConfigBase::createName;

  long starts = 0;
};

// The root element around body, without an XML declaration.
std::string rootElement(const std::string& body) {
  // The default namespace on the root covers all elements of the body, so the bodies in the tests
  // need no prefixes.
  return "<SignalConfiguration xmlns=\"" + kNs + "\">\n" + body + "\n</SignalConfiguration>\n";
}

// An XML declaration has to be the very first thing in a text, so nothing may be put in front of
// the result. Tests that need a DOCTYPE or another encoding build on rootElement() instead or
// write the text out. No encoding is named, which in XML means UTF-8 here.
std::string document(const std::string& body) { return "<?xml version=\"1.0\"?>\n" + rootElement(body); }

// One signal of every group, with the fields that group reads.
const std::string kEveryGroup = document(R"(
<CANSignals>
  <signal id="5">
    <name>Engine Speed</name><channel>2</channel><valueType>signed</valueType><bits>12</bits>
    <unit>rpm</unit><scale>0.5</scale><offset>-10</offset><byteOrder>bigEndian</byteOrder>
    <userDefinedName>speed</userDefinedName><senderName>ECU1</senderName>
    <positions><position><startBit>7</startBit><canID>291</canID><cantype>extended</cantype>
      <message>EngineData</message><multiplexed>1</multiplexed><mux>3</mux></position></positions>
    <valueDescriptionTable>
      <entry><value>0</value><valueDescription>off</valueDescription></entry>
      <entry><value>1</value><valueDescription>on</valueDescription></entry>
      <entry><value>1</value><valueDescription>dropped</valueDescription></entry>
    </valueDescriptionTable>
  </signal>
  <signal id="6">
    <name>Pdu Value</name><bits>12</bits>
    <positions><FDposition><startBit>100</startBit><canID>16</canID><canFD>true</canFD>
      <pduID>32</pduID></FDposition></positions>
  </signal>
</CANSignals>
<LINSignals>
  <signal id=" 3 "><name>Door</name><startBit>8</startBit><linID>33</linID><bits>8</bits></signal>
</LINSignals>
<FlexRaySignals>
  <signal id="9">
    <name>Wheel</name><channel>1</channel><bits>16</bits><updateBitAvailable>true</updateBitAvailable>
    <positions>
      <position><flexRayType>static</flexRayType><slot>17</slot><baseCycle>2</baseCycle>
        <cycleRepetition>4</cycleRepetition><startBit>16</startBit><updateBit>3</updateBit></position>
      <PduPosition><slot>40</slot><baseCycle>60</baseCycle><startBit>0</startBit><pduID>7</pduID></PduPosition>
    </positions>
  </signal>
</FlexRaySignals>
<EthernetSignals>
  <signal id="11">
    <name>Eth</name><channel>4</channel><bits>32</bits>
    <positions>
      <SOMEIPposition><startBit>8</startBit><sourceMac>00:1A:2b:3c:4D:5e</sourceMac>
        <destinationMac>0:1A:2b:3c:4D:5e</destinationMac><sourceIp>10.0.0.1</sourceIp>
        <destinationIp>nowhere</destinationIp><sourcePort>65535</sourcePort>
        <destinationPort>30490</destinationPort><ipProtocol>udp</ipProtocol><hasVlanID>1</hasVlanID>
        <vlanID>5</vlanID><serviceID>4660</serviceID><methodEventID>32769</methodEventID></SOMEIPposition>
      <IPDUposition><startBit>0</startBit><pduID>99</pduID><ipProtocol>NO</ipProtocol></IPDUposition>
    </positions>
  </signal>
</EthernetSignals>
<AnalogInputs>
  <signal id="3"><name>Voltage</name><channel>3</channel><valueType>float</valueType><bits>12</bits>
    <unit>V</unit><scale>2</scale></signal>
</AnalogInputs>
<DigitalInputs>
  <signal id="4"><name>Ignition</name><channel>4</channel></signal>
</DigitalInputs>
<LoggerSignals>
  <signal id="1"><name>Logger.Status</name></signal>
</LoggerSignals>
<GPSSignals>
  <signal id="2"><name>GPS.Speed</name><unit>ignored</unit></signal>
  <signal id="3"><name>GPS.Unknown</name></signal>
</GPSSignals>
)");

// Gives each test a temporary folder, the default folder and paths that point into it, and a
// console whose lines can be compared.
class SignalConfigFixture : public ::testing::Test {
 protected:
  // Both the default folder and the paths are built from the same "opt" folder and have to stay in
  // step.
  SignalConfigFixture()
      : defaults(dir.path() / "opt"), paths(configtest::signalConfigurationPaths(dir.path() / "opt")) {}
  // Leaves out the [INFO] lines, because a good read may write some: the GPS signals of
  // kEveryGroup do. Use console.lines itself where a read has to be completely silent.
  std::vector<std::string> errorLines() const {
    std::vector<std::string> out;
    for (const auto& l : console.lines)
      if (l.find("[ERROR]") != std::string::npos || l.find("[WARNING]") != std::string::npos) out.push_back(l);
    return out;
  }

  // The order of these members matters. The folder comes first because the two after it are built
  // from its path, and being first it is also destroyed last.
  TempDir dir;
  ScopedDefaultFolder defaults;
  LoggerConfigPaths paths;
  CapturedConsole console;
};

// Reads one text with all eight groups and then compares the stored fields group by group. The
// sizes and counts are asserted first, since at() throws for a missing key and would hide which
// group failed.
TEST_F(SignalConfigFixture, EveryGroupReadsIntoItsTable) {
  TestSignalReader reader(&paths, kEveryGroup);
  ASSERT_TRUE(reader.isValid()) << ::testing::PrintToString(console.lines);
  EXPECT_EQ(errorLines(), std::vector<std::string>{});

  ASSERT_EQ(reader.canSignalDefs.size(), 2u);
  const canSignalDef_t& can = reader.canSignalDefs.at(5);
  EXPECT_EQ(can.instance, "CAN.signal5");
  EXPECT_EQ(can.signal, "Engine Speed");
  // Built from the channel, the message and the name, joined by two underscores, with the blank in
  // "Engine Speed" turned into one. The second CAN signal has no message, so that part is left out
  // and its name is "CAN.0__Pdu_Value".
  EXPECT_EQ(can.displayName, "CAN.2__EngineData__Engine_Speed");
  EXPECT_EQ(can.busType, 1);
  EXPECT_EQ(can.channel, 2);
  EXPECT_EQ(can.type, SVT_SIGNED);
  EXPECT_EQ(can.bits, 12);
  EXPECT_EQ(can.unit, "rpm");
  EXPECT_EQ(can.scale, 0.5);
  EXPECT_EQ(can.offset, -10);
  EXPECT_TRUE(can.endian);
  EXPECT_EQ(can.startbit, 7);
  EXPECT_TRUE(can.multiplexed);
  EXPECT_FALSE(can.multiplexer);
  EXPECT_EQ(can.mux, 3);
  EXPECT_EQ(can.msgId, 291u);
  EXPECT_TRUE(can.extended);
  EXPECT_FALSE(can.canFD);
  EXPECT_EQ(can.message, "EngineData");
  EXPECT_EQ(can.sender, "");
  EXPECT_EQ(can.udn, "speed");
  // The second description of value 1 is dropped; the first stays.
  EXPECT_EQ(can.valueDescriptionTable, (std::map<uint64_t, std::string>{{0, "off"}, {1, "on"}}));
  EXPECT_EQ(can.qlxId, 0);

  const canSignalDef_t& fd = reader.canSignalDefs.at(6);
  EXPECT_TRUE(fd.canFD);
  EXPECT_TRUE(fd.hasPduId);
  EXPECT_EQ(fd.pduId, 32u);
  // Start bit 100 lies in byte 100 / 8 = 12 with 4 bits before it. Those 4 plus the 12 bits of the
  // signal make 16 bits, hence 2 bytes.
  EXPECT_EQ(fd.startByte, 12);
  EXPECT_EQ(fd.numBytes, 2);
  // A signal's scale and offset start again at 1 and 0; its name does not carry over.
  EXPECT_EQ(fd.scale, 1.0);
  EXPECT_EQ(fd.offset, 0.0);
  EXPECT_EQ(fd.displayName, "CAN.0__Pdu_Value");

  // The fixture writes this id as " 3 " with blanks around it, and the key is still 3.
  ASSERT_EQ(reader.linSignalDefs.count(3), 1u);
  const linSignalDef_t& lin = reader.linSignalDefs.at(3);
  EXPECT_EQ(lin.instance, "LIN.signal3");
  EXPECT_EQ(lin.signal, "Door");
  EXPECT_EQ(lin.startbit, 8);
  EXPECT_EQ(lin.msgId, 33u);
  EXPECT_EQ(lin.busType, 5);

  ASSERT_EQ(reader.flexRaySignalDefs.count(9), 1u);
  const flexRaySignalDef_t& fr = reader.flexRaySignalDefs.at(9);
  EXPECT_EQ(fr.instance, "FLEXRAY.signal9");
  EXPECT_EQ(fr.displayName, "FLEXRAY.1__Wheel");
  // The start bits of a FlexRay signal are kept with its positions, 16 and 0 here, so the field of
  // the signal itself stays 0.
  EXPECT_EQ(fr.startbit, 0);
  ASSERT_EQ(fr.positions.size(), 2u);
  const flexRayPosition_t& p0 = fr.positions[0];
  EXPECT_TRUE(p0.isStatic);
  EXPECT_EQ(p0.slot, 17);
  EXPECT_EQ(p0.baseCycle, 2);
  EXPECT_EQ(p0.repetition, 4);
  EXPECT_EQ(p0.startBit, 16);
  // Start bit 16 is the first bit of byte 2, and 16 bits from there fill exactly 2 bytes.
  EXPECT_EQ(p0.startByte, 2);
  EXPECT_EQ(p0.numBytes, 2);
  EXPECT_TRUE(p0.hasUpdateBit);
  EXPECT_EQ(p0.updateBit, 3);
  EXPECT_FALSE(p0.hasPduId);
  std::bitset<64> expectedCycles;
  // Base cycle 2 with repetition 4 gives the cycles 2, 6, 10 and so on up to 62, which is 16 of
  // the 64 bits.
  for (unsigned c = 2; c < 64; c += 4) expectedCycles.set(c);
  EXPECT_EQ(p0.cycles, expectedCycles);
  const flexRayPosition_t& p1 = fr.positions[1];
  EXPECT_FALSE(p1.isStatic);
  EXPECT_TRUE(p1.hasPduId);
  EXPECT_EQ(p1.pduId, 7u);
  EXPECT_EQ(p1.repetition, 1);  // none given: every cycle from the base on
  // With base cycle 60 and repetition 1 the cycles are 60, 61, 62 and 63, the four highest bits.
  EXPECT_EQ(p1.cycles, std::bitset<64>(0xF000000000000000ull));

  ASSERT_EQ(reader.ethernetSignalDefs.count(11), 1u);
  const ethernetSignalDef_t& eth = reader.ethernetSignalDefs.at(11);
  EXPECT_EQ(eth.instance, "MII.signal11");
  EXPECT_EQ(eth.busType, 19);
  // The fixture gives this signal a name and a channel, yet no display name is made for an
  // Ethernet signal.
  EXPECT_EQ(eth.displayName, "");
  ASSERT_EQ(eth.positions.size(), 2u);
  const ethernetPosition_t& e0 = eth.positions[0];
  EXPECT_EQ(e0.ethSignalType, 3);
  EXPECT_EQ(e0.startByte, 1);
  EXPECT_EQ(e0.numBytes, 4);
  // The first pair of digits ends up in the highest of the six bytes, and upper and lower case
  // digits count alike.
  EXPECT_EQ(e0.sourceMac, 0x001A2B3C4D5Eull);
  EXPECT_EQ(e0.destinationMac, 0xFFFFFFFFFFFFull);  // 16 characters: not an address
  // inet_addr() gives network byte order. Comparing with its result and not with a number keeps
  // the test independent of the byte order of the host.
  EXPECT_EQ(e0.sourceIp, ::inet_addr("10.0.0.1"));
  // The text "nowhere" is no address and becomes all ones, the same value inet_addr() returns for
  // a text it cannot read.
  EXPECT_EQ(e0.destinationIp, 0xFFFFFFFFu);
  EXPECT_EQ(e0.sourcePort, 0);  // 65535 stands for any port
  EXPECT_EQ(e0.destinationPort, 30490);
  EXPECT_EQ(e0.ipProtocol, 17);
  EXPECT_TRUE(e0.vlan);
  EXPECT_EQ(e0.vlanId, 5);
  EXPECT_EQ(e0.serviceId, 4660u);
  EXPECT_EQ(e0.methodEventId, 32769u);
  EXPECT_EQ(eth.positions[1].ethSignalType, 1);
  EXPECT_EQ(eth.positions[1].pduId, 99u);

  ASSERT_EQ(reader.analogInputDefs.count(3), 1u);
  const inputSignalDef_t& ai = reader.analogInputDefs.at(3);
  EXPECT_EQ(ai.instance, "AI.3");
  // For an input both instance and signal come from the group and the id. The name from the file,
  // "Voltage", appears only in the display name.
  EXPECT_EQ(ai.signal, "AI.3");
  // The file says 12 bits, but the value type float sets the width to 32.
  EXPECT_EQ(ai.bits, 32);  // float
  EXPECT_EQ(ai.type, SVT_FLOAT);
  EXPECT_EQ(ai.unit, "V");
  EXPECT_EQ(ai.scale, 2.0);
  EXPECT_EQ(ai.busType, 10);
  EXPECT_EQ(ai.displayName, "AI.3__Voltage");

  ASSERT_EQ(reader.digitalInputDefs.count(4), 1u);
  const inputSignalDef_t& di = reader.digitalInputDefs.at(4);
  EXPECT_EQ(di.instance, "DI.4");
  EXPECT_EQ(di.bits, 1);  // no bits given
  EXPECT_EQ(di.busType, 12);
  EXPECT_EQ(di.displayName, "DI.4__Ignition");

  ASSERT_EQ(reader.loggerSignalDefs.count(1), 1u);
  const inputSignalDef_t& logger = reader.loggerSignalDefs.at(1);
  // Logger and GPS signals take their instance from the name in the file and not from the id, so
  // the name has to be given and spelled exactly.
  EXPECT_EQ(logger.instance, "Logger.Status");
  EXPECT_EQ(logger.signal, "Logger.Status");
  EXPECT_EQ(logger.bits, 64);
  EXPECT_EQ(logger.displayName, "Logger.Status");
  EXPECT_EQ(logger.busType, 18);

  ASSERT_EQ(reader.gpsSignalDefs.size(), 2u);
  const inputSignalDef_t& gps = reader.gpsSignalDefs.at(2);
  EXPECT_EQ(gps.instance, "GPS.Speed");
  EXPECT_EQ(gps.unit, "km/h");  // from the table, not the file
  EXPECT_EQ(gps.type, SVT_DOUBLE);
  EXPECT_EQ(gps.bits, 64);
  EXPECT_EQ(gps.busType, 13);
  // "GPS.Unknown" is not in the table of known GPS signals. It is still stored, with an empty unit
  // and the unsigned type.
  EXPECT_EQ(reader.gpsSignalDefs.at(3).unit, "");
  EXPECT_EQ(reader.gpsSignalDefs.at(3).type, SVT_UNSIGNED);
  // Of the two GPS signals only "GPS.Speed" is a double, so each of these lines is expected
  // exactly once.
  EXPECT_EQ(std::count(console.lines.begin(), console.lines.end(), "[INFO] endElement() type=double"), 1);
  EXPECT_EQ(std::count(console.lines.begin(), console.lines.end(), "[INFO] endElement() isd.type=double"), 1);
}

// Checks the fixture text against the schema with a second, independent validator, so that the big
// text above cannot drift away from what the schema allows.
TEST_F(SignalConfigFixture, SchemaValidatesTheFixtureWithXmllint) {
  // Without the program the test is reported as skipped, not as passed.
  if (!testsupport::haveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  for (const char* name : {"Globals.xsd", "CANTypes.xsd", "SignalConfiguration.xsd"})
    fs::copy_file(configtest::sourceSchemaFolder() / name, dir.path() / name);
  writeFile(dir.path() / "good.xml", kEveryGroup);
  writeFile(dir.path() / "bad.xml", document("<CANSignals><signal id=\"1\"><colour>red</colour></signal></CANSignals>"));
  // The paths stand in single quotes for the shell, and --nonet keeps the program from fetching
  // anything over the network.
  const std::string lint = "xmllint --noout --nonet --schema '" + dir.file("SignalConfiguration.xsd") + "' ";
  EXPECT_EQ(testsupport::runCommand(lint + "'" + dir.file("good.xml") + "' 2>/dev/null"), 0);
  // The failure is needed as a counter-check. The good file shows that the schema loads, and this
  // one, which is well-formed, shows that it is really applied.
  EXPECT_NE(testsupport::runCommand(lint + "'" + dir.file("bad.xml") + "' 2>/dev/null"), 0);
  // Our own validation agrees on the bad one.
  TestSignalReader reader(&paths, testsupport::readFile(dir.path() / "bad.xml"));
  EXPECT_FALSE(reader.isValid());
}

// A definition whose position the reader computes (CAN FD, FlexRay, Ethernet) has to fit 1 to
// 64 bits and 8 bytes; one outside is dropped with the range line, and reading goes on. Classic
// CAN, LIN and input definitions are stored as the file gives them: whether one can be decoded
// is for the signal made from it to decide, and the file's definition is not lost.
TEST_F(SignalConfigFixture, BitRangesOfEveryBus) {
  // One definition: the group it goes in, the child elements of its signal, and whether it is
  // expected to reach a table.
  struct Case {
    const char* group;
    const char* fields;
    bool kept;
  };
  // FlexRay and Ethernet signals without a position are dropped with a different error, so their
  // cases get this one. The CAN and LIN cases give their start bit directly in the signal.
  const std::string pos = "<positions><position><startBit>0</startBit></position></positions>";
  // For CAN FD, 64 bits from bit 4 reach 68 bits and so touch 9 bytes, one too many. From bit 448
  // they start exactly at byte 56, fill 8 bytes and are kept. 8 bits from bit 2048 need a single
  // byte, but that would be byte 256, and the definition is dropped.
  const Case cases[] = {
      {"CANSignals", "<bits>0</bits>", true},
      {"CANSignals", "<bits>65</bits>", true},
      {"CANSignals", "<bits>64</bits>", true},
      {"CANSignals", "<bits>8</bits><startBit>60</startBit>", true},
      {"CANSignals", "<bits>64</bits><startBit>6</startBit><byteOrder>bigEndian</byteOrder>", true},
      {"CANSignals", "<bits>64</bits><startBit>4</startBit>", true},
      {"CANSignals", "<bits>0</bits><canFD>true</canFD>", false},
      {"CANSignals", "<bits>64</bits><startBit>4</startBit><canFD>true</canFD>", false},
      {"CANSignals", "<bits>64</bits><startBit>448</startBit><canFD>true</canFD>", true},
      {"CANSignals", "<bits>8</bits><startBit>2048</startBit><canFD>true</canFD>", false},
      {"LINSignals", "<startBit>8</startBit><linID>33</linID>", true},
      {"LINSignals", "<bits>0</bits>", true},
      {"LINSignals", "<bits>16</bits><startBit>50</startBit>", true},
      {"FlexRaySignals", "<bits>0</bits>", false},
      {"FlexRaySignals", "<bits>200</bits>", false},
      {"FlexRaySignals", "<bits>64</bits>", true},
      {"EthernetSignals", "<bits>0</bits>", false},
      {"EthernetSignals", "<bits>65</bits>", false},
      {"EthernetSignals", "<bits>64</bits>", true},
      {"AnalogInputs", "<bits>0</bits>", true},
      {"AnalogInputs", "<bits>70</bits>", true},
      {"AnalogInputs", "<bits>0</bits><valueType>float</valueType>", true},
      {"DigitalInputs", "<bits>0</bits>", true},
      {"DigitalInputs", "<bits>65</bits>", true},
  };
  for (const auto& c : cases) {
    const std::string group = c.group;
    SCOPED_TRACE(group + " " + c.fields);
    const bool positioned = group == "FlexRaySignals" || group == "EthernetSignals";
    const std::string body = "<" + group + "><signal id=\"1\"><name>S</name>" + c.fields +
                             (positioned ? pos : "") + "</signal></" + group + ">";
    // The console belongs to the fixture and lives through the whole loop, so the lines of the
    // case before have to go.
    console.lines.clear();
    TestSignalReader reader(&paths, document(body));
    EXPECT_TRUE(reader.isValid());
    // Adds up the six tables the cases can fill. The logger and GPS tables are left out because no
    // case uses them.
    const size_t kept = reader.canSignalDefs.size() + reader.linSignalDefs.size() + reader.flexRaySignalDefs.size() +
                        reader.ethernetSignalDefs.size() + reader.analogInputDefs.size() +
                        reader.digitalInputDefs.size();
    EXPECT_EQ(kept, c.kept ? 1u : 0u);
    if (!c.kept) {
      // An ASSERT and not an EXPECT, because the next lines read element 0.
      ASSERT_EQ(console.lines.size(), 1u);
      EXPECT_NE(console.lines[0].find("[ERROR] endElement() "), std::string::npos);
      EXPECT_NE(console.lines[0].find(kRange), std::string::npos);
    } else {
      // Stored as given also means silently: even 65 bits in classic CAN must not cause a line.
      EXPECT_EQ(console.lines, std::vector<std::string>{});
    }
  }
}

// The LIN signal has no bits element and is stored with 0 bits. The CAN signal would end at bit 4
// + 64 = 68, past the 8 bytes of a classic frame, and is stored all the same.
TEST_F(SignalConfigFixture, EdgeCaseDefinitionsAreStoredAsWritten) {
  TestSignalReader reader(&paths, document(R"(
<LINSignals><signal id="3"><name>Door</name><startBit>8</startBit><linID>33</linID></signal></LINSignals>
<CANSignals><signal id="7"><name>Wide</name><bits>64</bits><startBit>4</startBit></signal></CANSignals>)"));
  ASSERT_TRUE(reader.isValid());
  ASSERT_EQ(reader.linSignalDefs.count(3), 1u);
  const linSignalDef_t& door = reader.linSignalDefs.at(3);
  EXPECT_EQ(door.instance, "LIN.signal3");
  EXPECT_EQ(door.signal, "Door");
  EXPECT_EQ(door.startbit, 8);
  EXPECT_EQ(door.msgId, 33u);
  EXPECT_EQ(door.bits, 0);
  ASSERT_EQ(reader.canSignalDefs.count(7), 1u);
  EXPECT_EQ(reader.canSignalDefs.at(7).startbit, 4);
  EXPECT_EQ(reader.canSignalDefs.at(7).bits, 64);
  EXPECT_EQ(console.lines, std::vector<std::string>{});
}

// The FlexRay signal does have an FDposition, which is an element of the CAN signals and does not
// count as a position in its group. Both signals are dropped one by one, and the read as a whole
// stays valid.
TEST_F(SignalConfigFixture, SignalsWithoutPositionsAreDropped) {
  TestSignalReader reader(
      &paths,
      document("<FlexRaySignals><signal id=\"1\"><name>A</name><bits>8</bits><positions><FDposition><slot>1</slot>"
               "</FDposition></positions></signal></FlexRaySignals>"
               "<EthernetSignals><signal id=\"2\"><name>B</name><bits>8</bits></signal></EthernetSignals>"));
  EXPECT_TRUE(reader.isValid());
  EXPECT_TRUE(reader.flexRaySignalDefs.empty());
  EXPECT_TRUE(reader.ethernetSignalDefs.empty());
  EXPECT_EQ(console.lines, (std::vector<std::string>{
                               "[ERROR] endElement() No positions found in Flexray signal FLEXRAY.signal1",
                               "[ERROR] endElement() No positions found in Ethernet signal MII.signal2"}));
}

// Shows which values start afresh and which live on from element to element. In the digital input
// the first entry has no value and uses 0, the second sets 2, and the third has none again and so
// repeats 2. As 2 already has a description, "again" is dropped.
TEST_F(SignalConfigFixture, IdsKeysAndCarriedOverValues) {
  TestSignalReader ok(&paths, document(R"(
<CANSignals>
  <signal id="4"><name>First</name><bits>8</bits></signal>
  <signal id="4"><name>Second</name><bits>8</bits></signal>
  <signal id="-1"><bits>8</bits><id>7</id></signal>
</CANSignals>
<LINSignals><signal id="4"><name>Lin</name><bits>8</bits></signal></LINSignals>
<LoggerSignals><signal id="8"></signal></LoggerSignals>
<DigitalInputs>
  <signal id="1"><valueDescriptionTable><entry><valueDescription>zero</valueDescription></entry>
    <entry><value>2</value><valueDescription>two</valueDescription></entry>
    <entry><valueDescription>again</valueDescription></entry></valueDescriptionTable></signal>
</DigitalInputs>
)"));
  ASSERT_TRUE(ok.isValid());
  // The first of two equal ids stays; another group is another table.
  EXPECT_EQ(ok.canSignalDefs.at(4).signal, "First");
  EXPECT_EQ(ok.linSignalDefs.at(4).signal, "Lin");
  // An id child element keys the table; the instance name keeps the attribute (-1's pattern).
  ASSERT_EQ(ok.canSignalDefs.count(7), 1u);
  // The attribute -1 is written as an unsigned 32 bit number, 2^32 - 1 = 4294967295.
  EXPECT_EQ(ok.canSignalDefs.at(7).instance, "CAN.signal4294967295");
  // A signal without a name takes the previous one's.
  EXPECT_EQ(ok.canSignalDefs.at(7).signal, "Second");
  // The name even carries over from one group to the next. The last one read was "Lin", and as a
  // logger signal takes its instance from its name, that becomes the instance.
  EXPECT_EQ(ok.loggerSignalDefs.at(8).instance, "Lin");
  // An entry without a value reuses the previous value (0 at the start of the group).
  EXPECT_EQ(ok.digitalInputDefs.at(1).valueDescriptionTable,
            (std::map<uint64_t, std::string>{{0, "zero"}, {2, "two"}}));
}

// A good signal with id 1 stands before the bad one each time, so the empty table shows that
// definitions already read are thrown away too. 2147483648 is one more than a signed 32 bit number
// can hold.
TEST_F(SignalConfigFixture, BadIdEndsTheReadWithNoDefinitionsLeft) {
  for (const char* attribute : {"", " id=\"0x0C\"", " id=\"\"", " id=\"2147483648\"", " id=\"12abc\""}) {
    SCOPED_TRACE(attribute);
    console.lines.clear();
    TestSignalReader reader(&paths, document(std::string("<CANSignals><signal id=\"1\"><bits>8</bits></signal>"
                                                         "<signal") +
                                             attribute + "><bits>8</bits></signal></CANSignals>"));
    EXPECT_FALSE(reader.isValid());
    EXPECT_TRUE(reader.canSignalDefs.empty());
    // The empty string stands for the case with no id attribute at all, which has its own message.
    // An attribute that is present but empty counts as an invalid value.
    const std::string expected = *attribute ? "invalid attribute value for attribute 'id'" : "missing required attribute 'id'";
    EXPECT_TRUE(std::any_of(console.lines.begin(), console.lines.end(),
                            [&](const std::string& l) { return l.find(expected) != std::string::npos; }));
  }
  TestSignalReader spaced(&paths, document("<CANSignals><signal id=\" 12 \"><bits>8</bits></signal></CANSignals>"));
  EXPECT_EQ(spaced.canSignalDefs.count(12), 1u);
  TestSignalReader negative(&paths,
                            document("<CANSignals><signal id=\"-2147483648\"><bits>8</bits></signal></CANSignals>"));
  // The smallest signed 32 bit number is accepted, and as an unsigned key it becomes 0x80000000.
  EXPECT_EQ(negative.canSignalDefs.count(0x80000000u), 1u);
}

// The LIN signal is complete and in another group than the bad value, and still it has to go:
// after a failed read no table keeps anything.
TEST_F(SignalConfigFixture, RejectedValueTextEmptiesEveryTable) {
  TestSignalReader reader(&paths, document("<LINSignals><signal id=\"1\"><bits>8</bits></signal></LINSignals>"
                                           "<CANSignals><signal id=\"2\"><valueType>complex</valueType></signal>"
                                           "</CANSignals>"));
  EXPECT_FALSE(reader.isValid());
  EXPECT_TRUE(reader.linSignalDefs.empty());
  EXPECT_TRUE(reader.canSignalDefs.empty());
}

TEST_F(SignalConfigFixture, HostileTextsGiveAClearErrorAndNoDefinitions) {
  std::string deep;
  // The tags are never closed. The expected error is the one about depth, so the limit has to act
  // before the parser reaches the end of the text.
  for (int i = 0; i < 300; ++i) deep += "<name>";
  // A valid definition that stands ahead of the fault in three of the four cases. It must not be
  // left in the table afterwards.
  const std::string good = "<CANSignals><signal id=\"1\"><bits>8</bits></signal></CANSignals>";
  // The reason is a piece of the message that some console line has to contain, so the rest of the
  // wording is free to change.
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><SignalConfiguration xmlns=\"" +
           kNs + "\">" + good + "<LINSignals><signal id=\"2\"><name>&e;</name></signal></LINSignals></SignalConfiguration>",
       "document type declarations are not allowed"},
      {"deep nesting", document(good + "<CANSignals><signal id=\"2\">" + deep), "nested deeper than"},
      {"schema named by the document",
       "<SignalConfiguration xmlns=\"" + kNs + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
       "xsi:schemaLocation=\"" + kNs + " http://127.0.0.1:9/x.xsd\"><LINSignals><signal id=\"2\"><colour/></signal>"
       "</LINSignals></SignalConfiguration>",
       "colour"},
      {"malformed", document(good).substr(0, 150), "parsing XML configuration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console.lines.clear();
    TestSignalReader reader(&paths, c.text);
    EXPECT_FALSE(reader.isValid());
    EXPECT_TRUE(reader.canSignalDefs.empty());
    EXPECT_TRUE(reader.linSignalDefs.empty());
    EXPECT_TRUE(std::any_of(console.lines.begin(), console.lines.end(),
                            [&](const std::string& l) { return l.find(c.reason) != std::string::npos; }))
        << ::testing::PrintToString(console.lines);
  }
}


// The limits hold whatever the encoding: a UTF-16 or EBCDIC document shows no ASCII markup to
// a scan of its bytes, but the parser reports the same DOCTYPE and the same elements. The work
// a document costs is counted in the elements the reader is handed.
TEST_F(SignalConfigFixture, LimitsHoldInEveryEncoding) {
  // An internal entity of 1000 characters referenced 900 times.
  std::string references;
  // Expanded in full, the name would be 900 * 1000 = 900000 characters long.
  for (int i = 0; i < 900; ++i) references += "&e;";
  // document() would not do here, as it leaves no room for the DOCTYPE, which has to stand before
  // the root element.
  const std::string entity = "<!DOCTYPE SignalConfiguration [<!ENTITY e \"" + std::string(1000, 'x') + "\">]>\n" +
                             rootElement("<LINSignals><signal id=\"1\"><name>" + references +
                                         "</name><bits>8</bits></signal></LINSignals>");
  // Elements the schema only finds fault with at their end: without a limit of its own the
  // library takes time growing with the square of the depth.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<name>";
  const std::string nested = rootElement("<CANSignals><signal id=\"1\">" + deep);
  // More tags than the depth limit, none of them deep.
  std::string signals;
  // Each signal is closed before the next one opens, so at most four elements are open at a time:
  // the root, the group, the signal and its bits. A limit that counted tags and not depth would
  // refuse this text.
  for (int i = 0; i < 300; ++i) signals += "<signal id=\"" + std::to_string(i) + "\"><bits>8</bits></signal>";
  const std::string many = rootElement("<CANSignals>" + signals + "</CANSignals>");

  for (xmltest::Encoding encoding : xmltest::kEveryEncoding) {
    SCOPED_TRACE(xmltest::encodingLabel(encoding));
    {
      console.lines.clear();
      TestSignalReader reader(&paths, xmltest::encodeDocument(entity, encoding));
      EXPECT_FALSE(reader.isValid());
      EXPECT_TRUE(reader.linSignalDefs.empty());
      // The DOCTYPE comes before the root element, so a refusal there means that no element has
      // been handed over.
      EXPECT_EQ(reader.starts, 0);
      EXPECT_TRUE(std::any_of(console.lines.begin(), console.lines.end(), [](const std::string& l) {
        return l.find(XmlSafety::kDoctypeRefused) != std::string::npos;
      })) << ::testing::PrintToString(console.lines);
    }
    {
      console.lines.clear();
      TestSignalReader reader(&paths, xmltest::encodeDocument(nested, encoding));
      EXPECT_FALSE(reader.isValid());
      // The element that breaks the limit is still handed over, and none after it. Without the
      // limit the count would be 20003: the root, the group, the signal and the 20000 names.
      EXPECT_EQ(reader.starts, XmlSafety::kMaxDepth + 1);
      EXPECT_TRUE(std::any_of(console.lines.begin(), console.lines.end(), [](const std::string& l) {
        return l.find(XmlSafety::depthRefused()) != std::string::npos;
      })) << ::testing::PrintToString(console.lines);
    }
    {
      console.lines.clear();
      TestSignalReader reader(&paths, xmltest::encodeDocument(many, encoding));
      EXPECT_TRUE(reader.isValid()) << ::testing::PrintToString(console.lines);
      // The ids run from 0 to 299 without a repeat, so every signal gets its own entry.
      EXPECT_EQ(reader.canSignalDefs.size(), 300u);
    }
  }
}

// A display name starts with the instance cut off before "signal", followed by the channel:
// "CAN.signal5" on channel 2 gives "CAN.2". With the prefix "my signals." the cut falls inside the
// prefix, so "CAN." is lost and "my " is all that remains.
TEST_F(SignalConfigFixture, DisplayNames) {
  TestSignalReader prefixed(&paths,
                            document("<CANSignals><signal id=\"1\"><name>Two  Blanks\tTab</name><bits>8</bits>"
                                     "<channel>3</channel></signal></CANSignals>"),
                            false, "my signals.");
  ASSERT_TRUE(prefixed.isValid());
  const canSignalDef_t& def = prefixed.canSignalDefs.at(1);
  EXPECT_EQ(def.instance, "my signals.CAN.signal1");
  // The prefix is cut at its own "signal"; blanks become "_", a tab stays.
  EXPECT_EQ(def.displayName, "my_3__Two__Blanks\tTab");
}

// -- creation through the factory and who destroys what --

TEST_F(SignalConfigFixture, CreationGoesThroughTheFactoryOncePerInstance) {
  // Declared outside the inner braces, so that it outlives the reader and its counters can still
  // be read after the reader has destroyed its signals.
  FakeFactory factory;
  ScopedFactory installed(&factory);
  {
    TestSignalReader reader(&paths, kEveryGroup);
    reader.createCANSignals(false);
    // The second call finds both instances already there and must add nothing to the log.
    reader.createCANSignals(false);
    reader.createLINSignals(false);
    reader.createFlexRaySignals(false);
    reader.createEthernetSignals(false);
    // Makes the digital inputs before the analog ones, although the text lists them the other way
    // round. The expected log depends on that order.
    reader.createInputSignals(false);
    reader.createLoggerSignals(false);
    reader.createGPSSignals(false);
    EXPECT_EQ(factory.log, (std::vector<std::string>{"CAN CAN.signal5", "CAN CAN.signal6", "LIN LIN.signal3",
                                                     "FR FLEXRAY.signal9", "ETH MII.signal11", "DI DI.4", "AI AI.3",
                                                     "LOG Logger.Status", "GPS GPS.Speed", "GPS GPS.Unknown"}));
    EXPECT_EQ(factory.global.byName.size(), 10u);
  }
  // The reader destroys what it made.
  EXPECT_EQ(factory.destroyed, 10);
  EXPECT_TRUE(factory.global.byName.empty());
}

// Ownership follows who created a signal and not whose file names it. The reader must neither
// replace nor destroy a signal it found already registered.
TEST_F(SignalConfigFixture, ReaderDestroysOnlyItsOwnSignals) {
  FakeFactory factory;
  ScopedFactory installed(&factory);
  // Another client's signal under a name the file also defines.
  auto* foreign = new BaseSignal("CAN", "CAN.signal5");
  factory.global.byName.emplace("CAN.signal5", foreign);
  {
    TestSignalReader reader(&paths, kEveryGroup);
    reader.createCANSignals(false);
    EXPECT_EQ(factory.log, std::vector<std::string>{"CAN CAN.signal6"});
  }
  // The one destroyed signal is "CAN.signal6", the only one this reader made.
  EXPECT_EQ(factory.destroyed, 1);
  ASSERT_EQ(factory.global.byName.count("CAN.signal5"), 1u);
  EXPECT_EQ(factory.global.byName.at("CAN.signal5"), foreign);

  // keepSignals: the signals stay for whoever made the reader.
  {
    TestSignalReader keeper(&paths, kEveryGroup, true);
    keeper.createLINSignals(false);
  }
  // Still 1 from the reader before: the keeper destroyed nothing. The signal it left and the
  // foreign one are freed by the destructor of the factory.
  EXPECT_EQ(factory.destroyed, 1);
  EXPECT_EQ(factory.global.byName.count("LIN.signal3"), 1u);
}

TEST_F(SignalConfigFixture, OwnRegistryIsUsedForLookupAndCreation) {
  FakeFactory factory;
  ScopedFactory installed(&factory);
  // Nothing frees what is left in this registry, so the test relies on the reader to empty it.
  signalRegistry_t own;
  auto* globalOne = new BaseSignal("LIN", "LIN.signal3");
  factory.global.byName.emplace("LIN.signal3", globalOne);
  {
    TestSignalReader reader(&paths, kEveryGroup, false, "", &own);
    reader.createLINSignals(false);
    // The global registry's signal of that name does not stop creation in the reader's own.
    EXPECT_EQ(factory.log, std::vector<std::string>{"LIN LIN.signal3"});
    // The pointer has to arrive unchanged. A null here would mean that the signal went into the
    // global registry.
    EXPECT_EQ(factory.registriesUsed, std::vector<signalRegistry_t*>{&own});
    EXPECT_EQ(own.byName.size(), 1u);
  }
  EXPECT_TRUE(own.byName.empty());
  EXPECT_EQ(factory.global.byName.at("LIN.signal3"), globalOne);
}

TEST_F(SignalConfigFixture, NoFactoryCreatesNothing) {
  // Installing null makes the test independent of whatever factory was there before.
  ScopedFactory installed(nullptr);
  TestSignalReader reader(&paths, kEveryGroup);
  // Drops the lines written while reading, so that the comparison sees only what the create call
  // writes.
  console.lines.clear();
  reader.createCANSignals(false);
  EXPECT_EQ(console.lines,
            std::vector<std::string>{"[ERROR] createCANSignals() no signal factory installed, no signal created"});
}

// -- MII port filters --

SignalConfigBase::miiFilterPS_t filter(uint8_t channel, uint16_t sourcePort, uint16_t destinationPort) {
  // Sets the fields that tell the filters of these tests apart and leaves the others as the type
  // gives them. The name is made from the ports, for instance "s5_80", so that a line about a
  // removed filter shows which one it was.
  SignalConfigBase::miiFilterPS_t f;
  f.signal = "s" + std::to_string(sourcePort) + "_" + std::to_string(destinationPort);
  f.channel = channel;
  f.sourcePort = sourcePort;
  f.destinationPort = destinationPort;
  return f;
}

// A port of 0 means any port, so such a filter covers a neighbour that agrees with it in the rest.
// The filters are compared in the order of the set: channel, then source port, then destination
// port.
TEST(MIIFilters, MaskedNeighboursAreRemoved) {
  using Ports = std::vector<std::tuple<int, int, int>>;
  struct Case {
    const char* what;
    Ports in;
    Ports out;
  };
  // In the second case 0/80 would cover 5/80, but 0/90 sorts between them and covers neither, so
  // all three stay. In the case with the run, 7/0 removes 7/1, stays the one to compare with and
  // removes 7/2 as well. 8/2 has another source port and is kept.
  const Case cases[] = {
      {"any source masks a source", {{1, 0, 80}, {1, 5, 80}}, {{1, 0, 80}}},
      {"only neighbours are compared", {{1, 0, 80}, {1, 0, 90}, {1, 5, 80}}, {{1, 0, 80}, {1, 0, 90}, {1, 5, 80}}},
      {"any destination masks a destination", {{1, 7, 0}, {1, 7, 443}}, {{1, 7, 0}}},
      {"both any", {{1, 0, 0}, {1, 0, 80}}, {{1, 0, 0}}},
      {"a run is removed against one filter", {{1, 7, 0}, {1, 7, 1}, {1, 7, 2}, {1, 8, 2}}, {{1, 7, 0}, {1, 8, 2}}},
      {"channels never mask each other", {{1, 0, 80}, {2, 5, 80}}, {{1, 0, 80}, {2, 5, 80}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A plain TEST has no fixture, so each case captures its own lines.
    CapturedConsole console;
    std::set<SignalConfigBase::miiFilterPS_t> filters;
    for (const auto& [ch, sp, dp] : c.in) filters.insert(filter(ch, sp, dp));
    SignalConfigBase::optimizeMIIFilters(filters);
    // Filled in the order of the set, so the expected filters in the table have to be listed in
    // that order too.
    Ports left;
    for (const auto& f : filters) left.emplace_back(f.channel, f.sourcePort, f.destinationPort);
    EXPECT_EQ(left, c.out);
    const auto removed = std::count_if(console.lines.begin(), console.lines.end(), [](const std::string& l) {
      // rfind() with position 0 tests for a prefix. The trailing " [" keeps the heading and the
      // total line out of the count.
      return l.rfind("[INFO] optimizeMIIFilters() removed [", 0) == 0;
    });
    EXPECT_EQ(static_cast<size_t>(removed), c.in.size() - c.out.size());
  }
}

// Follows three usable positions through insertion and optimisation. The position with protocol NO
// is skipped, so the total is 3 and not 4. The last one differs from the one before it only in its
// destination IP and counts as a duplicate. Then the filter of A, with any source port and
// destination 80 on the same channel, removes that of B, with source 5.
TEST_F(SignalConfigFixture, MIIFiltersFromEthernetPositions) {
  TestSignalReader reader(&paths, document(R"(
<EthernetSignals>
  <signal id="1"><name>A</name><channel>1</channel><bits>8</bits><positions>
    <position><sourcePort>0</sourcePort><destinationPort>80</destinationPort><ipProtocol>TCP</ipProtocol>
      <sourceMac>00:1a:2b:3c:4d:5e</sourceMac><sourceIp>1.2.3.4</sourceIp><hasVlanID>true</hasVlanID>
      <vlanID>9</vlanID></position>
    <position><ipProtocol>NO</ipProtocol><sourcePort>1</sourcePort></position>
  </positions></signal>
  <signal id="2"><name>B</name><channel>1</channel><bits>8</bits><positions>
    <position><sourcePort>5</sourcePort><destinationPort>80</destinationPort><ipProtocol>UDP</ipProtocol></position>
    <position><sourcePort>5</sourcePort><destinationPort>80</destinationPort><ipProtocol>UDP</ipProtocol>
      <destinationIp>9.9.9.9</destinationIp></position>
  </positions></signal>
</EthernetSignals>)"));
  ASSERT_TRUE(reader.isValid());
  console.lines.clear();
  reader.createMIIFilterPS();
  const std::string a = "[A,1,00:1a:2b:3c:4d:5e,00:00:00:00:00:00," + std::to_string(::inet_addr("1.2.3.4")) +
                        ",0,0,80,1,9]";
  const std::string b = "[B,1,00:00:00:00:00:00,00:00:00:00:00:00,0,0,5,80,0,0]";
  const std::string b2 = "[B,1,00:00:00:00:00:00,00:00:00:00:00:00,0," + std::to_string(::inet_addr("9.9.9.9")) +
                         ",5,80,0,0]";
  EXPECT_EQ(console.lines, (std::vector<std::string>{
                               "[INFO] createMIIFilterPS() inserted  : " + a,
                               "[INFO] createMIIFilterPS() inserted  : " + b,
                               "[INFO] createMIIFilterPS() duplicate : " + b2,
                               "[INFO] createMIIFilterPS() total signals = 3, miiFilterPS = 2",
                               "[INFO] createMIIFilterPS() " + a,
                               "[INFO] createMIIFilterPS() " + b,
                               "[INFO] optimizeMIIFilters() removing masked filters",
                               "[INFO] optimizeMIIFilters() removed " + b,
                               "[INFO] optimizeMIIFilters() total miiFilterPS = 1",
                               "[INFO] optimizeMIIFilters() " + a,
                           }));
  // The optimisation works on the reader's own set, so the masked filter is gone from there as
  // well and not just from the printed list.
  ASSERT_EQ(reader.miiFilters.size(), 1u);

  // Nothing with TCP or UDP: both counts 0 and no optimisation.
  TestSignalReader none(&paths, document("<EthernetSignals><signal id=\"1\"><bits>8</bits><positions><position>"
                                         "<ipProtocol>NO</ipProtocol></position></positions></signal>"
                                         "</EthernetSignals>"));
  console.lines.clear();
  none.createMIIFilterPS();
  EXPECT_EQ(console.lines,
            std::vector<std::string>{"[INFO] createMIIFilterPS() total signals = 0, miiFilterPS = 0"});
}

// -- address parsers --

TEST(SignalAddressParsers, OddTexts) {
  // Captures the error lines of the protocol parser. The comparison at the end also shows that bad
  // MAC and IP texts are turned into all ones without a line.
  CapturedConsole console;
  struct MacCase {
    const char* text;
    uint64_t value;
  };
  // The bad texts have 16, 18 or 0 characters where 17 are needed, or a g that is no hex digit.
  // Each is accepted by parseText() and gives all ones, so a caller cannot recognise a bad address
  // by the return value.
  for (const MacCase& c : {MacCase{"00:1A:2b:3c:4D:5e", 0x001A2B3C4D5Eull}, MacCase{"0:1A:2b:3c:4D:5e", 0xFFFFFFFFFFFFull},
                           MacCase{"00:1A:2b:3c:4D:5e ", 0xFFFFFFFFFFFFull}, MacCase{"", 0xFFFFFFFFFFFFull},
                           MacCase{"ff:ff:ff:ff:ff:fg", 0xFFFFFFFFFFFFull}}) {
    SCOPED_TRACE(c.text);
    // Starts at a value no case expects, so a parser that wrote nothing would be noticed.
    uint64_t target = 1;
    EXPECT_TRUE(SignalConfigBase::MACAddressParser(&target).parseText(c.text));
    EXPECT_EQ(target, c.value);
  }
  // The first text is a real address whose value happens to be all ones. The result is therefore
  // the same for it as for a text that cannot be read.
  for (const char* text : {"255.255.255.255", "not an address", ""}) {
    SCOPED_TRACE(text);
    uint32_t target = 1;
    EXPECT_TRUE(SignalConfigBase::IPAddressParser(&target).parseText(text));
    EXPECT_EQ(target, 0xFFFFFFFFu);
  }
  uint32_t ip = 0;
  EXPECT_TRUE(SignalConfigBase::IPAddressParser(&ip).parseText("192.168.1.2"));
  // Looks at the bytes as they lie in memory. In network byte order 192 comes first, whatever the
  // byte order of the host.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&ip);
  EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{192, 168, 1, 2}));

  uint16_t protocol = 99;
  EXPECT_TRUE(SignalConfigBase::IPProtocolParser(&protocol).parseText("udp"));
  EXPECT_EQ(protocol, 17);
  EXPECT_TRUE(SignalConfigBase::IPProtocolParser(&protocol).parseText("No"));
  EXPECT_EQ(protocol, 0);
  // Set again because the parse before left 0. The check for 99 below then shows that a rejected
  // text does not touch the target.
  protocol = 99;
  EXPECT_FALSE(SignalConfigBase::IPProtocolParser(&protocol).parseText("ICMP"));
  // The blank in front is not cut off, so the text matches no protocol. That is also why the
  // expected message has two blanks before TCP.
  EXPECT_FALSE(SignalConfigBase::IPProtocolParser(&protocol).parseText(" TCP"));
  EXPECT_EQ(protocol, 99);
  EXPECT_EQ(console.lines, (std::vector<std::string>{"[ERROR] parse() read unknown protocol type: ICMP",
                                                     "[ERROR] parse() read unknown protocol type:  TCP"}));
}

}  // namespace
}  // namespace SignalConfigBaseTest
