#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/LogInstance.h"

class EcuLogMessage;
class IClientProperties;
class QdASCIIFile;
namespace ostrelin {
class ConversionFileListener;
}

// The side text file of a CCP/XCP writer's ECU log messages, in the ASCII trace format: opened
// with the first message under a temporary name in the output's day folder, named at close
// "ecuLogMessages_<begin>_<end><names><suffix>" in the same folder. Names given here must be
// plain name components already (the writers pass them through fileNameComponent).
class EcuLogSideFile {
 public:
  // suffix ends both names: "mdf.txt", "mf4.txt".
  explicit EcuLogSideFile(std::string suffix);
  ~EcuLogSideFile();
  EcuLogSideFile(const EcuLogSideFile&) = delete;
  EcuLogSideFile& operator=(const EcuLogSideFile&) = delete;

  struct Naming {
    std::string outputFolder;
    const IClientProperties* clientProperties = nullptr;
    std::string loggerName;
    std::string timeZone;
    // The temporary name's start, before "tmpEcuLogMessages" ("ECU_2_Engine_").
    std::string temporaryStem;
  };

  // Writes the message, opening the file first when needed. False (logged under method) when
  // the day folder or the file cannot be made; the next message tries again.
  bool write(const EcuLogMessage& message, const Naming& naming, const LogInstance& log, const char* method);

  // The zone of the lines of an open file.
  void setTimeZone(const std::string& timeZone);
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  bool hasTimes() const { return timesValid_; }
  uint64_t firstTime() const { return firstTime_; }
  uint64_t lastTime() const { return lastTime_; }
  void forgetTimes() { timesValid_ = false; }

  // Closes the file and names it for begin and end (µs) with names between the times and the
  // suffix. A final name that exists is replaced only when the listeners allow it (else the
  // file keeps its temporary name). False (logged under method) when it cannot be written or
  // renamed.
  bool finish(uint64_t begin, uint64_t end, const std::string& names, const IClientProperties* clientProperties,
              const std::string& timeZone, const std::vector<ostrelin::ConversionFileListener*>& listeners,
              const LogInstance& log, const char* method);

 private:
  std::string suffix_;
  std::unique_ptr<QdASCIIFile> file_;
  std::string path_;
  uint64_t firstTime_ = 0;
  uint64_t lastTime_ = 0;
  bool timesValid_ = false;
};
