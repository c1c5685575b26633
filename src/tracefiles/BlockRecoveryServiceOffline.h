#pragma once

#include <string>

#include "tracefiles/BlockRecoveryServiceBase.h"

// Recovery on an offline data set: the damaged files lie in its "data/" folder, and each
// repaired file goes next to them, under the block's new folder and name. The damaged file
// stays where it was, unchanged.
class BlockRecoveryServiceOffline : public BlockRecoveryServiceBase {
 public:
  BlockRecoveryServiceOffline(std::string workFolder, std::string databasePath, const std::string& dataSetFolder,
                              BlockRecoveryListener* listener, InterruptFlag* interruptFlag);
  ~BlockRecoveryServiceOffline() override;

 protected:
  bool fetchCorruptTraceBlock(RdbTraceBlock& block, std::string& path) override;
  bool storeRecoveredTraceBlock(const RdbTraceBlock& block, const std::string& path) override;

 private:
  std::string dataFolder_;  // ends with "/data/"
};
