/*
 * Writes a trace summary to a stream as labelled values over eight lines, with no newline after
 * the last one.
 */
#include "rdb/RdbTraceSummary.h"

std::ostream& operator<<(std::ostream& os, const RdbTraceSummary& s) {
  // The text opens with a comma, so it reads as the continuation of a line the caller has begun.
  // EntryId is left out.
  os << ", DataBaseEntryId=" << s.DataBaseEntryId << "; StartUpDbIdLink=" << s.StartUpDbIdLink << "; Valid=" << s.Valid
     << "; AllDataFileSize=" << s.AllDataFileSize << "; AllDataSize=" << s.AllDataSize
     << "\n; CAN_CANextData=" << s.CAN_CANextData << "; MOST25Data=" << s.MOST25Data << "; SerialData=" << s.SerialData
     << "\n; EthernetData=" << s.EthernetData << "; FlexRayData=" << s.FlexRayData << "; LINData=" << s.LINData
     << "\n; ApixData=" << s.ApixData << "; MOST150Data=" << s.MOST150Data << "; CameraData=" << s.CameraData
     << "\n; AnalogData=" << s.AnalogData << "; GpioData=" << s.GpioData << "; AudioData=" << s.AudioData
     << "\n; CCPXCP=" << s.CCPXCPData << "; Diag=" << s.DiagData << "; GPSData=" << s.GPSData
     << "\n; ECLData=" << s.ECLData << "; CLASS=" << s.CLASSData << "; ComplexFilter=" << s.ComplexFilterData
     << "\n; TTYData=" << s.TTYData << "; MIIData=" << s.MIIData;
  return os;
}
