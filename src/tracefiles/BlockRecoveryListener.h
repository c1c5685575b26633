#pragma once

#include <string>

// What a trace-block recovery reports to the client that runs it; the client forwards it to
// its host's listener. Called on the recovery's own thread.
class BlockRecoveryListener {
 public:
  // A status line for the user.
  virtual void onStatusText(const std::string& text) = 0;
  // Progress of the run; false asks to stop after the blocks done so far.
  virtual bool onProgress(const std::string& text, int percentage) = 0;

 protected:
  ~BlockRecoveryListener() = default;
};
