#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "device/base/Channel.h"
#include "rdb/IRdbEventList.h"
#include "rdb/IRdbTraceBlock.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/RdbTraceSummaryTbl.h"

// The in-memory reference database of one logger, as the rest of the system reads it.
class IWrapper {
 public:
  // The selection reads bus type and logical index, which only the concrete channel has.
  using ChannelPtrList = std::vector<const Channel*>;

  virtual ~IWrapper() = default;

  virtual void setInitInterrupted(bool interrupted) = 0;
  virtual void interruptInit() = 0;
  // The current lists without a copy. The holder keeps reading the list it got even when the
  // wrapper is filled again meanwhile: a new filling makes new lists and never changes one
  // that has been handed out.
  virtual std::shared_ptr<const IRdbEventList> getEventTblRef() = 0;
  virtual std::shared_ptr<const IRdbTraceBlockList> getTraceBlockTblRef() = 0;
  virtual RdbEventTbl getEventTblInIdRange(uint64_t first, uint64_t last) = 0;
  virtual RdbEventTbl getEventTbl() = 0;
  virtual RdbEventTbl getEventTblForTimeSpan(uint64_t start, uint64_t end) = 0;
  virtual RdbEventTbl getEventTblForIdSpan(uint64_t first, uint64_t last) = 0;
  virtual RdbEventTbl getEventTblForTraceBlocks(const RdbTraceBlockTbl& blocks) = 0;
  virtual RdbTraceBlockTbl getTraceBlockTbl() = 0;
  virtual RdbTraceSummaryTbl getTraceSummaryTbl() = 0;
  virtual bool initialiseFromRdbFile(const std::string& path, bool lssFlag, const std::string& dataRootPath,
                                     int32_t memberIndex) = 0;
  virtual uint64_t getTraceBlockCount() = 0;
  virtual bool retainTraceBlocks(const std::set<std::string>& fileNames) = 0;
  virtual bool saveToRdbFile(const std::string& path, const std::string& formatVersion) = 0;
  // A null channel list means no channel selection.
  virtual RdbTraceBlockTbl getTraceBlockTblForIdSpan(uint64_t first, uint64_t last,
                                                     const ChannelPtrList* channels) = 0;
  virtual RdbTraceBlockTbl getTraceBlockTblForTimeSpan(uint64_t start, uint64_t end,
                                                       const ChannelPtrList* channels) = 0;
  virtual RdbTraceBlockTbl getTraceBlockTblForModule(const std::string& module) = 0;
  virtual uint64_t getStartTimeOfEntry(uint64_t id) = 0;
  virtual uint64_t getEndTimeOfEntry(uint64_t id, bool latestIfUnknown) = 0;
  virtual uint64_t getLatestDataEndTime() = 0;
  virtual const std::string& getFormatVersion() = 0;
  virtual int32_t getMainboardNumber(const std::string& moduleName) = 0;
  virtual uint64_t getMaxDataBaseEntryId() = 0;
  virtual RdbTraceBlock getLastTraceBlock() = 0;
  virtual RdbEvent getLastEvent() = 0;
  virtual void setDataRootPaths(const std::map<uint64_t, std::string>& pathsById) = 0;
  virtual const std::string& getAuxText() = 0;
};
