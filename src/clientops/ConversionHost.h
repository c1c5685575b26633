#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ClientLogHandler.h"

// What the client lends a conversion run: its state (init state, last error, the conversion
// error list, the cancel and disk-space flags, the counts of messages the writers refused and
// the conversion log file), its settings, its listeners, the loggers' remote-control displays
// and its log. The client implements it; tests fake it. Called on the converting thread, which
// holds the client lock for the run.
class ConversionHost {
 public:
  // Per channel text, per format id: messages the format's writer could not take.
  using UnwrittenCounts = std::map<std::string, std::map<std::string, int32_t>>;
  using ErrorEntry = std::pair<int32_t, std::string>;

  // 0 not initialised, 1 online, 2 offline.
  virtual int32_t initState() = 0;
  virtual void setLastError(int32_t code, const std::string& text) = 0;
  virtual int32_t lastErrorCode() = 0;
  // The composed text of the last error (code text, line break, detail).
  virtual std::string lastErrorText() = 0;
  virtual void writeLog(LogLevel level, std::string_view method, std::string_view text) = 0;

  virtual bool isTraceCutterStorageActive() = 0;
  virtual std::string convertedTracesNamePattern() = 0;

  virtual void showStatusText(const std::string& text) = 0;
  // kind 2: a warning of the conversion.
  virtual void showMessage(int32_t kind, const std::string& text) = 0;
  // False when a listener asks to stop.
  virtual bool showProgress(int32_t percent, const std::string& text) = 0;
  // Two lines of 20 characters on every logger's display; nothing when offline.
  virtual void sendRemoteControlText(const std::string& text) = 0;

  virtual void addConversionError(int32_t code, const std::string& text) = 0;
  virtual std::vector<ErrorEntry> conversionErrors() = 0;
  // What the run could not use but carried on without (what a bus database left out), a line
  // each, for the run's warning.
  virtual void addConversionWarning(const std::string& text) = 0;
  virtual std::vector<std::string> conversionWarnings() = 0;
  virtual bool isConversionCancelled() = 0;
  virtual void setConversionCancelled() = 0;
  virtual bool isDiskSpaceShort() = 0;
  virtual UnwrittenCounts unwrittenMessageCounts() = 0;
  // What a reader of the warning is shown as the conversion log file (its first part); empty
  // when it could not be stored.
  virtual std::string conversionLogFileName() = 0;

 protected:
  ~ConversionHost() = default;
};
