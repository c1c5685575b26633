#include "filter/signals/LINSignal.h"

#include <algorithm>
#include <sstream>

#include "config/ConfigConsoleLog.h"
#include "messages/lin/LINTraceMessage.h"

namespace LINSignalDetail {

using Container = std::map<uint64_t, std::vector<LINSignal*>>;

// One index for the whole process, shared by every registry. Never freed: signals of the
// process-wide registry may leave it during static destruction.
Container& container() {
  static Container* const instance = new Container;
  return *instance;
}

// Raw LIN record (length word first): channel at 14, status at 15 (bit 0: a wake-up, whose
// record has no identifier byte), identifier byte at 26.
constexpr size_t kRecordChannel = 14;
constexpr size_t kRecordStatus = 15;
constexpr uint8_t kStatusWakeUp = 0x01;
constexpr size_t kRecordLinId = 26;

// A frame carries at most 8 data bytes; a signal reaching beyond them is never carried.
constexpr unsigned kMaxSignalBytes = 8;

std::string hex(uint64_t value) {
  std::ostringstream os;
  os << std::hex << value;
  return os.str();
}

}  // namespace LINSignalDetail

uint64_t LINSignal::linKey(uint8_t qlxId, uint8_t channel, uint32_t frameId) {
  return kLinSignalIdBase + (uint64_t{qlxId} << 16) + (uint64_t{channel} << 8) + (frameId & 0x3F);
}

const std::vector<LINSignal*>* LINSignal::containerEntry(uint64_t key) {
  const auto& index = LINSignalDetail::container();
  const auto it = index.find(key);
  return it == index.end() ? nullptr : &it->second;
}

LINSignal::LINSignal(const linSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry)
    : BaseSignal(def, sharedMemory, registry), d_linDef(def) {
  d_gpId = takeSignalId(kLinSignalIdBase);
  auto& inBus = d_registry->linSignals;
  inBus[d_gpId].push_back(this);
  if (!enterId()) {
    ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "LINSignal",
                            "gpId 0x" + LINSignalDetail::hex(d_gpId) + " already exists");
    // Out of the bus map again: a refused signal must not stay listed under an id it lost.
    auto entry = inBus.find(d_gpId);
    entry->second.pop_back();
    if (entry->second.empty()) inBus.erase(entry);
    d_gpId = kRefusedSignalId;
    return;
  }
  d_key = linKey(d_linDef.qlxId, d_linDef.channel, d_linDef.msgId);
  LINSignalDetail::container()[d_key].push_back(this);
}

LINSignal::~LINSignal() {
  auto& inBus = d_registry->linSignals;
  if (auto entry = inBus.find(d_gpId); entry != inBus.end()) {
    auto& list = entry->second;
    const auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) {
      ConfigConsoleLog::write(ConfigConsoleLog::Level::Error, "~LINSignal",
                              d_linDef.instance + "instance not found in vector");
    } else {
      list.erase(it);
      if (list.empty()) inBus.erase(entry);
    }
  }
  // A signal stands under its own key only, so that list is the one to leave.
  if (d_key != 0) {
    auto& index = LINSignalDetail::container();
    if (auto entry = index.find(d_key); entry != index.end()) {
      auto& list = entry->second;
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
      if (list.empty()) index.erase(entry);
    }
  }
}

bool LINSignal::decodeMessage(const LINTraceMessage& message, std::vector<uint64_t>& decodedIds, uint8_t qlxId,
                              signalRegistry_t* registry) {
  decodedIds.clear();
  if (signalRegistryOrGlobal(registry).linSignals.empty()) return false;
  if (message.getLinMessageType() == LINTraceMessage::kWakeUp) return false;
  const auto* signals = containerEntry(linKey(qlxId, message.getChannel(), message.getLinId()));
  if (signals == nullptr) return false;
  const size_t count = message.getDataLength();
  const uint64_t timestamp = message.getTimeStamp();
  for (LINSignal* signal : *signals) {
    const unsigned needed = signal->bytesNeeded();
    if (needed > LINSignalDetail::kMaxSignalBytes || count < needed) {
      // The frame does not reach the signal's last byte: no value from it.
      signal->invalidate(timestamp);
      continue;
    }
    signal->writeBytes(message.data(), count, timestamp);
    decodedIds.push_back(signal->getId());
  }
  return !decodedIds.empty();
}

bool LINSignal::signalsInUse(const uint8_t* first, const uint8_t* end, uint8_t qlxId, signalRegistry_t* registry) {
  if (signalRegistryOrGlobal(registry).linSignals.empty()) return false;
  if (first == nullptr || end < first || static_cast<size_t>(end - first) <= LINSignalDetail::kRecordLinId)
    return false;
  // A wake-up reaches no signal in decodeMessage either.
  if ((first[LINSignalDetail::kRecordStatus] & LINSignalDetail::kStatusWakeUp) != 0) return false;
  return containerEntry(linKey(qlxId, first[LINSignalDetail::kRecordChannel], first[LINSignalDetail::kRecordLinId])) !=
         nullptr;
}
