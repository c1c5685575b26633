// The forwarder's queue over schedules of records run in virtual time (ForwardingSchedules.h):
// named schedules, each one a fault found once, and thousands of random ones by seed. Each
// keeps to the wait bound and to the time order of the records of ports whose clocks are right.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ForwardingSchedules.h"

namespace {

using namespace fqsim;

constexpr int64_t kFarAhead = 1000000000000;  // 1,000,000 s

TEST(ForwardingQueueSchedules, NamedSchedulesKeepTheWaitBoundAndTheTimeOrder) {
  // {duration (ms), {{from (ms), delay (ms)}}, ports, seed}; each port: {period (us), lag (ms),
  // jitter (us), start, stop (ms), clock off (us), clock set at (ms), by (us), stalls {from, to}
  // (ms), odd records {at (ms), kind, value}, from (ms) and by how much (ms) its records come
  // sooner, those before lost}.
  const struct {
    const char* name;
    Schedule schedule;
  } cases[] = {
      // 1,000 records/s on each port, port 0 5 ms late, port 1 150 ms late.
      {"a port's first record stamped far ahead",
       {2000,
        {{0, 200}},
        {{1000, 5, 0, 0, kForever, 0, kForever, 0, {}, {}},
         {1000, 150, 0, 0, kForever, 0, kForever, 0, {}, {}},
         {1000, 5, 0, 0, kForever, 0, kForever, 0, {}, {{0, Odd::Shift, kFarAhead}}}}}},
      {"a port whose clock runs far ahead",
       {2000,
        {{0, 200}},
        {{1000, 5, 0, 0, kForever, 0, kForever, 0, {}, {}},
         {1000, 150, 0, 0, kForever, 0, kForever, 0, {}, {}},
         {1000, 5, 0, 0, kForever, kFarAhead, kForever, 0, {}, {}}}}},
      {"a port whose only records are two far ahead",
       {2000,
        {{0, 200}},
        {{1000, 5, 0, 0, kForever, 0, kForever, 0, {}, {}},
         {1000, 150, 0, 0, kForever, 0, kForever, 0, {}, {}},
         {700000, 5, 0, 300, 1700, kFarAhead, kForever, 0, {}, {}}}}},
      // Port 0 every 500 ms on time (nothing of it waits in the queue when its next record
      // comes), port 1 1,000 records/s 200 ms late.
      {"the record after one stamped 1 us",
       {3000,
        {{0, 300}},
        {{500000, 0, 0, 0, kForever, 0, kForever, 0, {}, {{1000, Odd::Stamp, 1}}},
         {1000, 200, 0, 0, kForever, 0, kForever, 0, {}, {}}}}},
      // Random schedules that failed, shrunk.
      {"a jittery port's records when the delay falls to 1 ms",
       {1044,
        {{0, 957}, {907, 1}},
        {{148344, 130, 1406, 0, 1044, 0, kForever, 0, {}, {}},
         {7887, 10, 30436, 232, 1044, 0, kForever, 0, {}, {}}},
        804344898688166350u}},
      {"the first record 5 s ahead, the other port's record just after it",
       {231,
        {{0, 1000}},
        {{218000, 4, 0, 0, 423, 0, kForever, 0, {}, {{0, Odd::Shift, 5244516}}},
         {219743, 0, 0, 0, 290, 0, kForever, 0, {}, {}}},
        2383319508274535290u}},
      {"the record after one stamped 1 us, the other port's one record a lag later",
       {69,
        {{0, 724}},
        {{28216, 0, 0, 0, 58, 0, kForever, 0, {}, {{5, Odd::Stamp, 1}}},
         {1038508, 64, 0, 0, 1, 0, kForever, 0, {}, {}}},
        7446238985019769488u}},
      {"the record after one stamped days behind",
       {334,
        {{0, 314}},
        {{150397, 0, 0, 0, 353, 0, kForever, 0, {}, {{59, Odd::Shift, -171674169807}}},
         {91264, 51, 0, 0, 353, 0, kForever, 0, {}, {}}},
        15280825023536659956u}},
      {"a record stamped 0 while a stalled port's records wait",
       {798,
        {{0, 1000}},
        {{105194, 0, 0, 0, 1064, 0, kForever, 0, {}, {{492, Odd::Stamp, 0}}},
         {1251840, 0, 0, 0, 1, 0, kForever, 0, {}, {}},
         {549845, 0, 0, 0, 1064, 0, kForever, 0, {{74, 768}}, {}}},
        11189091525314482121u}},
      {"a record stamped days behind while a stalled port's records wait",
       {784,
        {{0, 300}},
        {{1486848, 0, 0, 0, 1, 0, kForever, 0, {}, {}},
         {118884, 0, 0, 0, 784, 0, kForever, 0, {{112, 875}}, {}},
         {56996, 0, 0, 0, 784, 0, kForever, 0, {}, {{570, Odd::Shift, -898040402357}}}},
        2307486716887261860u}},
      {"a port whose first record comes after a stall, its records further apart than the delay",
       {966,
        {{0, 200}},
        {{59912, 114, 0, 0, 859, 0, kForever, 0, {}, {}},
         {203326, 101, 0, 171, 945, 0, kForever, 0, {{258, 883}}, {}}},
        14480440575002744121u}},
      {"a slow port whose first record comes after a stall",
       {1197,
        {{0, 113}},
        {{219282, 0, 0, 762, 1179, 0, kForever, 0, {{555, 909}}, {}},
         {4912, 6, 0, 0, 1596, 0, kForever, 0, {}, {}}},
        545080157884133117u}},
      {"a port whose first record is stamped a second behind",
       {291,
        {{0, 35}},
        {{55532, 0, 8113, 0, 345, 0, kForever, 0, {}, {}},
         {127872, 0, 0, 150, 285, 0, kForever, 0, {}, {{150, Odd::Shift, -1158580}}}},
        14928499134102890744u}},
      {"a port whose first record is stamped 4 s ahead, the delay lowered to 15 ms",
       {337,
        {{0, 402}, {290, 15}},
        {{70080, 9, 0, 204, 327, 0, kForever, 0, {}, {{204, Odd::Shift, 4026628}}},
         {57656, 15, 519, 0, 112, 0, kForever, 0, {}, {}},
         {90994, 12, 12355, 0, 450, 0, kForever, 0, {}, {}}},
        381033326788721729u}},
      {"a port whose first record is stamped 1 us, beside ports that send one record",
       {19,
        {{0, 195}},
        {{1239296, 28, 0, 0, 1, 0, kForever, 0, {}, {}},
         {1457408, 32, 0, 0, 1, 0, kForever, 0, {}, {}},
         {16640, 0, 0, 0, 31, 0, kForever, 0, {}, {{0, Odd::Stamp, 1}}}},
        18319255655035217282u}},
      {"a port whose first record is stamped 0",
       {65,
        {{0, 73}},
        {{1301248, 0, 0, 0, 0, 0, kForever, 0, {}, {}},
         {1830912, 55, 0, 0, 1, 0, kForever, 0, {}, {}},
         {48076, 0, 0, 0, 97, 0, kForever, 0, {}, {{0, Odd::Stamp, 0}}}},
        5972683714497155336u}},
      {"two records stamped 1 us in a row after a port's first one",
       {121,
        {{0, 33}},
        {{68104, 0, 0, 0, 135, 0, kForever, 0, {}, {{3, Odd::Stamp, 0}}},
         {93839, 7, 0, 0, 135, 0, kForever, 0, {}, {}},
         {32941, 0, 0, 0, 135, 0, kForever, 0, {}, {{17, Odd::Stamp, 1}, {45, Odd::Stamp, 1}}}},
        7797759045230670810u}},
      {"a port's first two records stamped 0 and 1 us, a delay of 13 ms",
       {51,
        {{0, 13}},
        {{8704, 0, 0, 0, 51, 0, kForever, 0, {}, {{0, Odd::Stamp, 0}, {8, Odd::Stamp, 1}}},
         {21540, 0, 0, 0, 51, 0, kForever, 0, {}, {{9, Odd::Stamp, 1}}}},
        14803904623617175745u}},
      {"a port's two last records stamped 1 us",
       {435,
        {{0, 76}},
        {{32606, 0, 0, 268, 363, 0, kForever, 0, {}, {{293, Odd::Stamp, 1}, {326, Odd::Stamp, 1}}},
         {1277824, 0, 0, 0, 1, 0, kForever, 0, {}, {}},
         {86774, 10, 0, 0, 516, 0, kForever, 0, {}, {}}},
        17253102671792698265u}},
      {"a record 1.1 s ahead of its port, within the raised delay of a silent port's lateness",
       {1176,
        {{0, 0}, {242, 491}, {844, 952}},
        {{14790, 375, 0, 0, 1046, 0, kForever, 0, {}, {}},
         {17848, 358, 0, 54, 1494, 0, kForever, 0, {}, {{54, Odd::Shift, 1111274}}},
         {139588, 0, 0, 0, 523, 0, kForever, 0, {}, {}}},
        2846450278527513215u}},
      {"a fast jittery port's record 1.2 s ahead while its lateness moves",
       {256,
        {{0, 940}},
        {{192848, 0, 0, 0, 361, 0, kForever, 0, {}, {}},
         {637, 547, 8021, 0, 170, 0, kForever, 0, {}, {{147, Odd::Shift, 1249358}}}},
        4824418147287339543u}},
      {"ports that sent one record each, sooner than the one that sent more",
       {229,
        {{0, 120}},
        {{1669340, 14, 0, 162, 163, 0, kForever, 0, {}, {}},
         {2309556, 0, 0, 174, 175, 0, kForever, 0, {}, {}},
         {53004, 230, 0, 0, 107, 0, kForever, 0, {}, {}}},
        949938210651807324u}},
      {"the port with the least lateness sets its clock back for good",
       {484,
        {{0, 808}},
        {{1646080, 0, 0, 0, 1, -237070089613, kForever, 0, {}, {}},
         {27912, 0, 0, 0, 646, 0, 196, -10217588, {}, {}},
         {23184, 8, 0, 0, 40, 0, kForever, 0, {}, {}}},
        8040621841792350387u}},
      {"records queued before their port's clock was set back",
       {51,
        {{0, 555}},
        {{1766784, 0, 28020, 0, 1, 0, kForever, 0, {}, {}},
         {1084576, 0, 0, 0, 1, 0, kForever, 0, {}, {}},
         {11142, 0, 0, 0, 65, 0, 15, -649034995, {}, {}}},
        10192478946845021092u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run(c.schedule);
    EXPECT_EQ(outcome.fault, "");
    // The order was at stake for two records at least.
    EXPECT_GE(outcome.ordered, 2u);
  }
}

// Random schedules by seed (KRNX_SCHEDULE_SEED moves the first one); a failing seed prints its
// schedule as a row for the table above.
TEST(ForwardingQueueSchedules, RandomSchedulesKeepTheWaitBoundAndTheTimeOrder) {
  constexpr uint64_t kSeeds = 2000;
  const char* first = std::getenv("KRNX_SCHEDULE_SEED");
  const uint64_t firstSeed = first != nullptr ? std::strtoull(first, nullptr, 10) : 1;
  size_t failed = 0;
  size_t records = 0;
  size_t ordered = 0;
  for (uint64_t seed = firstSeed; seed < firstSeed + kSeeds; ++seed) {
    const Schedule schedule = randomSchedule(seed);
    const Outcome outcome = run(schedule);
    records += outcome.records;
    ordered += outcome.ordered;
    if (outcome.fault.empty()) continue;
    if (++failed <= 5) ADD_FAILURE() << "seed " << seed << ": " << outcome.fault << "\n" << describe(schedule);
  }
  EXPECT_EQ(failed, 0u) << "of " << kSeeds << " seeds from " << firstSeed;
  // The schedules put the order at stake for a good part of their records.
  EXPECT_GT(ordered, records / 4);
  RecordProperty("records", std::to_string(records));
  RecordProperty("ordered", std::to_string(ordered));
}

}  // namespace
