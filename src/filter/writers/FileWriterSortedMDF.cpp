/*
 * Samples the writer's signals onto a fixed time grid in a single channel group. write adds the
 * records and counts them in channelGroup_; updateHeader later puts that block, now with its
 * count, over the one writeHeader stored.
 */
#include "filter/writers/FileWriterSortedMDF.h"

FileWriterSortedMDF::FileWriterSortedMDF(FileWriterRegistry* registry) : FileWriterMDFBase(".mdf", registry) {}

FileWriterSortedMDF::~FileWriterSortedMDF() = default;

bool FileWriterSortedMDF::writeHeader() {
  writeHeaderBlocks();
  layout_ = layoutOf(signals_);
  const uint64_t group = firstChannelGroupPosition_;
  channelGroup_.setAll(0, 0, kRecordId, static_cast<int64_t>(group + mdf_v4_10::CGBLOCK::kLength), 0, 0, 0, 0, 0,
                       dataBytesOf(signals_), 0);
  stream_ << channelGroup_;
  writeDataBlockHeader(writeSignalChannels(group + mdf_v4_10::CGBLOCK::kLength, signals_));
  return true;
}

bool FileWriterSortedMDF::write(uint64_t /*id*/, uint64_t timeStamp, const MessageBase* /*message*/) {
  MutexLocker lock(mutex_);
  if (sizeLimitReached("FileWriterSortedMDF::write")) closeNoLock();
  if (isOpen() && channelGroup_.getCycleCount() != 0 &&
      !sampledGapFits(timeStamp, layout_.size + 8, "FileWriterSortedMDF::write")) {
    closeNoLock();
  }
  if (!isOpen()) open(timeStamp);
  if (!isOpen()) return false;
  // With an interval of 100 and a first record at 0, a write at 250 adds records at 100 and 200,
  // while a write at 200 adds only the one at 100. An interval of 0 stops after the first record;
  // without that test endTime_ would never advance and the loop would not end.
  while (channelGroup_.getCycleCount() == 0 ||
         (samplingInterval_ != 0 && endTime_ + samplingInterval_ < timeStamp)) {
    endTime_ = channelGroup_.getCycleCount() == 0 ? timeStamp : endTime_ + samplingInterval_;
    writeSignalRecord(kRecordId, endTime_ - startSecond_, layout_);
    channelGroup_.incrementCycleCount();
  }
  return true;
}

bool FileWriterSortedMDF::updateHeader() {
  constexpr const char* kMethod = "FileWriterSortedMDF::updateHeader";
  const uint64_t end = fileSize();
  if (!seekTo(firstChannelGroupPosition_, kMethod, "CGBlock")) return false;
  stream_ << channelGroup_;
  return finishDataBlock(end, kMethod);
}
