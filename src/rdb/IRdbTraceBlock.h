#pragma once

#include <cstdint>

// One recorded trace block as callers outside the reference database read it. Texts are
// pointers into the block's own texts, valid while the block lives and is not changed.
class IRdbTraceBlock {
 public:
  virtual ~IRdbTraceBlock() = default;

  virtual uint64_t getDataBaseEntryId() const = 0;
  virtual uint64_t getDataStartTimeUTC() const = 0;
  virtual uint64_t getDataEndTimeUTC() const = 0;
  virtual const char* getTimeZone() const = 0;
  virtual const char* getLoggerModuleName() const = 0;
  virtual const char* getFilePath() const = 0;
  virtual const char* getFileName() const = 0;
  virtual uint64_t getDataFileSize() const = 0;
  virtual uint64_t getDataSize() const = 0;
  virtual uint64_t getBlockNumber() const = 0;
  virtual const char* getCfgBackupFile() const = 0;
  // The bus text whose column name equals the name exactly; "n/a" for any other name.
  virtual const char* getDataByBusName(const char* name) const = 0;
  virtual const char* getComment() const = 0;

 protected:
  IRdbTraceBlock() = default;
  IRdbTraceBlock(const IRdbTraceBlock&) = default;
  IRdbTraceBlock(IRdbTraceBlock&&) noexcept = default;
  IRdbTraceBlock& operator=(const IRdbTraceBlock&) = default;
  IRdbTraceBlock& operator=(IRdbTraceBlock&&) noexcept = default;
};

// A list of trace blocks as outside callers read it. The pointer of getTraceBlock belongs to
// the list and stays valid while the list is neither changed nor destroyed.
class IRdbTraceBlockList {
 public:
  virtual ~IRdbTraceBlockList() = default;
  virtual uint64_t getSize() const = 0;
  // Fails with std::out_of_range for an index at or beyond getSize.
  virtual const IRdbTraceBlock* getTraceBlock(uint64_t index) const = 0;

 protected:
  IRdbTraceBlockList() = default;
  IRdbTraceBlockList(const IRdbTraceBlockList&) = default;
  IRdbTraceBlockList& operator=(const IRdbTraceBlockList&) = default;
};
