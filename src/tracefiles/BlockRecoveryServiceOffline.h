#pragma once

#include <string>

#include "tracefiles/BlockRecoveryServiceBase.h"

// Recovery on an offline data set: the damaged files lie in its "data/" folder, and each
// repaired file goes next to them, under the block's new folder and name. The damaged file
// stays where it was, unchanged.
//
// Folder and name of a block come from the set's database, so both files are reached below
// the set folder without following a link (the "data/" folder included): a block whose file
// lies elsewhere or is reached through a link is refused (read error 10, write error 23) and
// stays as it is. The damaged file is read once, through the descriptor that found it, into a
// copy in the work folder that the repair reads; the copy goes when the next block is fetched
// and when the service ends.
class BlockRecoveryServiceOffline : public BlockRecoveryServiceBase {
 public:
  BlockRecoveryServiceOffline(std::string workFolder, std::string databasePath, const std::string& dataSetFolder,
                              BlockRecoveryListener* listener, InterruptFlag* interruptFlag);
  ~BlockRecoveryServiceOffline() override;

 protected:
  bool fetchCorruptTraceBlock(RdbTraceBlock& block, std::string& path) override;
  bool storeRecoveredTraceBlock(const RdbTraceBlock& block, const std::string& path) override;

 private:
  void dropFetchedCopy();

  std::string setFolder_;
  std::string dataFolder_;   // ends with "/data/"
  std::string fetchedCopy_;  // in the work folder, empty when there is none
};
