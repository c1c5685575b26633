#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "rdb/IRdbTraceBlock.h"
#include "rdb/RdbText.h"

class SystemFileMessage;

// One trace block of a logger: one row of the trace-block table (the fields carry their column
// names; a text the logger left unset holds "n/a") plus five fields that live only in memory.
class RdbTraceBlock : public IRdbTraceBlock {
 public:
  RdbTraceBlock();
  // From the logger's file record of the block; FilePath and FileName are the record's data
  // file path split after its last "/" or "\".
  RdbTraceBlock(const SystemFileMessage& record, uint64_t dataBaseEntryId);
  RdbTraceBlock(const RdbTraceBlock&) = default;
  RdbTraceBlock(RdbTraceBlock&&) noexcept = default;
  RdbTraceBlock& operator=(const RdbTraceBlock&) = default;
  RdbTraceBlock& operator=(RdbTraceBlock&&) noexcept = default;
  ~RdbTraceBlock() override;

  uint64_t getDataBaseEntryId() const override { return DataBaseEntryId; }
  uint64_t getDataStartTimeUTC() const override { return DataStartTimeUTC; }
  uint64_t getDataEndTimeUTC() const override { return DataEndTimeUTC; }
  const char* getTimeZone() const override { return TimeZone.c_str(); }
  const char* getLoggerModuleName() const override { return LoggerModuleName.c_str(); }
  const char* getFilePath() const override { return FilePath.c_str(); }
  const char* getFileName() const override { return FileName.c_str(); }
  uint64_t getDataFileSize() const override { return DataFileSize; }
  uint64_t getDataSize() const override { return DataSize; }
  uint64_t getBlockNumber() const override { return BlockNumber; }
  const char* getCfgBackupFile() const override { return CfgBackupFile.c_str(); }
  const char* getDataByBusName(const char* name) const override;
  const char* getComment() const override { return Comment.c_str(); }

  const std::string& getDataRootPath() const;
  void setDataRootPath(const std::string& path);
  // Shares one path text among many blocks (all blocks of a wrapper usually have the same).
  void shareDataRootPath(const RdbText& path) { dataRootPath_ = path; }
  int64_t getQlxTimeOffset() const { return qlxTimeOffset_; }
  void setQlxTimeOffset(int64_t offset) { qlxTimeOffset_ = offset; }
  int32_t getMemberIndex() const { return memberIndex_; }
  void setMemberIndex(int32_t index) { memberIndex_ = index; }
  bool getLssFlag() const { return lssFlag_; }
  void setLssFlag(bool flag) { lssFlag_ = flag; }
  void setAlternativeFileName(const std::string& name) { alternativeFileName_ = name; }

  // The alternative file name when one is set, else FileName.
  std::string getEffectiveFileName() const;
  // LSS flag set, FilePath exactly "lss/" and a comment holding "lss0x".
  bool isLssBlock() const;
  // The name under which the download asks for the block's file: for an LSS block the decimal
  // file id read from the hexadecimal number after the first "lss" of the comment (fails with
  // std::invalid_argument when no digit follows, std::out_of_range beyond 32 bits); for any
  // other block data root path, FilePath and FileName joined.
  std::string getLssFileId() const;

  uint64_t TraceEntryId = 0;     // row key in the local table
  uint64_t DataBaseEntryId = 0;  // the logger's identifier, one sequence with its events
  // Module name, folder and comment repeat over many blocks (the comment mostly "n/a"): shared
  // texts keep a block small. The file name is the block's own.
  RdbText LoggerModuleName;
  RdbText FilePath;  // folder below the data root, ending with a separator
  std::string FileName = "n/a";
  uint64_t DataFileSize = 0;  // size of the block file, bytes
  uint64_t DataSize = 0;      // size of the recorded data, bytes
  uint64_t DataStartTimeUTC = 0;
  uint64_t DataEndTimeUTC = 0;
  RdbText DataStartGPS;
  RdbText DataEndGPS;
  uint64_t BlockNumber = 0;
  RdbText TimeZone;
  RdbText CfgBackupFile;
  // Per bus, the channels that hold data in the block, as the logger wrote them; "n/a" unless
  // set. Shared texts: most are "n/a", and a block stays small.
  RdbText CAN_CANextData;
  RdbText MOST25Data;
  RdbText SerialData;
  RdbText EthernetData;
  RdbText FlexRayData;
  RdbText LINData;
  RdbText ApixData;
  RdbText MOST150Data;
  RdbText CameraData;
  RdbText AnalogData;
  RdbText GpioData;
  RdbText AudioData;
  RdbText CCPXCPData;
  RdbText DiagData;
  RdbText GPSData;
  RdbText ECLData;
  RdbText CLASSData;
  RdbText ComplexFilterData;
  RdbText TTYData;
  RdbText MIIData;
  RdbText Comment;

 private:
  // Shared texts: the path is one for many blocks, the alternative name mostly unset.
  RdbText dataRootPath_{""};
  int64_t qlxTimeOffset_ = 0;  // added to the times by the cluster merge
  int32_t memberIndex_ = 0;
  bool lssFlag_ = false;
  RdbText alternativeFileName_{""};
};

std::ostream& operator<<(std::ostream& os, const RdbTraceBlock& block);
