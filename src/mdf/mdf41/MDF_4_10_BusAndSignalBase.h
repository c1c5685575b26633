#pragma once

#include "mdf/mdf41/MDF_4_10_FileBase.h"
#include "mdf/mdf41/MDFMsgDGBlockManager_4_10.h"
#include "mdf/mdf41/MDFMsgEVBlock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class MarkerMessage;

// The common part of the bus- and signal-logging writers: the data-group managers, the time
// base and the markers.
//
// Time base: the file starts at the time stamp of the first message that reaches
// getRelativeTime or addMarker (whether or not it is written later); every record carries its
// time in nanoseconds after that start, the header the start itself. A message older than the
// start (the framework delivers in time order, so this is a stray) is put at the start rather
// than at a wrapped-around time some 584 years later.
//
// Markers become events of the file as they come (see MDF_4_10_FileBase).
//
// The managers live in one map from a 64-bit key (chosen by the subclass) to the manager; the
// map order is the order of the data groups in the file. Their records go to the output file
// as they come; close writes the groups' own blocks behind the markers, manager after manager,
// and releases each manager's data at once.
class MDF_4_10_BusAndSignalBase : public MDF_4_10_FileBase {
public:
  ~MDF_4_10_BusAndSignalBase() override;

  // Resets the size estimate and drops the managers of an earlier file, then opens. Refused
  // while a file is open, which then goes on unchanged.
  bool open(const std::string& path) override;
  // The running estimate of the final file size.
  uint64_t getFileSize() const override { return fileSize_; }

  // Nanoseconds after the file's start; the first call fixes the start.
  uint64_t getRelativeTime(uint64_t timeStampUs) {
    if (!hasWrittenData_) {
      setFirstTimeStamp(timeStampUs);
    }
    return timeStampUs < firstTimeStamp_ ? 0 : (timeStampUs - firstTimeStamp_) * 1000u;
  }
  void setFirstTimeStamp(uint64_t timeStampUs);
  // The marker as an event of the file; listeners hear of it.
  void addMarker(const MarkerMessage& marker);

  bool hasDataGroups() const;
  // Whether the file has message data at all; the bus-logging writer always says yes.
  virtual bool hasMessageData() const = 0;
  const std::map<uint64_t, std::unique_ptr<MDFMsgDGBlockManager_4_10>>& getManagers() const { return managers_; }

protected:
  MDF_4_10_BusAndSignalBase();

  void writeHeader() override;
  void writeDGBlocks() override;
  bool hasDataWriteFailed() const override;
  // Called once the first time stamp is known.
  virtual void onStartTimeSet() {}

  // The event goes to the file at once, chained behind the one before.
  void writeMarker(MDFMsgEVBlock& event);
  void initFileSize();
  // Managers leave the map only here, which forgets the recent keys of findManager as well.
  void deleteManagers();
  // The manager of key in the map, or null. Recent keys are found by one comparison: a search
  // of the map per record costs more than the record, its branches going whichever way the
  // channels of the trace take.
  MDFMsgDGBlockManager_4_10* findManager(uint64_t key) {
    // A multiplicative hash: every bit of the key counts (signal-logging keys hold the channel
    // in the top byte, bus-logging keys the bus in the second).
    static_assert(kRecentManagers == 64, "the hash keeps 6 bits");
    RecentManager& recent = recentManagers_[(key * 0x9E3779B97F4A7C15ull) >> 58];
    if (recent.manager == nullptr || recent.key != key) {
      const auto found = managers_.find(key);
      if (found == managers_.end()) {
        return nullptr;
      }
      recent = {key, found->second.get()};
    }
    return recent.manager;
  }

  uint64_t fileSize_ = 0;
  std::map<uint64_t, std::unique_ptr<MDFMsgDGBlockManager_4_10>> managers_;

private:
  static constexpr std::size_t kRecentManagers = 64;
  struct RecentManager {
    uint64_t key = 0;
    MDFMsgDGBlockManager_4_10* manager = nullptr;
  };
  std::array<RecentManager, kRecentManagers> recentManagers_{};
};
