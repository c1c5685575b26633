#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/OutputNamingSettings.h"

class ConversionRunHost;
class IDiskSpaceCheckListener;

// What a complex-filter run needs of the client beyond a conversion run's host: the conversion
// host itself (state, errors, listeners, loggers, file selection, sequencer), and the few
// things only a filter run asks. The client implements it; tests fake it. Called on the thread
// of the run, which holds the client lock (the progress thread calls only showProgress of the
// conversion host and the disk-space listener).
class ComplexFilterRunHost {
 public:
  using ErrorEntry = std::pair<int32_t, std::string>;

  virtual ConversionRunHost& conversion() = 0;
  // The conversion error list, replaced as a whole.
  virtual void setConversionErrors(const std::vector<ErrorEntry>& errors) = 0;
  // The listeners' answer whether an existing file may be replaced: 1 yes, 2 yes to all, 0
  // cancel, -1 no, -2 no to all (the container remembers the "all" answers).
  virtual int32_t askFileExists(const std::string& path) = 0;
  // Forgets "all" answers of earlier operations: a run asks afresh.
  virtual void resetFileExistsAnswers() = 0;
  virtual IDiskSpaceCheckListener* diskSpaceListener() = 0;
  // The client's complex-filter FDA switch; it selects nothing here.
  virtual bool complexFilterFda() = 0;
  // How finished files are sorted into day folders, and the logger's name for them.
  virtual OutputNamingOptions namingOptions() = 0;
  // The texts of the MDF header and the file names: serial number (mainboard number), logger
  // name, the client's version.
  virtual std::string mainboardNumber() = 0;
  virtual std::string loggerName() = 0;
  virtual std::string softwareVersion() = 0;

 protected:
  ~ComplexFilterRunHost() = default;
};
