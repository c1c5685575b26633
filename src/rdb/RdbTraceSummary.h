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
  std::string CAN_CANextData;
  std::string MOST25Data;
  std::string SerialData;
  std::string EthernetData;
  std::string FlexRayData;
  std::string LINData;
  std::string ApixData;
  std::string MOST150Data;
  std::string CameraData;
  std::string AnalogData;
  std::string GpioData;
  std::string AudioData;
  std::string CCPXCPData;
  std::string DiagData;
  std::string GPSData;
  std::string ECLData;
  std::string CLASSData;
  std::string ComplexFilterData;
  std::string TTYData;
  std::string MIIData;
};
