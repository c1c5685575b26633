/*
 * Records signals event by event, with one channel group for each signal id. addSignal builds the
 * grouping in bsMap_, writeHeader turns it into blocks and refills channelGroups_, write looks the
 * id up there and counts its records, and updateHeader stores the final counts.
 */
#include "filter/writers/FileWriterUnsortedMDF.h"

#include "filter/signals/BaseSignal.h"

FileWriterUnsortedMDF::FileWriterUnsortedMDF(FileWriterRegistry* registry) : FileWriterMDFBase(".mdf", registry) {}

FileWriterUnsortedMDF::~FileWriterUnsortedMDF() = default;

void FileWriterUnsortedMDF::addSignal(BaseSignal* signal) {
  FileWriterBase::addSignal(signal);
  const uint64_t id = signal->getId();
  // The limit stops new ids only: a signal whose id already has a group still joins it when the
  // map is full.
  if (bsMap_.count(id) == 0 && bsMap_.size() >= kMaxGroups) {
    if (!warnedFull_) logWarning("FileWriterUnsortedMDF::addSignal", name_ + ": too many signals for unsorted writing files");
    warnedFull_ = true;
    return;
  }
  bsMap_[id].insert(signal);
}

bool FileWriterUnsortedMDF::writeHeader() {
  using mdf_v4_10::CGBLOCK;
  channelGroups_.clear();
  writeHeaderBlocks();
  uint64_t p = firstChannelGroupPosition_;
  uint16_t recordId = 0;
  size_t left = bsMap_.size();
  for (const auto& [id, signals] : bsMap_) {
    --left;
    const uint64_t g = p;
    CGBLOCK block;
    block.setAll(0, 0, ++recordId, static_cast<int64_t>(g + CGBLOCK::kLength), 0, 0, 0, 0, 0, dataBytesOf(signals), 0);
    stream_ << block;
    p = writeSignalChannels(g + CGBLOCK::kLength, signals);
    // The next group's position is known only after this group's channels are written, so the
    // block goes out first without the link and is then overwritten in place. Seeking back to the
    // end matters, as the next group would otherwise land on top of these channels. The last group
    // keeps no link.
    if (left != 0) {
      block.setNextLink(static_cast<int64_t>(p));
      stream_.seekp(static_cast<std::streamoff>(g));
      stream_ << block;
      stream_.seekp(0, std::ios_base::end);
    }
    channelGroups_.emplace(id, Group{recordId, g, block, layoutOf(signals)});
  }
  // Without a group the data group names none.
  if (bsMap_.empty()) dataGroup_.setFirstChannelGroupLink(0);
  writeDataBlockHeader(p);
  return true;
}

bool FileWriterUnsortedMDF::write(uint64_t id, uint64_t timeStamp, const MessageBase* /*message*/) {
  MutexLocker lock(mutex_);
  if (sizeLimitReached("FileWriterUnsortedMDF::write")) closeNoLock();
  if (!isOpen()) open(timeStamp);
  endTime_ = timeStamp;
  // Looked up only after the file is opened, because writeHeader clears and refills this map.
  const auto group = channelGroups_.find(id);
  if (!isOpen() || group == channelGroups_.end()) return true;
  writeSignalRecord(group->second.recordId, timeStamp - startSecond_, group->second.layout);
  group->second.block.incrementCycleCount();
  return true;
}

bool FileWriterUnsortedMDF::updateHeader() {
  constexpr const char* kMethod = "FileWriterUnsortedMDF::updateHeader";
  const uint64_t end = fileSize();
  for (const auto& [id, group] : channelGroups_) {
    if (!seekTo(group.position, kMethod, "CGBlock")) return false;
    stream_ << group.block;
  }
  return finishDataBlock(end, kMethod);
}
