#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/ClientLogHandler.h"

class FalseMeasureSignalList;

// The client's two CCP/XCP set-up operations: the DBC files of the devices, and the sequence
// file "CCPXCPSequence.xml", each made from "CCPXCPMeasurement.xml" and
// "CCPXCPConfiguration.xml" in the XML folder by one generator that lives for the call.
// Results are 1 or 0; a failure sets error 54 (the input files), 55 (the DBC files) or 56 (the
// sequence file). The caller holds the client lock.
class CCPXCPFiles {
 public:
  static constexpr int32_t kErrParse = 54;
  static constexpr int32_t kErrDbcFiles = 55;
  static constexpr int32_t kErrSequenceFile = 56;

  class Host {
   public:
    virtual void setLastError(int32_t code, const std::string& detail) = 0;
    virtual void writeLog(LogLevel level, std::string_view method, std::string_view text) = 0;

   protected:
    ~Host() = default;
  };

  explicit CCPXCPFiles(Host& host) : host_(host) {}

  // The list is emptied and filled with the signals the files could not describe.
  int32_t createDbcFiles(const std::string& dbcFolder, const std::string& firstPath, const std::string& xmlFolder,
                         FalseMeasureSignalList& falseSignals);
  int32_t createSequenceFile(const std::string& firstPath, const std::string& xmlFolder, bool force);

 private:
  Host& host_;
};
