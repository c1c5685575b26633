// Events of a download and a conversion through the client's listener container to four
// listeners, beside the same events as direct virtual calls of the four listeners, on the same
// seeded mix of events in the same run. Also the heap allocations per event of the container.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "BenchSupport.h"
#include "client/KRNXClientListenerContainer.h"

namespace {

// Replays one fixed list of events twice per iteration, first by direct virtual calls and then
// through the container, and compares the two times. Both paths reach the same four listener
// objects, so they touch the same state. Each path returns a sum of the answers it got, and the
// listeners keep what they were told, which gives every call a visible result. The listeners must
// be registered and one untimed container pass made before the timed loop starts.
constexpr double kDispatchTarget = 3.0;
// Also the divisor of the progress value: event 2048 reports 2048 * 100 / 4096 = 50 percent, and
// the last event reports 99.
constexpr size_t kEvents = 4096;
constexpr size_t kListeners = 4;

// A host's listener as a host keeps one: the latest progress and texts for its display, a
// count of warnings, its cancel flag.
class HostListener final : public IKRNXClientListener {
 public:
  void onLoggerDetected(const OnlineLoggerInfo*) override {}
  void onLoggerLost(const OnlineLoggerInfo*) override {}
  void onLoggerChanged(const OnlineLoggerInfo*) override {}
  int onDownloadProgress(int percent, uint64_t done, uint64_t total) override {
    percent_ = percent;
    // Unsigned, so done must not exceed total. The mix keeps done below 2^30, which is kTotal.
    bytes_ = total - done;
    // 0 asks the sender to stop, 1 to go on. Nothing here sets cancel_, so the answer stays 1 and
    // the direct loops run through all four listeners.
    return cancel_ ? 0 : 1;
  }
  int onProgress(int percent) override {
    percent_ = percent;
    return cancel_ ? 0 : 1;
  }
  int onProgressText(int percent, const char* text) override {
    percent_ = percent;
    textLength_ = std::strlen(text);
    return cancel_ ? 0 : 1;
  }
  int onDeleteProgress(int percent) override { return onProgress(percent); }
  void onStatusText(const char* text) override { textLength_ = std::strlen(text); }
  int onApprovalRequest(void*, int) override { return 1; }
  void onMessage(int level, const char* text) override {
    // Both paths send level 2, so each Message event takes this branch.
    if (level >= 2) ++warnings_;
    textLength_ = std::strlen(text);
  }
  int onPathTooLong(char*, int) override { return 0; }
  int onFileExists(const char*) override { return -1; }
  const char* onCredentialsRequest(int) override { return nullptr; }
  void onInvalidPwConfigFound(int) override {}
  void onLoginFailed() override {}
  void onCredentialsMissing() override {}
  void onUserRightMissing() override {}
  int onLowDiskSpace(uint64_t, uint64_t, const char*, const char*) override { return 0; }
  void onFirmwareUpdateProgress(int percent, int, int, const char*) override { percent_ = percent; }
  void onFirmwareUpdateError(int) override {}
  int onBugReportProgress(int percent, const char*) override { return onProgress(percent); }
  void onDownloadSize(uint64_t bytes) override { bytes_ = bytes; }
  void onConversionSize(uint64_t amount) override { bytes_ = amount; }
  const char* onPasswordRequest(int) override { return nullptr; }
  bool onLiveDownloadStopQuery() override { return cancel_; }

  // Folds every field the callbacks write into one number, so that the stores have a reader and
  // can't be dropped as dead.
  uint64_t checksum() const { return static_cast<uint64_t>(percent_) + bytes_ + textLength_ + warnings_; }

 private:
  int percent_ = 0;
  uint64_t bytes_ = 0;
  size_t textLength_ = 0;
  uint64_t warnings_ = 0;
  bool cancel_ = false;
};

enum class Kind : uint8_t { DownloadProgress, ProgressText, StatusText, Message, StopQuery };

// text is not owned: it points into the static table in eventMix, so events can be copied freely.
// Every event carries all four fields, and the kind decides which of them are read.
struct Event {
  Kind kind;
  int percent;
  uint64_t done;
  const char* text;
};

// A download followed by a conversion: mostly progress, with status texts, warnings and the
// live download's stop polls in between.
std::vector<Event> eventMix() {
  static const char* const kTexts[] = {"Downloading trace block 17 of 240", "Converting", "",
                                       "Channel CAN 3: 12 messages could not be written",
                                       "Disconnected - wait for reconnect..."};
  std::mt19937 random(20260318);
  std::vector<Event> events;
  events.reserve(kEvents);
  for (size_t i = 0; i < kEvents; ++i) {
    // One draw from 0 to 99 picks the kind by cumulative bounds: 45 % download progress, 30 %
    // progress text, 13 % status text, 6 % messages and 6 % stop queries. A draw of 80 is past 75
    // and below 88, so it becomes a StatusText.
    const uint32_t pick = random() % 100;
    const Kind kind = pick < 45   ? Kind::DownloadProgress
                      : pick < 75 ? Kind::ProgressText
                      : pick < 88 ? Kind::StatusText
                      : pick < 94 ? Kind::Message
                                  : Kind::StopQuery;
    // Braces evaluate from left to right, so done is drawn before the text and the seeded sequence
    // stays the same. done is random and does not grow with percent.
    events.push_back({kind, static_cast<int>(i * 100 / kEvents), random() % (1u << 30), kTexts[random() % 5]});
  }
  return events;
}

constexpr uint64_t kTotal = 1ull << 30;

// The container folds answers as a listener list would; the direct calls do the same work by hand.
uint64_t throughContainer(KRNXClientListenerContainer& container, const std::vector<Event>& events) {
  uint64_t answers = 0;
  for (const Event& e : events) {
    switch (e.kind) {
      case Kind::DownloadProgress:
        answers += static_cast<uint64_t>(container.onDownloadProgress(e.percent, e.done, kTotal));
        break;
      case Kind::ProgressText:
        answers += static_cast<uint64_t>(container.onProgressText(e.percent, e.text));
        break;
      case Kind::StatusText:
        container.onStatusText(e.text);
        break;
      case Kind::Message:
        container.onMessage(2, e.text);
        break;
      case Kind::StopQuery:
        answers += container.onLiveDownloadStopQuery() ? 1 : 0;
        break;
    }
  }
  return answers;
}

uint64_t directly(const std::array<IKRNXClientListener*, kListeners>& listeners, const std::vector<Event>& events) {
  uint64_t answers = 0;
  for (const Event& e : events) {
    switch (e.kind) {
      case Kind::DownloadProgress: {
        int go = 1;
        for (IKRNXClientListener* l : listeners) {
          // Two virtual calls per listener, eight per event. onProgress is skipped once
          // onDownloadProgress has answered 0, and a 0 from either keeps the event from the
          // remaining listeners.
          if (l->onDownloadProgress(e.percent, e.done, kTotal) == 0 || l->onProgress(e.percent) == 0) {
            go = 0;
            break;
          }
        }
        answers += static_cast<uint64_t>(go);
        break;
      }
      case Kind::ProgressText: {
        int go = 1;
        for (IKRNXClientListener* l : listeners) {
          if (l->onProgressText(e.percent, e.text) == 0) {
            go = 0;
            break;
          }
        }
        answers += static_cast<uint64_t>(go);
        break;
      }
      case Kind::StatusText:
        for (IKRNXClientListener* l : listeners) l->onStatusText(e.text);
        break;
      case Kind::Message:
        for (IKRNXClientListener* l : listeners) l->onMessage(2, e.text);
        break;
      case Kind::StopQuery: {
        // The opposite sense of the progress answers: here true ends the round, and false lets the
        // next listener be asked.
        bool stop = false;
        for (IKRNXClientListener* l : listeners) {
          if (l->onLiveDownloadStopQuery()) {
            stop = true;
            break;
          }
        }
        answers += stop ? 1 : 0;
        break;
      }
    }
  }
  return answers;
}

void BM_ListenerDispatch(benchmark::State& state) {
  const std::vector<Event> events = eventMix();
  // Declared ahead of the container, so the listeners are destroyed after it.
  std::array<HostListener, kListeners> hosts;
  std::array<IKRNXClientListener*, kListeners> listeners{};
  KRNXClientListenerContainer container;
  for (size_t i = 0; i < kListeners; ++i) {
    listeners[i] = &hosts[i];
    container.addListener(&hosts[i]);
  }
  // Lets the pointer array escape, so the compiler can't assume which objects it holds and turn
  // the direct calls into inlined ones; HostListener is final, which would make that easy.
  benchmark::DoNotOptimize(listeners.data());
  // Warm: the first delivery on a thread sets up what the thread keeps.
  benchmark::DoNotOptimize(throughContainer(container, events));

  std::vector<double> ratios;
  double seconds = 0;
  double limitSeconds = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(directly(listeners, events));
    const auto middle = std::chrono::steady_clock::now();
    // Read after the direct pass, so only allocations made during the container pass are counted.
    const uint64_t before = benchsupport::allocations();
    benchmark::DoNotOptimize(throughContainer(container, events));
    allocations += benchsupport::allocations() - before;
    const auto stop = std::chrono::steady_clock::now();
    const std::chrono::duration<double> limitTook = middle - start;
    const std::chrono::duration<double> took = stop - middle;
    limitSeconds += limitTook.count();
    seconds += took.count();
    // A direct pass too short for the clock to measure adds no ratio, which avoids a division by
    // zero.
    if (limitTook.count() > 0) ratios.push_back(took.count() / limitTook.count());
    // Only the container's time counts as the benchmark's time; the direct pass before it is left
    // out.
    state.SetIterationTime(took.count());
  }
  uint64_t checksum = 0;
  for (const HostListener& h : hosts) checksum += h.checksum();
  benchmark::DoNotOptimize(checksum);
  // An event counts once, though it goes to four listeners: 1000 iterations make 4,096,000 events.
  const double dispatched = static_cast<double>(state.iterations()) * static_cast<double>(kEvents);
  state.SetItemsProcessed(static_cast<int64_t>(dispatched));
  state.counters["allocs_per_item"] = dispatched > 0 ? static_cast<double>(allocations) / dispatched : 0;
  benchsupport::reportLimit(state, limitSeconds > 0 ? dispatched / limitSeconds : 0,
                            seconds > 0 ? dispatched / seconds : 0, kDispatchTarget);
  // The median of the ratios taken within each iteration, so one disturbed iteration hardly moves
  // it: 2.0, 2.1 and 9.0 give 2.1. The rates above come from summed times instead. Set after
  // reportLimit, so this is the value that stays under the name.
  state.counters["ratio"] = benchsupport::medianOf(std::move(ratios));
}
BENCHMARK(BM_ListenerDispatch)->UseManualTime()->MinTime(1.0);

}  // namespace
