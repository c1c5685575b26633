#pragma once

#include <cstdint>

class SFPMessageBase;

// Receiver of what an SFP client's socket reader gets; called on the reader's thread.
class SFPSocketReaderListener {
 public:
  virtual ~SFPSocketReaderListener() = default;
  // A decoded datagram, valid only during the call.
  virtual void onMessageReceived(const SFPMessageBase& message) = 0;
  // No new chunk data for this many milliseconds while a download runs; repeated, with a
  // growing count, until data comes again or the download ends.
  virtual void onDataTimeOut(const uint64_t* milliseconds) = 0;
};
