#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "common/StdMutex.h"

class LogInstance;

// The first failure of one of an SFP client's threads (socket reader, range scheduler, delay
// adjustment). The threads record it as they end; the running download sees it and fails with
// result code 22 and this text.
class SFPErrorState {
 public:
  // Stores the text and marks the state set; a text stored before stays (the first failure
  // is the one reported).
  void set(const std::string& text);
  bool isSet() const;
  std::string getText() const;
  // Forgets a recorded failure; the client does it when it connects and starts its threads
  // anew, so one failed thread does not fail every later download of a pooled client.
  void reset();
  // Called (outside the state's lock) whenever a failure is recorded, so that a waiting
  // download wakes at once.
  void setOnSet(std::function<void()> onSet);

  // Runs the body of one of the client's threads so that an exception ends only the thread:
  // a client exception records its text when its code is 101 (else an empty text); a
  // structured exception writes a crash report, records its path and logs
  // "<threadName> crashed. Mini dump written to <path>"; anything else logs
  // "<threadName> crashed without Mini dump" and records an empty text. Lines carry the
  // method tag given.
  static void runGuarded(const LogInstance& log, const char* method, const char* threadName,
                         SFPErrorState& errorState, const std::function<void()>& body);

 private:
  mutable StdMutex mutex_;
  bool hasError_ = false;
  std::string text_;
  std::function<void()> onSet_;
};
