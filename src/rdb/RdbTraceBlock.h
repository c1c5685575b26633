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

  std::string LoggerModuleName = "n/a";
  uint64_t DataFileSize;  // size of the block file, bytes
  uint64_t DataSize;      // size of the recorded data, bytes
  // Per bus, the channels that hold data in the block, as the logger wrote them.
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
