#include "rdb/RdbTraceSummary.h"

namespace {
const char* const kNotAvailable = "n/a";
}

RdbTraceSummary::RdbTraceSummary()
    : EntryId(0),
      DataBaseEntryId(0),
      StartUpDbIdLink(0),
      Valid(1),
      AllDataFileSize(0),
      AllDataSize(0),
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

void RdbTraceSummary::setStartUpDbIdLink(uint64_t startUpEventId) { StartUpDbIdLink = startUpEventId; }
