#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/complex/ComplexFilterBase.h"

class ComplexFilterConfigFile;
class ComplexFilterRunHost;
class FileWriterRegistry;
struct signalRegistry_t;

// A complex-filter run of the client: the filters of a "ComplexFilter.xml" (under "etc/" of a
// settings folder or ".zip" archive) over all recorded data of the offline data set the client
// is initialised on, their files in the target folder. Results: 1 every file in place, 0
// failed (the last error tells why), -1 refused or cancelled.
//
// The configuration's own signals are made into a registry of the run (the reader creates them
// and hands them over, and is released once the filters are set up). An active filter whose
// event does not compile or names a signal the configuration does not define, or a filter name
// used twice, refuses the run with error 88 and the reason: such a filter would quietly record
// the wrong spans. The run's temporary filter folders are gone after every exit, with
// whatever a cancelled or failed run left in them; a file that could not be completed or moved
// fails the run with error 32, the files concerned in the conversion error list. Only one
// filter run of the process reads trace data at a time: the signal decoders are process-wide.
class ComplexFilterRun {
 public:
  static constexpr const char* kLogTag = "KRNXClient::filterSignals";
  static constexpr const char* kSetupTag = "KRNXClient::createComplexFilters";
  static constexpr int32_t kErrorSettingsNotFound = 21;
  static constexpr int32_t kErrorInitialisation = 53;
  static constexpr int32_t kErrorNoFilters = 88;
  static constexpr int32_t kTextStarted = 91;
  static constexpr int32_t kTextAborted = 92;
  static constexpr int32_t kTextAbortedError = 93;
  static constexpr int32_t kTextFinished = 94;

  static int32_t filterSignals(ComplexFilterRunHost& host, const std::string& settingsPath,
                               const std::string& targetPath);

  // The filter objects of the configuration's active filters, entered in the two registries
  // (the filters own their writers; the caller owns the filters through `filters`). Every
  // writer writes into a temporary folder of its own inside the target folder
  // ("tmp_filter_#<n>_..."), under the base name "krnx<mainboard number>_<infix>"; the list of
  // those folders in filter order. False, with error 88 and its text, when a filter cannot be
  // built as configured.
  struct Setup {
    std::vector<std::unique_ptr<ComplexFilterBase>> filters;
    std::vector<std::string> folders;
    std::string error;
  };
  static bool createComplexFilters(ComplexFilterRunHost& host, const ComplexFilterConfigFile& config,
                                   const std::string& targetFolder, signalRegistry_t* signals,
                                   ComplexFilterRegistry* filters, FileWriterRegistry* writers, Setup& setup);
};
