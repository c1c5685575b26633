// The AUTOSAR entries of the three databases on broken and hostile files: each gives a clear
// false with one ERROR line naming the file and the cause, never an exception, and stays within
// the work its size allows; references that go round in circles are left out with a warning and
// the rest is built. Files that hold only warnings, or nothing of the bus, load.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "busdb/AutosarDatabaseEntry.h"
#include "busdb/AutosarTestDocument.h"
#include "busdb/CanDataBase.h"
#include "busdb/PrivateDumpFolder.h"
#include "busdb/ResultDump.h"
#include "busdb/parsers/ModelFileReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace autosarentrytest {

using namespace autosartest;

struct Outcome {
  bool loaded = false;
  size_t messages = 0;
  std::vector<std::string> errors;  // the ERROR lines
  std::vector<std::string> lines;
  std::string failure;  // why it did not load, as the entry hands it on
};

template <class Message, class Entry>
Outcome enterWith(Entry entry, const std::string& path) {
  testsupport::LogCapture log;
  std::vector<std::unique_ptr<Message>> messages;
  Outcome outcome;
  outcome.loaded = entry(path, messages, &outcome.failure);
  outcome.messages = messages.size();
  outcome.lines = log.lines();
  for (const std::string& line : outcome.lines) {
    if (line.find("[ERROR]") != std::string::npos) outcome.errors.push_back(line);
  }
  return outcome;
}

// Through the entries of all three buses.
std::vector<Outcome> enterAll(const std::string& path) {
  return {enterWith<CanDBMessage>(AutosarDatabase::createCanDBMessagesForFile, path),
          enterWith<FlexRayDBFrame>(AutosarDatabase::createFlexRayDBMessagesForFile, path),
          enterWith<EthernetDBPdu>(AutosarDatabase::createEthernetDBFramesForFile, path)};
}

// A CAN frame with one signal; its FRAME-LENGTH and computation-method scale as given.
std::string simpleCan(const std::string& frameLength = "8", const std::string& scale = linearScale("0", "1")) {
  return canDocument(canTriggering("FT", "F", "256"), canFrame("F", frameLength, pduMapping("I-SIGNAL-I-PDU", "P")),
                     signalPdu("P", "8", signalMapping("S", 0)), signal("S", "8", "M"),
                     package("Methods", compuMethod("M", scale)));
}

TEST(AutosarEntry, BrokenFilesAreAClearFalseWithTheirCause) {
  testsupport::TempDir dir;
  std::string deep = "<AUTOSAR>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  const std::string limit = element("COMPU-SCALE", element("LOWER-LIMIT", "abc") + element("UPPER-LIMIT", "1"));
  struct Case {
    const char* name;
    std::string text;
    const char* cause;
  };
  const Case cases[] = {
      // Releases no reader reads: an unknown one, and a namespace that only begins like one.
      {"release.arxml", document("", "http://autosar.org/schema/r5.0 AUTOSAR_5.xsd"),
       "AutosarRootParser.unsupportedArVersion : http://autosar.org/schema/r5.0 AUTOSAR_5.xsd"},
      {"longer.arxml", document("", "http://autosar.org/schema/r4.0.1 AUTOSAR.xsd"),
       "AutosarRootParser.unsupportedArVersion : http://autosar.org/schema/r4.0.1 AUTOSAR.xsd"},
      {"nolocation.arxml", document(package("P", ""), ""), "Unsupported AUTOSAR Namespace "},
      {"letters.arxml", simpleCan("8", limit), "[E] invalid stod argument"},
      {"malformed.arxml", simpleCan().substr(0, 600), "[E] Building DOM document has failed"},
      {"doctype.arxml", "<!DOCTYPE AUTOSAR [<!ENTITY x \"y\">]><AUTOSAR>&x;</AUTOSAR>",
       "[E] Building DOM document has failed"},
      {"deep.arxml", deep, "[E] Building DOM document has failed"},
      {"empty.arxml", "", "the file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::writeFile(dir.path() / c.name, c.text);
    for (const Outcome& outcome : enterAll(dir.file(c.name))) {
      EXPECT_FALSE(outcome.loaded);
      EXPECT_EQ(0u, outcome.messages);
      ASSERT_EQ(1u, outcome.errors.size()) << ::testing::PrintToString(outcome.lines);
      EXPECT_NE(std::string::npos, outcome.errors[0].find(c.cause)) << outcome.errors[0];
      // The cause is handed on, without the level tag of the line.
      const std::string cause = std::string(c.cause).rfind("[E] ", 0) == 0 ? c.cause + 4 : c.cause;
      EXPECT_NE(std::string::npos, outcome.failure.find(cause)) << outcome.failure;
    }
  }
  // With the parser's detail.
  for (const auto& [name, failure] : std::vector<std::pair<std::string, std::string>>{
           {"doctype.arxml", "Building DOM document has failed: document type declarations are not allowed"},
           {"deep.arxml", "Building DOM document has failed: elements nested deeper than 256 levels"}}) {
    EXPECT_EQ(failure, enterAll(dir.file(name))[0].failure) << name;
  }
  // A release 3 document is read for CAN and FlexRay, not for Ethernet.
  testsupport::writeFile(dir.path() / "release3.arxml", document("", kRelease3));
  const std::vector<Outcome> release3 = enterAll(dir.file("release3.arxml"));
  EXPECT_TRUE(release3[0].loaded);
  EXPECT_TRUE(release3[1].loaded);
  ASSERT_FALSE(release3[2].loaded);
  ASSERT_EQ(1u, release3[2].errors.size());
  EXPECT_NE(std::string::npos, release3[2].errors[0].find("unsupportedArVersion : http://autosar.org/3.2.3"));
  // The database's loader answers the same, never raising what the reader raises, and tells why.
  CanDataBase database;
  EXPECT_FALSE(database.loadFile(dir.file("release.arxml")));
  EXPECT_EQ("AutosarRootParser.unsupportedArVersion : http://autosar.org/schema/r5.0 AUTOSAR_5.xsd",
            database.getLoadError());
  // A file that cannot be read names itself.
  const Outcome missing = enterWith<CanDBMessage>(AutosarDatabase::createCanDBMessagesForFile, dir.file("none.arxml"));
  EXPECT_FALSE(missing.loaded);
  ASSERT_EQ(1u, missing.errors.size());
  EXPECT_NE(std::string::npos, missing.errors[0].find(dir.file("none.arxml")));
}

TEST(AutosarEntry, AFileBeyondTheSizeSettingIsNotRead) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "big.arxml", simpleCan());
  const size_t before = KRNXClientParser::ModelFileReader::maxDocumentBytes();
  KRNXClientParser::ModelFileReader::setMaxDocumentBytes(512);
  const Outcome refused = enterWith<CanDBMessage>(AutosarDatabase::createCanDBMessagesForFile, dir.file("big.arxml"));
  KRNXClientParser::ModelFileReader::setMaxDocumentBytes(before);
  EXPECT_FALSE(refused.loaded);
  EXPECT_EQ(1u, refused.errors.size());
  const Outcome read = enterWith<CanDBMessage>(AutosarDatabase::createCanDBMessagesForFile, dir.file("big.arxml"));
  EXPECT_TRUE(read.loaded);
  EXPECT_EQ(1u, read.messages);
}

TEST(AutosarEntry, ReferencesInCirclesAreLeftOutAndTheRestIsBuilt) {
  testsupport::TempDir dir;
  const std::string contained = [] {
    std::string refs;
    for (const char* triggering : {"PT_A", "PT_B"}) {
      refs += ref("CONTAINED-PDU-TRIGGERING-REF", "PDU-TRIGGERING", std::string("/Cluster/Can/Channel/") + triggering);
    }
    return refs;
  }();
  // A contains itself and B; B contains A and B; the secured PDU S's payload is S.
  const std::string pdus =
      element("CONTAINER-I-PDU",
              shortName("A") + element("LENGTH", "64") + element("CONTAINED-PDU-TRIGGERING-REFS", contained)) +
      element("CONTAINER-I-PDU",
              shortName("B") + element("LENGTH", "64") + element("CONTAINED-PDU-TRIGGERING-REFS", contained)) +
      element("SECURED-I-PDU", shortName("S") + element("LENGTH", "8") +
                                   ref("PAYLOAD-REF", "PDU-TRIGGERING", "/Cluster/Can/Channel/PT_S")) +
      signalPdu("P", "8", signalMapping("Value", 0));
  const std::string text =
      canDocument(canTriggering("FT_Container", "Container", "256", "STANDARD", true) +
                      canTriggering("FT_Secured", "Secured", "257") +
                      canTriggering("FT_Plain", "Plain", "258"),
                  canFrame("Container", "64", pduMapping("CONTAINER-I-PDU", "A")) +
                      canFrame("Secured", "8", pduMapping("SECURED-I-PDU", "S")) +
                      canFrame("Plain", "8", pduMapping("I-SIGNAL-I-PDU", "P")),
                  pdus, signal("Value", "8"), "",
                  pduTriggering("PT_A", "CONTAINER-I-PDU", "A") + pduTriggering("PT_B", "CONTAINER-I-PDU", "B") +
                      pduTriggering("PT_S", "SECURED-I-PDU", "S"));
  testsupport::writeFile(dir.path() / "circles.arxml", text);
  testsupport::LogCapture log;
  CanDataBase database;
  ASSERT_TRUE(database.loadFile(dir.file("circles.arxml"))) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(3u, database.getMessageCount());
  ASSERT_NE(nullptr, database.getCanMessage(258));
  EXPECT_EQ(1u, database.getCanMessage(258)->getSignals().size());
  EXPECT_LE(3u, log.count("is reached again through the PDUs it holds; not read again"))
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(0u, log.count("[ERROR]"));
}

TEST(AutosarEntry, ADocumentThatAsksForMoreWorkThanItsSizeAllowsIsNotLoaded) {
  testsupport::TempDir dir;
  // 2000 triggerings of a frame that maps one PDU 500 times, which holds 100 signals: 10^8
  // placements asked for by half a megabyte.
  std::string triggerings, mappings, signalMappings, signals;
  for (int i = 0; i < 2000; ++i) triggerings += canTriggering("FT" + std::to_string(i), "F", std::to_string(i));
  for (int i = 0; i < 500; ++i) {
    mappings += element("PDU-TO-FRAME-MAPPING",
                        shortName("M" + std::to_string(i)) + ref("PDU-REF", "I-SIGNAL-I-PDU", "/Pdus/P"));
  }
  for (int i = 0; i < 100; ++i) {
    signalMappings += signalMapping("S" + std::to_string(i), i);
    signals += signal("S" + std::to_string(i), "1");
  }
  testsupport::writeFile(dir.path() / "work.arxml", canDocument(triggerings, canFrame("F", "8", mappings),
                                                                signalPdu("P", "64", signalMappings), signals));
  const Outcome outcome = enterWith<CanDBMessage>(AutosarDatabase::createCanDBMessagesForFile, dir.file("work.arxml"));
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(0u, outcome.messages);
  ASSERT_EQ(1u, outcome.errors.size()) << ::testing::PrintToString(outcome.lines);
  EXPECT_NE(std::string::npos, outcome.errors[0].find("more often than its size allows")) << outcome.errors[0];
  // The lines about what was left out before are cut short.
  EXPECT_GT(150u, outcome.lines.size());
}

TEST(AutosarEntry, WarningsAloneOrNothingOfTheBusStillLoad) {
  const PrivateDumpFolder dumpFolder;
  testsupport::TempDir dir;
  // The frame of 300 bytes is left out with a warning naming it; the file still loads.
  testsupport::writeFile(dir.path() / "long.arxml", simpleCan("300"));
  const Outcome tooLong = enterWith<CanDBMessage>(AutosarDatabase::createCanDBMessagesForFile, dir.file("long.arxml"));
  EXPECT_TRUE(tooLong.loaded);
  EXPECT_EQ(0u, tooLong.messages);
  EXPECT_TRUE(tooLong.errors.empty());
  bool named = false;
  for (const std::string& line : tooLong.lines) {
    named = named || line.find("Frame /Frames/F is 300 bytes long") != std::string::npos;
  }
  EXPECT_TRUE(named) << ::testing::PrintToString(tooLong.lines);
  // A limit beyond the range of a number is read as infinite and named; the rest loads.
  const std::string coefficients =
      element("COMPU-RATIONAL-COEFFS", element("COMPU-NUMERATOR", element("V", "0") + element("V", "2")) +
                                           element("COMPU-DENOMINATOR", element("V", "1")));
  const std::string range = element(
      "COMPU-SCALE", element("LOWER-LIMIT", "0") + element("UPPER-LIMIT", "4.4E+481") + coefficients);
  testsupport::writeFile(dir.path() / "range.arxml", simpleCan("8", range));
  const Outcome wide = enterWith<CanDBMessage>(AutosarDatabase::createCanDBMessagesForFile, dir.file("range.arxml"));
  EXPECT_TRUE(wide.loaded);
  EXPECT_EQ(1u, wide.messages);
  EXPECT_TRUE(wide.errors.empty()) << ::testing::PrintToString(wide.lines);
  named = false;
  for (const std::string& line : wide.lines) {
    named = named || (line.find("[WARNING]") != std::string::npos &&
                         line.find("UPPER-LIMIT \"4.4E+481\" in /Methods/M is beyond the range of a number: read as "
                                   "inf") != std::string::npos);
  }
  EXPECT_TRUE(named) << ::testing::PrintToString(wide.lines);
  // A CAN description holds no FlexRay cluster: an empty FlexRay load, with its banner.
  testsupport::writeFile(dir.path() / "can.arxml", simpleCan());
  const Outcome flexRay =
      enterWith<FlexRayDBFrame>(AutosarDatabase::createFlexRayDBMessagesForFile, dir.file("can.arxml"));
  EXPECT_TRUE(flexRay.loaded);
  EXPECT_EQ(0u, flexRay.messages);
  ASSERT_EQ(1u, flexRay.lines.size());
  EXPECT_NE(std::string::npos, flexRay.lines[0].find("createFlexRayDBMessagesForFile :"));
  // A successful Ethernet load replaces the listing; a failed one leaves it as it was.
  const std::string dump = ResultDump::filePath();
  ASSERT_FALSE(dump.empty());
  const Outcome ethernet =
      enterWith<EthernetDBPdu>(AutosarDatabase::createEthernetDBFramesForFile, dir.file("can.arxml"));
  EXPECT_TRUE(ethernet.loaded);
  EXPECT_EQ("Total signals: 0\n", testsupport::readFile(dump));
  testsupport::writeFile(dir.path() / "broken.arxml", "<AUTOSAR");
  EXPECT_FALSE(
      enterWith<EthernetDBPdu>(AutosarDatabase::createEthernetDBFramesForFile, dir.file("broken.arxml")).loaded);
  EXPECT_EQ("Total signals: 0\n", testsupport::readFile(dump));
}

}  // namespace autosarentrytest
