#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tracefiles/TraceRecordPlace.h"

class MessageBase;

// Where a message handed out lies: the source it came from and its place there.
struct TraceMessagePlace {
  uint32_t source = 0;
  TraceRecordPlace place;

  friend bool operator==(const TraceMessagePlace& a, const TraceMessagePlace& b) {
    return a.source == b.source && a.place == b.place;
  }
};

// Where every source stood before a message was handed out: the place of each one's next record
// (TraceRecordPlace::end() for one that had none left) and the time of the record it had taken
// before it. Read again from there, the sources hand out the same messages in the same order.
struct TraceReplayMark {
  struct Source {
    TraceRecordPlace next = TraceRecordPlace::end();
    uint64_t lastTime = 0;
  };
  std::vector<Source> sources;
};

// Time-ordered records of recorded data, as a complex filter's worker reads them: records
// until hasMoreMessages is false or getNextMessage gives null, and a rewind to replay what came
// before, by place (markBeforeLast, rewindTo) where the source can tell places, else by seconds.
class TraceFileSorterInterface {
 public:
  virtual ~TraceFileSorterInterface() = default;

  virtual bool hasMoreMessages() = 0;
  // The next record decoded, owned by the caller; null at the end.
  virtual std::unique_ptr<MessageBase> getNextMessage() = 0;
  // Whether records are being delivered a second time after a rewind.
  virtual bool isRewind() = 0;
  virtual bool rewind(uint64_t seconds) = 0;
  // The record handed out last begins a recording (the trace's time jumped there): from now on
  // a rewind reads again nothing that came before it, whatever its time.
  virtual void beginRecording() = 0;

  // Where the message handed out last lies; false when the source cannot tell.
  virtual bool placeOfLast(TraceMessagePlace& place) {
    (void)place;
    return false;
  }
  // Where every source stood before the message handed out last; false when the source cannot
  // tell.
  virtual bool markBeforeLast(TraceReplayMark& mark) {
    (void)mark;
    return false;
  }
  // Back to a mark of markBeforeLast: the message handed out after it came is handed out next,
  // and the ones after it follow as they came (but for markers, which come out once). False
  // (nothing moved) when the source cannot go back by place.
  virtual bool rewindTo(const TraceReplayMark& mark) {
    (void)mark;
    return false;
  }
};
