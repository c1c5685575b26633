// Hostile and broken FIBEX files through the databases' loaders: each gives a clear false with
// the cause in the log (once), never an exception, and stays within time and memory; references
// that name nothing leave out what needs them.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "busdb/CanDataBase.h"
#include "busdb/FIBEXDatabaseEntry.h"
#include "busdb/FibexTestDocument.h"
#include "busdb/FlexRayDataBase.h"
#include "busdb/parsers/ModelFileReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace fibexentrytest {

using namespace fibextest;

std::string simpleCan(const std::string& frameLength = "8") {
  return document(group("CLUSTERS", cluster("CL", "CAN", {"CH"})) +
                      group("CHANNELS", channel("CH", canTriggering("FT", "F", "256"))) +
                      group("FRAMES", frame("F", "Frame", frameLength, pduInstance("P", 0))) +
                      group("PDUS", pdu("P", 8, signalInstance("S", "0"))) +
                      group("SIGNALS", signal("S", "Value", "C")),
                  group("CODINGS", coding("C", "8")));
}

struct Outcome {
  bool loaded = false;
  size_t messages = 0;
  std::vector<std::string> errors;  // the ERROR lines
  std::string failure;              // why it did not load, as the loader hands it on
};

std::vector<std::string> errorLines(testsupport::LogCapture& log) {
  std::vector<std::string> errors;
  for (const std::string& line : log.lines()) {
    if (line.find("[ERROR]") != std::string::npos) errors.push_back(line);
  }
  return errors;
}

// Through the database's loader.
template <class Database>
Outcome loadWith(const std::string& path) {
  testsupport::LogCapture log;
  Database database;
  Outcome outcome;
  outcome.loaded = database.loadFile(path);
  outcome.messages = database.getMessageCount();
  outcome.errors = errorLines(log);
  outcome.failure = database.getLoadError();
  EXPECT_EQ(outcome.failure, DataBase::lastLoadOnThisThread().error);
  EXPECT_EQ(outcome.loaded, DataBase::lastLoadOnThisThread().loaded);
  return outcome;
}

// Through the FIBEX entry of the bus (a DOCTYPE before the root, for one, keeps the loader
// from telling the file a FIBEX file).
template <class Message, class Entry>
Outcome enterWith(Entry entry, const std::string& path) {
  testsupport::LogCapture log;
  std::vector<std::unique_ptr<Message>> messages;
  Outcome outcome;
  outcome.loaded = entry(path, messages, &outcome.failure);
  outcome.messages = messages.size();
  outcome.errors = errorLines(log);
  return outcome;
}

TEST(FibexEntry, BrokenFilesAreAClearFalseWithTheirCause) {
  testsupport::TempDir dir;
  std::string deep = "<fx:FIBEX xmlns:fx=\"f\">";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  struct Case {
    const char* name;
    std::string text;  // written unless empty for a missing file
    const char* cause;
    const char* failure;  // the cause as the entry hands it on, with the parser's detail
  };
  const Case cases[] = {
      {"version.xml", document("", "", "4.2.0"), "FIBEXRootParser.unsupportedFIBEXVersion",
       "FIBEXRootParser.unsupportedFIBEXVersion"},
      {"range.xml", simpleCan("99999999999"), "[E] stoi argument out of range", "stoi argument out of range"},
      {"letters.xml", simpleCan("eight"), "[E] invalid stoi argument", "invalid stoi argument"},
      {"malformed.xml", simpleCan().substr(0, 600), "[E] Building DOM document has failed",
       "Building DOM document has failed: "},
      {"doctype.xml", "<!DOCTYPE FIBEX [<!ENTITY x \"y\">]><FIBEX>&x;</FIBEX>", "[E] Building DOM document has failed",
       "Building DOM document has failed: document type declarations are not allowed"},
      {"deep.xml", deep, "[E] Building DOM document has failed",
       "Building DOM document has failed: elements nested deeper than 256 levels"},
      {"empty.xml", "", "the file is empty", "the file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::writeFile(dir.path() / c.name, c.text);
    const std::string path = dir.file(c.name);
    for (const Outcome& outcome : {enterWith<CanDBMessage>(FIBEXDatabase::createCanDBMessagesForFile, path),
                                   enterWith<FlexRayDBFrame>(FIBEXDatabase::createFlexRayDBMessagesForFile, path)}) {
      EXPECT_FALSE(outcome.loaded);
      EXPECT_EQ(0u, outcome.messages);
      ASSERT_EQ(1u, outcome.errors.size()) << ::testing::PrintToString(outcome.errors);
      EXPECT_NE(std::string::npos, outcome.errors[0].find(c.cause)) << outcome.errors[0];
      EXPECT_NE(std::string::npos, outcome.failure.find(c.failure)) << outcome.failure;
    }
  }
  // The databases' loaders answer the same, never raising what the reader raises, and tell why.
  for (const char* name : {"version.xml", "range.xml", "malformed.xml"}) {
    for (const Outcome& outcome : {loadWith<CanDataBase>(dir.file(name)), loadWith<FlexRayDataBase>(dir.file(name))}) {
      EXPECT_FALSE(outcome.loaded) << name;
      EXPECT_EQ(1u, outcome.errors.size()) << name;
      EXPECT_FALSE(outcome.failure.empty()) << name;
    }
  }
  const Outcome range = loadWith<CanDataBase>(dir.file("range.xml"));
  EXPECT_EQ("stoi argument out of range", range.failure);
  // A file that cannot be read names itself in its one line.
  const Outcome missing = enterWith<CanDBMessage>(FIBEXDatabase::createCanDBMessagesForFile, dir.file("missing.xml"));
  EXPECT_FALSE(missing.loaded);
  ASSERT_EQ(1u, missing.errors.size());
  EXPECT_NE(std::string::npos, missing.errors[0].find(dir.file("missing.xml")));
}

TEST(FibexEntry, AFileBeyondTheSizeSettingIsNotRead) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "big.xml", simpleCan());
  const size_t before = KRNXClientParser::ModelFileReader::maxDocumentBytes();
  KRNXClientParser::ModelFileReader::setMaxDocumentBytes(512);
  const Outcome outcome = loadWith<CanDataBase>(dir.file("big.xml"));
  KRNXClientParser::ModelFileReader::setMaxDocumentBytes(before);
  EXPECT_FALSE(outcome.loaded);
  ASSERT_EQ(1u, outcome.errors.size());
  EXPECT_NE(std::string::npos, outcome.errors[0].find("larger than 512 bytes")) << outcome.errors[0];
  EXPECT_TRUE(loadWith<CanDataBase>(dir.file("big.xml")).loaded);
}

// A reference to an ID that two objects have finds neither (it cannot say which it means), as one
// to an ID that none has; each ID given twice is named in a warning.
TEST(FibexEntry, DanglingReferencesAndDuplicateIdsLeaveOutWhatNeedsThem) {
  const std::string elements =
      group("CLUSTERS", cluster("CL", "CAN", {"CH"})) +
      group("CHANNELS", channel("CH", canTriggering("FT1", "G", "1") + canTriggering("FT2", "NOFRAME", "2") +
                                          canTriggering("FT3", "F_NOPDU", "3") + canTriggering("FT4", "F", "4"))) +
      group("FRAMES", frame("G", "Frame", "8", pduInstance("P", 0)) + frame("F", "First", "8", pduInstance("P", 0)) +
                          frame("F_NOPDU", "Hollow", "8", pduInstance("NOPDU", 0)) + frame("F", "Duplicate", "4", "")) +
      group("PDUS", pdu("P", 8,
                        signalInstance("S", "0") + signalInstance("NOSIGNAL", "8") +
                            signalInstance("S_NOCODING", "16") + signalInstance("S_NOUNIT", "24"))) +
      group("SIGNALS", signal("S", "Value", "C") + signal("S_NOCODING", "Lost", "NOCODING") +
                           signal("S_NOUNIT", "Unitless", "C_NOUNIT") + signal("S", "Second", "C"));
  std::string text = document(
      elements, group("CODINGS", coding("C", "8") + coding("C_NOUNIT", "8", linearMethod("1", "2", "NOUNIT"))));
  testsupport::LogCapture log;
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  ASSERT_TRUE(FIBEXDatabase::createCanDBMessagesForText(text, "refs.xml", messages));
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("Frame", messages[0]->getName());
  EXPECT_EQ(8, messages[0]->getLength());
  ASSERT_EQ(1u, messages[0]->getSignals().size());
  EXPECT_EQ("Unitless", messages[0]->getSignals()[0]->getName());
  EXPECT_EQ("", messages[0]->getSignals()[0]->getUnit());
  EXPECT_EQ(2.0, messages[0]->getSignals()[0]->getFactor());
  EXPECT_EQ("Hollow", messages[1]->getName());
  EXPECT_TRUE(messages[1]->getSignals().empty());
  for (const char* id : {"F", "S"}) {
    EXPECT_EQ(1u, log.count(std::string("ID ") + id +
                            " is given to more than one object; references to it are left unresolved"))
        << ::testing::PrintToString(log.lines());
  }
}

TEST(FibexEntry, ADocumentThatMultipliesItsReferencesIsRefusedInBoundedTime) {
  // Every one of many frame triggerings names one frame that holds a PDU many times over: the
  // signals asked for grow with the square of the document's size.
  const int kCount = 3000;
  std::string triggerings;
  std::string instances;
  for (int i = 0; i < kCount; ++i) {
    triggerings += canTriggering("FT" + std::to_string(i), "F", std::to_string(i % 2000));
    instances += pduInstance("P", 0);
  }
  std::string signals;
  for (int i = 0; i < 8; ++i) signals += signalInstance("S" + std::to_string(i), std::to_string(i));
  std::string signalElements;
  for (int i = 0; i < 8; ++i) signalElements += signal("S" + std::to_string(i), "V" + std::to_string(i), "C");
  std::string text =
      document(group("CLUSTERS", cluster("CL", "CAN", {"CH"})) + group("CHANNELS", channel("CH", triggerings)) +
                   group("FRAMES", frame("F", "Frame", "8", instances)) + group("PDUS", pdu("P", 8, signals)) +
                   group("SIGNALS", signalElements),
               group("CODINGS", coding("C", "1")));
  testsupport::LogCapture log;
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(FIBEXDatabase::createCanDBMessagesForText(text, "amplified.xml", messages));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(
      1u,
      log.count("amplified.xml: the document refers to its frames, PDUs and signals more often than its size allows"));
  // Generous: the refusal comes after a few million steps, not after the 72 million signals asked for.
  EXPECT_LT(took, std::chrono::seconds(30));
}

TEST(FibexEntry, ALongRunOfProblemsIsLoggedWithACount) {
  std::string clusters;
  for (int i = 0; i < 300; ++i) clusters += cluster("FR" + std::to_string(i), "FlexRay", {"CH"});
  std::string text = document(group("CLUSTERS", clusters));
  testsupport::LogCapture log;
  std::vector<std::unique_ptr<CanDBMessage>> messages;
  EXPECT_TRUE(FIBEXDatabase::createCanDBMessagesForText(text, "many.xml", messages));
  EXPECT_EQ(FIBEXDatabase::kMaxLoggedProblems, log.count("is not valid and is not added to object list."));
  EXPECT_EQ(1u, log.count("[I] 100 further problems not logged"));
}

}  // namespace fibexentrytest
