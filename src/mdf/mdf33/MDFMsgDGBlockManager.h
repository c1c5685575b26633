#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>

#include "common/LogInstance.h"
#include "mdf/mdf33/MDFMsgDGBlock.h"
#include "conversion/base/RecordSpill.h"

class CANExtTraceMessage;
class CanDBMessage;
class DBSignal;

// The data groups of one CAN message ID on one channel: one per multiplexer value and frame
// length met, the group of value 0 at the database length always among them. A frame shorter
// than the database length goes to the group of its value and length, which holds only the
// signals inside its bytes; a frame that holds none of the signals cannot be recorded.
//
// A message goes in two steps, so that its writer can see beforehand whether the file can take
// it: plan works out what the message would add (a new group, bytes) and keeps a group it had
// to build; addData then records the message.
class MDFMsgDGBlockManager : public LogInstance {
 public:
  struct Plan {
    bool ok = false;          // false: the message cannot be recorded (error logged, or noSignal)
    bool noSignal = false;    // a frame too short for any signal of its multiplexer value
    bool newGroup = false;    // a group for a new multiplexer value or frame length
    int64_t bytes = 0;        // what recording it adds to the file
  };

  // dbMessage is borrowed from the writer's database; spill from the writer.
  MDFMsgDGBlockManager(const CANExtTraceMessage& message, const CanDBMessage& dbMessage, const LogInstance* parent,
                       RecordSpill* spill);
  ~MDFMsgDGBlockManager();
  MDFMsgDGBlockManager(const MDFMsgDGBlockManager&) = delete;
  MDFMsgDGBlockManager& operator=(const MDFMsgDGBlockManager&) = delete;

  Plan plan(const CANExtTraceMessage& message);
  // Records the message: bytes added (a new group's blocks included) or -1 on error;
  // newGroup tells whether a group was added.
  int32_t addData(const CANExtTraceMessage& message, uint32_t time, bool& newGroup);

  uint32_t getNumberOfDataGroups() const { return static_cast<uint32_t>(dataGroups_.size()); }
  int64_t getByteCount() const { return byteCount_; }
  const CanDBMessage* getDBMessage() const { return dbMessage_; }
  // Marks the group written last (highest multiplexer value).
  void setLastBlock(bool last);
  // Writes every group in ascending multiplexer value from position on, advancing it. False
  // when records could not be read back.
  bool write(std::ostream& os, uint32_t& position);
  void clearData();

 private:
  bool multiplexerValueOf(const CANExtTraceMessage& message, uint32_t& value) const;
  // The key of the message's group (false, error logged, when its switch cannot be read):
  // ascending by multiplexer value, within one the database length first, then the shorter
  // frames from the longest.
  bool groupKeyOf(const CANExtTraceMessage& message, uint64_t& key, uint32_t& value, uint32_t& frameBytes) const;

  uint8_t channel_ = 0;
  uint32_t canId_ = 0;
  std::map<uint64_t, std::unique_ptr<MDFMsgDGBlock>> dataGroups_;
  const CanDBMessage* dbMessage_;
  bool multiplexed_ = false;
  const DBSignal* multiplexer_ = nullptr;
  int64_t byteCount_ = 0;
  RecordSpill* spill_;
  // A group plan built for a new key, taken by addData.
  uint64_t pendingKey_ = 0;
  std::unique_ptr<MDFMsgDGBlock> pending_;
  bool shortFramesMet_ = false;
};
