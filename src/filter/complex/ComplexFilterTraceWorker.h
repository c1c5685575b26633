#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "filter/complex/ComplexFilterBase.h"
#include "tracefiles/TraceFileSorterInterface.h"

class BaseSignal;
class FileWriterRegistry;
class MessageBase;
struct signalRegistry_t;

// One complex-filter pass over a trace: messages one by one in time order from the source,
// each decoded into the signals of the run's registry (CAN, LIN, FlexRay, digital, analog and
// key presses), then handed to every filter of the run once per signal id it fed (id 0 when
// it fed none); each filter is told when a new message begins, so that the formats that copy
// messages write each one once. A filter that meets an event with a pre-time asks for the
// trace to be read again from the start of the pre-time.
//
// The replay: the source goes back by place to where every module's file stood before a
// message that the worker noted (where a module's next file began, and where the recording
// began), and the signals take the values they had there; the messages from there on come again
// exactly as they came and rebuild the values as they were, message by message. Only the
// filters that asked see the replayed messages, and only to record those of their pre-time:
// they decide nothing and evaluate no condition. The replay ends at the message at which they
// asked, told by its place in the data: they record it and go on from there as the event left
// them. The others, which have seen those messages, take up again behind it. So a rewind
// neither repeats a message to a filter nor loses one, wherever files were split, and a
// signal keeps during the replay the value it had at that point of the trace. A source that
// cannot tell places steps back by seconds instead; the signals are then rebuilt from the
// repeated messages.
//
// A jump in time (a message older than the one before, or more than 10 s later) ends a
// recording cycle: every filter's file is closed and the signals are reset; the message itself
// goes to no filter. What follows is a recording of its own: the filters take messages of any
// time again, so that a recording stamped before the one that ended is filtered from its start,
// and the source is told where it begins. A pre-time reads again only its own recording, told by
// place in the data, not by time (times of another recording may lie anywhere); one that reaches
// before the recording starts at its first message, which is replayed like any other, the
// message that began the cycle included.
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
  // The value record of every signal of the registry, exactly: valid, raw value, time and
  // whether the last write changed it.
  struct SignalState {
    BaseSignal* signal;
    uint64_t raw;
    uint64_t time;
    bool valid;
    bool changed;
  };
  using Values = std::vector<SignalState>;
  Values snapshot() const;
  static void restore(const Values& values);

  // Where a replay may begin: before the message at `time`, every source where it stood then,
  // the values as they were.
  struct Checkpoint {
    uint64_t time = 0;
    TraceReplayMark mark;
    Values values;
  };
  // The checkpoints of the current recording, oldest first: where it began, and where a source
  // began another file since. Only those a pre-time can reach back to are kept.
  void beginCheckpoints(uint64_t time, Values values);
  void addCheckpoint(uint64_t time, Values values);
  // Whether a message from this place is its source's first of another file.
  bool entersFile(const TraceMessagePlace& place);

  void startReplay(uint64_t time, const std::vector<ComplexFilterBase*>& replaying, uint64_t seconds, bool placed,
                   const TraceMessagePlace& place);
  // A message while the replay runs; false when it lies past the event message, which then did
  // not come again (a file that could not be read again): the replay is over, and the message
  // is taken as any other.
  bool replayMessage(Kind kind, const MessageBase& message, uint64_t time, bool placed,
                     const TraceMessagePlace& place);
  void endReplay();

  TraceFileSorterInterface& source_;
  signalRegistry_t* signals_;
  ComplexFilterRegistry* filters_;
  FileWriterRegistry* writers_;
  std::atomic<bool> running_{true};
  std::vector<uint64_t> ids_;

  // The messages at the time of the latest one handed on, so that a replay by seconds knows
  // which of the repeated ones at that time were seen already.
  uint64_t lastTime_ = 0;
  uint64_t countAtTime_ = 0;

  struct Replay {
    bool active = false;
    bool byPlace = false;
    uint64_t time = 0;          // of the message at which the rewind was asked for
    TraceMessagePlace event;    // its place, by place
    uint64_t count = 0;         // by seconds: messages of that time handed on up to it
    uint64_t seen = 0;          // of them, met again
    std::vector<ComplexFilterBase*> filters;
    Values values;  // as they stood at the event message
  } replay_;

  // The recording cycle the filters are in: the time of its first message, and its place when
  // a jump in time began it (that message's values are reset once it has been handed on).
  struct Recording {
    bool started = false;
    uint64_t start = 0;
    bool byJump = false;
    bool placed = false;
    TraceMessagePlace first;
  } recording_;
  std::deque<Checkpoint> checkpoints_;
  // Per source: the block of its message taken last.
  std::vector<size_t> sourceBlocks_;
  // The longest pre-time of the run's filters, µs: how far back a replay can reach.
  uint64_t longestPreTime_ = 0;

  uint64_t messagesRead_ = 0;
  uint64_t rewinds_ = 0;
};
