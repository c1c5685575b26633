#pragma once

#include <cstdint>
#include <string>

namespace ostrelin {

// The header texts and naming options of a writer that names and places its files itself.
struct EsoTraceSetup {
  std::string folder;  // the target folder; the writer appends a separator
  std::string manufacturer;
  std::string deviceModelName;
  std::string serialNumber;     // "undefined" when the device has none
  std::string softwareVersion;  // "undefined" when the device has none
  std::string nameOfTester;
  bool separatedTimeFormat = false;
  int32_t number = 0;
  int32_t languageId = 1;  // 0 German, 1 English
  bool markerNumbersInFileNames = false;
};

// Such a writer. Found with a dynamic_cast on the writer.
class IEsoTraceWriterSettings {
 public:
  virtual void setUp(const EsoTraceSetup& setup) = 0;
  // The longest path of a file it can produce below that sub-folder of its folder, so that a
  // conversion that could not create it is refused before anything is written.
  virtual std::string getLongestOutputPath(const std::string& subFolder) const = 0;

 protected:
  ~IEsoTraceWriterSettings() = default;
};

}  // namespace ostrelin
