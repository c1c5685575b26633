#include "rdb/RdbTraceBlock.h"

namespace {
const char* const kNotAvailable = "n/a";
}

RdbTraceBlock::RdbTraceBlock()
    : LoggerModuleName(kNotAvailable),
      DataFileSize(0),
      DataSize(0),
      CAN_CANextData(kNotAvailable),
      MOST25Data(kNotAvailable),
      SerialData(kNotAvailable),
      EthernetData(kNotAvailable),
      FlexRayData(kNotAvailable),
      LINData(kNotAvailable),
      ApixData(kNotAvailable),
      MOST150Data(kNotAvailable),
      CameraData(kNotAvailable),
      AnalogData(kNotAvailable),
      GpioData(kNotAvailable),
      AudioData(kNotAvailable),
      CCPXCPData(kNotAvailable),
      DiagData(kNotAvailable),
      GPSData(kNotAvailable),
      ECLData(kNotAvailable),
      CLASSData(kNotAvailable),
      ComplexFilterData(kNotAvailable),
      TTYData(kNotAvailable),
      MIIData(kNotAvailable) {}

RdbTraceBlock::~RdbTraceBlock() = default;
