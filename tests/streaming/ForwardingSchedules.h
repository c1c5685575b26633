#pragma once

// Schedules of records from up to 16 ports for the forwarder's queue, and their run in virtual
// time against an oracle written from the release rule, not from the queue:
// - each record waits no longer than the delay: it leaves at the latest at the first moment when
//   it has waited the delay in force then (also a delay changed while it waits, also 0);
// - records of ports whose clocks are right and whose records come in time order, each port at a
//   lateness (arrival less time stamp) of its own with a jitter below the delay, go out in time
//   order among themselves where their lateness exceeds the least such port's by less than the
//   delay, whatever the other records are stamped: 0, far ahead, far behind, on a clock that is
//   far off from the start or set for good while it runs. (Where as many ports run on clocks
//   that are off as on right ones, nothing tells which are right; the schedules keep fewer.)
// Besides, every record leaves exactly once, a port's records stamped right leave in the order
// they came (where records before them were lost and those after come sooner, too), and when
// records wait, the queue names a wake-up time no later than the first one's deadline and a
// longest-waiting arrival that is the oldest one queued.
//
// A schedule is plain data, so that a random one that fails prints as a row to keep.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "messages/core/MessageBase.h"
#include "streaming/ForwardingQueue.h"

namespace fqsim {

// The loggers' clocks at the start of a run (microseconds), and a time that never comes.
constexpr uint64_t kStartUs = 1700000000000000;
constexpr uint32_t kForever = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// A record of a port that is stamped otherwise than its clock says: a time stamp of its own (0,
// 1 µs: a clock never set, an invalid record), or its clock's time moved by some microseconds.
enum class Odd : uint8_t { Stamp, Shift };
struct OddRecord {
  uint32_t atMs;  // the port's first record at or after this time of its clock
  Odd kind;
  int64_t value;
};
// The port's clock is `clockUs` off from its start, and `jumpUs` more from `jumpAtMs` on (a clock
// set while it runs); its records leave the logger every periodUs from startMs to stopMs and
// reach the queue lagMs later, plus a jitter of up to jitterUs, except while a stall holds them
// back: those come together at its end. From catchUpAtMs on they come catchUpMs sooner, and
// those that would have come before the ones sent then are lost (a full receive buffer
// dropped: what follows has waited less).
struct PortPlan {
  uint32_t periodUs = 1000;
  uint32_t lagMs = 0;
  uint32_t jitterUs = 0;
  uint32_t startMs = 0;
  uint32_t stopMs = kForever;
  int64_t clockUs = 0;
  uint32_t jumpAtMs = kForever;
  int64_t jumpUs = 0;
  std::vector<std::pair<uint32_t, uint32_t>> stalls;
  std::vector<OddRecord> odd;
  uint32_t catchUpAtMs = kForever;
  uint32_t catchUpMs = 0;
};
struct Schedule {
  uint32_t durationMs = 1000;
  // (from, delay) in milliseconds; the first from 0.
  std::vector<std::pair<uint32_t, uint32_t>> delays{{0, 200}};
  std::vector<PortPlan> ports;
  // The jitters, the order in which records of the same millisecond are queued and whether
  // they come as batches, and how many records a release may hand out.
  uint64_t seed = 1;
};

// A record for the queue: its number in the schedule is all it carries.
class Numbered final : public MessageBase {
 public:
  Numbered(uint64_t timeStamp, uint32_t number) : MessageBase(0, timeStamp), number_(number) {}
  std::unique_ptr<MessageBase> clone() const override { return std::make_unique<Numbered>(*this); }
  bool equals(const MessageBase& other) const override { return &other == this; }
  std::ostream& print(std::ostream& os) const override { return os << "record " << number_; }
  uint32_t number() const { return number_; }

 private:
  uint32_t number_;
};

struct Record {
  uint64_t timeStamp = 0;
  uint64_t arrivalMs = 0;
  uint32_t port = 0;
  // Stamped as its clock says, on a clock that is right.
  bool normal = true;
  // Came sooner than its port's lag says, after records of its port were lost.
  bool caughtUp = false;
};

// Every port's records, in the order the queue gets them: by arrival, each port's in its own
// order, the ports of one millisecond interleaved by the seed.
inline std::vector<Record> recordsOf(const Schedule& schedule) {
  std::mt19937_64 random(schedule.seed);
  std::vector<Record> records;
  for (uint32_t p = 0; p < schedule.ports.size(); ++p) {
    const PortPlan& plan = schedule.ports[p];
    const uint64_t stopUs = std::min<uint64_t>(plan.stopMs, schedule.durationMs) * 1000;
    uint64_t lastArrival = 0;
    size_t odd = 0;
    for (uint64_t t = uint64_t{plan.startMs} * 1000; t < stopUs; t += plan.periodUs) {
      Record r;
      r.port = p;
      int64_t clock = plan.clockUs;
      if (t >= uint64_t{plan.jumpAtMs} * 1000) clock += plan.jumpUs;
      r.normal = clock == 0;
      int64_t stamp = static_cast<int64_t>(kStartUs + t) + clock;
      while (odd < plan.odd.size() && t >= uint64_t{plan.odd[odd].atMs} * 1000) {
        const OddRecord& o = plan.odd[odd++];
        stamp = o.kind == Odd::Stamp ? o.value : stamp + o.value;
        r.normal = false;
      }
      r.timeStamp = static_cast<uint64_t>(std::max<int64_t>(stamp, 0));
      const uint64_t jitter = plan.jitterUs == 0 ? 0 : random() % (plan.jitterUs + 1);
      uint64_t arrival = (t + uint64_t{plan.lagMs} * 1000 + jitter + 999) / 1000;
      for (const auto& [from, to] : plan.stalls)
        if (arrival >= from && arrival < to) arrival = to;
      if (plan.catchUpAtMs != kForever) {
        const uint64_t sooner = arrival >= plan.catchUpMs ? arrival - plan.catchUpMs : 0;
        if (sooner >= plan.catchUpAtMs) {
          arrival = sooner;
          r.caughtUp = true;
        } else if (arrival >= plan.catchUpAtMs) {
          continue;  // lost
        }
      }
      r.arrivalMs = std::max(arrival, lastArrival);
      lastArrival = r.arrivalMs;
      records.push_back(r);
    }
  }
  // Ports in an order of the seed's, each port's records kept in their order.
  std::vector<uint64_t> portRank(schedule.ports.size());
  for (uint64_t& r : portRank) r = random();
  std::vector<uint32_t> order(records.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (records[a].arrivalMs != records[b].arrivalMs) return records[a].arrivalMs < records[b].arrivalMs;
    return portRank[records[a].port] < portRank[records[b].port];
  });
  std::vector<Record> sorted;
  sorted.reserve(records.size());
  for (const uint32_t i : order) sorted.push_back(records[i]);
  return sorted;
}

struct Outcome {
  std::string fault;  // empty: every check held
  size_t records = 0;
  size_t ordered = 0;  // records the order was checked for
};

inline Outcome run(const Schedule& schedule) {
  Outcome outcome;
  const std::vector<Record> records = recordsOf(schedule);
  outcome.records = records.size();
  std::mt19937_64 random(schedule.seed ^ 0x9E3779B97F4A7C15u);
  const size_t limit = random() % 3 == 0 ? 1 + random() % 8 : 512;
  const bool batches = random() % 2 == 0;
  const auto fail = [&](const std::string& text) {
    if (outcome.fault.empty()) outcome.fault = text;
  };

  // The delay in force at a time, the least over a stretch, and a record's deadline.
  const auto& delays = schedule.delays;
  const auto delayAt = [&](uint64_t t) {
    uint32_t d = delays.front().second;
    for (const auto& [from, delay] : delays)
      if (from <= t) d = delay;
    return uint64_t{d};
  };
  const auto leastDelay = [&](uint64_t from, uint64_t to) {
    uint64_t least = delayAt(from);
    for (const auto& [at, delay] : delays)
      if (at > from && at <= to) least = std::min<uint64_t>(least, delay);
    return least;
  };
  const auto deadline = [&](uint64_t arrival) {
    for (size_t i = 0; i < delays.size(); ++i) {
      const uint64_t from = std::max<uint64_t>(delays[i].first, arrival);
      const uint64_t to = i + 1 < delays.size() ? delays[i + 1].first : kNever;
      if (from >= to) continue;
      const uint64_t due = std::max(from, arrival + delays[i].second);
      if (due < to) return due;
    }
    return kNever;
  };

  // The oracle's measure: the least lateness of a port with records stamped right, and the
  // largest jitter of such a port (with the millisecond that arrivals are rounded up to).
  int64_t leastLagUs = std::numeric_limits<int64_t>::max();
  uint64_t jitterUs = 0;
  for (const Record& r : records) {
    if (!r.normal) continue;
    leastLagUs = std::min<int64_t>(leastLagUs, int64_t{schedule.ports[r.port].lagMs} * 1000);
    jitterUs = std::max<uint64_t>(jitterUs, schedule.ports[r.port].jitterUs + 1000);
  }
  // Whether the order is at stake for a record leaving at a time: what let records go before it
  // did so within the second before it came, or while it waited.
  const auto ordered = [&](size_t i, uint64_t leftMs) {
    const Record& r = records[i];
    if (!r.normal || r.caughtUp) return false;
    const int64_t lateness = static_cast<int64_t>(r.arrivalMs * 1000) - static_cast<int64_t>(r.timeStamp - kStartUs);
    const uint64_t delayUs = leastDelay(r.arrivalMs > 1001 ? r.arrivalMs - 1001 : 0, leftMs) * 1000;
    return jitterUs < delayUs && lateness - leastLagUs < static_cast<int64_t>(delayUs);
  };

  ForwardingQueue queue;
  std::map<int32_t, std::set<int32_t>> ports;
  for (uint32_t p = 0; p < schedule.ports.size(); ++p) ports[26 + static_cast<int32_t>(p / 8)].insert(p % 8);
  queue.setPorts(ports);
  size_t delayIndex = 0;
  queue.setDelay(delays.front().second);

  std::vector<uint64_t> due(records.size(), kNever);
  std::vector<bool> left(records.size(), false);
  // Per port, its records stamped right that rise above every one of the port before them, in
  // the order they came, and how many of them have left.
  std::vector<std::vector<size_t>> rising(schedule.ports.size());
  {
    std::vector<uint64_t> highest(schedule.ports.size(), 0);
    for (size_t i = 0; i < records.size(); ++i) {
      const Record& r = records[i];
      if (r.normal && r.timeStamp >= highest[r.port]) rising[r.port].push_back(i);
      highest[r.port] = std::max(highest[r.port], r.timeStamp);
    }
  }
  std::vector<size_t> risingLeft(schedule.ports.size(), 0);
  size_t oldestQueued = 0;  // in arrival order, which is the order they were queued
  size_t pushed = 0;
  size_t leftCount = 0;
  uint64_t newestStamp = 0;
  size_t newestNumber = 0;
  bool anyOrdered = false;
  uint64_t now = records.empty() ? 0 : records.front().arrivalMs;
  std::vector<ForwardedMessage> out;
  std::vector<ForwardedMessage> batch;
  const auto describeRecord = [&](size_t i) {
    const Record& r = records[i];
    std::ostringstream text;
    text << "record " << i << " (port " << r.port << ", stamped " << static_cast<int64_t>(r.timeStamp - kStartUs)
         << " us, came at " << r.arrivalMs << " ms)";
    return text.str();
  };
  for (;;) {
    while (delayIndex + 1 < delays.size() && delays[delayIndex + 1].first <= now)
      queue.setDelay(delays[++delayIndex].second);
    while (pushed < records.size() && records[pushed].arrivalMs <= now) {
      // A data thread hands over a port's records of the moment as one batch or one by one.
      const uint32_t port = records[pushed].port;
      batch.clear();
      do {
        const Record& r = records[pushed];
        ForwardedMessage f;
        f.port = static_cast<int32_t>(r.port % 8);
        f.mainboardNumber = 26 + static_cast<int32_t>(r.port / 8);
        f.arrivalMs = r.arrivalMs;
        f.message = std::make_unique<Numbered>(r.timeStamp, static_cast<uint32_t>(pushed));
        due[pushed] = deadline(r.arrivalMs);
        batch.push_back(std::move(f));
        ++pushed;
      } while (batches && pushed < records.size() && records[pushed].arrivalMs <= now &&
               records[pushed].port == port);
      if (batch.size() == 1 && random() % 2 == 0)
        queue.push(std::move(batch.front()));
      else
        queue.push(batch);
    }
    uint64_t wake = kNever;
    for (;;) {
      out.clear();
      queue.release(now, out, limit, wake);
      if (out.empty()) break;
      if (out.size() > limit) fail("a release handed out more than its limit");
      for (const ForwardedMessage& f : out) {
        const size_t i = static_cast<const Numbered&>(*f.message).number();
        if (left[i]) {
          fail(describeRecord(i) + " left twice");
          continue;
        }
        left[i] = true;
        ++leftCount;
        {
          const std::vector<size_t>& own = rising[records[i].port];
          size_t& next = risingLeft[records[i].port];
          if (next < own.size() && own[next] != i && std::binary_search(own.begin() + next, own.end(), i))
            fail(describeRecord(i) + " left at " + std::to_string(now) + " ms before " + describeRecord(own[next]) +
                 " of its port");
          while (next < own.size() && left[own[next]]) ++next;
        }
        if (now > due[i])
          fail(describeRecord(i) + " left at " + std::to_string(now) + " ms, its deadline was " +
               std::to_string(due[i]) + " ms");
        if (!ordered(i, now)) continue;
        ++outcome.ordered;
        if (anyOrdered && records[i].timeStamp < newestStamp)
          fail(describeRecord(i) + " left at " + std::to_string(now) + " ms after " + describeRecord(newestNumber));
        if (!anyOrdered || records[i].timeStamp >= newestStamp) {
          newestStamp = records[i].timeStamp;
          newestNumber = i;
        }
        anyOrdered = true;
      }
    }
    while (oldestQueued < pushed && left[oldestQueued]) ++oldestQueued;
    if (queue.size() != pushed - leftCount) fail("the queue counts " + std::to_string(queue.size()) + " records");
    if (oldestQueued < pushed) {
      const uint64_t arrival = records[oldestQueued].arrivalMs;
      if (queue.oldestArrival() != arrival)
        fail("the longest-waiting arrival is " + std::to_string(queue.oldestArrival()) + " ms, " +
             describeRecord(oldestQueued) + " is queued");
      // A change of the delay wakes the forwarder: the wait ends by the delay now in force.
      const uint64_t dueNow = arrival + delays[delayIndex].second;
      if (wake <= now || wake > dueNow)
        fail("at " + std::to_string(now) + " ms the queue wakes at " +
             (wake == kNever ? std::string("no time") : std::to_string(wake) + " ms") + ", " +
             describeRecord(oldestQueued) + " is due at " + std::to_string(dueNow) + " ms");
    }
    if (!outcome.fault.empty()) return outcome;
    uint64_t next = kNever;
    if (pushed < records.size()) next = records[pushed].arrivalMs;
    if (delayIndex + 1 < delays.size()) next = std::min<uint64_t>(next, delays[delayIndex + 1].first);
    if (oldestQueued < pushed) next = std::min(next, wake);
    if (next == kNever) break;
    now = next;
  }
  if (leftCount != records.size())
    fail(std::to_string(records.size() - leftCount) + " records never left");
  return outcome;
}

// A random schedule: 1 to 16 ports, some silent, some starting or stopping within the run,
// each at a rate, lateness and jitter of its own, with stalls, odd records (stamped 0 or 1 µs,
// far ahead, far behind) and, on fewer ports than those with right clocks from the start,
// clocks far off from the start or set for good while it runs; a delay of 0 to 1,000 ms that
// may change while it runs.
inline Schedule randomSchedule(uint64_t seed) {
  std::mt19937_64 random(seed);
  const auto between = [&](uint64_t low, uint64_t high) { return low + random() % (high - low + 1); };
  const auto chance = [&](unsigned percent) { return random() % 100 < percent; };
  // Spread over several orders of magnitude, low ones as likely as high ones.
  const auto spread = [&](double low, double high) {
    return low * std::pow(high / low, std::uniform_real_distribution<double>(0, 1)(random));
  };
  Schedule s;
  s.seed = random();
  s.durationMs = static_cast<uint32_t>(between(300, 2500));
  const auto delay = [&]() -> uint32_t {
    if (chance(12)) return 0;
    static constexpr uint32_t kCommon[] = {50, 100, 200, 300, 1000};
    switch (random() % 4) {
      case 0:
        return static_cast<uint32_t>(between(1, 20));
      case 1:
        return static_cast<uint32_t>(between(20, 200));
      case 2:
        return static_cast<uint32_t>(between(200, 1000));
      default:
        return kCommon[random() % 5];
    }
  };
  s.delays = {{0, delay()}};
  if (chance(40)) {
    const size_t changes = between(1, 3);
    for (size_t i = 0; i < changes; ++i) s.delays.emplace_back(static_cast<uint32_t>(between(1, s.durationMs)), delay());
    std::sort(s.delays.begin() + 1, s.delays.end());
  }
  const size_t count = chance(30) ? between(1, 3) : between(1, 16);
  static constexpr uint32_t kLags[] = {0, 20, 150, 400, 1200};
  const uint32_t maxLag = kLags[random() % 5];
  const double target = static_cast<double>(between(30, 900));
  double expected = 0;
  for (size_t p = 0; p < count; ++p) {
    PortPlan plan;
    if (chance(8)) {
      plan.stopMs = 0;  // silent
    } else {
      plan.startMs = chance(25) ? static_cast<uint32_t>(between(0, s.durationMs * 3 / 4)) : 0;
      plan.stopMs = chance(15) ? static_cast<uint32_t>(between(plan.startMs, s.durationMs)) : s.durationMs;
    }
    plan.lagMs = static_cast<uint32_t>(between(0, maxLag));
    plan.jitterUs = chance(40) ? 0 : chance(85) ? static_cast<uint32_t>(between(1, 10000)) : static_cast<uint32_t>(between(10000, 40000));
    plan.periodUs = static_cast<uint32_t>(spread(250, 50000));
    if (chance(15)) {
      const size_t stalls = between(1, 2);
      for (size_t i = 0; i < stalls; ++i) {
        const uint32_t from = static_cast<uint32_t>(between(0, s.durationMs + maxLag));
        plan.stalls.emplace_back(from, from + static_cast<uint32_t>(between(5, 900)));
      }
    }
    const unsigned oddPerThousand = chance(50) ? 0 : chance(50) ? 3 : 30;
    const double records = plan.stopMs > plan.startMs ? (plan.stopMs - plan.startMs) * 1000.0 / plan.periodUs : 0;
    expected += records;
    const size_t odd = oddPerThousand == 0 ? 0 : static_cast<size_t>(records * oddPerThousand / 1000) + between(0, 1);
    for (size_t i = 0; i < odd && plan.stopMs > plan.startMs; ++i) {
      OddRecord o{static_cast<uint32_t>(between(plan.startMs, plan.stopMs)), Odd::Stamp, 0};
      switch (random() % 4) {
        case 0:
          break;
        case 1:
          o.value = 1;
          break;
        // Far: more than the delay, a port's lag and a stall together (a record stamped ahead by
        // less is as one that comes sooner).
        case 2:
          o = {o.atMs, Odd::Shift, static_cast<int64_t>(spread(4e6, 1e12))};
          break;
        default:
          o = {o.atMs, Odd::Shift, -static_cast<int64_t>(spread(4e6, 1e12))};
          break;
      }
      plan.odd.push_back(o);
    }
    std::sort(plan.odd.begin(), plan.odd.end(), [](const OddRecord& a, const OddRecord& b) { return a.atMs < b.atMs; });
    s.ports.push_back(plan);
  }
  if (expected > target)
    for (PortPlan& plan : s.ports) plan.periodUs = static_cast<uint32_t>(plan.periodUs * (expected / target));
  // Ports that lag more than the least and catch up to no less than it (their lag was a full
  // receive buffer, which dropped).
  uint32_t leastLag = kForever;
  for (const PortPlan& plan : s.ports)
    if (plan.stopMs > plan.startMs) leastLag = std::min(leastLag, plan.lagMs);
  for (PortPlan& plan : s.ports) {
    if (plan.lagMs <= leastLag || plan.stopMs <= plan.startMs || !chance(15)) continue;
    plan.catchUpAtMs = static_cast<uint32_t>(between(plan.startMs, plan.stopMs + maxLag));
    plan.catchUpMs = static_cast<uint32_t>(between(1, plan.lagMs - leastLag));
  }
  // Odd records one at a time, a few records apart (odd records in a row are a clock of their
  // own, which the ports with clocks far off below stand for), and not among a port's first
  // records once a delay holds records (a first record less than 5 s off is taken as a port
  // that lags less).
  uint32_t heldFromMs = kForever;
  for (const auto& [from, d] : s.delays)
    if (d != 0) heldFromMs = std::min(heldFromMs, from);
  for (PortPlan& plan : s.ports) {
    const uint64_t apartMs = 3 * uint64_t{plan.periodUs} / 1000 + 1;
    const uint64_t firstMs = std::max<uint64_t>(plan.startMs, heldFromMs == kForever ? 0 : heldFromMs) + apartMs;
    std::vector<OddRecord> apart;
    for (const OddRecord& o : plan.odd)
      if (o.atMs >= firstMs && (apart.empty() || o.atMs >= apart.back().atMs + apartMs)) apart.push_back(o);
    plan.odd = apart;
  }
  // Clocks far off, on fewer ports than those that start with right ones.
  if (chance(25)) {
    std::vector<size_t> sending;
    for (size_t p = 0; p < count; ++p)
      if (s.ports[p].stopMs > s.ports[p].startMs) sending.push_back(p);
    std::shuffle(sending.begin(), sending.end(), random);
    size_t wrong = std::min<size_t>(between(1, 3), sending.size());
    // The ports left with right clocks: all of them, or those whose records come from the start.
    const auto right = [&](size_t wrongCount, bool fromStart) {
      size_t count = 0;
      for (size_t i = wrongCount; i < sending.size(); ++i) {
        const PortPlan& plan = s.ports[sending[i]];
        count += !fromStart || (plan.startMs == 0 && plan.lagMs + plan.periodUs / 1000 <= 20);
      }
      return count;
    };
    // Where one port at most has a right clock, no order among such ports is at stake: then the
    // other ones are off from the start.
    while (wrong > 0 && wrong >= right(wrong, true) && right(wrong, false) > 1) --wrong;
    const bool fromStart = wrong >= right(wrong, true);
    for (size_t i = 0; i < wrong; ++i) {
      PortPlan& plan = s.ports[sending[i]];
      const int64_t off = static_cast<int64_t>(spread(1e7, 1e12)) * (chance(50) ? 1 : -1);
      if (fromStart || chance(40)) {
        plan.clockUs = off;
      } else {
        plan.jumpAtMs = static_cast<uint32_t>(between(plan.startMs, plan.stopMs));
        plan.jumpUs = off;
      }
    }
  }
  return s;
}

// The schedule as a row of a table of schedules.
inline std::string describe(const Schedule& s) {
  std::ostringstream text;
  text << "{" << s.durationMs << ", {";
  for (const auto& [from, delay] : s.delays) text << "{" << from << ", " << delay << "}, ";
  text << "}, {\n";
  for (const PortPlan& p : s.ports) {
    text << "  {" << p.periodUs << ", " << p.lagMs << ", " << p.jitterUs << ", " << p.startMs << ", "
         << (p.stopMs == kForever ? std::string("kForever") : std::to_string(p.stopMs)) << ", " << p.clockUs << ", "
         << (p.jumpAtMs == kForever ? std::string("kForever") : std::to_string(p.jumpAtMs)) << ", " << p.jumpUs << ", {";
    for (const auto& [from, to] : p.stalls) text << "{" << from << ", " << to << "}, ";
    text << "}, {";
    for (const OddRecord& o : p.odd)
      text << "{" << o.atMs << ", Odd::" << (o.kind == Odd::Stamp ? "Stamp" : "Shift") << ", " << o.value << "}, ";
    text << "}";
    if (p.catchUpAtMs != kForever) text << ", " << p.catchUpAtMs << ", " << p.catchUpMs;
    text << "},\n";
  }
  text << "}, " << s.seed << "u}";
  return text.str();
}

}  // namespace fqsim
