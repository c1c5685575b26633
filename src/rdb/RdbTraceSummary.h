#pragma once

#include <cstdint>
#include <string>

// The trace summary of one start-up of a logger (one row of the trace-summary table). A plain
// copyable value; the fields carry their column names. A text the logger left unset holds
// "n/a".
class RdbTraceSummary {
 public:
  RdbTraceSummary();

  // Links the summary to the start-up event it belongs to.
  void setStartUpDbIdLink(uint64_t startUpEventId);

  uint64_t EntryId;
  uint64_t DataBaseEntryId;
  uint64_t StartUpDbIdLink;  // DataBaseEntryId of the start-up event
  int32_t Valid;
  uint64_t AllDataFileSize;  // bytes
  uint64_t AllDataSize;      // bytes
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
