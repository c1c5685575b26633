#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "config/ConfigConsoleLog.h"
#include "filter/signals/BaseSignal.h"
#include "filter/records/SignalDef.h"

namespace signaltest {

// Takes the console lines of the signal classes while it lives; lines meant for standard error
// are marked with a leading "stderr ".
class CapturedConsole {
 public:
  CapturedConsole() {
    previous_ = ConfigConsoleLog::setSink([this](bool toStandardError, const std::string& line) {
      std::lock_guard<std::mutex> hold(mutex_);
      lines_.push_back(toStandardError ? "stderr " + line : line);
    });
  }
  ~CapturedConsole() { ConfigConsoleLog::setSink(previous_); }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  ConfigConsoleLog::Sink previous_;
};

// A definition with the fields a decode test sets; scale 1 and offset 0 unless given.
inline signalDef_t signalDefinition(const std::string& instance, uint16_t startbit, uint8_t bits, bool bigEndian,
                                    int32_t type = SVT_UNSIGNED, double scale = 1.0, double offset = 0.0) {
  signalDef_t def;
  def.instance = instance;
  def.signal = instance;
  def.startbit = startbit;
  def.bits = bits;
  def.endian = bigEndian;
  def.type = type;
  def.scale = scale;
  def.offset = offset;
  return def;
}

// A signal's raw value as read: validity, raw bits and time stamp.
struct RawValue {
  bool valid = false;
  uint64_t raw = 0;
  uint64_t timestamp = 0;
};

inline RawValue readRaw(BaseSignal& signal) {
  RawValue value;
  value.valid = signal.read(value.raw, value.timestamp);
  return value;
}

}  // namespace signaltest
