#pragma once

#include <cstdint>
#include <string>

// One trace block of a logger (one row of the trace-block table): so far the module name,
// the sizes and the twenty per-bus channel texts. The fields carry their column names; a text
// the logger left unset holds "n/a".
class RdbTraceBlock {
 public:
  RdbTraceBlock();
  RdbTraceBlock(const RdbTraceBlock&) = default;
  RdbTraceBlock& operator=(const RdbTraceBlock&) = default;
  virtual ~RdbTraceBlock();

  std::string LoggerModuleName;
  uint64_t DataFileSize;  // size of the block file, bytes
  uint64_t DataSize;      // size of the recorded data, bytes
  // Per bus, the channels that hold data in the block, as the logger wrote them.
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
