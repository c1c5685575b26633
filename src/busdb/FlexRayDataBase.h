#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "busdb/DataBase.h"
#include "busdb/FlexRayDBFrame.h"

// The database of a FlexRay cluster. Several frames may share a slot (differing in their
// cycles), so frames are not keyed by slot: the frames of a load are stored under 0, 1, 2, ...
// in load order, and frames taken over from another database by addDBMessagesFrom under the
// keys that follow, so no frame of a merge replaces another. A recorded frame is found by slot
// (getFramesWithSlotId) and then by cycle (FlexRayDBFrame::matchesCycle), or by findFrame.
// DBC files are refused without a log line.
class FlexRayDataBase : public DataBase {
 public:
  FlexRayDataBase() = default;

  bool readDbc(const std::string& path) override;
  // Takes the frames of a FIBEX file's FlexRay clusters (FIBEXDatabase::createFlexRayDBMessagesForFile).
  bool readFibex(const std::string& path) override;
  // Takes the frames of an AUTOSAR system description's FlexRay clusters
  // (AutosarDatabase::createFlexRayDBMessagesForFile).
  bool readAutosar(const std::string& path) override;

  // Takes the frames of one load in list order: each one's signals sorted by name (letters A-Z
  // compared as a-z, equal names keeping their order), then stored under the next key (0 for
  // the first frame of an empty database). Empty entries are skipped.
  void addFrames(std::vector<std::unique_ptr<FlexRayDBFrame>> frames);

  // Every frame of the slot in key order (load order); empty when none. The database keeps them.
  std::vector<FlexRayDBFrame*> getFramesWithSlotId(uint32_t slotId) const;
  // Every frame in key order.
  std::vector<FlexRayDBFrame*> getFrames() const;
  // The first frame of the slot, in key order, that is sent in the cycle; none when no frame is.
  FlexRayDBFrame* findFrame(uint32_t slotId, uint8_t cycle) const;

 protected:
  uint64_t keyForTakenMessage(const IDBMessage& message) override;

 private:
  uint64_t takeNextKey();

  // Every key handed out so far lies below it; restarts at 0 with an empty table.
  uint64_t nextKey_ = 0;
};
