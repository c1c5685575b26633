// Database messages and databases: message fields, the CAN database's table, loading a file by
// its name, and merging databases under black lists.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "busdb/CanDataBase.h"
#include "busdb/CanPositionField.h"
#include "busdb/EthernetDBSignal.h"
#include "busdb/EthernetDataBase.h"
#include "busdb/FlexRayDataBase.h"
#include "busdb/parsers/ModelFileReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace database_model_test {

std::shared_ptr<CanDBSignal> namedSignal(const std::string& name, int32_t multiplexType = DBSignal::kPlain) {
  auto signal = std::make_shared<CanDBSignal>();
  signal->setName(name);
  signal->setMultiplexType(multiplexType);
  return signal;
}

std::unique_ptr<CanDBMessage> message(uint32_t id, const std::string& name,
                                      const std::vector<std::string>& signalNames = {}) {
  auto m = std::make_unique<CanDBMessage>();
  m->setId(id);
  m->setName(name);
  for (const std::string& s : signalNames) m->addSignal(namedSignal(s));
  return m;
}

std::vector<std::string> signalNames(const CanDBMessage& m) {
  std::vector<std::string> names;
  for (const auto& s : m.getSignals()) names.push_back(s->getName());
  return names;
}

// A CAN database filled in the test, without a file.
std::unique_ptr<CanDataBase> database(std::vector<std::unique_ptr<CanDBMessage>> messages) {
  auto db = std::make_unique<CanDataBase>();
  db->addMessages(std::move(messages));
  return db;
}

template <class... Messages>
std::vector<std::unique_ptr<CanDBMessage>> list(Messages&&... messages) {
  std::vector<std::unique_ptr<CanDBMessage>> v;
  (v.push_back(std::forward<Messages>(messages)), ...);
  return v;
}

std::vector<std::pair<uint64_t, std::string>> contents(const DataBase& db) {
  std::vector<std::pair<uint64_t, std::string>> rows;
  for (const auto& [key, m] : db.getMessages()) rows.emplace_back(key, m->getName());
  return rows;
}

// ---- messages

TEST(CanMessage, NewMessageIsStandardWithIdZero) {
  const CanDBMessage m;
  EXPECT_EQ(0u, m.getId());
  EXPECT_FALSE(m.isExtended());
  EXPECT_FALSE(m.isCanFd());
  EXPECT_EQ(CanDBMessage::kStandardAddressing, m.getAddressingMode());
  EXPECT_EQ(0, m.getLength());
  EXPECT_EQ("", m.getTransmitter());
  EXPECT_TRUE(m.getSignals().empty());
}

TEST(CanMessage, Bit31OfTheIdentifierMarksAnExtendedFrame) {
  struct Case {
    uint32_t given;
    uint64_t id;
    uint32_t canId;
    bool extended;
  };
  const Case cases[] = {
      {0x123, 0x123, 0x123, false},
      {0x98FEF100u, 0x98FEF100u, 0x18FEF100u, true},
      {3221225472u, 0x80000000u, 0, true},  // bits 31 and 30: only the 29 low bits are the identifier
  };
  for (const Case& c : cases) {
    CanDBMessage m;
    m.setId(c.given);
    EXPECT_EQ(c.id, m.getId()) << c.given;
    EXPECT_EQ(c.canId, m.getCanId()) << c.given;
    EXPECT_EQ(c.extended, m.isExtended()) << c.given;
  }
  // The mark may come first, as a reader that strips bit 31 gives it.
  CanDBMessage m;
  m.setExtended(true);
  m.setId(0x200);
  EXPECT_EQ(0x80000200u, m.getId());
}

TEST(CanMessage, SignalLookupsFollowTheList) {
  auto m = message(0x10, "M", {"speed", "Rpm"});
  EXPECT_TRUE(m->hasSignal("speed"));
  EXPECT_FALSE(m->hasSignal("Speed"));  // names are compared with case
  EXPECT_FALSE(m->isMultiplexed());
  EXPECT_EQ(nullptr, m->getMultiplexerSignal());

  m->addSignal(namedSignal("Mux1", DBSignal::kMultiplexerSwitch));
  m->addSignal(namedSignal("Mux2", DBSignal::kMultiplexerSwitch));
  EXPECT_TRUE(m->isMultiplexed());
  ASSERT_NE(nullptr, m->getMultiplexerSignal());
  EXPECT_EQ("Mux1", m->getMultiplexerSignal()->getName());

  // The shared list holds the same signals, and an added signal may be listed twice.
  m->addSignal(m->getSignals().front());
  const auto shared = m->getDBSignals();
  ASSERT_EQ(5u, shared.size());
  EXPECT_EQ(shared.front().get(), shared.back().get());
  EXPECT_EQ(m->getSignals()[1].get(), shared[1].get());
}

// ---- the CAN database's table

TEST(CanDataBaseTable, MessagesAreKeyedByIdWithTheExtendedMark) {
  auto db = database(list(message(0x300, "Late"), message(0x98FEF100u, "Ext"), message(0x18FEF100u, "Std"),
                          message(0x300, "Replacing")));
  const std::vector<std::pair<uint64_t, std::string>> expected{
      {0x300, "Replacing"}, {0x18FEF100u, "Std"}, {0x98FEF100u, "Ext"}};
  EXPECT_EQ(expected, contents(*db));
  ASSERT_NE(nullptr, db->getCanMessage(0x98FEF100u));
  EXPECT_EQ("Ext", db->getCanMessage(0x98FEF100u)->getName());
  EXPECT_EQ(nullptr, db->getCanMessage(0x301));
  std::vector<std::string> inOrder;
  for (CanDBMessage* m : db->getCanDBMessages()) inOrder.push_back(m->getName());
  EXPECT_EQ((std::vector<std::string>{"Replacing", "Std", "Ext"}), inOrder);
  EXPECT_EQ(1u, db->getMessagesWithId(0x300).size());
}

TEST(CanDataBaseTable, SignalsAreSortedByNameIgnoringCaseAndKeepTheirOrderWhenEqual) {
  // Letters compare as lower case, so "_" (between the upper and the lower letters) comes first.
  auto db = database(list(message(1, "M", {"b", "A", "a", "B_2", "b_1", "_x", "Z"})));
  EXPECT_EQ((std::vector<std::string>{"_x", "A", "a", "b", "b_1", "B_2", "Z"}),
            signalNames(*db->getCanMessage(1)));
}

// Beyond a few dozen signals the sort takes another way: the same order comes out. The names
// come in a shuffled order with pairs that differ only in case, which keep their order.
TEST(CanDataBaseTable, ManySignalsAreSortedTheSameWay) {
  for (const size_t count : {size_t{31}, size_t{33}, size_t{200}}) {
    SCOPED_TRACE(count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
      const std::string stem = "Sig_" + std::to_string((i * 37) % (count / 2 + 1));
      names.push_back(i % 3 == 0 ? "S" + stem.substr(1) : "s" + stem.substr(1) + (i % 5 == 0 ? "_Z" : ""));
    }
    // What is expected: names lowered, then a stable sort.
    std::vector<std::pair<std::string, std::string>> lowered;
    for (const std::string& name : names) {
      std::string low = name;
      for (char& c : low) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      lowered.emplace_back(low, name);
    }
    std::stable_sort(lowered.begin(), lowered.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::string> expected;
    for (const auto& [low, name] : lowered) expected.push_back(name);
    auto db = database(list(message(1, "M", names)));
    EXPECT_EQ(expected, signalNames(*db->getCanMessage(1)));
  }
}

// A builder that reserves room again and again, a little each time, still costs the list no more
// regrowths than appending alone would: the work stays linear.
TEST(CanMessage, ReservingForSignalsStepByStepGrowsTheListGeometrically) {
  CanDBMessage m;
  size_t regrowths = 0;
  const void* data = nullptr;
  for (int i = 0; i < 10000; ++i) {
    m.reserveSignals(1);
    const void* now = m.getSignals().data();
    if (now != data) ++regrowths;
    data = now;
    m.addSignal(nullptr);
  }
  EXPECT_EQ(10000u, m.getSignals().size());
  EXPECT_LE(regrowths, 20u);
  // A known count is reserved at once.
  CanDBMessage exact;
  exact.reserveSignals(7);
  EXPECT_GE(exact.getSignals().capacity(), 7u);
  EXPECT_TRUE(exact.getSignals().empty());
}

TEST(CanDataBaseTable, EmptyDatabaseHasNoText) { EXPECT_EQ("", CanDataBase().toDbcString()); }

// ---- loading by name

// Records which loader the name picked.
class RecordingDataBase : public DataBase {
 public:
  explicit RecordingDataBase(bool result) : result_(result) {}
  bool readDbc(const std::string& path) override { return record("dbc", path); }
  bool readFibex(const std::string& path) override { return record("fibex", path); }
  bool readAutosar(const std::string& path) override { return record("autosar", path); }
  std::string called;
  std::string path;

 private:
  bool record(const char* what, const std::string& p) {
    called = what;
    path = p;
    return result_;
  }
  bool result_;
};

TEST(LoadFile, TheNamePicksTheLoader) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "fibex.xml", "<?xml version=\"1.0\"?><fx:FIBEX xmlns:fx=\"x\"><a/></fx:FIBEX>");
  testsupport::writeFile(dir.path() / "autosar.xml", "<AUTOSAR xmlns=\"http://autosar.org/schema/r4.0\"/>");
  testsupport::writeFile(dir.path() / "other.xml", "<ROOT><AUTOSAR/></ROOT>");
  testsupport::writeFile(dir.path() / "broken.xml", "<FIBEX><open></FIBEX>");
  testsupport::writeFile(dir.path() / "empty.xml", "");
  testsupport::writeFile(dir.path() / "b.xml.arxml", "<fx:FIBEX xmlns:fx=\"x\"/>");
  struct Case {
    std::string path;
    const char* loader;  // empty: none runs, the load fails
  };
  const Case cases[] = {
      {"/nowhere/Vehicle.DBC", "dbc"},  // the extension ignores case; the path is passed as it was
      {"/nowhere/net.ARXML", "autosar"},
      {dir.file("fibex.xml"), "fibex"},
      {dir.file("autosar.xml"), "autosar"},
      // Only the extension counts, not the same letters elsewhere in the path.
      {dir.file("b.xml.arxml"), "autosar"},
      {"/nowhere/a.dbc.xml", ""},
      {"/nowhere/Vehicle.dbc.bak", ""},
      {"/nowhere/x.dbc/bus.ldf", ""},
      {"/nowhere/dbc", ""},
      {dir.file("other.xml"), ""},
      {dir.file("broken.xml"), "fibex"},  // the root decides; the reader finds the fault
      {dir.file("empty.xml"), ""},
      {dir.file("missing.xml"), ""},
      {"/nowhere/bus.ldf", ""},
      {"/nowhere/bus.arxm", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    RecordingDataBase db(true);
    const bool expected = *c.loader != '\0';
    EXPECT_EQ(expected, db.loadFile(c.path)) << c.path;
    EXPECT_EQ(expected, db.isValid()) << c.path;
    EXPECT_EQ(c.loader, db.called) << c.path;
    if (expected) {
      EXPECT_EQ(c.path, db.path);
    }
    EXPECT_EQ(c.path, db.getFilePath());
  }
  RecordingDataBase failing(false);
  EXPECT_FALSE(failing.loadFile("/nowhere/x.dbc"));
  EXPECT_EQ("dbc", failing.called);
  EXPECT_FALSE(failing.isValid());
}

TEST(LoadFile, XmlRootDetectionNamesTheFormat) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    int32_t root;
  };
  const Case cases[] = {
      {"prefixed.xml", "<fx:FIBEX xmlns:fx=\"x\"/>", DataBase::kFibexRoot},
      {"autosar.xml", "<?xml version=\"1.0\"?>\n<AUTOSAR/>", DataBase::kAutosarRoot},
      {"neither.xml", "<Network/>", DataBase::kUnknownRoot},
      {"malformed.xml", "<AUTOSAR>", DataBase::kAutosarRoot},  // the reader finds the fault
      {"prolog.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- " + std::string(100000, 'x') + " -->\n<x:FIBEX/>",
       DataBase::kFibexRoot},
      {"similar.xml", "<FIBEXS/>", DataBase::kUnknownRoot},
      {"text.xml", "FIBEX <FIBEX/>", DataBase::kUnknownRoot},
      {"doctype.xml", "<!DOCTYPE AUTOSAR [<!ENTITY e \"x\">]><AUTOSAR>&e;</AUTOSAR>", DataBase::kUnknownRoot},
      {"empty.xml", "", DataBase::kUnknownRoot},
  };
  for (const Case& c : cases) {
    testsupport::writeFile(dir.path() / c.name, c.text);
    EXPECT_EQ(c.root, DataBase::detectXmlRoot(dir.file(c.name))) << c.name;
  }
  EXPECT_EQ(DataBase::kUnknownRoot, DataBase::detectXmlRoot(dir.file("missing.xml")));
}

TEST(LoadFile, ALoadStartsFromAnEmptyTableAndBlackLists) {
  auto target = database(list(message(0x100, "X")));
  auto arriving = database(list(message(0x100, "A")));
  target->addDBMessagesFrom(*arriving);
  ASSERT_FALSE(target->getIdBlackList().empty());
  testsupport::TempDir dir;
  EXPECT_FALSE(target->loadFile(dir.file("missing.dbc")));
  EXPECT_EQ(0u, target->getMessageCount());
  EXPECT_TRUE(target->getIdBlackList().empty());
  EXPECT_TRUE(target->getNameBlackList().empty());
}

TEST(CanDataBaseFiles, AFileThatCannotBeReadLeavesTheTableAsItWas) {
  auto db = database(list(message(0x100, "Held")));
  testsupport::TempDir dir;
  EXPECT_FALSE(db->readDbc(dir.file("missing.dbc")));
  std::filesystem::create_directory(dir.path() / "folder.dbc");
  EXPECT_FALSE(db->readDbc(dir.file("folder.dbc")));
  EXPECT_EQ((std::vector<std::pair<uint64_t, std::string>>{{0x100, "Held"}}), contents(*db));
}

// Why a load failed, in the database's words and in the report of the thread's last load, for
// the caller to hand on to the host; a load that succeeds clears it and counts its messages.
TEST(LoadFile, AFailedLoadSaysWhy) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "neither.xml", "<Network/>");
  testsupport::writeFile(dir.path() / "old.xml", "<fx:FIBEX xmlns:fx=\"x\" VERSION=\"2.0.1\"></fx:FIBEX>");
  testsupport::writeFile(dir.path() / "good.dbc", "BO_ 256 M: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" ECU\n");
  testsupport::writeFile(dir.path() / "big.arxml", "<AUTOSAR xmlns=\"http://autosar.org/schema/r4.0\">" +
                                                       std::string(200, ' ') + "</AUTOSAR>");
  std::filesystem::create_directory(dir.path() / "folder.dbc");
  struct Case {
    const char* bus;
    std::string path;
    const char* why;  // empty: it loads
  };
  const Case cases[] = {
      {"CAN", "", "no file named"},
      {"CAN", dir.file("bus.ldf"), "the file name ends in none of .dbc, .xml and .arxml"},
      {"CAN", dir.file("missing.dbc"), "the file cannot be opened: No such file or directory"},
      {"CAN", dir.file("folder.dbc"), "not a regular file"},
      {"CAN", dir.file("neither.xml"), "the file cannot be read, or its root element is neither FIBEX nor AUTOSAR"},
      {"CAN", dir.file("old.xml"), "FIBEXRootParser.unsupportedFIBEXVersion"},
      {"CAN", dir.file("big.arxml"), "larger than 128 bytes"},
      {"FlexRay", dir.file("good.dbc"), "a DBC file describes no FlexRay frames"},
      {"Ethernet", dir.file("good.dbc"), "a DBC file describes no Ethernet PDUs"},
      {"Ethernet", dir.file("old.xml"), "a FIBEX file describes no Ethernet PDUs"},
      {"CAN", dir.file("good.dbc"), ""},
  };
  const size_t before = KRNXClientParser::ModelFileReader::maxDocumentBytes();
  KRNXClientParser::ModelFileReader::setMaxDocumentBytes(128);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bus) + " " + c.path);
    std::unique_ptr<DataBase> db;
    if (std::string(c.bus) == "FlexRay") {
      db = std::make_unique<FlexRayDataBase>();
    } else if (std::string(c.bus) == "Ethernet") {
      db = std::make_unique<EthernetDataBase>();
    } else {
      db = std::make_unique<CanDataBase>();
    }
    testsupport::LogCapture log;
    const bool loads = *c.why == '\0';
    EXPECT_EQ(loads, db->loadFile(c.path));
    EXPECT_NE(std::string::npos, db->getLoadError().find(c.why)) << db->getLoadError();
    EXPECT_EQ(loads, db->getLoadError().empty()) << db->getLoadError();
    const DataBase::LoadReport& report = DataBase::lastLoadOnThisThread();
    EXPECT_EQ(c.path, report.path);
    EXPECT_EQ(loads, report.loaded);
    EXPECT_EQ(db->getLoadError(), report.error);
    EXPECT_EQ(loads ? 1u : 0u, report.messages);
  }
  KRNXClientParser::ModelFileReader::setMaxDocumentBytes(before);
  DataBase::clearLastLoadOnThisThread();
  EXPECT_TRUE(DataBase::lastLoadOnThisThread().path.empty());
}

TEST(DataBaseChannels, CanFlexRayAndMiiChannelsTakeADatabase) {
  for (int32_t type = -1; type < 40; ++type) {
    EXPECT_EQ(type == 2 || type == 6 || type == 23, DataBase::supportsChannelType(type)) << type;
  }
}

// ---- merging

TEST(Merge, AnIdClashDropsBothSidesAndBlackListsTheIdOnly) {
  testsupport::LogCapture log;
  auto target = database(list(message(0x100, "X")));
  auto first = database(list(message(0x100, "A"), message(0x200, "B")));
  EXPECT_EQ((std::vector<uint64_t>{0x100}), target->addDBMessagesFrom(*first));
  EXPECT_EQ((std::vector<std::pair<uint64_t, std::string>>{{0x200, "B"}}), contents(*target));
  EXPECT_TRUE(first->isHandedOver());
  EXPECT_EQ(0u, first->getMessageCount());  // nothing of it can be reached through it
  first.reset();  // and destroying it releases nothing twice
  EXPECT_TRUE(log.contains("[WARNING][][][TID="));
  EXPECT_TRUE(log.contains("[DataBase::addDBMessagesFrom] Set message ID(dec)=256, extended=0 on ID black list."));
  EXPECT_TRUE(log.contains(
      "[DataBase::addDBMessagesFrom] Don't add message: ID(dec)=256, extended=0, name=A because it's black listed."));

  // Only the id went on the black list: a message named X under another id is welcome.
  auto second = database(list(message(0x300, "X"), message(0x100, "Again")));
  EXPECT_TRUE(target->addDBMessagesFrom(*second).empty());
  EXPECT_EQ((std::vector<std::pair<uint64_t, std::string>>{{0x200, "B"}, {0x300, "X"}}), contents(*target));
}

TEST(Merge, ANameClashDropsTheHeldMessageAndListsTheArrivingId) {
  testsupport::LogCapture log;
  auto target = database(list(message(0x100, "Engine"), message(0x101, "Gear")));
  auto other = database(list(message(0x98FEF100u, "Engine")));
  EXPECT_EQ((std::vector<uint64_t>{0x98FEF100u}), target->addDBMessagesFrom(*other));
  EXPECT_EQ((std::vector<std::pair<uint64_t, std::string>>{{0x101, "Gear"}}), contents(*target));
  EXPECT_TRUE(log.contains("Set message name=Engine on name black list."));
  EXPECT_TRUE(log.contains("Don't add message: ID(dec)=419361024, extended=2147483648, name=Engine"));
  EXPECT_EQ((std::set<std::string>{"Engine"}), target->getNameBlackList());
}

TEST(Merge, OneArrivingMessageCanRemoveSeveralHeldOnes) {
  auto target = database(list(message(0x100, "A"), message(0x200, "B")));
  auto other = database(list(message(0x100, "B")));  // the id of one, the name of the other
  EXPECT_EQ((std::vector<uint64_t>{0x100, 0x100}), target->addDBMessagesFrom(*other));
  EXPECT_EQ(0u, target->getMessageCount());
}

TEST(Merge, IntoAnEmptyDatabaseEverythingMoves) {
  CanDataBase target;
  auto other = database(list(message(1, "One", {"s"}), message(2, "Two")));
  const std::shared_ptr<CanDBSignal> signal = other->getCanMessage(1)->getSignals().front();
  EXPECT_TRUE(target.addDBMessagesFrom(*other).empty());
  EXPECT_EQ((std::vector<std::pair<uint64_t, std::string>>{{1, "One"}, {2, "Two"}}), contents(target));
  other.reset();
  EXPECT_EQ(signal.get(), target.getCanMessage(1)->getSignals().front().get());
}

// A message that counts how often the merge asks for its identity.
class CountingMessage : public DBMessage<EthernetDBSignal> {
 public:
  CountingMessage(uint64_t id, std::string name, uint64_t& asked) : id_(id), asked_(asked) { setName(std::move(name)); }
  uint64_t getId() const override {
    ++asked_;
    return id_;
  }
  const std::string& getName() const override {
    ++asked_;
    return DBMessage<EthernetDBSignal>::getName();
  }

 private:
  uint64_t id_;
  uint64_t& asked_;
};

class OpenDataBase : public DataBase {
 public:
  bool readDbc(const std::string&) override { return false; }
  bool readFibex(const std::string&) override { return false; }
  bool readAutosar(const std::string&) override { return false; }
  using DataBase::storeMessage;
  using DataBase::storeMessages;
};

// Messages stored one by one in any key order, or many at once, end up in key order, each key
// once with the message stored last under it, whichever look at the table comes first.
TEST(DataBaseTable, StoredMessagesAreKeptInKeyOrderTheLastOfAKeyStaying) {
  struct Case {
    const char* name;
    std::vector<uint64_t> held;      // stored one by one, message names "h<i>"
    std::vector<uint64_t> arriving;  // stored at once, message names "a<i>"
    std::vector<std::pair<uint64_t, std::string>> expected;
  };
  const Case cases[] = {
      {"Ascending", {1, 2, 3}, {}, {{1, "h0"}, {2, "h1"}, {3, "h2"}}},
      {"Descending", {3, 2, 1}, {}, {{1, "h2"}, {2, "h1"}, {3, "h0"}}},
      {"OneByOneReplacing", {5, 1, 5, 3, 1}, {}, {{1, "h4"}, {3, "h3"}, {5, "h2"}}},
      {"AtOnceIntoNothing", {}, {9, 4, 9, 6}, {{4, "a1"}, {6, "a3"}, {9, "a2"}}},
      {"AtOnceBetweenAndOverHeld", {2, 4, 6}, {7, 4, 1, 5, 4}, {{1, "a2"}, {2, "h0"}, {4, "a4"}, {5, "a3"}, {6, "h2"}, {7, "a0"}}},
      {"AtOnceNothing", {8}, {}, {{8, "h0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t asked = 0;
    OpenDataBase db;
    for (size_t i = 0; i < c.held.size(); ++i)
      db.storeMessage(c.held[i], std::make_unique<CountingMessage>(c.held[i], "h" + std::to_string(i), asked));
    std::vector<std::pair<uint64_t, std::unique_ptr<IDBMessage>>> arriving;
    for (size_t i = 0; i < c.arriving.size(); ++i)
      arriving.emplace_back(c.arriving[i], std::make_unique<CountingMessage>(c.arriving[i], "a" + std::to_string(i), asked));
    if (!arriving.empty()) db.storeMessages(std::move(arriving));
    EXPECT_EQ(c.expected.size(), db.getMessageCount());  // the first look at the table
    EXPECT_EQ(c.expected, contents(db));
    for (const auto& [key, name] : c.expected) {
      ASSERT_NE(nullptr, db.getMessage(key));
      EXPECT_EQ(name, db.getMessage(key)->getName());
    }
    EXPECT_EQ(nullptr, db.getMessage(0));
    EXPECT_EQ(nullptr, db.getMessage(100));
  }
}

TEST(Merge, WorkGrowsWithTheMessagesNotWithTheirProduct) {
  constexpr uint64_t kMessages = 20000;
  uint64_t asked = 0;
  OpenDataBase target;
  OpenDataBase other;
  for (uint64_t i = 0; i < kMessages; ++i) {
    target.storeMessage(i, std::make_unique<CountingMessage>(i, "held" + std::to_string(i), asked));
    // Every tenth arriving message clashes by id, every tenth by name.
    const uint64_t id = i % 10 == 0 ? i : kMessages + i;
    const std::string name = i % 10 == 5 ? "held" + std::to_string(i) : "new" + std::to_string(i);
    other.storeMessage(kMessages + i, std::make_unique<CountingMessage>(id, name, asked));
  }
  asked = 0;
  const std::vector<uint64_t> clashes = target.addDBMessagesFrom(other);
  EXPECT_EQ(kMessages / 5, clashes.size());
  EXPECT_EQ(kMessages - kMessages / 5 + kMessages - kMessages / 5, target.getMessageCount());
  // A few questions per message; a pairwise comparison would ask hundreds of millions.
  EXPECT_LT(asked, 20 * kMessages);
}

}  // namespace database_model_test
