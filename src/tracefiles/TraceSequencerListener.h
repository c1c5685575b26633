#pragma once

#include <string>

// Told by a trace source about a file it could not use (a failed download, an unreadable or
// invalid file), with a text ready to show. Called on the thread that reads the sequencer.
class TraceSequencerListener {
 public:
  virtual void onTraceFileError(std::string text) = 0;

 protected:
  // Listeners belong to the caller and are never deleted through this interface.
  ~TraceSequencerListener() = default;
};
