#include "tracefiles/TraceSource.h"

#include <algorithm>
#include <chrono>

#include "common/TimeStampTexts.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "platform/Clock.h"
#include "tracefiles/TraceSequencerListener.h"
#include "tracefiles/TraceSourceLoaderThread.h"

#include <sstream>

namespace {

constexpr char kTraceSourceInit[] = "TraceSource::init";
constexpr char kTraceSourceRead[] = "TraceSource::readNextMessage";
constexpr char kTraceSourceSwitch[] = "TraceSource::switchCurrentFile";

// Texts put in front of the errors that listeners are told about.
const char* traceSourceListenerPrefix(int32_t code) {
  switch (code) {
    case TraceSource::kInvalidFile:
      return "Invalid file: ";
    case TraceSource::kFailedToRead:
      return "Failed to read: ";
    case TraceSource::kFileNotFound:
    case TraceSource::kReadOnServerFailed:
      return "Download failed: ";
    default:
      return nullptr;
  }
}

// What the reused record holds before the first record is read into it.
constexpr uint8_t kTraceSourceBareRecord[TraceFileFormat::kRecordHeaderSize] = {0, TraceFileFormat::kRecordMinLengthWord};

std::string traceSourceMessageIdText(uint16_t id) {
  std::ostringstream os;
  printMessageId(os, id);
  return os.str();
}

}  // namespace

TraceSource::TraceSource(const LogInstance* parent, FTPClientPool* pool)
    : LogInstance(parent), current_(kTraceSourceBareRecord, sizeof kTraceSourceBareRecord), pool_(pool) {}

TraceSource::~TraceSource() { stopLoading(); }

void TraceSource::addListener(TraceSequencerListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

bool TraceSource::isTimePlausible(uint64_t timeStamp) {
  const auto since = platform::clock().systemNow().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  const uint64_t now = seconds > 0 ? static_cast<uint64_t>(seconds) * 1000000ull : 0;
  return timeStamp >= kEarliestPlausibleTime && timeStamp <= now + kPlausibleFuture;
}

bool TraceSource::init(const RdbTraceBlockTbl& blocks, bool useTimeOffset, const FtpConnectionSettings& settings,
                       const ChannelMapping* channelMap, const ChannelStartOffsets* offsets) {
  return startLoading(blocks, useTimeOffset, settings, channelMap, offsets) && finishInit();
}

bool TraceSource::startLoading(const RdbTraceBlockTbl& blocks, bool useTimeOffset,
                               const FtpConnectionSettings& settings, const ChannelMapping* channelMap,
                               const ChannelStartOffsets* offsets) {
  stopLoading();
  hasCurrent_ = false;
  inPlace_ = nullptr;
  next_ = nullptr;
  chain_ = blocks;
  nextBlock_ = 0;
  settings_ = settings;
  // Both URL texts are formed here, before any loader runs, so the loaders only read them.
  sfpUrl_ = "sfp://" + settings_.getSfpAddress() + ":5000/";
  ftpUrl_ = settings_.getUrl();
  for (auto& e : entries_) e = std::make_unique<TraceCacheEntry>();
  currentEntry_ = lastEntry_ = -1;
  dataBaseEntryId_ = 0;
  endReached_ = chain_.empty();
  cfgBackupFile_.clear();
  totalDataSize_ = 0;
  currentFileBytes_.store(0, std::memory_order_relaxed);
  finishedFilesBytes_.store(0, std::memory_order_relaxed);
  reportedCount_ = 0;
  lastTime_ = 0;
  lastTakenBlock_ = nullptr;
  lastTakenOffset_ = 0;
  rewindEnd_ = Place{};
  rewound_ = false;
  lastFileCounted_ = false;
  if (offsets != nullptr) {
    const int32_t member = startOffsets_.getMainboardNumber();
    if (offsets->hasOffsets()) {
      startOffsets_ = *offsets;
      startOffsets_.setMainboardNumber(member);
    }
    if (offsets->getMainboardNumber() != 0) startOffsets_.setMainboardNumber(offsets->getMainboardNumber());
  }
  if (channelMap != nullptr && !channelMap->getMappings().empty()) channelMap_.assign(*channelMap);
  plain_ = channelMap_.getMappings().empty() && !startOffsets_.hasOffsets();
  for (const RdbTraceBlock& b : chain_) totalDataSize_ += b.DataSize;
  if (chain_.empty()) return false;

  for (int i = 0; i < 2; ++i) entry(i).reader.setUseTimeOffset(useTimeOffset);
  // Only the first file here: with many sources, the first files are what every one of them
  // waits for, so they do not share the machine with the second ones.
  startLoader(0);
  return true;
}

bool TraceSource::finishInit() {
  if (chain_.empty() || !entries_[0]) return false;
  currentEntry_ = 0;
  ++fileChanges_;
  lockCurrent();
  // Only the first file decides here: the second starts loading after this check, so a fault
  // of that file shows when the source reaches it instead of failing the start at random.
  const bool firstFailed = !fatal_.empty();
  const RdbTraceBlock* block = currentBlock();
  if (block != nullptr) {
    dataBaseEntryId_ = block->DataBaseEntryId;
    timeZone_ = block->TimeZone.str();
    cfgBackupFile_ = block->CfgBackupFile.str();
  }
  if (firstFailed) return false;
  // The first file's errors go out before the second starts loading, whose own errors wait
  // until the source reaches it.
  reportNewErrors();
  startLoader(1);
  logInfo(kTraceSourceInit, "First file from " + moduleName_ + ": " + getCurrentFileName());
  initialised_ = true;
  readNextMessage();
  if (!entry(currentEntry_).reader.getHeaderRecords().empty()) headerChanged_ = true;
  return true;
}

void TraceSource::startLoader(int entryIndex) {
  if (entryReuseHook_) entryReuseHook_();
  loaders_.push_back(std::make_unique<TraceSourceLoaderThread>(entry(entryIndex), *this, entryIndex));
}

const RdbTraceBlock* TraceSource::takeNextBlock(int entryIndex) {
  if (nextBlock_ >= chain_.size()) return nullptr;
  const RdbTraceBlock* block = &chain_[nextBlock_];
  ++nextBlock_;
  if (nextBlock_ >= chain_.size() && lastEntry_ < 0) lastEntry_ = entryIndex;
  return block;
}

void TraceSource::lockCurrent() {
  // The entry's loader holds its lock until it has put the file in (the whole file, or its
  // beginning with the reader set up while the loader reads on) and says so; no other thread
  // touches the entry's reader then until the source has left it and starts the next loader for
  // it. So the lock is not kept while reading: the sources of a sequencer never hold one entry's
  // lock while waiting for another's.
  if (currentEntry_ < 0) return;
  {
    std::unique_lock<std::mutex> lock(progressMutex_);
    const Progress& progress = progress_[static_cast<size_t>(currentEntry_)];
    progressed_.wait(lock, [&progress] { return progress.ready; });
  }
  entry(currentEntry_).reader.lock();
  entry(currentEntry_).reader.unlock();
  std::lock_guard<std::mutex> lock(progressMutex_);
  const Progress& progress = progress_[static_cast<size_t>(currentEntry_)];
  available_ = progress.filling || progress.failed ? progress.filled : UINT64_MAX;
}

bool TraceSource::waitForBytes(uint64_t end) {
  if (end <= available_) return true;
  std::unique_lock<std::mutex> lock(progressMutex_);
  const Progress& progress = progress_[static_cast<size_t>(currentEntry_)];
  progressed_.wait(lock, [&] { return !progress.filling || progress.filled >= end; });
  available_ = progress.filling || progress.failed ? progress.filled : UINT64_MAX;
  if (end <= available_) return true;
  // Broken off: the bytes that are there end with a record cut short, so the file ends here.
  entry(currentEntry_).reader.setAtEnd(true);
  return false;
}

void TraceSource::noteLoaderMade(int entryIndex) {
  std::lock_guard<std::mutex> lock(progressMutex_);
  progress_[static_cast<size_t>(entryIndex)] = Progress{false, ++loadersMade_, false, false, 0};
}

void TraceSource::noteReady(int entryIndex) {
  {
    std::lock_guard<std::mutex> lock(progressMutex_);
    progress_[static_cast<size_t>(entryIndex)].ready = true;
  }
  progressed_.notify_all();
}

void TraceSource::waitForEarlierLoaders(int entryIndex) {
  std::unique_lock<std::mutex> lock(progressMutex_);
  const Progress& mine = progress_[static_cast<size_t>(entryIndex)];
  const Progress& other = progress_[static_cast<size_t>(1 - entryIndex)];
  progressed_.wait(lock, [&] { return !other.filling || other.order > mine.order; });
}

void TraceSource::noteFilling(int entryIndex, uint64_t filled) {
  std::lock_guard<std::mutex> lock(progressMutex_);
  Progress& progress = progress_[static_cast<size_t>(entryIndex)];
  progress.filling = true;
  progress.filled = filled;
}

void TraceSource::noteFilled(int entryIndex, uint64_t filled) {
  {
    std::lock_guard<std::mutex> lock(progressMutex_);
    progress_[static_cast<size_t>(entryIndex)].filled = filled;
  }
  progressed_.notify_all();
}

void TraceSource::noteFillEnded(int entryIndex, bool failed) {
  {
    std::lock_guard<std::mutex> lock(progressMutex_);
    Progress& progress = progress_[static_cast<size_t>(entryIndex)];
    progress.filling = false;
    progress.failed = failed;
  }
  progressed_.notify_all();
}

const RdbTraceBlock* TraceSource::currentBlock() const {
  return currentEntry_ < 0 ? nullptr : entry(currentEntry_).block;
}

void TraceSource::finishCurrentFileBytes() {
  // The current file's share is taken away before the whole file is added: a progress reader
  // in between sees a little less, never more, than was read.
  currentFileBytes_.store(0, std::memory_order_relaxed);
  if (currentEntry_ >= 0)
    finishedFilesBytes_.store(finishedFilesBytes_.load(std::memory_order_relaxed) +
                                  entry(currentEntry_).reader.getProcessedBytes(),
                              std::memory_order_relaxed);
}

void TraceSource::finishLastFile() {
  if (lastFileCounted_) return;
  lastFileCounted_ = true;
  finishCurrentFileBytes();
  // The chain's last file is read to its end as well: a resumed download skips it too.
  noteProcessedFile();
}

void TraceSource::noteProcessedFile() {
  // A file that could not be loaded is not processed: a resumed download must fetch it again.
  const RdbTraceBlock* block = currentBlock();
  if (block != nullptr && entry(currentEntry_).loaded) processedFileNames_.insert(block->FileName);
}

bool TraceSource::readNextRecord() {
  inPlace_ = nullptr;
  next_ = nullptr;
  if (endReached_ || !initialised_) {
    logError(kTraceSourceRead, endReached_ ? "End of trace reached" : "Not initialised");
    hasCurrent_ = false;
    if (currentEntry_ >= 0 && !endReached_) finishCurrentFileBytes();
    endReached_ = true;
    return false;
  }
  // Read straight into the kept record: its buffer is reused, nothing is allocated per record.
  bool have = false;
  for (;;) {
    if (have && current_.getMessageId() != MSGID_INVALID) {
      QdtFileCache& reader = entry(currentEntry_).reader;
      endReached_ = currentEntry_ == lastEntry_ && reader.isAtEnd();
      if (endReached_) finishLastFile();
      hasCurrent_ = true;
      return true;
    }
    have = false;
    headerChanged_ = false;
    while (entry(currentEntry_).reader.isAtEnd()) {
      if (currentEntry_ == lastEntry_) {
        hasCurrent_ = false;
        finishLastFile();
        endReached_ = true;
        logError(kTraceSourceRead, "End of trace reached - return false");
        return false;
      }
      if (!switchCurrentFile()) {
        logError(kTraceSourceRead, "switchCurrentFile failed - return false");
        hasCurrent_ = false;
        endReached_ = true;
        return false;
      }
    }
    QdtFileCache& reader = entry(currentEntry_).reader;
    if (!waitForBytes(reader.getReadOffset() + kRecordReach)) continue;
    bytePosition_ = reader.getReadOffset();
    have = reader.nextMessage(current_, startOffsets_, channelMap_);
    if (have && current_.getMessageId() == MSGID_ENDOFFILE && !isTimePlausible(current_.getTimeStamp())) {
      const RdbTraceBlock* block = currentBlock();
      addErrorOnce(kInvalidTimeStamp,
                   getCurrentFileName() + ": " +
                       timestampToDisplayString(current_.getTimeStamp(), true,
                                                block != nullptr ? block->TimeZone.str() : std::string()) +
                       ", MSG-ID: " + traceSourceMessageIdText(current_.getMessageId()));
      if (currentEntry_ == lastEntry_) {
        current_.setTimeStamp(lastTime_);
      } else {
        have = false;
      }
    }
  }
}

void TraceSource::noteTaken(uint64_t recordSize, uint64_t timeStamp) {
  // Once the end is reached the last file's bytes are counted whole already.
  if (!rewound_ && !endReached_)
    currentFileBytes_.store(currentFileBytes_.load(std::memory_order_relaxed) + recordSize, std::memory_order_relaxed);
  lastTime_ = timeStamp;
  // Noted as it lies, made a place only where one is asked for: this runs for every record.
  lastTakenBlock_ = currentBlock();
  lastTakenOffset_ = bytePosition_;
  if (rewound_ && lastTakenPlace() == rewindEnd_) rewound_ = false;
  hasCurrent_ = false;
}

void TraceSource::copyInPlaceTo(MessageArray& record) const {
  // What the reader's nextMessage makes of such a record.
  MessageArray::Bytes& bytes = record.getRawBytes();
  bytes.assign(inPlace_, inPlace_ + inPlaceSize_);
  record.setTimeStamp(inPlaceTime_);
  record.setModuleIndex(inPlaceMember_);
  record.setCachedLength(0);
  if (!record.getChannelList().empty()) record.setChannelList({});
}

TraceSource::InPlaceView TraceSource::getInPlaceView() {
  InPlaceView view;
  if (!hasCurrent_ || inPlace_ == nullptr || currentEntry_ < 0) return view;
  view.current = inPlace_;
  view.chunkEnd = inPlace_ + inPlaceReadable_;
  view.member = inPlaceMember_;
  const QdtFileCache& reader = entry(currentEntry_).reader;
  view.timeAmount = reader.getTimeAmount();
  // Records after the current one are read where readNextMessage reads them in place: in the
  // current record's chunk (which the reader has not left), from the reader's position on, up to
  // what the loader has put in.
  if (endReached_ || !initialised_ || !plain_ || !reader.readsPlainRecords() ||
      reader.getReadPointer() != inPlace_ + inPlaceSize_ || inPlace_ < reader.getChunkData()) {
    return view;
  }
  {
    std::lock_guard<std::mutex> lock(progressMutex_);
    const Progress& progress = progress_[static_cast<size_t>(currentEntry_)];
    available_ = progress.filling || progress.failed ? progress.filled : UINT64_MAX;
  }
  const uint8_t* data = reader.getChunkData();
  const auto size = static_cast<uint64_t>(view.chunkEnd - data);
  if (size < TraceFileFormat::kRecordHeaderSize) return view;
  uint64_t last = size - TraceFileFormat::kRecordHeaderSize;
  if (available_ != UINT64_MAX) {
    const uint64_t start = reader.getChunkStart();
    if (available_ < start + kRecordReach) return view;
    last = std::min(last, available_ - kRecordReach - start);
  }
  view.lastStart = reinterpret_cast<uintptr_t>(data + last);
  return view;
}

void TraceSource::skipInPlace(const uint8_t* to) {
  noteTaken(static_cast<uint64_t>(to - inPlace_), inPlaceTime_);
  inPlace_ = nullptr;
  next_ = nullptr;
  entry(currentEntry_).reader.skipWithinChunk(to);
  readNextMessage();
}

std::unique_ptr<MessageArray> TraceSource::takeCurrentMessage() {
  if (!hasCurrent_) return nullptr;
  if (inPlace_ != nullptr) {
    auto record = std::make_unique<MessageArray>(inPlace_, inPlaceSize_);
    record->setTimeStamp(inPlaceTime_);
    record->setModuleIndex(inPlaceMember_);
    takeCurrentInPlace();
    return record;
  }
  noteTaken(current_.getRecordSize(), current_.getTimeStamp());
  return std::make_unique<MessageArray>(current_);
}

bool TraceSource::swapCurrentMessage(MessageArray& out) {
  if (!hasCurrent_) return false;
  if (inPlace_ != nullptr) {
    copyInPlaceTo(out);
    takeCurrentInPlace();
    return true;
  }
  noteTaken(current_.getRecordSize(), current_.getTimeStamp());
  std::swap(out, current_);
  return true;
}

void TraceSource::releaseCurrentMessage() {
  hasCurrent_ = false;
  inPlace_ = nullptr;
}

uint64_t TraceSource::getProcessedBytes() const {
  return finishedFilesBytes_.load(std::memory_order_relaxed) + currentFileBytes_.load(std::memory_order_relaxed);
}

bool TraceSource::switchCurrentFile() {
  if (!rewound_) finishCurrentFileBytes();
  noteProcessedFile();
  const int oldEntry = currentEntry_;
  currentEntry_ = 1 - currentEntry_;
  ++fileChanges_;
  if (!fatal_.empty()) return false;
  reportNewErrors();
  lockCurrent();
  // The file's own errors are told now, before anything after it is handed out: a file that
  // could not be fetched may be the source's last, which the source then leaves at once.
  reportNewErrors();
  if (!fatal_.empty()) return false;
  const RdbTraceBlock* block = currentBlock();
  if (block == nullptr) return false;
  logInfo(kTraceSourceSwitch,
          "Switch trace from module (" + moduleName_ + "), current file: " + getCurrentFileName());
  takeBlockDetails(*block);
  if (currentEntry_ != lastEntry_) {
    if (!loaders_.empty()) {
      loaders_.front()->join();
      loaders_.pop_front();
    }
    startLoader(oldEntry);
  }
  return true;
}

void TraceSource::reloadFrom(size_t block) {
  // The files are loaded again: a record lying in one of them goes first.
  releaseCurrentMessage();
  for (auto& loader : loaders_) loader->join();
  loaders_.clear();
  lastEntry_ = -1;
  nextBlock_ = block;
  for (int i = 0; i < 2; ++i) startLoader(i);
  currentEntry_ = 0;
  ++fileChanges_;
  lockCurrent();
  const RdbTraceBlock* first = currentBlock();
  if (first != nullptr) takeBlockDetails(*first);
}

void TraceSource::takeBlockDetails(const RdbTraceBlock& block) {
  dataBaseEntryId_ = block.DataBaseEntryId;
  timeZone_ = block.TimeZone.str();
  // A file written under another configuration has another header.
  headerChanged_ = block.CfgBackupFile.str() != cfgBackupFile_;
  if (headerChanged_) cfgBackupFile_ = block.CfgBackupFile.str();
}

void TraceSource::rewind(uint64_t seconds, const Place& floor) {
  const uint64_t span = seconds > UINT64_MAX / 1000000ull ? UINT64_MAX : seconds * 1000000ull;
  // A step back past the start of the data reads again from its start; only a source that has
  // handed out nothing has nothing to read again.
  const uint64_t target = lastTime_ > span ? lastTime_ - span : 0;
  if (lastTime_ == 0 || !initialised_ || currentEntry_ < 0) return;
  // Nor has one that took nothing since the floor: what it took before is another recording's.
  if (!(floor < (hasCurrent_ ? getRecordPlace() : Place::end()))) return;
  // Back from the block of the record taken last (the current record may lie in the next file
  // already) to the last one that ends before the target, but not behind the floor's: a block
  // ahead, or one behind the floor, may hold any times (a clock set back).
  const size_t current = getRecordPlace().block;
  const size_t taken = std::min(lastTakenPlace().block, current);
  size_t from = taken;
  if (target < chain_[taken].DataStartTimeUTC && taken != 0) {
    while (from > 0 && target < chain_[from].DataEndTimeUTC) --from;
    from = std::max(from, std::min(floor.block, taken));
  }
  rewindEnd_ = lastTakenPlace();
  if (from != current) {
    reloadFrom(from);
  } else {
    entry(currentEntry_).reader.rewindToData();
  }
  endReached_ = false;
  next_ = nullptr;
  readNextMessage();
  rewound_ = true;
  // A file may hold the end of an earlier recording before the floor: its records are passed
  // over here, by their place, whatever their times.
  while (hasCurrent_ && getRecordPlace() < floor) {
    releaseCurrentMessage();
    readNextMessage();
  }
}

void TraceSource::rewindTo(const Mark& mark) {
  if (!initialised_ || currentEntry_ < 0) return;
  // The records between the mark and the current one were taken: none when it stands there.
  if (!(mark.next < (hasCurrent_ ? getRecordPlace() : Place::end()))) return;
  rewindEnd_ = lastTakenPlace();
  rewound_ = true;
  if (mark.next.block != getRecordPlace().block) {
    reloadFrom(mark.next.block);
  } else {
    releaseCurrentMessage();
    entry(currentEntry_).reader.rewindToData();
  }
  endReached_ = false;
  next_ = nullptr;
  // What the record is read with: an end record of the last file whose time cannot be right
  // takes the time of the record before it.
  lastTime_ = mark.lastTime;
  readNextMessage();
  while (hasCurrent_ && getRecordPlace() < mark.next) {
    releaseCurrentMessage();
    readNextMessage();
  }
}

const std::vector<std::unique_ptr<MessageArray>>& TraceSource::getCurrentHeaderMessages() const {
  static const std::vector<std::unique_ptr<MessageArray>> none;
  return currentEntry_ < 0 ? none : entry(currentEntry_).reader.getHeaderRecords();
}

const std::vector<EsoTraceChannelConfig>& TraceSource::getCurrentEsoTraceChannelConfigs() const {
  static const std::vector<EsoTraceChannelConfig> none;
  return currentEntry_ < 0 ? none : entry(currentEntry_).reader.getEsoTraceChannelConfigs();
}

std::string TraceSource::getCurrentFileName() const {
  return currentEntry_ < 0 ? std::string() : entry(currentEntry_).reader.getFileName();
}

void TraceSource::getCurrentVersionBytes(uint8_t* destination) const {
  if (currentEntry_ < 0) return;
  const auto& version = entry(currentEntry_).reader.getVersion();
  std::copy(version.begin(), version.end(), destination);
}

int64_t TraceSource::getCurrentBlockTimeOffset() const {
  const RdbTraceBlock* block = currentBlock();
  return block != nullptr ? block->getQlxTimeOffset() : 0;
}

std::vector<LockedErrorList::Entry> TraceSource::getErrors() const {
  std::vector<LockedErrorList::Entry> all = fatal_.entries();
  std::vector<LockedErrorList::Entry> others = errors_.entries();
  all.insert(all.end(), others.begin(), others.end());
  return all;
}

void TraceSource::addErrorOnce(int32_t code, const std::string& text) {
  errors_.addMergingRepeats(code, text, kRepeatedPrefix);
}

void TraceSource::reportNewErrors() {
  const std::vector<LockedErrorList::Entry> fresh = errors_.entriesFrom(reportedCount_);
  for (const auto& [code, text] : fresh) {
    const char* prefix = traceSourceListenerPrefix(code);
    if (prefix == nullptr) continue;
    for (TraceSequencerListener* listener : listeners_) listener->onTraceFileError(prefix + text);
  }
  reportedCount_ += fresh.size();
}

void TraceSource::stopLoading() {
  for (auto& e : entries_) {
    if (!e) continue;
    e->reader.lock();
    e->reader.unlock();
  }
  while (!loaders_.empty()) {
    loaders_.front()->join();
    loaders_.pop_front();
  }
}
