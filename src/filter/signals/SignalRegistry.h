#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class BaseSignal;

// Where signals are found by name and id. The registry does not own its signals: each signal
// enters itself when constructed and leaves when destroyed. Maps of one registry are used by
// one thread at a time (the filter run that owns them, or the thread that creates and deletes
// its signals).
struct signalRegistry_t {
  std::map<std::string, BaseSignal*> byName;  // every signal, by instance name
  std::map<uint64_t, BaseSignal*> byId;       // every signal but a child, by id; ids are unique
  std::map<uint64_t, std::vector<BaseSignal*>> canSignals;
  std::map<uint64_t, std::vector<BaseSignal*>> flexRaySignals;
  std::map<uint64_t, std::vector<BaseSignal*>> ethernetSignals;
  std::map<uint64_t, std::vector<BaseSignal*>> inputSignals;  // input, logger-status and GPS signals
  std::map<uint64_t, std::vector<BaseSignal*>> linSignals;
};

// The process-wide registry, used wherever no registry is given. It lives until the process
// ends (never destroyed, so signals may still leave it during static destruction).
signalRegistry_t& globalSignalRegistry();

// The registry itself, or the process-wide one for null.
inline signalRegistry_t& signalRegistryOrGlobal(signalRegistry_t* registry) {
  return registry != nullptr ? *registry : globalSignalRegistry();
}

// Source of the signal ids of every kind: a signal's id is its kind's base plus the value this
// counter had when the signal took it.
extern std::atomic<uint64_t> signalIdCounter;

// Id bases of the signal kinds.
inline constexpr uint64_t kCanSignalIdBase = 0x8000000000000000ull;
inline constexpr uint64_t kLinSignalIdBase = 0x4000000000000000ull;
inline constexpr uint64_t kFlexRaySignalIdBase = 0x2000000000000000ull;
inline constexpr uint64_t kEthernetSignalIdBase = 0x1000000000000000ull;
inline constexpr uint64_t kKeyboardSignalIdBase = 0x0800000000000000ull;
inline constexpr uint64_t kDigitalSignalIdBase = 0x0400000000000000ull;
inline constexpr uint64_t kAnalogSignalIdBase = 0x0200000000000000ull;
inline constexpr uint64_t kLoggerStatusSignalIdBase = 0x0100000000000000ull;
inline constexpr uint64_t kGpsSignalIdBase = 0x0080000000000000ull;
// The id of a signal refused after construction (duplicate id, unusable definition).
inline constexpr uint64_t kRefusedSignalId = ~0ull;
