// The forwarder's queue: records come out by time stamp, equal ones in the order they came,
// whether they joined in order, out of order or both, across growth of its storage; it knows
// when the record that has waited longest came; and its release rule keeps two ports' records
// in time order around records stamped far ahead or at 0, none waiting longer than the delay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "StreamingRecords.h"
#include "messages/can/CANTraceMessageBase.h"
#include "streaming/ForwardingQueue.h"
#include "streaming/StreamingMessageTypes.h"

namespace {

using namespace streamtest;

// A record whose CAN identifier (an extended one, with room for thousands) tells which one it is.
ForwardedMessage record(uint64_t time, uint32_t id, uint64_t arrivalMs = 0) {
  ForwardedMessage forwarded;
  forwarded.port = 1;
  forwarded.arrivalMs = arrivalMs;
  forwarded.message = decode(canRecord(0, id | 0x80000000u, time));
  return forwarded;
}

// The same on a port of mainboard 26.
ForwardedMessage recordOf(int32_t port, uint64_t time, uint32_t id, uint64_t arrivalMs) {
  ForwardedMessage forwarded = record(time, id, arrivalMs);
  forwarded.port = port;
  forwarded.mainboardNumber = 26;
  return forwarded;
}

uint32_t idOf(const ForwardedMessage& forwarded) {
  return static_cast<const CANTraceMessageBase&>(*forwarded.message).getId();
}

// Pushes (time, id) pairs, taking one out after each push where pops says so; the ids in the
// order they came out, the rest taken at the end.
std::vector<uint32_t> run(const std::vector<std::pair<uint64_t, uint32_t>>& pushes, const std::vector<bool>& pops = {}) {
  ForwardingQueue queue;
  std::vector<uint32_t> out;
  for (size_t i = 0; i < pushes.size(); ++i) {
    queue.push(record(pushes[i].first, pushes[i].second));
    if (i < pops.size() && pops[i]) out.push_back(idOf(queue.pop()));
  }
  while (!queue.empty()) {
    EXPECT_EQ(idOf(queue.front()), idOf(queue.front()));
    out.push_back(idOf(queue.pop()));
  }
  return out;
}

TEST(ForwardingQueue, RecordsLeaveByTimeStampAndEqualOnesInTheOrderTheyCame) {
  registerStreamingMessageTypes();
  const struct {
    const char* name;
    std::vector<std::pair<uint64_t, uint32_t>> pushes;
    std::vector<bool> pops;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"in order", {{10, 1}, {20, 2}, {30, 3}}, {}, {1, 2, 3}},
      {"reversed", {{30, 3}, {20, 2}, {10, 1}}, {}, {1, 2, 3}},
      {"equal stamps in order", {{10, 1}, {10, 2}, {10, 3}}, {}, {1, 2, 3}},
      // 2 and 4 are older than the newest record queued in order: equal to 5 and 3 they still
      // leave after them, as they came later.
      {"equal stamps out of order", {{10, 1}, {30, 3}, {20, 5}, {10, 2}, {20, 4}}, {}, {1, 2, 5, 4, 3}},
      {"interleaved ports", {{10, 1}, {40, 4}, {20, 2}, {50, 5}, {30, 3}, {60, 6}}, {}, {1, 2, 3, 4, 5, 6}},
      {"taken out while filling", {{10, 1}, {30, 3}, {20, 2}, {40, 4}}, {true, false, true}, {1, 2, 3, 4}},
      {"older than one already out", {{20, 2}, {10, 1}, {30, 3}}, {true}, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.pushes, c.pops), c.expected);
  }
}

TEST(ForwardingQueue, TheLongestWaitingRecordIsKnownWhateverLeavesFirst) {
  registerStreamingMessageTypes();
  // (time stamp, arrival) pushed, or a pop where the time stamp is 0; the oldest arrival after
  // each step.
  using Step = std::pair<uint64_t, uint64_t>;
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<uint64_t> oldest;
  } cases[] = {
      {"in order", {{10, 100}, {20, 110}, {0, 0}, {0, 0}}, {100, 100, 110, 0}},
      {"an earlier stamp that came later leaves first", {{50, 100}, {10, 200}, {0, 0}}, {100, 100, 100}},
      {"stamps falling as they come", {{30, 100}, {20, 110}, {10, 120}, {0, 0}, {0, 0}}, {100, 100, 100, 100, 100}},
      {"the first to come leaves in the middle", {{20, 100}, {30, 110}, {10, 120}, {0, 0}, {0, 0}},
       {100, 100, 100, 100, 110}},
      // Two data threads queue a millisecond out of turn: the later one counts as the first.
      {"arrivals out of turn", {{10, 120}, {20, 100}, {0, 0}}, {120, 120, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForwardingQueue queue;
    std::vector<uint64_t> oldest;
    uint32_t id = 0;
    for (const auto& [time, arrival] : c.steps) {
      if (time == 0)
        queue.pop();
      else
        queue.push(record(time, ++id, arrival));
      oldest.push_back(queue.empty() ? 0 : queue.oldestArrival());
    }
    EXPECT_EQ(oldest, c.oldest);
  }
}

TEST(ForwardingQueue, AnyMixKeepsTheOrderOfAStableSortAcrossGrowth) {
  registerStreamingMessageTypes();
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Several thousand records (the storage grows from a few hundred) from three "ports", each in
  // time order of its own, with equal stamps, and pops in between, so that the ring wraps.
  ForwardingQueue queue;
  std::vector<std::pair<uint64_t, uint32_t>> queued;
  std::vector<uint32_t> out;
  std::vector<uint32_t> expected;
  uint64_t portTime[3] = {0, 0, 0};
  for (uint32_t id = 0; id < 5000; ++id) {
    uint64_t& time = portTime[random() % 3];
    time += random() % 3;
    // Arrivals in the order they came: the longest-waiting one is the lowest id queued.
    queue.push(record(time, id, 1000 + id));
    queued.emplace_back(time, id);
    if (random() % 3 == 0) {
      // The first of what is queued: the earliest stamp, of those the first to come.
      const auto first = std::min_element(queued.begin(), queued.end(),
                                          [](const auto& a, const auto& b) { return a.first < b.first; });
      expected.push_back(first->second);
      queued.erase(first);
      out.push_back(idOf(queue.pop()));
      if (!queued.empty()) {
        const auto longest = std::min_element(queued.begin(), queued.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; });
        ASSERT_EQ(queue.oldestArrival(), 1000 + longest->second);
      }
    }
  }
  std::stable_sort(queued.begin(), queued.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [time, id] : queued) expected.push_back(id);
  EXPECT_EQ(queue.size(), queued.size());
  while (!queue.empty()) out.push_back(idOf(queue.pop()));
  ASSERT_EQ(out.size(), expected.size());
  const auto [got, wanted] = std::mismatch(out.begin(), out.end(), expected.begin());
  EXPECT_EQ(got, out.end()) << "record " << *wanted << " expected at " << (got - out.begin()) << ", " << *got
                            << " came";
}

// Two ports at 2,000 records/s each, the second one's records reaching the queue a lag behind
// the first's, stepped a millisecond at a time, the rule asked after every step as the
// forwarder asks it, and once they stop only when it said it would next let one go: every 2 s
// a glitch on one port (a record stamped 1,000,000 s ahead of it, or one stamped 0). The
// records in line must leave in time order, and none may wait longer than the delay, the
// glitches included.
TEST(ForwardingQueue, RecordsInLineLeaveInTimeOrderAndNoneWaitsLongerThanTheDelay) {
  registerStreamingMessageTypes();
  constexpr uint64_t kStart = 1700000000000000;  // microseconds
  constexpr uint64_t kFarAhead = 1000000000000;  // 1,000,000 s
  constexpr uint64_t kRunMs = 6000;
  const struct {
    const char* name;
    uint64_t delayMs;
    uint64_t lagMs;
    int32_t farPort;   // the port whose glitches are stamped far ahead, or 0
    int32_t zeroPort;  // the port whose glitches are stamped 0, or 0
  } cases[] = {
      {"stamped far ahead on the leading port", 200, 60, 1, 0},
      {"stamped far ahead on the lagging port", 200, 60, 2, 0},
      {"a longer delay and lag", 1000, 500, 1, 0},
      {"stamped 0 on the leading port", 200, 60, 0, 1},
      {"stamped 0 on the lagging port", 200, 60, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForwardingQueue queue;
    queue.setPorts({{26, {1, 2}}});
    queue.setDelay(c.delayMs);
    struct Sent {
      uint64_t time;
      uint64_t arrivalMs;
      bool glitch;
    };
    std::vector<Sent> sent;
    uint64_t lastTime[3] = {0, 0, 0};
    const auto send = [&](int32_t port, uint64_t time, bool glitch, uint64_t now) {
      const uint32_t id = static_cast<uint32_t>(sent.size());
      sent.push_back({time, now, glitch});
      queue.push(recordOf(port, time, id, now));
    };
    size_t left = 0;
    size_t inversions = 0;
    uint64_t newestLeft = 0;
    uint64_t longestWait = 0;
    std::vector<ForwardedMessage> out;
    uint64_t wake = 0;
    const uint64_t end = 1000 + kRunMs;
    for (uint64_t now = 1000; left < sent.size() || now < end;
         now = now + 1 < end ? now + 1 : std::max(now + 1, wake)) {
      ASSERT_LT(now, end + 2 * c.delayMs) << "records left behind";
      if (now < end) {
        for (const int32_t port : {1, 2}) {
          const uint64_t stampedAt = port == 1 ? now : now - c.lagMs;
          if (stampedAt < 1000) continue;
          for (const uint64_t half : {0, 500}) {
            lastTime[port] = kStart + stampedAt * 1000 + half;
            send(port, lastTime[port], false, now);
          }
          if (now % 2000 == 0 && port == c.farPort) send(port, lastTime[port] + kFarAhead, true, now);
          if (now % 2000 == 0 && port == c.zeroPort) send(port, 0, true, now);
        }
      }
      for (;;) {
        out.clear();
        queue.release(now, out, 512, wake);
        if (out.empty()) break;
        for (const ForwardedMessage& forwarded : out) {
          const Sent& record = sent[idOf(forwarded)];
          ++left;
          longestWait = std::max(longestWait, now - record.arrivalMs);
          if (record.glitch) continue;
          if (record.time < newestLeft) ++inversions;
          newestLeft = std::max(newestLeft, record.time);
        }
      }
    }
    EXPECT_EQ(left, sent.size());
    EXPECT_EQ(inversions, 0u);
    EXPECT_LE(longestWait, c.delayMs);
  }
}

}  // namespace
