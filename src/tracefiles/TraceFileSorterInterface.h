#pragma once

#include <cstdint>
#include <memory>

class MessageBase;

// Time-ordered records of recorded data, as a complex filter's worker reads them: records
// until hasMoreMessages is false or getNextMessage gives null, and rewind to replay the
// last seconds.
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
};
