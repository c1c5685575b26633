// The description readers' log, the whole-file read for text readers, and the result listings.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "busdb/CanDBMessage.h"
#include "busdb/CanFDPositionField.h"
#include "busdb/CanPositionField.h"
#include "busdb/EthernetDBSignal.h"
#include "busdb/EthernetPduPositionField.h"
#include "busdb/FlexRayDBSignal.h"
#include "busdb/FlexRayPduPositionField.h"
#include "busdb/ParserLogger.h"
#include "busdb/ResultDump.h"
#include "client/base/LibraryTempFolder.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace parserlog_model_test {

// ---- log

TEST(ParserLog, BannerIsOneInfoLineWithItsLineBreak) {
  testsupport::LogCapture log;
  Parser::Logger::logErrorString("createEthernetDBFramesForFile :\n");
  const std::vector<std::string> lines = log.take();
  // The message counts as one captured entry although it holds a line break of its own; entries
  // are not split at the break.
  ASSERT_EQ(1u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("[INFO][][][TID="));
  EXPECT_NE(std::string::npos,
            lines[0].find("][Parser::Logger::logErrorString] createEthernetDBFramesForFile :\n"));
}

TEST(ParserLog, ProblemLevelsPickTheLineLevelAndTheMark) {
  struct Case {
    int32_t level;
    const char* tag;
    const char* mark;
  };
  // Level 0 is an error and 1 a warning; 2 and the out-of-range values 7 and -1 come out as info,
  // so an unknown level is still logged and not dropped.
  const Case cases[] = {{0, "[ERROR][][]", "[E] "}, {1, "[WARNING][][]", "[W] "}, {2, "[INFO][][]", "[I] "},
                        {7, "[INFO][][]", "[I] "},  {-1, "[INFO][][]", "[I] "}};
  testsupport::LogCapture log;
  for (const Case& c : cases) {
    Parser::Logger::logProblem(c.level, "Unknown element X");
    // take() has to hand over the lines and forget them: if it kept them, the second round would
    // find two lines and stop at the assertion below.
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(1u, lines.size()) << c.level;
    EXPECT_NE(std::string::npos, lines[0].find(c.tag)) << lines[0];
    EXPECT_NE(std::string::npos,
              lines[0].find(std::string("[Parser::Logger::logProblem] ") + c.mark + "Unknown element X"))
        << lines[0];
  }
}

TEST(ParserLog, ThreadsMeetingOnFirstUseGetTheSameLogger) {
  constexpr int kThreads = 8;
  // Sized before the threads start, so no element moves while they write, and thread i touches
  // nothing but seen[i]; that is why no lock is needed.
  std::vector<Parser::Logger*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&seen, i] { seen[i] = &Parser::Logger::getInstance(); });
  // Joining comes before the comparison because it makes the threads' writes visible here.
  for (std::thread& t : threads) t.join();
  for (Parser::Logger* logger : seen) EXPECT_EQ(&Parser::Logger::getInstance(), logger);
}

TEST(ParserTextFile, WholeFileEndsWithOneNulByte) {
  testsupport::TempDir dir;
  // The length 3 is given because a string built from the bare literal would end at the embedded
  // zero byte.
  testsupport::writeFile(dir.path() / "three", std::string("a\0b", 3));
  testsupport::writeFile(dir.path() / "empty", "");
  // These two old bytes must not survive a successful read: the last comparison expects exactly
  // the three bytes of the file and the added zero.
  std::vector<uint8_t> buffer{9, 9};
  EXPECT_FALSE(Parser::readTextFile(dir.file("empty"), buffer));
  EXPECT_FALSE(Parser::readTextFile(dir.file("missing"), buffer));
  std::filesystem::create_directory(dir.path() / "folder");
  EXPECT_FALSE(Parser::readTextFile(dir.file("folder"), buffer));
  ASSERT_TRUE(Parser::readTextFile(dir.file("three"), buffer));
  EXPECT_EQ((std::vector<uint8_t>{'a', 0, 'b', 0}), buffer);
}

// ---- result listings

// A PDU as the Ethernet database holds one: its key is its PDU id.
class TestPdu : public DBMessage<EthernetDBSignal> {
 public:
  TestPdu(std::string name, uint64_t pduId, uint8_t length) : pduId_(pduId) {
    setName(std::move(name));
    setLength(length);
  }
  uint64_t getId() const override { return pduId_; }

 private:
  uint64_t pduId_;
};

// A FlexRay frame with the schedule getters the listing reads.
class TestFrame : public DBMessage<FlexRayDBSignal> {
 public:
  TestFrame(std::string name, int32_t slot, uint8_t baseCycle, int32_t repetition)
      : slot_(slot), baseCycle_(baseCycle), repetition_(repetition) {
    setName(std::move(name));
  }
  // Going through 32 bits first keeps a negative slot from widening to 64 ones: -1 would give
  // 0xFFFFFFFF.
  uint64_t getId() const override { return static_cast<uint32_t>(slot_); }
  uint32_t getSlotId() const { return static_cast<uint32_t>(slot_); }
  uint8_t getBaseCycle() const { return baseCycle_; }
  int32_t getCycleRepetition() const { return repetition_; }

 private:
  int32_t slot_;
  uint8_t baseCycle_;
  int32_t repetition_;
};

template <class Signal>
std::shared_ptr<Signal> named(const std::string& name) {
  auto s = std::make_shared<Signal>();
  s->setName(name);
  return s;
}

std::shared_ptr<EthernetDBSignal> ethernetSignal(const std::string& name, std::vector<uint64_t> pduIds) {
  auto s = named<EthernetDBSignal>(name);
  int32_t start = 0;
  // Start bits count up from 0, so {0x2, 0x1} places the signal in PDU 0x2 at bit 0 and in PDU 0x1
  // at bit 1.
  for (uint64_t id : pduIds) s->addPositionField(std::make_unique<EthernetPduPositionField>(start++, "P", "E", id));
  return s;
}

// GoogleTest builds a fresh fixture object for each test, and with it a listing folder of its own.
// The folder setting is shared by the whole process, hence the set before and the reset after:
// SetUp runs once dir_ exists, TearDown while it still does.
class ResultListing : public ::testing::Test {
 protected:
  void SetUp() override { LibraryTempFolder::set(dir_.str()); }
  void TearDown() override { LibraryTempFolder::set(""); }
  std::string listing() const { return testsupport::readFile(dir_.path() / "Result.txt"); }
  // Files of the folder other than the listing: a temporary file left behind would show here.
  std::vector<std::string> strays() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().filename() != "Result.txt") names.push_back(e.path().filename().string());
    return names;
  }
  testsupport::TempDir dir_;
};

TEST_F(ResultListing, EthernetPdusWithTheirSignalsGroupedByPdu) {
  TestPdu status("Status", 0x1A, 8);
  status.addSignal(ethernetSignal("b", {0x1A}));
  status.addSignal(ethernetSignal("a", {0x1A}));
  TestPdu big("Big", 0x123456789AULL, 64);
  big.addSignal(ethernetSignal("x", {0x2, 0x1}));  // one name line per placement
  // Upper case sorts before lower case, so PDU 0x2 lists B, a, x. The groups follow the PDU id:
  // 0x1, holding x alone, comes first although x was placed there second.
  big.addSignal(ethernetSignal("B", {0x2}));
  big.addSignal(ethernetSignal("a", {0x2}));
  TestPdu none("Bare", 7, 0);
  // A signal without a placement belongs to no group: "Bare" shows no signal lines, and the signal
  // is missing from the total of 2 + 1 + 3 = 6 name lines.
  auto canOnly = named<EthernetDBSignal>("c");
  none.addSignal(canOnly);
  // The PDUs keep the order of this list, not that of their ids. Ids are padded to eight hex
  // digits, and longer ones are printed in full.
  ResultDump::writeEthernetResultDump({&status, &big, &none});
  EXPECT_EQ(
      "PDU Status ID 0x0000001a\n"
      "\t DLC: 8\n"
      "\t Signals: 2\n"
      "\t\ta\n"
      "\t\tb\n"
      "PDU Big ID 0x123456789a\n"
      "\t DLC: 64\n"
      "\t Signals: 1\n"
      "\t\tx\n"
      "\t Signals: 3\n"
      "\t\tB\n"
      "\t\ta\n"
      "\t\tx\n"
      "PDU Bare ID 0x00000007\n"
      "\t DLC: 0\n"
      "Total signals: 6\n",
      listing());
  EXPECT_TRUE(strays().empty());
}

TEST_F(ResultListing, EmptyListGivesTheTotalAloneAndReplacesTheEarlierListing) {
  TestPdu status("Status", 0x1A, 8);
  status.addSignal(ethernetSignal("a", {0x1A}));
  ResultDump::writeEthernetResultDump({&status});
  // A call with nothing to list must still write the file; skipping it or appending would leave
  // the "Status" lines in place.
  ResultDump::writeEthernetResultDump({});
  EXPECT_EQ("Total signals: 0\n", listing());
  EXPECT_TRUE(strays().empty());
}

TEST_F(ResultListing, CanAndFlexRayListingsGroupTheirPduPlacements) {
  CanDBMessage engine;
  engine.setId(0x123);
  engine.setName("Engine");
  auto rpm = named<CanDBSignal>("Rpm");
  rpm->addPositionField(std::make_unique<CanFDPositionField>(0, "Engine", "E", 0x123, 1, 0x2A));
  auto plain = named<CanDBSignal>("Plain");
  // A plain CAN placement carries no PDU id, so the listing leaves this signal out.
  plain->addPositionField(std::make_unique<CanPositionField>(0, "Engine", "E", 0x123, 1));
  engine.addSignal(rpm);
  engine.addSignal(plain);
  ResultDump::writeCanResultDump({&engine});
  EXPECT_EQ("Engine 0x123\n\t PDU 0x2a Signals: 1\n\t\tRpm\n", listing());

  TestFrame frame("Brake", 0x1F, 2, -1);
  auto pressure = named<FlexRayDBSignal>("Pressure");
  // The placement has repetition 4 and the frame -1; the heading shows ffffffff, the frame's value
  // read as 32 unsigned bits.
  pressure->addPositionField(std::make_unique<FlexRayPduPositionField>(8, "Brake", "E", 2, 4, 0x1F, 0, true, 3, 0x10));
  frame.addSignal(pressure);
  ResultDump::writeFlexRayResultDump(std::vector<TestFrame*>{&frame});
  EXPECT_EQ("Brake S 0x1f C 2 R ffffffff\n\t PDU 0x10 Signals: 1\n\t\tPressure\n", listing());
  EXPECT_TRUE(strays().empty());
}

TEST(ResultListingFolder, ByDefaultTheListingGoesIntoAPrivateFolderOfTheUser) {
  testsupport::TempDir tmp;
  testsupport::ScopedEnv env("TMPDIR", tmp.str());
  LibraryTempFolder::set("");
  const std::string folder = ResultDump::folder();
  ASSERT_FALSE(folder.empty());
  // With a start limit of 0, rfind can match at the very beginning only, so a result of 0 means
  // that the folder lies under TMPDIR.
  EXPECT_EQ(0u, folder.rfind(tmp.str() + "/", 0)) << folder;
  // The struct keyword is required, because the function stat hides the type of the same name.
  struct stat status {};
  ASSERT_EQ(0, ::stat(folder.c_str(), &status));
  // The mask drops the file type bits that st_mode carries beside the permissions.
  EXPECT_EQ(0700u, status.st_mode & 0777u);
  ResultDump::writeEthernetResultDump({});
  // The file name is appended directly, so the folder string has to end with its separator.
  EXPECT_EQ("Total signals: 0\n", testsupport::readFile(folder + "Result.txt"));
  struct stat file {};
  ASSERT_EQ(0, ::stat((folder + "Result.txt").c_str(), &file));
  EXPECT_EQ(0u, file.st_mode & 0077u);  // no access for others
}

TEST(ResultListingFolder, AFolderThatCannotTakeTheFileGetsNothingAndNothingFails) {
  testsupport::TempDir dir;
  // Two levels of this path do not exist. The writer must neither create them nor throw.
  LibraryTempFolder::set(dir.file("missing/deeper"));
  ResultDump::writeEthernetResultDump({});
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  LibraryTempFolder::set("");
}

}  // namespace parserlog_model_test
