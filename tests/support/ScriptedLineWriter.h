#pragma once

// An output writer of the conversion tests: one line "time key" per message, and what a test
// makes it do, per format id (a format registered with registerScriptedLineWriter): report a size
// that grows by a number of bytes a line (so that a size limit splits it after a known number of
// lines), throw at a given write, fail its close, refuse the frames of one channel key or a
// message it held back until its close, hold its writes at a closed gate. Markers are told to its listeners. Writers may run on threads of
// their own: the script is safe to change while they write.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "conversion/base/FormatRegistry.h"
#include "conversion/base/TraceFileBase.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/system/MarkerMessage.h"

namespace testsupport {

struct LineWriterScript {
  std::atomic<uint64_t> bytesPerLine{0};  // nonzero: the size reported grows by this per line
  std::atomic<int64_t> throwAt{-1};       // the write (from 0) that throws "<id> refused write <n>"
  std::atomic<bool> failClose{false};
  std::atomic<int64_t> refusedKey{-1};    // frames of this channel key are refused
  std::atomic<bool> refuseAtClose{false}; // as it closes, a writer refuses marker 9999 (held back)
  std::atomic<uint64_t> written{0};       // lines written by every writer of the format
  std::function<void()> onClose;          // called as a writer of the format begins its close
  // A closed gate holds every write until it opens; waiting tells that one is held.
  std::mutex mutex;
  std::condition_variable changed;
  bool gateClosed = false;
  bool waiting = false;

  void reset() {
    bytesPerLine = 0;
    throwAt = -1;
    failClose = false;
    refusedKey = -1;
    refuseAtClose = false;
    written = 0;
    onClose = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    gateClosed = false;
    waiting = false;
  }
  void closeGate() {
    std::lock_guard<std::mutex> lock(mutex);
    gateClosed = true;
  }
  void openGate() {
    std::lock_guard<std::mutex> lock(mutex);
    gateClosed = false;
    changed.notify_all();
  }
  void waitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return waiting; });
  }
};

// The script of the format id.
inline LineWriterScript& lineWriterScript(const std::string& id) {
  static std::map<std::string, LineWriterScript> scripts;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  return scripts[id];
}

// The format: ".lines", several channels, CAN.
inline FormatInfo lineWriterFormat(const std::string& id) {
  FormatInfo info;
  info.setId(id);
  info.setExtension(".lines");
  info.setMultipleChannelSupport(true);
  info.setSupportedChannels({CH_CAN});
  return info;
}

class ScriptedLineWriter final : public TraceFileBase {
 public:
  explicit ScriptedLineWriter(const std::string& id) : script_(lineWriterScript(id)), id_(id) {
    formatInfo_ = lineWriterFormat(id);
  }
  void write(const MessageBase& message) override {
    {
      std::unique_lock<std::mutex> lock(script_.mutex);
      if (script_.gateClosed) {
        script_.waiting = true;
        script_.changed.notify_all();
        script_.changed.wait(lock, [this] { return !script_.gateClosed; });
      }
    }
    if (writes_ == script_.throwAt.load()) throw std::runtime_error(id_ + " refused write " + std::to_string(writes_));
    ++writes_;
    if (message.getChannelKey() == script_.refusedKey.load()) return notifyInvalidMessage(message);
    if (const auto* marker = dynamic_cast<const MarkerMessage*>(&message)) notifyMarker(marker->getMarkerNumber());
    if (!hasWrittenData_) firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
    lastTimeStamp_ = message.getTimeStamp();
    stream() << message.getTimeStamp() << ' ' << message.getChannelKey() << '\n';
    ++lines_;
    ++script_.written;
  }
  bool open(const std::string& path) override {
    lines_ = 0;
    return TraceFileBase::open(path);
  }
  bool close() override {
    if (script_.onClose) script_.onClose();
    if (script_.refuseAtClose.load()) notifyInvalidMessage(MarkerMessage(9999, lastTimeStamp_));
    return TraceFileBase::close() && !script_.failClose.load();
  }
  uint64_t getFileSize() const override {
    const uint64_t perLine = script_.bytesPerLine.load();
    return perLine != 0 ? lines_ * perLine : TraceFileBase::getFileSize();
  }

 private:
  LineWriterScript& script_;
  std::string id_;
  int64_t writes_ = 0;
  uint64_t lines_ = 0;
};

template <const char* Id>
ostrelin::IConversionFile* makeScriptedLineWriter() {
  return new ScriptedLineWriter(Id);
}

// Registers the format of the id (once).
template <const char* Id>
void registerScriptedLineWriter() {
  static std::once_flag once;
  std::call_once(once, [] { registerFormat(lineWriterFormat(Id), &makeScriptedLineWriter<Id>); });
}

}  // namespace testsupport
