#include "client/DatabaseAssignmentTable.h"

#include "device/base/ChannelTypeCodes.h"

DatabaseAssignmentTable::Outcome DatabaseAssignmentTable::assign(uint32_t channelType, int32_t channelIndex,
                                                                 const std::string& file) {
  if (channelType != CH_CAN && channelType != CH_FLEXRAY && channelType != CH_MII) return Outcome::Unsupported;
  // Cut to 8 bits, -1 would name channel 256 and 256 the first channel: another channel's file.
  if (channelIndex < 0 || channelIndex > UINT8_MAX) return Outcome::NoSuchIndex;
  const auto code = static_cast<int32_t>(channelType);
  Channel channel(chTypeToChannelType(code), static_cast<uint8_t>(channelIndex), chTypeToSubKind(code), "");
  const std::string key = channel.getDisplayName();
  const std::lock_guard<std::mutex> lock(mutex_);
  Outcome outcome = Outcome::Added;
  const auto found = byChannel_.find(key);
  if (found != byChannel_.end()) {
    outcome = found->second.path == file ? Outcome::SameFile : Outcome::OtherFile;
    byChannel_.erase(found);
  }
  byChannel_.emplace(key, DatabaseAssignment{std::move(channel), file});
  return outcome;
}

void DatabaseAssignmentTable::clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  byChannel_.clear();
}

DatabaseAssignmentList DatabaseAssignmentTable::list() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  DatabaseAssignmentList assignments;
  assignments.reserve(byChannel_.size());
  for (const auto& [key, assignment] : byChannel_) assignments.push_back(assignment);
  return assignments;
}
