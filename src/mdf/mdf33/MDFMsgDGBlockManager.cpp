/*
 * Sorts the frames of one CAN message on one channel into data groups, using a map whose key packs
 * multiplexer value and missing bytes, so that map order is file order. addData runs plan first,
 * and the two share one pending group: plan builds it for an unknown key, addData moves it into
 * the map. Each recorded message raises byteCount_, and write walks the map, advancing the
 * caller's position.
 */
#include "mdf/mdf33/MDFMsgDGBlockManager.h"

#include <algorithm>

#include "busdb/CanDBMessage.h"
#include "busdb/DBSignal.h"
#include "messages/can/CANExtTraceMessage.h"

MDFMsgDGBlockManager::MDFMsgDGBlockManager(const CANExtTraceMessage& message, const CanDBMessage& dbMessage,
                                           const LogInstance* parent, RecordSpill* spill)
    : LogInstance(parent), channel_(message.getChannel()), canId_(message.getId()), dbMessage_(&dbMessage),
      spill_(spill) {
  multiplexer_ = dbMessage.getMultiplexerSignal();
  multiplexed_ = multiplexer_ != nullptr;
  auto first = std::make_unique<MDFMsgDGBlock>(message, dbMessage, 0, this, spill_);
  byteCount_ = first->getTotalSize();
  // Key 0 is what groupKeyOf gives for value 0 with no bytes missing, so full-length frames of an
  // unmultiplexed message find this group at once.
  dataGroups_.emplace(0, std::move(first));
}

MDFMsgDGBlockManager::~MDFMsgDGBlockManager() = default;

bool MDFMsgDGBlockManager::multiplexerValueOf(const CANExtTraceMessage& message, uint32_t& value) const {
  uint64_t raw = 0;
  if (!multiplexer_->getMultiplexerValue(raw, message.getData(), message.getDlc())) {
    logError("MDFMsgDGBlockManager::addData", "Failed to read multiplexer value");
    return false;
  }
  value = static_cast<uint32_t>(raw);
  return true;
}

bool MDFMsgDGBlockManager::groupKeyOf(const CANExtTraceMessage& message, uint64_t& key, uint32_t& value,
                                      uint32_t& frameBytes) const {
  value = 0;
  if (multiplexed_ && !multiplexerValueOf(message, value)) return false;
  const uint32_t length = dbMessage_->getLength();
  frameBytes = std::min<uint32_t>(message.getDlc(), length);
  // With a database length of 8, a 6-byte frame at value 3 gives (3 << 32) | 2. The min above caps
  // longer frames at 8, which keeps this unsigned subtraction from wrapping.
  key = (uint64_t{value} << 32) | (length - frameBytes);
  return true;
}

MDFMsgDGBlockManager::Plan MDFMsgDGBlockManager::plan(const CANExtTraceMessage& message) {
  Plan plan;
  if (message.getId() != canId_ || message.getChannel() != channel_) {
    logError("MDFMsgDGBlockManager::addData", "Wrong trace message");
    return plan;
  }
  uint64_t key = 0;
  uint32_t value = 0;
  uint32_t frameBytes = 0;
  if (!groupKeyOf(message, key, value, frameBytes)) return plan;
  const auto found = dataGroups_.find(key);
  if (found != dataGroups_.end()) {
    plan.ok = true;
    plan.bytes = found->second->getRecordSize();
    return plan;
  }
  // addData plans the same message again, so the kept group spares a second build; a different new
  // key replaces it.
  if (!pending_ || pendingKey_ != key) {
    pending_ = std::make_unique<MDFMsgDGBlock>(message, *dbMessage_, value, frameBytes, this, spill_);
    pendingKey_ = key;
  }
  if (pending_->getNumberOfSignals() == 0) {
    plan.noSignal = true;
    return plan;
  }
  // Tested after the signal check, so a frame that is refused does not use up the one warning.
  if (frameBytes < dbMessage_->getLength() && !shortFramesMet_) {
    shortFramesMet_ = true;
    logWarning("MDFMsgDGBlockManager::addData",
               "Frames of message " + dbMessage_->getName() + " on channel " + std::to_string(channel_ + 1) +
                   " with " + std::to_string(frameBytes) + " of its " + std::to_string(dbMessage_->getLength()) +
                   " bytes: such frames go to data groups of their length, without the signals they do not hold");
  }
  plan.ok = true;
  plan.newGroup = true;
  plan.bytes = pending_->getTotalSize() + pending_->getRecordSize();
  return plan;
}

int32_t MDFMsgDGBlockManager::addData(const CANExtTraceMessage& message, uint32_t time, bool& newGroup) {
  newGroup = false;
  const Plan planned = plan(message);
  if (!planned.ok) return -1;
  uint64_t key = 0;
  if (planned.newGroup) {
    key = pendingKey_;
    // The move leaves pending_ null, so the next unknown key builds afresh.
    dataGroups_.emplace(key, std::move(pending_));
    newGroup = true;
  } else {
    uint32_t value = 0;
    uint32_t frameBytes = 0;
    groupKeyOf(message, key, value, frameBytes);
  }
  MDFMsgDGBlock& group = *dataGroups_.at(key);
  // A new group's blocks count once, with its first record: blocks of 700 bytes and a 12-byte
  // record give 712, the next record 12.
  const int64_t before = planned.newGroup ? group.getTotalSize() : 0;
  const int32_t added = group.addData(message, time);
  if (added < 0) return -1;
  const auto result = static_cast<int32_t>(before + added);
  byteCount_ += result;
  return result;
}

void MDFMsgDGBlockManager::setLastBlock(bool last) {
  if (!dataGroups_.empty()) dataGroups_.rbegin()->second->setLast(last);
}

bool MDFMsgDGBlockManager::write(std::ostream& os, uint32_t& position) {
  bool ok = true;
  for (auto& [value, group] : dataGroups_) {
    // Taken before write, which empties the records and so shrinks the total.
    const auto size = static_cast<uint32_t>(group->getTotalSize());
    // write stands left of && so that later groups are still written after one has failed.
    ok = group->write(os, position) && ok;
    position += size;
  }
  return ok;
}

void MDFMsgDGBlockManager::clearData() {
  for (auto& [value, group] : dataGroups_) group->clearData();
}
