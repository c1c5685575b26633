// What the simulated logger keeps between requests (its state service), asked through the
// client's logger communication: what is set is read back, what cannot be served is refused
// with the logger's error and changes nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "client/base/LoggerConnectionInfo.h"
#include "client/base/MemoryFillLevelInfo.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/system/NgEventTypes.h"
#include "protocol/ProtocolMessageFactories.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"
#include "rdb/SqlCommand.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/TempDir.h"

namespace SimLoggerStateTest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataRoot = "/data/";
constexpr uint32_t kRecordedMarkers = 7;

// A logger with two trace blocks of 1 MiB each (ids 1 and 2, files in the FTP tree), a start-up
// and a shut-down event (ids 3 and 4), a current and a default configuration, and a 1 GiB disk.
class SimLoggerState : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static's initializer runs once per process, while SetUp runs before each test, so the
    // factories are not registered again for the next test.
    static const bool registered = [] {
      registerAllMessageFactories();
      registerProtocolMessageFactories();
      return true;
    }();
    (void)registered;
    RdbTraceBlockTbl blocks(2);
    for (size_t i = 0; i < blocks.size(); ++i) {
      blocks[i].DataBaseEntryId = i + 1;
      blocks[i].LoggerModuleName = "busLogger0";
      blocks[i].FilePath = "bus/";
      blocks[i].FileName = "block" + std::to_string(i + 1) + ".qdt";
      // The file written below holds only the five bytes "block"; the 1 MiB is the size that the
      // database records, so the tests need no large files.
      blocks[i].DataFileSize = blocks[i].DataSize = 1 << 20;
      testsupport::writeFile(rig_.ftp().local(blockFile(i + 1)), "block");
    }
    RdbEventTbl events(2);
    // Event ids continue behind the block ids 1 and 2, so 4 is the highest id taken and the events
    // test expects its first new one as 5.
    events[0].DataBaseEntryId = 3;
    events[0].Type = EVENT_STARTUP;
    events[1].DataBaseEntryId = 4;
    events[1].Type = EVENT_SHUTDOWN;
    RdbWrapper writer(nullptr);
    writer.setTables(blocks, events);
    ASSERT_TRUE(writer.saveToRdbFile(rdb_, ReferenceDb::kFormatVersion));
    // The signature is a literal of its own because a hex escape takes in every hex digit that
    // follows: in "\x04current" the c would join it. The word behind these four bytes tells the
    // archives apart.
    testsupport::writeFile(current_, std::string("PK\x03\x04", 4) + "current");
    testsupport::writeFile(default_, std::string("PK\x03\x04", 4) + "default");
    for (const std::string& command :
         {std::string("state clock"), "state rdb " + rdb_ + " " + kDataRoot + " " + std::to_string(kRecordedMarkers),
          "state config " + current_ + " " + default_, std::string("state disk 1")})
      ASSERT_TRUE(rig_.logger().command(command)) << command;
    LoggerConnectionInfo info;
    info.ipAddress = "127.0.0.1";
    info.tcpPort = rig_.logger().port();
    ASSERT_TRUE(comm_.connectQDPBus(info, "state-test"));
  }

  static std::string blockFile(uint64_t id) {
    return std::string(kDataRoot) + "bus/block" + std::to_string(id) + ".qdt";
  }

  // The logger's error of the last request, as the communication hands it out.
  std::string lastError() {
    std::string text;
    comm_.getLastError(text);
    return text;
  }

  // Reads the database file itself instead of asking the logger, so a test sees what was really
  // stored. Sorted by id, the rows come in the order in which they were added. The checks are
  // EXPECT because ASSERT can only be used in a function returning void.
  RdbEventTbl events() {
    ReferenceDb db(0);
    RdbEventTbl out;
    EXPECT_EQ(db.openDb(rdb_, true, false, ReferenceDb::kFormatVersion), 0);
    EXPECT_GE(db.getEventTbl(SqlCommand("SELECT * FROM EventTbl ORDER BY DataBaseEntryId"), out), 0);
    db.closeDb();
    return out;
  }

  // Declared first because the paths below are built from it. Members are destroyed in reverse, so
  // the connection goes before the logger, and the logger before the directory with its files.
  testsupport::TempDir dir_;
  const std::string rdb_ = dir_.file("rdb.sqlite");
  const std::string current_ = dir_.file("config.zip");
  const std::string default_ = dir_.file("default.zip");
  simlogger::SimLoggerWithFtp rig_{""};
  KRNXLoggerCommunication comm_;
};

TEST_F(SimLoggerState, TheClockStartsAtTheMachinesTimeAndRunsOnFromASetTime) {
  const auto machine = [] {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  };
  uint64_t time = 0;
  // Taken before the request and again after the answer, the machine's time brackets the logger's,
  // however long the request takes.
  const uint64_t before = machine();
  ASSERT_TRUE(comm_.getTime(time));
  EXPECT_GE(time, before);
  EXPECT_LE(time, machine());

  ASSERT_TRUE(comm_.setTime(1600000000));
  ASSERT_TRUE(comm_.getTime(time));
  EXPECT_GE(time, 1600000000u);
  EXPECT_LE(time, 1600000002u);

  // Beyond what a logger's clock shows: refused, and the clock stays.
  EXPECT_FALSE(comm_.setTime(int64_t{1} << 40));
  EXPECT_NE(lastError().find("out of range"), std::string::npos);
  ASSERT_TRUE(comm_.getTime(time));
  // The upper bound is enough: had the clock taken the refused value or gone back to the machine's
  // time, it would stand far above this.
  EXPECT_LE(time, 1600000002u);
}

TEST_F(SimLoggerState, EventsGoIntoTheReferenceDatabaseWithTheirNumbers) {
  ASSERT_TRUE(comm_.setTime(1600000000));
  // Markers count on from 7 to 8 and 9, the reset is recorded with index 0, and the next marker is
  // 1. Info events have their own count, which the reset between them leaves alone.
  const struct Step {
    uint8_t kind;
    const char* text;
    bool ok;
    uint16_t index;  // of the event added
  } steps[] = {
      {EVENT_MARKER, "", true, kRecordedMarkers + 1},
      {EVENT_MARKER, "", true, kRecordedMarkers + 2},
      {EVENT_INFO, "first note", true, 1},
      {EVENT_MARKER_CLEAR, "", true, 0},
      {EVENT_MARKER, "", true, 1},
      {EVENT_INFO, "second note", true, 2},
      // Not an event a client sets: refused, nothing added.
      {EVENT_STARTUP, "", false, 0},
      {EVENT_SHUTDOWN, "", false, 0},
  };
  std::vector<std::string> expected;
  uint64_t id = 4;
  for (const Step& step : steps) {
    EXPECT_EQ(comm_.setEvent(step.kind, step.text), step.ok) << int(step.kind);
    if (!step.ok) {
      EXPECT_NE(lastError().find("cannot be set"), std::string::npos);
      continue;
    }
    // The id advances only for accepted steps, so an event wrongly stored for a refused one would
    // show as an extra row. The first marker reads "5 3 8 ", with the empty text behind the last
    // blank.
    expected.push_back(std::to_string(++id) + " " + std::to_string(step.kind) + " " + std::to_string(step.index) + " " +
                       step.text);
  }
  std::vector<std::string> added;
  for (const RdbEvent& event : events()) {
    if (event.DataBaseEntryId <= 4) continue;
    added.push_back(std::to_string(event.DataBaseEntryId) + " " + std::to_string(event.Type) + " " +
                    std::to_string(event.TypeIndex) + " " + event.Comment);
    // At the logger's clock, not the machine's.
    EXPECT_GE(event.EventTimeUTC, uint64_t{1600000000} * 1000000);
    EXPECT_LE(event.EventTimeUTC, uint64_t{1600000010} * 1000000);
  }
  EXPECT_EQ(added, expected);
}

TEST_F(SimLoggerState, AReconfigurationInstallsTheUploadedArchiveAndTheDefaultTakesItsPlace) {
  testsupport::writeFile(rig_.ftp().local("/tmp/new.zip"), std::string("PK\x03\x04", 4) + "new");
  testsupport::writeFile(rig_.ftp().local("/tmp/notes.txt"), "no archive");
  const struct Case {
    const char* path;
    bool ok;
    const char* why;
    const char* installed;
  } cases[] = {
      {"/tmp/missing.zip", false, "no configuration archive", "current"},
      {"/tmp/notes.txt", false, "is not a zip archive", "current"},
      {"/tmp/../../new.zip", false, "no configuration archive", "current"},
      {"tmp/new.zip", false, "no configuration archive", "current"},
      {"/tmp/new.zip", true, "", "new"},
  };
  // The refused cases come first, and each must leave "current" in place; the one that succeeds
  // changes the file and so stands last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(comm_.reconfigLogger(c.path, ""), c.ok);
    if (!c.ok) {
      EXPECT_NE(lastError().find(c.why), std::string::npos);
    }
    EXPECT_EQ(testsupport::readFile(current_).substr(4), c.installed);
  }
  ASSERT_TRUE(comm_.setDefaultConfig());
  EXPECT_EQ(testsupport::readFile(current_).substr(4), "default");
  // The default archive must survive its installation: it is copied, not moved.
  EXPECT_EQ(testsupport::readFile(default_).substr(4), "default");
}

TEST_F(SimLoggerState, DeletionRemovesTheBlocksTheirFilesAndTheirShareOfTheDisk) {
  MemoryFillLevelInfo level;
  ASSERT_TRUE(comm_.getMemFillLevel(level));
  EXPECT_EQ(level.diskFillLevel, 1);  // 2 MiB of 1 GiB, rounded up

  // A reversed range is refused and deletes nothing.
  EXPECT_FALSE(comm_.deleteData({DataSpan{DataSpan::kIdRange, 2, 1, 0}}));
  EXPECT_NE(lastError().find("reversed"), std::string::npos);
  EXPECT_TRUE(fs::exists(rig_.ftp().local(blockFile(1))));

  // Both ends of a range belong to it, so 1 to 1 deletes one block.
  ASSERT_TRUE(comm_.deleteData({DataSpan{DataSpan::kIdRange, 1, 1, 0}}));
  EXPECT_FALSE(fs::exists(rig_.ftp().local(blockFile(1))));
  EXPECT_TRUE(fs::exists(rig_.ftp().local(blockFile(2))));
  ASSERT_TRUE(comm_.getMemFillLevel(level));
  // The 1 MiB left is about 0.1 percent and still rounds up to 1, so this level equals the one
  // before; the file checks above show the deletion.
  EXPECT_EQ(level.diskFillLevel, 1);

  ASSERT_TRUE(comm_.deleteAllData());
  EXPECT_FALSE(fs::exists(rig_.ftp().local(blockFile(2))));
  ASSERT_TRUE(comm_.getMemFillLevel(level));
  EXPECT_EQ(level.diskFillLevel, 0);
}

}  // namespace
}  // namespace SimLoggerStateTest
