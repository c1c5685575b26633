#include "filter/complex/ComplexFilterTraceWorker.h"

#include <algorithm>
#include <sstream>

#include "filter/signals/BaseSignal.h"
#include "filter/signals/CANSignal.h"
#include "filter/signals/FlexRaySignal.h"
#include "filter/signals/InputSignal.h"
#include "filter/signals/LINSignal.h"
#include "filter/signals/SignalRegistry.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/inputs/KeyboardMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/system/SystemMessage.h"
#include "messages/system/SystemMessageTypes.h"
#include "tracefiles/TraceFileSorterInterface.h"

namespace complexfiltertraceworker {

constexpr const char* kMethod = "ComplexFilterTraceWorker::filterAvailableData";

// The key code and state of a key press, two decimal numbers; a number missing or unreadable
// reads 0.
void keyOf(const std::string& text, uint16_t& code, uint16_t& state) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  unsigned long a = 0, b = 0;
  if (!(in >> a)) a = 0;
  if (!(in >> b)) b = 0;
  code = static_cast<uint16_t>(a);
  state = static_cast<uint16_t>(b);
}

}  // namespace complexfiltertraceworker

ComplexFilterTraceWorker::ComplexFilterTraceWorker(TraceFileSorterInterface& source, signalRegistry_t* signals,
                                                   ComplexFilterRegistry* filters, FileWriterRegistry* writers)
    : source_(source),
      signals_(signals),
      filters_(filters != nullptr ? filters : &ComplexFilterBase::getDefaultFilterRegistry()),
      writers_(writers) {
  BaseSignal::resetAllSignals(signals_);
}

ComplexFilterTraceWorker::Kind ComplexFilterTraceWorker::kindOf(const MessageBase& message) {
  const std::type_info& type = typeid(message);
  Kind kind = Kind::Other;
  // Each class's type information is found by its address first: comparing two different
  // classes' type information compares their names.
  auto known = std::find_if(kinds_.begin(), kinds_.end(), [&type](const auto& k) { return k.first == &type; });
  if (known == kinds_.end())
    known = std::find_if(kinds_.begin(), kinds_.end(), [&type](const auto& k) { return *k.first == type; });
  if (known != kinds_.end()) {
    kind = known->second;
  } else {
    kind = kindOfClass(message);
    kinds_.emplace_back(&type, kind);
  }
  // Key texts are system messages of one type: the class alone does not tell them.
  if (kind == Kind::KeyText && static_cast<const SystemMessage&>(message).getSystemMessageType() != SYSMSG_KEYBOARD) {
    return Kind::Other;
  }
  return kind;
}

ComplexFilterTraceWorker::Kind ComplexFilterTraceWorker::kindOfClass(const MessageBase& message) {
  if (dynamic_cast<const CANExtTraceMessage*>(&message) != nullptr) return Kind::Can;
  if (dynamic_cast<const LINTraceMessage*>(&message) != nullptr) return Kind::Lin;
  if (dynamic_cast<const FlexRayExtTraceMessage*>(&message) != nullptr) return Kind::FlexRay;
  if (dynamic_cast<const GpioTraceMessage*>(&message) != nullptr) return Kind::Digital;
  if (dynamic_cast<const AnalogTraceMessage*>(&message) != nullptr) return Kind::Analog;
  if (dynamic_cast<const KeyboardMessage*>(&message) != nullptr) return Kind::Key;
  // Every system message: kindOf tells the key texts among them by their type.
  if (dynamic_cast<const SystemMessage*>(&message) != nullptr) return Kind::KeyText;
  return Kind::Other;
}

void ComplexFilterTraceWorker::decode(Kind kind, const MessageBase& message, uint64_t time) {
  ids_.clear();
  switch (kind) {
    case Kind::Can: CANSignal::decodeMessage(static_cast<const CANExtTraceMessage&>(message), ids_, 0, signals_); break;
    case Kind::Lin: LINSignal::decodeMessage(static_cast<const LINTraceMessage&>(message), ids_, 0, signals_); break;
    case Kind::FlexRay:
      FlexRaySignal::decodeMessage(static_cast<const FlexRayExtTraceMessage&>(message), ids_, 0, signals_);
      break;
    case Kind::Digital:
      InputSignal::decodeMessage(static_cast<const GpioTraceMessage&>(message), ids_, 0, signals_);
      break;
    case Kind::Analog:
      InputSignal::decodeMessage(static_cast<const AnalogTraceMessage&>(message), ids_, 0, signals_);
      break;
    case Kind::Key: InputSignal::decodeMessage(static_cast<const KeyboardMessage&>(message), ids_, signals_); break;
    case Kind::KeyText: {
      uint16_t code = 0, state = 0;
      complexfiltertraceworker::keyOf(static_cast<const SystemMessage&>(message).getText(), code, state);
      const KeyboardMessage press(static_cast<KeyboardMessage::keyCode_t>(code),
                                  static_cast<KeyboardMessage::keyState_t>(state), time);
      logInfo(complexfiltertraceworker::kMethod, press.toString());
      InputSignal::decodeMessage(press, ids_, signals_);
      break;
    }
    case Kind::Other: break;
  }
}

ComplexFilterTraceWorker::Values ComplexFilterTraceWorker::snapshot() const {
  Values values;
  const auto& byName = signalRegistryOrGlobal(signals_).byName;
  values.reserve(byName.size());
  for (const auto& [name, signal] : byName) {
    SignalState state{signal, 0, 0, false, signal->hasChanged()};
    state.valid = signal->readRaw(state.raw, state.time);
    values.push_back(state);
  }
  return values;
}

void ComplexFilterTraceWorker::restore(const Values& values) {
  // The record rebuilt from a reset by the writes that leave it so: a second write of the same
  // raw value, and a second invalidation, count as no change.
  for (const SignalState& state : values) {
    BaseSignal& signal = *state.signal;
    signal.reset();
    if (state.valid) {
      signal.writeRaw(state.raw, state.time);
      if (!state.changed) signal.writeRaw(state.raw, state.time);
      continue;
    }
    if (state.raw != 0 || state.time != 0) {
      signal.writeRaw(state.raw, state.time);
      signal.invalidate(state.time);
      if (!state.changed) signal.invalidate(state.time);
    } else if (!state.changed) {
      signal.invalidate(0);
    }
  }
}

void ComplexFilterTraceWorker::beginCheckpoints(uint64_t time, Values values) {
  checkpoints_.clear();
  addCheckpoint(time, std::move(values));
}

void ComplexFilterTraceWorker::addCheckpoint(uint64_t time, Values values) {
  Checkpoint point;
  if (!source_.markBeforeLast(point.mark)) return;
  point.time = time;
  point.values = std::move(values);
  checkpoints_.push_back(std::move(point));
  // Every later pre-time starts at `reach` or after it; of the checkpoints before it, the latest
  // is the one such a replay would begin at.
  const uint64_t reach = time > longestPreTime_ ? time - longestPreTime_ : 0;
  size_t keep = 0;
  while (keep + 1 < checkpoints_.size() && checkpoints_[keep + 1].time < reach) ++keep;
  checkpoints_.erase(checkpoints_.begin(), checkpoints_.begin() + static_cast<std::ptrdiff_t>(keep));
}

bool ComplexFilterTraceWorker::entersFile(const TraceMessagePlace& place) {
  if (place.source >= sourceBlocks_.size()) sourceBlocks_.resize(place.source + size_t{1}, SIZE_MAX);
  const bool enters = sourceBlocks_[place.source] != place.place.block;
  sourceBlocks_[place.source] = place.place.block;
  return enters;
}

void ComplexFilterTraceWorker::startReplay(uint64_t time, const std::vector<ComplexFilterBase*>& replaying,
                                           uint64_t seconds, bool placed, const TraceMessagePlace& place) {
  replay_ = Replay{};
  replay_.active = true;
  replay_.time = time;
  replay_.count = countAtTime_;
  replay_.filters = replaying;
  replay_.values = snapshot();
  ++rewinds_;
  const uint64_t span = seconds > UINT64_MAX / 1000000 ? UINT64_MAX : seconds * 1000000;
  const uint64_t target = time > span ? time - span : 0;
  if (placed && !checkpoints_.empty()) {
    // The latest checkpoint before the pre-time's start, else where the recording began: the
    // messages stamped with that start, on either side of a file's beginning, all come again.
    auto from = checkpoints_.rbegin();
    while (from + 1 != checkpoints_.rend() && from->time >= target) ++from;
    if (source_.rewindTo(from->mark)) {
      restore(from->values);
      replay_.byPlace = true;
      replay_.event = place;
      return;
    }
  }
  // No further back in time than the recording's first message, which the source does not
  // step behind: a pre-time longer than the clock has run reads the recording again whole.
  const uint64_t toStart = (time - recording_.start + 999999) / 1000000;
  source_.rewind(std::min(seconds, toStart));
  BaseSignal::resetAllSignals(signals_);
}

bool ComplexFilterTraceWorker::replayMessage(Kind kind, const MessageBase& message, uint64_t time, bool placed,
                                             const TraceMessagePlace& place) {
  if (time > replay_.time) {
    if (replay_.byPlace) {
      logError(complexfiltertraceworker::kMethod,
               "the message of the event at " + std::to_string(replay_.time) +
                   " did not come again; the pre-time ends at " + std::to_string(time));
    }
    endReplay();
    return false;
  }
  const bool isEvent = replay_.byPlace ? placed && place == replay_.event
                                       : time == replay_.time && ++replay_.seen >= replay_.count;
  decode(kind, message, time);
  if (ids_.empty()) ids_.push_back(0);
  ComplexFilterBase::newMessage();
  if (isEvent) {
    for (ComplexFilterBase* filter : replay_.filters) filter->endPreTime(ids_.front(), time, &message);
    // The further ids as any message's: the condition holds at its event, so none asks again.
    for (size_t at = 1; at < ids_.size(); ++at)
      for (ComplexFilterBase* filter : replay_.filters) filter->process(ids_[at], time, &message);
    endReplay();
    return true;
  }
  for (const uint64_t id : ids_)
    for (ComplexFilterBase* filter : replay_.filters) filter->replay(id, time, &message);
  // The message that began the recording by a jump left the values reset behind it.
  if (replay_.byPlace && recording_.byJump && recording_.placed && place == recording_.first)
    BaseSignal::resetAllSignals(signals_);
  return true;
}

void ComplexFilterTraceWorker::endReplay() {
  for (ComplexFilterBase* filter : replay_.filters) filter->leavePreTime();
  // The values as they stood at the event message: the replay rebuilt them, and after a replay
  // that ended early they come back from there.
  restore(replay_.values);
  replay_ = Replay{};
}

void ComplexFilterTraceWorker::filterAvailableData() {
  using namespace complexfiltertraceworker;
  uint64_t previous = 0;
  uint64_t lastCheck = 0;
  lastTime_ = 0;
  countAtTime_ = 0;
  recording_ = Recording{};
  replay_ = Replay{};
  checkpoints_.clear();
  sourceBlocks_.clear();
  longestPreTime_ = 0;
  for (const auto& [name, filter] : *filters_) longestPreTime_ = std::max(longestPreTime_, filter->getPreTime());
  while (running_.load(std::memory_order_relaxed) && source_.hasMoreMessages()) {
    const std::unique_ptr<MessageBase> m = source_.getNextMessage();
    if (!m) break;
    ++messagesRead_;
    const uint64_t t = m->getTimeStamp();
    const Kind kind = kindOf(*m);
    if (kind == Kind::Other) continue;
    TraceMessagePlace place;
    const bool placed = source_.placeOfLast(place);
    if (replay_.active && replayMessage(kind, *m, t, placed, place)) continue;
    // A replay can begin before the recording's first message and where a source begins
    // another file: the values before the message are kept there.
    const bool note = placed && longestPreTime_ != 0;
    const bool enters = note && entersFile(place) && recording_.started;
    Values before;
    if (enters || (note && !recording_.started)) before = snapshot();
    decode(kind, *m, t);
    const bool continues = previous == 0 || (t >= previous && t - previous <= kCycleGap);
    if (!continues) {
      logDebug(kMethod, "is rewind = no, ts = " + std::to_string(t) + ", last = " + std::to_string(previous));
      logInfo(kMethod, "end of cycle found");
      ComplexFilterBase::beginRecordingOfAll(filters_);
      BaseSignal::resetAllSignals(signals_);
      source_.beginRecording();
      if (t < previous) lastCheck = 0;
      recording_ = Recording{true, t, true, placed, place};
      if (note) beginCheckpoints(t, snapshot());
      // A replay by seconds that reaches back to here meets this message again and counts it.
      lastTime_ = t;
      countAtTime_ = 1;
      previous = t;
      continue;
    }
    if (!recording_.started) {
      recording_ = Recording{true, t, false, placed, place};
      if (note) beginCheckpoints(t, std::move(before));
    } else if (enters) {
      addCheckpoint(t, std::move(before));
    }
    if (ids_.empty()) ids_.push_back(0);
    if (lastCheck + kCheckInterval < t) {
      ComplexFilterBase::checkPostTimeLoggingOfAll(t, filters_);
      // A signal time-out would have to write without a message, which the QDT and RAW formats
      // cannot take: the values simply stay as they were last received.
      lastCheck = t;
    }
    if (t == lastTime_) {
      ++countAtTime_;
    } else {
      lastTime_ = t;
      countAtTime_ = 1;
    }
    uint64_t rewind = 0;
    size_t at = 0;
    ComplexFilterBase::newMessage();
    for (; at < ids_.size(); ++at) {
      rewind = ComplexFilterBase::next(ids_[at], t, m.get(), filters_);
      if (rewind != 0) break;
    }
    if (rewind != 0) {
      // The filters that asked read again from their pre-time; the others take the message's
      // remaining ids now, and may ask as well.
      std::vector<ComplexFilterBase*> replaying;
      for (const auto& [name, filter] : *filters_)
        if (filter->getLastTimeStamp() < t) replaying.push_back(filter);
      for (size_t more = at + 1; more < ids_.size(); ++more) {
        for (const auto& [name, filter] : *filters_) {
          if (filter->getLastTimeStamp() < t) continue;
          const uint64_t r = filter->process(ids_[more], t, m.get());
          if (r > rewind) rewind = r;
          if (filter->getLastTimeStamp() < t) replaying.push_back(filter);
        }
      }
      startReplay(t, replaying, rewind, placed, place);
    }
    previous = t;
  }
  // A trace that ended inside a replay: the event message did not come again.
  if (replay_.active) endReplay();
}

void ComplexFilterTraceWorker::finish() {
  ComplexFilterBase::closeAll(filters_);
  BaseSignal::resetAllSignals(signals_);
}
