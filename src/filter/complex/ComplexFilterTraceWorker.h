#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "filter/complex/ComplexFilterBase.h"

class FileWriterRegistry;
class MessageBase;
class TraceFileSorterInterface;
struct signalRegistry_t;

// One complex-filter pass over a trace: messages one by one in time order from the source,
// each decoded into the signals of the run's registry (CAN, LIN, FlexRay, digital, analog and
// key presses), then handed to every filter of the run once per signal id it fed (id 0 when
// it fed none); each filter is told when a new message begins, so that the formats that copy
// messages write each one once. A filter that meets an event with a pre-time asks for the
// trace to be read again from the start of the pre-time: the worker rewinds the source and
// resets the signals, so that they are rebuilt from the repeated messages.
//
// While the trace is read again (the catch-up), only the filters that asked for it see the
// messages, up to and including the one at which they asked; the others, which have seen
// those messages, take up again behind it, with the signal values as they stood there. So a
// rewind neither repeats a message to a filter nor loses one, and a signal not repeated within
// the pre-time keeps its value for the filters that did not ask.
//
// A jump in time (a message older than the one before, or more than 10 s later) outside a
// rewind ends a recording cycle: every filter's file is closed and the signals are reset; the
// message itself goes to no filter. What follows is a recording of its own: the filters take
// messages of any time again, so that a recording stamped before the one that ended is
// filtered from its start, and the source is told where it begins. A pre-time reads again only
// its own recording, told by place in the data, not by time (times of another recording may
// lie anywhere); one that reaches before the recording starts at its first message, which is
// replayed like any other, the message that began the cycle included.
//
// Once a minute of trace time the filters' post-times are checked, from the start of a
// recording that begins with a step back as from the start of the trace. stop may come from
// another thread; the loop reads the flag once per message.
class ComplexFilterTraceWorker : public LogInstance {
 public:
  // The longest gap between two messages of one recording cycle.
  static constexpr uint64_t kCycleGap = 10000000;
  static constexpr uint64_t kCheckInterval = 60000000;

  ComplexFilterTraceWorker(TraceFileSorterInterface& source, signalRegistry_t* signals,
                           ComplexFilterRegistry* filters, FileWriterRegistry* writers);

  void filterAvailableData();
  void stop() { running_.store(false); }
  bool isRunning() const { return running_.load(); }
  // Every filter's file closed, every signal reset.
  void finish();

  // Counters of the last run, for tests and the log.
  uint64_t messagesRead() const { return messagesRead_; }
  uint64_t rewinds() const { return rewinds_; }

 private:
  // The messages the filters take; the others are passed over.
  enum class Kind { Can, Lin, FlexRay, Digital, Analog, Key, KeyText, Other };
  // The kind of a message's class, found once per class: a set holds few classes, and the casts
  // cost more than the rest of a message's way through the filters.
  Kind kindOf(const MessageBase& message);
  // KeyText for every system message.
  static Kind kindOfClass(const MessageBase& message);
  std::vector<std::pair<const std::type_info*, Kind>> kinds_;
  // Writes the signals the message feeds; their ids in ids_.
  void decode(Kind kind, const MessageBase& message, uint64_t time);
  // The filters that asked for the current catch-up.
  bool inCatchUp() const { return catchUp_.active; }
  void startCatchUp(uint64_t time, const std::vector<ComplexFilterBase*>& replaying, uint64_t seconds);
  void endCatchUp();

  TraceFileSorterInterface& source_;
  signalRegistry_t* signals_;
  ComplexFilterRegistry* filters_;
  FileWriterRegistry* writers_;
  std::atomic<bool> running_{true};
  std::vector<uint64_t> ids_;

  // The messages at the time of the latest one handed on, so that a catch-up knows which of
  // the repeated ones at that time were seen already.
  uint64_t lastTime_ = 0;
  uint64_t countAtTime_ = 0;

  struct SavedValue {
    bool valid;
    uint64_t raw;
    uint64_t time;
  };
  struct CatchUp {
    bool active = false;
    uint64_t time = 0;     // of the message at which the rewind was asked for
    uint64_t count = 0;    // messages of that time handed on up to it
    uint64_t seen = 0;     // of them, met again
    std::set<ComplexFilterBase*> filters;
    std::map<std::string, SavedValue> values;  // every signal by name when the rewind began
  } catchUp_;

  // The recording cycle the filters are in: the time of its first message. A pre-time reaches
  // no further back.
  struct Recording {
    bool started = false;
    uint64_t start = 0;
  } recording_;

  uint64_t messagesRead_ = 0;
  uint64_t rewinds_ = 0;
};
