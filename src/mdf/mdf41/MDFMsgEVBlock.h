#pragma once

#include "mdf/v4_10/EVBLOCK.h"
#include "mdf/v4_10/MDBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"

#include <cstdint>
#include <ostream>
#include <string>

class MarkerMessage;

// One marker of the trace as an MDF 4.10 event: a point in time (sync type time, range type
// point, cause tool, event type marker) named "Marker #N", with an XML comment giving the
// trigger number and the marker's system time.
//
// The event carries the marker's time: sync base value = nanoseconds since the file's start,
// sync factor 1e-9, so a reader puts the marker where it happened on the time axis.
//
// Placed at P: EV (96), name TX, comment MD, each on a multiple of 8; the writer chains its
// markers through the next links, the last one with none.
class MDFMsgEVBlock {
public:
  // relativeTimeNs: the marker's time in nanoseconds after the file's start time.
  MDFMsgEVBlock(const MarkerMessage& marker, uint64_t relativeTimeNs);

  // Places the blocks from position; the next link points behind them unless last.
  void calcFilePositions(int64_t& position, bool last);
  // The blocks' lengths, with the paddings once positions are computed.
  uint64_t getTotalLength() const { return totalSize_; }

  const mdf_v4_10::EVBLOCK& getEVBlock() const { return event_; }
  const mdf_v4_10::TXBLOCK& getName() const { return name_; }
  const mdf_v4_10::MDBLOCK& getComment() const { return comment_; }

  friend std::ostream& operator<<(std::ostream& out, const MDFMsgEVBlock& marker);

private:
  mdf_v4_10::EVBLOCK event_;
  mdf_v4_10::TXBLOCK name_;
  mdf_v4_10::MDBLOCK comment_;
  uint64_t totalSize_ = 0;
};

// EV, name and comment, each followed by its padding.
std::ostream& operator<<(std::ostream& out, const MDFMsgEVBlock& marker);

namespace mdf41 {

// The marker comment: the trigger number and the marker time (microseconds since 1970) as the
// host's local time in the classic C form ("Thu Nov 14 22:13:20 2023" and a line feed).
std::string createMarkerComment(uint16_t number, uint64_t timeStampUs);

} // namespace mdf41
