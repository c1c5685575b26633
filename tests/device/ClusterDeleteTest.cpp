// Deletion over a cluster: cluster blocks mapped onto the members' own database ids, the
// members' rights settled first, then the members deleting side by side; against three
// simulated loggers on 127.0.0.2 to .4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/ClusterSpanMapper.h"
#include "device/ClusterTestSupport.h"
#include "device/base/PasswordHandler.h"
#include "device/QLXDeviceInterface.h"
#include "protocol/QDPRequestRmData.h"
#include "platform/Clock.h"
#include "rdb/QLXRdbWrapper.h"

namespace ClusterDeleteTest {
namespace {

using clustertest::SimCluster;

// One trace block: database id, module name, folder, file name, recording start.
struct Block {
  uint64_t id;
  std::string module;
  std::string folder;
  std::string name;
  uint64_t start;
  int64_t clusterOffset = 0;
};

RdbTraceBlockTbl tableOf(const std::vector<Block>& blocks) {
  RdbTraceBlockTbl table;
  for (const Block& b : blocks) {
    RdbTraceBlock t;
    t.DataBaseEntryId = b.id;
    t.LoggerModuleName = RdbText(b.module);
    t.FilePath = RdbText(b.folder);
    t.FileName = b.name;
    t.DataStartTimeUTC = b.start;
    t.DataEndTimeUTC = b.start + 10;
    t.setQlxTimeOffset(b.clusterOffset);
    table.push_back(t);
  }
  return table;
}

std::shared_ptr<const RdbTraceBlockTbl> shared(const std::vector<Block>& blocks) {
  return std::make_shared<const RdbTraceBlockTbl>(tableOf(blocks));
}

std::vector<std::pair<uint64_t, uint64_t>> pairsOf(const std::vector<DataSpan>& spans) {
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  for (const DataSpan& s : spans) {
    EXPECT_EQ(s.type, DataSpan::kIdRange);
    pairs.emplace_back(s.start, s.end);
  }
  return pairs;
}

// ---- mapping cluster blocks onto member ids ---------------------------------------------------

TEST(ClusterSpanMapping, TwinsBecomeRunsOfMemberIds) {
  using Spans = std::vector<std::pair<uint64_t, uint64_t>>;
  // Member 12's own blocks, and one block of member 123 with the same file name and start.
  const std::vector<Block> own12 = {{10, "CAN_1", "s1/", "a.qdt", 100}, {11, "CAN_1", "s1/", "b.qdt", 200},
                                    {12, "CAN_1", "s1/", "c.qdt", 300}, {15, "CAN_1", "s1/", "x.qdt", 400},
                                    {20, "CAN_1", "s2/", "d.qdt", 500}, {21, "CAN_1", "s3/", "d.qdt", 500},
                                    {22, "CAN_1", "s2/", "e.qdt", 900}};
  const std::vector<Block> own123 = {{7, "CAN_2", "s1/", "a.qdt", 100}};
  struct Case {
    const char* name;
    std::vector<std::vector<Block>> requests;  // the cluster blocks of each requested span
    Spans spans12;
    Spans spans123;
  };
  const Case cases[] = {
      {"runs cut at gaps, in id order",
       {{{104, "CAN_1|12", "s2/", "d.qdt", 500}, {101, "CAN_1|12", "s1/", "a.qdt", 100},
         {103, "CAN_1|12", "s1/", "c.qdt", 300}, {102, "CAN_1|12", "s1/", "b.qdt", 200}}},
       {{10, 12}, {20, 20}},
       {}},
      {"the number after the bar is the whole number",
       {{{101, "CAN_2|123", "s1/", "a.qdt", 100}, {102, "CAN_1|012", "s1/", "a.qdt", 100},
         {103, "CAN_1|12 ", "s1/", "a.qdt", 100}, {104, "CAN_1", "s1/", "a.qdt", 100}}},
       {},
       {{7, 7}}},
      {"same name in another folder or section is another block",
       {{{104, "CAN_1|12", "s3/", "d.qdt", 500}, {105, "CAN_1|12", "s2/", "e.qdt", 500},
         {106, "CAN_1|12", "s9/", "a.qdt", 100}}},
       {{21, 21}},
       {}},
      {"the cluster offset is taken off the start",
       {{{104, "CAN_1|12", "s2/", "e.qdt", 950, 50}, {105, "RCPalmoServer|12", "s1/", "x.qdt", 400, 50}}},
       {{15, 15}, {22, 22}},
       {}},
      {"two requests give one list in request order",
       {{{104, "CAN_1|12", "s2/", "e.qdt", 900}}, {{101, "CAN_1|12", "s1/", "a.qdt", 100}}},
       {{22, 22}, {10, 10}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterSpanMapper mapper;
    mapper.addMember(12, shared(own12));
    mapper.addMember(123, shared(own123));
    for (const auto& request : c.requests) mapper.map(tableOf(request));
    EXPECT_EQ(pairsOf(mapper.spansOf(0)), c.spans12);
    EXPECT_EQ(pairsOf(mapper.spansOf(1)), c.spans123);
  }
}

// The mapping meets tens of thousands of blocks: its work grows like n log n, not n².
TEST(ClusterSpanMapping, WorkGrowsNearLinearly) {
  const auto work = [](size_t n) {
    std::vector<Block> own;
    std::vector<Block> cluster;
    for (size_t i = 0; i < n; ++i) {
      const std::string name = "f" + std::to_string(i % 97) + ".qdt";
      own.push_back({i + 1, "CAN_1", "s" + std::to_string(i / 97) + "/", name, 1000 + i});
      cluster.push_back({n - i, "CAN_1|5", "s" + std::to_string(i / 97) + "/", name, 1000 + i});
    }
    ClusterSpanMapper mapper;
    mapper.addMember(5, shared(own));
    mapper.map(tableOf(cluster));
    EXPECT_EQ(pairsOf(mapper.spansOf(0)), (std::vector<std::pair<uint64_t, uint64_t>>{{1, n}}));
    return static_cast<double>(mapper.comparisons());
  };
  const double small = work(5000);
  const double large = work(40000);
  // n log n gives about 9.8 for eight times the blocks; n² would give 64.
  EXPECT_LT(large / small, 12.0) << small << " " << large;
}

// ---- deletion against the simulated loggers ---------------------------------------------------

using membertest::shownTexts;

// The spans of every deletion request a logger received, request by request.
std::vector<std::vector<std::pair<uint64_t, uint64_t>>> deletions(SimCluster& cluster, size_t i) {
  cluster.requestCount(i, 0x03);  // every request before it has arrived
  std::vector<std::vector<std::pair<uint64_t, uint64_t>>> all;
  for (const auto& r : simlogger::requestsOf(cluster.logger(i).records())) {
    if (r.protocolId() == 0x03) all.push_back(membertest::deletedSpans(r));
  }
  return all;
}

const char* const kDeleteRules = "request 0x08 ok\nrequest 0x03 ok\n";

// The pause after closing trace files runs fast; the clock outlives the loggers' members.
class ClusterDelete : public ::testing::Test {
 protected:
  ClusterDelete() : clock_(fast_) {}
  void TearDown() override {
    const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
    PasswordHandler::passwordFiles().clear();
  }

  platform::FastClock fast_{50.0};
  platform::ScopedClock clock_;
};

// Cluster blocks of members 12 and 13 over ids 100..; member 14 holds blocks the request does
// not reach, and a same-named block of member 12 in another folder stays.
TEST_F(ClusterDelete, SpansReachTheLoggersInTheirOwnIds) {
  SimCluster cluster({{"12", kDeleteRules}, {"13", kDeleteRules}, {"14", kDeleteRules}});
  cluster.member(0).getRdbWrapper().setTables(
      tableOf({{10, "CAN_1", "s1/", "a.qdt", 100}, {11, "CAN_1", "s1/", "b.qdt", 200},
               {12, "CAN_1", "s2/", "a.qdt", 100}, {20, "CAN_1", "s1/", "c.qdt", 300}}),
      {});
  cluster.member(1).getRdbWrapper().setTables(tableOf({{4, "LIN_1", "s1/", "l.qdt", 150}}), {});
  cluster.member(2).getRdbWrapper().setTables(tableOf({{9, "CAN_1", "s1/", "z.qdt", 150}}), {});
  cluster.device().getClusterRdb().setTables(
      tableOf({{100, "CAN_1|12", "s1/", "a.qdt", 100}, {101, "LIN_1|13", "s1/", "l.qdt", 150},
               {102, "CAN_1|12", "s1/", "b.qdt", 200}, {103, "CAN_1|12", "s1/", "c.qdt", 300},
               {110, "CAN_1|14", "s1/", "z.qdt", 150}}),
      {});
  const DataSpan request{DataSpan::kIdRange, 100, 103, 0};
  ASSERT_TRUE(cluster.device().deleteData(1, &request)) << cluster.lastError();

  using Requests = std::vector<std::vector<std::pair<uint64_t, uint64_t>>>;
  EXPECT_EQ(deletions(cluster, 0), (Requests{{{10, 11}, {20, 20}}}));
  EXPECT_EQ(deletions(cluster, 1), (Requests{{{4, 4}}}));
  EXPECT_EQ(deletions(cluster, 2), Requests{});
  const std::vector<std::string> events = cluster.events().events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "participation 14 0"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "participation 12 0"), 0);

  // A time span reaches the blocks recording in it; a span of unknown type reaches none.
  const DataSpan more[] = {{DataSpan::kTimeSpan, 295, 305, 0}, {7, 0, ~uint64_t{0}, 0}};
  ASSERT_TRUE(cluster.device().deleteData(2, more)) << cluster.lastError();
  EXPECT_EQ(deletions(cluster, 0), (Requests{{{10, 11}, {20, 20}}, {{20, 20}}}));
  EXPECT_EQ(deletions(cluster, 1).size(), 1u);

  // Nothing asked: nobody deletes, and that is no failure.
  EXPECT_TRUE(cluster.device().deleteData(0, nullptr));
  EXPECT_EQ(deletions(cluster, 0).size(), 2u);
}

// A member list longer than one request can carry goes in several requests.
TEST_F(ClusterDelete, LongSpanListsAreSplit) {
  SimCluster cluster({{"12", kDeleteRules}, {"13", kDeleteRules}});
  constexpr size_t kSpans = QDPRequestRmData::kMaxSpansPerRequest + 10;
  std::vector<Block> own;
  std::vector<Block> merged;
  for (size_t i = 0; i < kSpans; ++i) {
    // Every other id: each twin is a span of its own.
    own.push_back({2 * i + 2, "CAN_1", "s/", "b" + std::to_string(i), 1000 + i});
    merged.push_back({i + 1, "CAN_1|12", "s/", "b" + std::to_string(i), 1000 + i});
  }
  cluster.member(0).getRdbWrapper().setTables(tableOf(own), {});
  cluster.device().getClusterRdb().setTables(tableOf(merged), {});
  const DataSpan request{DataSpan::kIdRange, 1, kSpans, 0};
  ASSERT_TRUE(cluster.device().deleteData(1, &request)) << cluster.lastError();
  const auto requests = deletions(cluster, 0);
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(requests[0].size(), QDPRequestRmData::kMaxSpansPerRequest);
  ASSERT_EQ(requests[1].size(), 10u);
  EXPECT_EQ(requests[0].front(), (std::pair<uint64_t, uint64_t>{2, 2}));
  EXPECT_EQ(requests[1].back(), (std::pair<uint64_t, uint64_t>{2 * kSpans, 2 * kSpans}));
}

// Protection on for one member whose user has no right: nothing is deleted anywhere, and the
// interface's last error stays as it was (the member keeps the reason).
TEST_F(ClusterDelete, MissingRightOnOneMemberDeletesNothing) {
  SimCluster cluster({{"12", kDeleteRules}, {"13", kDeleteRules}, {"14", kDeleteRules}});
  cluster.member(0).getRdbWrapper().setTables(tableOf({{10, "CAN_1", "s/", "a", 100}}), {});
  cluster.member(2).getRdbWrapper().setTables(tableOf({{30, "CAN_1", "s/", "c", 100}}), {});
  cluster.device().getClusterRdb().setTables(
      tableOf({{1, "CAN_1|12", "s/", "a", 100}, {2, "CAN_1|14", "s/", "c", 100}}), {});
  {
    const std::lock_guard<std::mutex> lock(PasswordHandler::tableMutex());
    PasswordHandler::passwordFiles()[14].protectionActive = true;
  }
  const DataSpan request{DataSpan::kIdRange, 1, 2, 0};
  EXPECT_FALSE(cluster.device().deleteData(1, &request));
  EXPECT_EQ(cluster.lastError(), "0 ");
  EXPECT_FALSE(cluster.device().deleteAllData());
  EXPECT_EQ(cluster.lastError(), "0 ");
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(deletions(cluster, i).empty()) << i;
  std::string text;
  EXPECT_EQ(cluster.member(2).takeLastError(text), QLXMember::kErrorNoPermission);
}

// The second member fails: the third still deletes, every logger shows the failure and the
// interface reports the second member's error.
TEST_F(ClusterDelete, DeleteAllGoesOnPastAFailingMember) {
  SimCluster cluster({{"12", kDeleteRules},
                      {"13", "request 0x08 ok\nrequest 0x03 error 9 disk locked\n"},
                      {"14", kDeleteRules}});
  EXPECT_FALSE(cluster.device().deleteAllData());
  EXPECT_NE(cluster.lastError().find("disk locked"), std::string::npos) << cluster.lastError();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(deletions(cluster, i).size(), 1u) << i;
    EXPECT_EQ(shownTexts(cluster.logger(i), 2),
              (std::vector<std::string>{"Delete data...", "Data deletion       failed"}))
        << i;
  }
}

TEST_F(ClusterDelete, NotConnectedOrNothingAsked) {
  SimCluster cluster({{"12", kDeleteRules}, {"13", kDeleteRules}}, false);
  // Sections: nothing asked is done, connected or not.
  EXPECT_TRUE(cluster.device().deleteSectionsByStartUpIds(0, nullptr));
  cluster.sim(1).logger().command("restart never");
  const DataSpan request{DataSpan::kIdRange, 1, 2, 0};
  EXPECT_FALSE(cluster.device().deleteData(1, &request));
  EXPECT_EQ(cluster.lastError(), "2 ");
  EXPECT_FALSE(cluster.device().deleteAllData());
  EXPECT_EQ(cluster.lastError(), "2 ");
}

// Whole sections by the cluster's start-up ids: each member deletes from its own start-up id to
// its own section end (-1 without one); a member without a section takes no part.
TEST_F(ClusterDelete, SectionsByStartUpIdsInTheMembersOwnIds) {
  SimCluster cluster({{"12", kDeleteRules}, {"13", kDeleteRules}, {"14", kDeleteRules}});
  const auto event = [](uint64_t id, eventid_t type, const std::string& comment) {
    RdbEvent e;
    e.DataBaseEntryId = id;
    e.Type = type;
    e.EventTimeUTC = id * 10;
    e.Comment = comment;
    return e;
  };
  cluster.member(0).getRdbWrapper().setTables(tableOf({{6, "CAN_1", "s/", "a", 60}}),
                                              {event(5, EVENT_STARTUP, ""), event(8, EVENT_SHUTDOWN, "")});
  cluster.member(1).getRdbWrapper().setTables(tableOf({{41, "CAN_1", "s/", "b", 410}}), {event(40, EVENT_STARTUP, "")});
  cluster.device().getClusterRdb().setTables(
      tableOf({{4, "CAN_1|12", "s/", "a", 60}, {5, "CAN_1|13", "s/", "b", 410}}),
      {event(1, EVENT_STARTUP, ""), event(2, EVENT_INFO, "x|12|FAKE|OriginalStartupId:5"),
       event(3, EVENT_INFO, "x|13|FAKE|OriginalStartupId:40"), event(9, EVENT_SHUTDOWN, "")});
  const uint64_t ids[] = {1};
  ASSERT_TRUE(cluster.device().deleteSectionsByStartUpIds(1, ids)) << cluster.lastError();
  using Requests = std::vector<std::vector<std::pair<uint64_t, uint64_t>>>;
  EXPECT_EQ(deletions(cluster, 0), (Requests{{{5, 8}}}));
  EXPECT_EQ(deletions(cluster, 1), (Requests{{{40, ~uint64_t{0}}}}));
  EXPECT_EQ(deletions(cluster, 2), Requests{});
  const std::vector<std::string> events = cluster.events().events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "participation 14 0"), 1);
}

}  // namespace
}  // namespace ClusterDeleteTest
