#pragma once

#include "rdb/RdbTraceBlock.h"
#include "rdb/SqlTbl.h"

// Binding of the table "TraceBlockTbl". The columns follow the format version given; later
// versions added columns before "Comment", which always comes last.
class RdbSqlTraceBlockTbl : public SqlTbl<RdbTraceBlock> {
 public:
  // Positions of the columns for the current format version.
  enum ColumnId_t : int32_t {
    TraceEntryId = 0, DataBaseEntryId, LoggerModuleName, FilePath, FileName, DataFileSize, DataSize,
    DataStartTimeUTC, DataEndTimeUTC, DataStartGPS, DataEndGPS, BlockNumber, TimeZone, CfgBackupFile,
    CAN_CANextData, MOST25Data, SerialData, EthernetData, FlexRayData, LINData, ApixData, MOST150Data,
    CameraData, AnalogData, GpioData, AudioData, CCPXCPData, DiagData, GPSData, ECLData, CLASSData,
    ComplexFilterData, TTYData, MIIData, Comment
  };

  explicit RdbSqlTraceBlockTbl(const std::string& version);
  void defineColumns(const std::string& version) override;
};
