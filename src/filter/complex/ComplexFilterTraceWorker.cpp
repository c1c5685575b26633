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

void ComplexFilterTraceWorker::startCatchUp(uint64_t time, const std::vector<ComplexFilterBase*>& replaying,
                                            uint64_t seconds) {
  catchUp_.active = true;
  catchUp_.time = time;
  catchUp_.count = countAtTime_;
  catchUp_.seen = 0;
  catchUp_.filters.clear();
  catchUp_.filters.insert(replaying.begin(), replaying.end());
  catchUp_.values.clear();
  for (const auto& [name, signal] : signalRegistryOrGlobal(signals_).byName) {
    SavedValue saved{};
    saved.valid = signal->read(saved.raw, saved.time);
    catchUp_.values.emplace(name, saved);
  }
  ++rewinds_;
  source_.rewind(seconds);
  BaseSignal::resetAllSignals(signals_);
}

void ComplexFilterTraceWorker::endCatchUp() {
  catchUp_.active = false;
  // The values as they stood before the rewind: the repeated messages rebuilt those they carry,
  // and the others come back from before.
  for (const auto& [name, signal] : signalRegistryOrGlobal(signals_).byName) {
    const auto saved = catchUp_.values.find(name);
    if (saved == catchUp_.values.end()) continue;
    if (saved->second.valid) {
      signal->writeRaw(saved->second.raw, saved->second.time);
    } else {
      signal->reset();
    }
  }
  catchUp_.values.clear();
  catchUp_.filters.clear();
}

void ComplexFilterTraceWorker::filterAvailableData() {
  using namespace complexfiltertraceworker;
  uint64_t previous = 0;
  uint64_t lastCheck = 0;
  lastTime_ = 0;
  countAtTime_ = 0;
  recording_ = Recording{};
  while (running_.load(std::memory_order_relaxed) && source_.hasMoreMessages()) {
    const std::unique_ptr<MessageBase> m = source_.getNextMessage();
    if (!m) break;
    ++messagesRead_;
    const uint64_t t = m->getTimeStamp();
    const Kind kind = kindOf(*m);
    if (kind == Kind::Other) continue;
    if (inCatchUp()) {
      // The source reads again only the recording's own messages, in time order: the catch-up
      // ends with the message at which the rewind was asked for (below), or at a later time.
      if (t > catchUp_.time) {
        endCatchUp();
      } else if (t == catchUp_.time) {
        ++catchUp_.seen;
      }
    }
    decode(kind, *m, t);
    const bool rewinding = source_.isRewind();
    const bool continues =
        rewinding || previous == 0 || (t >= previous && t - previous <= kCycleGap) || inCatchUp();
    if (!continues) {
      logDebug(kMethod, "is rewind = no, ts = " + std::to_string(t) + ", last = " + std::to_string(previous));
      logInfo(kMethod, "end of cycle found");
      ComplexFilterBase::beginRecordingOfAll(filters_);
      BaseSignal::resetAllSignals(signals_);
      source_.beginRecording();
      if (t < previous) lastCheck = 0;
      recording_ = Recording{true, t};
      // A catch-up that reaches back to here meets this message again and counts it.
      lastTime_ = t;
      countAtTime_ = 1;
      previous = t;
      continue;
    }
    if (!recording_.started) recording_ = Recording{true, t};
    if (ids_.empty()) ids_.push_back(0);
    if (inCatchUp()) {
      ComplexFilterBase::newMessage();
      for (const uint64_t id : ids_)
        for (ComplexFilterBase* filter : catchUp_.filters) filter->process(id, t, m.get());
      // Every filter takes the next message: it may begin a recording stamped earlier.
      if (t == catchUp_.time && catchUp_.seen >= catchUp_.count) endCatchUp();
      previous = t;
      continue;
    }
    if (!rewinding && lastCheck + kCheckInterval < t) {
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
      // No further back in time than the recording's first message, which the source does not
      // step behind: a pre-time longer than the clock has run reads the recording again whole.
      const uint64_t toStart = (t - recording_.start + 999999) / 1000000;
      startCatchUp(t, replaying, std::min(rewind, toStart));
    }
    previous = t;
  }
}

void ComplexFilterTraceWorker::finish() {
  ComplexFilterBase::closeAll(filters_);
  BaseSignal::resetAllSignals(signals_);
}
