#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "mdf/mdf33/MDFMsgDGBlockManager.h"
#include "conversion/base/RecordSpill.h"
#include "mdf/v3_30/TXBLOCK.h"

class CanDataBase;
class CanDBMessage;
class CANExtTraceMessage;
class MessageBase;

// The MDF 3.3 CAN signal file (format "MDF_CAN_SIG", ".mdf"): CAN and CAN FD frames whose
// message the channel's database defines, one data group per channel, message ID and
// multiplexer value, each with a time channel and one channel per database signal over the raw
// frame bytes, so that a reader decodes the signals.
//
// Layout: identification block at 0, header at 64, file comment at 272, then the data groups in
// the order of (channel, database ID): channel by channel, standard identifiers before extended
// ones, each ascending. Every link is an absolute 32-bit offset.
//
// Life: constructed -> addDatabase ... (kept for the writer's life) -> open -> write ... ->
// close -> open again for a further file. Records stream to a scratch file beside the output
// (RecordSpill); close composes the file: header, then each group's blocks and records. Memory
// holds the blocks of each group and a bounded buffer, whatever the number of frames.
//
// A file ends and the conversion goes on in a new one (the listeners hear onNewFileRequired,
// and the conversion's listener closes, renames and reopens this writer) when the next frame
// does not fit: its time lies more than 2^32 - 1 ticks of 10 µs after (or before) the file's
// first one; it needs a data group beyond the most the header counts (65535; a multiplexed
// message met first at a value other than 0 needs two); or the file would outgrow the 32-bit
// links. Frames of the groups a full file has go on into it. Without a listener such a frame is
// dropped with an error line: the file written so far stays sound.
//
// Frames of a channel without database, or of a message the database lacks, are reported as
// invalid, and so are frames too short to hold any signal of their message. A frame shorter
// than its message holds only some signals: it is recorded in a data group of its length with
// just those (MDF 3.30 has no invalidation bits to mark the others), see MDFMsgDGBlock. Markers
// after the first frame reach the listeners; nothing is written for them.
//
// Time span (the first and last time stamps, which name the finished file): from the first CAN
// frame to the last frame the database describes, recorded or not; a frame it does not describe
// never ends the span. The MDF 4.1 signal file keeps the same rule.
class MDFCANSignalFile : public TraceFileBase, public LogInstance {
 public:
  static constexpr uint32_t kMostDataGroups = 65535;
  static constexpr uint64_t kMostFileBytes = 0xFFFFFFFFULL;

  static const FormatInfo& formatDescription();

  MDFCANSignalFile();
  ~MDFCANSignalFile() override;

  bool open(const std::string& path) override;
  bool close() override;
  // The size the file will have when closed; 0 with nothing open.
  uint64_t getFileSize() const override;
  void write(const MessageBase& message) override;
  bool addDatabase(int32_t channelType, int32_t channelIndex, const std::string& path) override;

  // Smaller limits than the format's, for tests; larger values are taken as the format's.
  void setFileLimits(uint64_t mostBytes, uint32_t mostDataGroups);
  // Memory the record buffers of all groups may take together.
  void setRecordBufferBudget(size_t bytes) { spill_.setBudget(bytes); }

  int64_t getNumberOfDataGroups() const { return numberOfDataGroups_; }
  // Key of a manager: channel in the top byte, database ID (bit 31 extended) below.
  static uint64_t makeDGManagerKey(uint8_t channel, uint32_t id) { return (uint64_t{channel} << 56) | id; }


 private:
  // The managers by key for the lookup of every frame (managers_ keeps the file's order).
  // Open addressing in a power-of-two table at most half full; erasing rebuilds it.
  class Routes {
   public:
    struct Route {
      uint64_t key = 0;
      MDFMsgDGBlockManager* manager = nullptr;  // null: a free slot
      // Bytes of every full-length frame of a message without multiplexer; 0 otherwise.
      int64_t plainRecordBytes = 0;
    };
    const Route* find(uint64_t key) const;
    void insert(const Route& route);
    void clear();

   private:
    size_t slotOf(uint64_t key) const;
    std::vector<Route> slots_;
    size_t used_ = 0;
  };

  const CanDBMessage* getDBMessage(uint32_t id, uint8_t channel) const;
  void record(MDFMsgDGBlockManager& manager, const CANExtTraceMessage& message);
  void rebuildRoutes();
  void writeCan(const CANExtTraceMessage& message, bool afterSplit);
  bool splitFile(uint64_t timeStamp);
  void writeHeader();
  bool writeDGBlocks();
  int64_t emptyFileSize() const;

  int64_t numberOfDataGroups_ = 0;
  int64_t projectedFileSize_ = 0;
  uint64_t mostBytes_ = kMostFileBytes;
  uint32_t mostDataGroups_ = kMostDataGroups;
  std::map<uint8_t, std::unique_ptr<CanDataBase>> databases_;
  std::map<uint64_t, std::unique_ptr<MDFMsgDGBlockManager>> managers_;
  Routes routes_;
  RecordSpill spill_;
  mdf_v3_30::TXBLOCK fileComment_;
};
