#pragma once

// What the complex filter's writer and filter tests share: signals in a registry of their own,
// a listener that records and answers, and the independent readers of the outputs.

#include <bit>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filter/signals/BaseSignal.h"
#include "filter/signals/SignalRegistry.h"
#include "filter/writers/FileWriterListener.h"
#include "filter/writers/FileWriterRegistry.h"
#include "support/TempDir.h"

namespace writertest {

// 2024-01-31 23:59:59 UTC in µs.
constexpr uint64_t kNight = 1706745599000000ull;

struct SignalSpec {
  std::string name;
  std::string unit;
  uint8_t bits = 64;
  int32_t type = SVT_DOUBLE;
  double scale = 1.0;
  double offset = 0.0;
};

// Plain signals in a registry of their own, each with its own id.
class Signals {
 public:
  explicit Signals(const std::vector<SignalSpec>& specs) {
    for (const SignalSpec& spec : specs) add(spec);
  }
  // id 0: an id of its own.
  BaseSignal* add(const SignalSpec& spec, uint64_t id = 0) {
    signalDef_t def;
    def.instance = def.signal = spec.name;
    def.unit = spec.unit;
    def.bits = spec.bits;
    def.type = spec.type;
    def.scale = spec.scale;
    def.offset = spec.offset;
    auto signal = std::make_unique<PlainSignal>(def, &registry_, id);
    BaseSignal* raw = signal.get();
    signals_[spec.name] = std::move(signal);
    return raw;
  }
  BaseSignal* operator[](const std::string& name) { return signals_.at(name).get(); }
  void setDouble(const std::string& name, double value) {
    signals_.at(name)->writeRaw(std::bit_cast<uint64_t>(value), 1);
  }
  void setRaw(const std::string& name, uint64_t raw) { signals_.at(name)->writeRaw(raw, 1); }
  void clear(const std::string& name) { signals_.at(name)->reset(); }
  signalRegistry_t* registry() { return &registry_; }

 private:
  // A base signal with an id of its own, as the bus signals have.
  class PlainSignal : public BaseSignal {
   public:
    PlainSignal(const signalDef_t& def, signalRegistry_t* registry, uint64_t id) : BaseSignal(def, false, registry) {
      d_gpId = id != 0 ? id : takeSignalId(0x0010000000000000ull);
    }
  };
  signalRegistry_t registry_;
  std::map<std::string, std::unique_ptr<PlainSignal>> signals_;
};

// Records the files told and answers the overwrite questions from a queue (false when empty).
class RecordingListener : public FileWriterListener {
 public:
  struct Closed {
    std::string path;
    uint64_t start;
    std::string zone;
  };
  void fileClosed(const std::string& finalPath, uint64_t startTime, const std::string& timeZone) override {
    closed.push_back({finalPath, startTime, timeZone});
  }
  bool mayOverwrite(const std::string& path) override {
    asked.push_back(path);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<Closed> closed;
  std::vector<std::string> asked;
  std::deque<bool> answers;
};

// A writer of the type with its folders below dir (data and tmp), a file prefix, a name and a
// recording listener.
template <typename Writer>
struct Rig {
  explicit Rig(const testsupport::TempDir& dir, FileWriterRegistry* reg = nullptr)
      : writer(reg != nullptr ? reg : &registry) {
    std::filesystem::create_directories(dir.path() / "data");
    std::filesystem::create_directories(dir.path() / "tmp");
    writer.setDirectories(dir.file("data"), dir.file("tmp"));
    writer.setFilePrefix("PC01");
    writer.appendToFilePrefix("night");
    writer.setName("filter1");
    writer.addListener(&listener);
  }
  FileWriterRegistry registry;
  Writer writer;
  RecordingListener listener;
};

inline std::string script(const char* name) {
  return (std::filesystem::path(KRNX_SOURCE_DIR_TESTS) / "support" / name).string();
}

// The reader's lines for a file (its exit status in *status when given).
inline std::vector<std::string> readerLines(const testsupport::TempDir& dir, const char* reader,
                                            const std::string& file, int* status = nullptr) {
  std::string output;
  const int rc = testsupport::runPython(dir, "'" + script(reader) + "' '" + file + "'", &output);
  if (status != nullptr) *status = rc;
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Names of the files in a folder, sorted.
inline std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace writertest
