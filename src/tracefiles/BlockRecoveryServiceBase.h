#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/base/DataSpan.h"
#include "common/LogInstance.h"
#include "common/StdMutex.h"
#include "rdb/RdbTraceBlock.h"

class BlockRecoveryListener;
class RdbTraceSummary;

// Repairs the trace blocks that a logger left damaged after a sudden power loss (module name
// ending in "_corrupt"): reads each block's file as far as it goes, writes the readable
// messages into a new trace file, corrects the block's row and adds it to the trace summary of
// its recording, and puts the repaired file in the block's place. The variants say where the
// damaged file comes from and where the repaired one goes (a connected logger, an offline data
// set on disk).
//
// Only a block whose file was read and found to hold nothing usable is removed from the
// database (and reported through onTraceBlocksRemoved). A failure to fetch or store a file may
// pass (a dropped connection, a full disk), so it changes nothing for that block: the run goes
// on with the others and ends with false and the failure's error. The damaged file itself is
// never renamed or changed.
//
// Life: create, checkCorruptFiles once, getLastError when it returned false, destroy.
class BlockRecoveryServiceBase : public LogInstance {
 public:
  // The caller's flag that asks a running initialisation to stop; set from another thread.
  struct InterruptFlag {
    StdMutex mutex;
    bool interrupted = false;
  };

  static constexpr int32_t kErrorNotConnected = 6;
  static constexpr int32_t kErrorServerNotFound = 7;
  static constexpr int32_t kErrorLoginFailed = 8;
  static constexpr int32_t kErrorFolderNotWritable = 20;
  static constexpr int32_t kErrorDatabase = 22;
  static constexpr const char* kDefaultFoundText =
      "Corrupted trace files were found. Those may be caused by\na sudden power down. Trying to recover those "
      "files may\ntake some time. Please wait...";
  static constexpr const char* kDefaultRecoverText = "Recover files";

  // listener and interrupt flag are borrowed and may be null.
  BlockRecoveryServiceBase(std::string workFolder, std::string databasePath, BlockRecoveryListener* listener,
                           InterruptFlag* interruptFlag);
  virtual ~BlockRecoveryServiceBase();
  BlockRecoveryServiceBase(const BlockRecoveryServiceBase&) = delete;
  BlockRecoveryServiceBase& operator=(const BlockRecoveryServiceBase&) = delete;

  bool checkCorruptFiles();
  int32_t getLastError(std::string& text) const;
  // The two user texts in the client's language (English by default).
  void setTexts(std::string foundText, std::string recoverText);

  // Both lists joined, split at "," and " ", "n/a" and empty pieces dropped, each piece once in
  // byte-wise order, joined by ", "; "n/a" when nothing is left.
  static std::string mergeChannelLists(const std::string& summaryText, const std::string& blockText);

 protected:
  // Makes the block's damaged file available locally at `path`. False with the error set.
  virtual bool fetchCorruptTraceBlock(RdbTraceBlock& block, std::string& path) = 0;
  // Puts the repaired file at `path` in the block's (new) place. False with the error set.
  virtual bool storeRecoveredTraceBlock(const RdbTraceBlock& block, const std::string& path) = 0;
  virtual void onTraceSummaryUpdated(const RdbTraceSummary& summary);
  virtual void onTraceBlocksRemoved(std::vector<DataSpan> removed);

  enum class Recovery {
    Repaired,  // a new file with the readable messages; block and path describe it
    Unusable,  // the file was read and holds nothing usable
    Failed,    // the repair could not be done here (work folder); nothing is known of the file
  };
  Recovery recoverCorruptTraceBlock(RdbTraceBlock& block, std::string& path);

  void setLastError(int32_t code, const std::string& text);
  bool isInterrupted() const;
  const std::string& getWorkFolder() const { return workFolder_; }

 private:
  bool runOnDatabase(class ReferenceDb& db);
  void addToSummary(class ReferenceDb& db, std::vector<RdbTraceSummary>& summaries, const RdbTraceBlock& block);

  std::string workFolder_;
  std::string databasePath_;
  BlockRecoveryListener* listener_;
  InterruptFlag* interruptFlag_;
  int32_t error_ = 0;
  std::string errorText_;
  std::string foundText_ = kDefaultFoundText;
  std::string recoverText_ = kDefaultRecoverText;
};
