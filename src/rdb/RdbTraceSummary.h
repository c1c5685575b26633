#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The trace summary of one start-up of a logger (one row of the trace-summary table). A plain
// copyable value; the fields carry their column names. A text the logger left unset holds
// "n/a".
class RdbTraceSummary {
 public:
  RdbTraceSummary() = default;

  // Back to the defaults.
  void reset() { *this = RdbTraceSummary(); }
  // Links the summary to the start-up event it belongs to.
  void setStartUpDbIdLink(uint64_t startUpEventId) { StartUpDbIdLink = startUpEventId; }

  uint64_t EntryId = 0;
  uint64_t DataBaseEntryId = 0;
  uint64_t StartUpDbIdLink = 0;  // DataBaseEntryId of the start-up event
  int32_t Valid = 1;
  uint64_t AllDataFileSize = 0;  // bytes
  uint64_t AllDataSize = 0;      // bytes
  // Per bus, the channels that hold data, as the logger wrote them.
  std::string CAN_CANextData = "n/a";
  std::string MOST25Data = "n/a";
  std::string SerialData = "n/a";
  std::string EthernetData = "n/a";
  std::string FlexRayData = "n/a";
  std::string LINData = "n/a";
  std::string ApixData = "n/a";
  std::string MOST150Data = "n/a";
  std::string CameraData = "n/a";
  std::string AnalogData = "n/a";
  std::string GpioData = "n/a";
  std::string AudioData = "n/a";
  std::string CCPXCPData = "n/a";
  std::string DiagData = "n/a";
  std::string GPSData = "n/a";
  std::string ECLData = "n/a";
  std::string CLASSData = "n/a";
  std::string ComplexFilterData = "n/a";
  std::string TTYData = "n/a";
  std::string MIIData = "n/a";
};

std::ostream& operator<<(std::ostream& os, const RdbTraceSummary& summary);
