#pragma once

#include <cstdint>

// A transfer client that can say how much of a file its last download received, whether or not
// the download completed. The SFP client needs it: it fills the caller's cache to the file's
// size with zeros where chunks are missing, so the cache's size tells nothing of the progress.
// The download task uses it to tell retries that move a file forward from those that do not.
class TransferProgressSource {
 public:
  virtual ~TransferProgressSource() = default;
  // Bytes of the file that the last download received, 0 before the first.
  virtual uint64_t getLastReceivedBytes() const = 0;
};
