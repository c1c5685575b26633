#pragma once

namespace RequestState {
class RSProgressRequest;
}

// Told of each progress report of a progress-capable request. Called on the bus proxy's thread
// with no lock of the state held, so it may read the state's getters.
class ProgressRequestStateListener {
 public:
  virtual ~ProgressRequestStateListener() = default;
  virtual void onProgress(RequestState::RSProgressRequest& state) = 0;
};
