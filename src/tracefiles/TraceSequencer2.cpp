#include "tracefiles/TraceSequencer2.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <sstream>

#include "common/TimeStampTexts.h"
#include "download/FTPClientPool.h"
#include "messages/core/InvalidMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/core/MessageRecycler.h"
#include "tracefiles/ITraceChannelMappingSource.h"
#include "tracefiles/MergeAhead.h"
#include "tracefiles/MergedRecordOutput.h"
#include "tracefiles/ITraceStartOffsetsSource.h"
#include "tracefiles/TraceSequencerListener.h"
#include "tracefiles/TraceSource.h"

namespace {

constexpr char kSequencerInitialise[] = "TraceSequencer2::initialise";
constexpr char kSequencerNext[] = "TraceSequencer2::getNextMessage";
constexpr char kSequencerHeader[] = "TraceSequencer2::updateCurrentHeader";
constexpr char kSequencerInvalid[] = "TraceSequencer2::setErrorForInvalidMessage";
constexpr char kSequencerPseudoCfg[] = "Pseudo";
constexpr char kSequencerUnknownCfg[] = "n/a";
constexpr int kSequencerFtpClientsPerLogger = 2;

constexpr uint8_t kSequencerBareRecord[TraceFileFormat::kRecordHeaderSize] = {0, TraceFileFormat::kRecordMinLengthWord};

std::string sequencerHex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

// The payload as blank-padded decimal byte texts: " 1  2 100".
std::string sequencerPayloadText(const MessageArray& record) {
  std::string text;
  const auto& bytes = record.getRawBytes();
  for (size_t i = TraceFileFormat::kRecordHeaderSize; i < bytes.size(); ++i) {
    char field[8];
    std::snprintf(field, sizeof field, "%2u", static_cast<unsigned>(bytes[i]));
    if (i > TraceFileFormat::kRecordHeaderSize) text += ' ';
    text += field;
  }
  return text;
}

}  // namespace

TraceSequencer2::TraceSequencer2(const LogInstance* parent, std::string workingFolder,
                                 TraceSequencerListener* listener, FileTransferConnectionStateListener* stateListener)
    : LogInstance(parent),
      out_(kSequencerBareRecord, sizeof kSequencerBareRecord),
      workingFolder_(std::move(workingFolder)),
      stateListener_(stateListener) {
  if (listener != nullptr) listeners_.push_back(listener);
  const size_t processors = std::thread::hardware_concurrency();
  mergeThreads_ = processors > 1 ? std::min(processors - 1, kDefaultMergeHelpers) + 1 : 0;
}

void TraceSequencer2::setMergeThreads(size_t threads, size_t rangeBytes) {
  ahead_.reset();
  mergeThreads_ = threads;
  mergeRangeBytes_ = rangeBytes;
}

TraceSequencer2::~TraceSequencer2() {
  // No thread reads the sources' buffers once they go.
  ahead_.reset();
  for (uint32_t i = 0; i < tournament_.players() && i < sources_.size(); ++i) {
    if (tournament_.keyOf(i) != kNoRecord) sources_[i]->releaseCurrentMessage();
  }
  tournament_.reset(0);
  activeCount_ = 0;
  header_.clear();
  for (auto& source : sources_) source->stopLoading();
  if (pool_) {
    pool_->disconnectAll();
    pool_.reset();
  }
}

int32_t TraceSequencer2::mainboardNumberOf(const std::string& moduleName) {
  const size_t bar = moduleName.find('|');
  if (bar == std::string::npos) return -1;
  int64_t number = 0;
  for (size_t i = bar + 1; i < moduleName.size() && moduleName[i] >= '0' && moduleName[i] <= '9'; ++i) {
    number = number * 10 + (moduleName[i] - '0');
    if (number > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(number);
}

void TraceSequencer2::createPool(const std::vector<FtpConnectionSettings>& loggers) {
  pool_ = factory_ != nullptr
              ? std::make_unique<FTPClientPool>(kSequencerFtpClientsPerLogger, this, jumboFrames_, *factory_)
              : std::make_unique<FTPClientPool>(kSequencerFtpClientsPerLogger, this, jumboFrames_);
  // A logger that cannot be reached shows up as load errors of the sources' files.
  pool_->connect(loggers);
}

void TraceSequencer2::createSources(std::vector<RdbTraceBlockTbl>& blockLists) {
  sources_.clear();
  memberNumbers_.clear();
  for (const RdbTraceBlockTbl& list : blockLists) {
    auto source = std::make_unique<TraceSource>(this, pool_.get());
    source->setModuleName(list.front().LoggerModuleName.str());
    source->setConnectionStateListener(stateListener_);
    for (TraceSequencerListener* l : listeners_) source->addListener(l);
    memberNumbers_.push_back(mainboardNumberOf(source->getModuleName()));
    sources_.push_back(std::move(source));
  }
  tournament_.reset(sources_.size());
  activeCount_ = 0;
}

namespace {

void sequencerDropEmptyLists(std::vector<RdbTraceBlockTbl>& lists) {
  lists.erase(std::remove_if(lists.begin(), lists.end(), [](const RdbTraceBlockTbl& l) { return l.empty(); }),
              lists.end());
}

bool sequencerAnyOnLogger(const std::vector<RdbTraceBlockTbl>& lists) {
  for (const auto& list : lists) {
    for (const RdbTraceBlock& b : list) {
      if (b.getLssFlag()) return true;
    }
  }
  return false;
}

}  // namespace

void TraceSequencer2::activate(uint32_t index) {
  if (tournament_.keyOf(index) == kNoRecord) ++activeCount_;
  tournament_.keyOf(index) = mergeKey(sources_[index]->getCurrentTimeStamp(), index);
}

std::vector<uint32_t> TraceSequencer2::activeInOrder() const {
  std::vector<std::pair<MergeKey, uint32_t>> sorted;
  for (uint32_t i = 0; i < tournament_.players() && i < sources_.size(); ++i) {
    if (tournament_.keyOf(i) != kNoRecord) sorted.emplace_back(tournament_.keyOf(i), i);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint32_t> order;
  for (const auto& entry : sorted) order.push_back(entry.second);
  return order;
}

bool TraceSequencer2::initialise(std::vector<RdbTraceBlockTbl> blockLists, bool addBlockTimeOffset,
                                 const ITraceChannelMappingSource* mappings, const FtpConnectionSettings& settings) {
  sequencerDropEmptyLists(blockLists);
  if (sequencerAnyOnLogger(blockLists)) createPool({settings});
  createSources(blockLists);
  logInfo(kSequencerInitialise, "Init TraceSources");
  // Every source's first file loads at once; the sources are then waited for in list order.
  for (uint32_t i = 0; i < sources_.size(); ++i) {
    TraceSource& source = *sources_[i];
    source.setTempDir(workingFolder_);
    ChannelMapping mapping;
    const bool client = blockLists[i].front().LoggerModuleName.str() == "client";
    const bool hasMapping = !client && mappings != nullptr && mappings->getChannelMappingTable(-1, mapping);
    if (!source.startLoading(blockLists[i], addBlockTimeOffset, settings, hasMapping ? &mapping : nullptr, nullptr)) {
      return false;
    }
  }
  for (uint32_t i = 0; i < sources_.size(); ++i) {
    TraceSource& source = *sources_[i];
    if (!source.finishInit()) return false;
    if (source.hasCurrentMessage()) activate(i);
  }
  tournament_.build();
  logInfo(kSequencerInitialise, "Init TraceSources done");
  if (!isEmpty()) {
    const std::vector<uint32_t> order = activeInOrder();
    sources_[order.front()]->getCurrentVersionBytes(versionBytes_);
    std::string cfg = sources_[order.front()]->getCfgBackupFile();
    for (size_t k = 1; k < order.size() && cfg == kSequencerPseudoCfg; ++k) cfg = sources_[order[k]]->getCfgBackupFile();
    cfgBackupFiles_[-1] = cfg;
  }
  updateCurrentHeader();
  if (!isEmpty()) timeZone_ = sources_[activeInOrder().front()]->getTimeZone();
  initialised_ = true;
  return true;
}

bool TraceSequencer2::initialiseCluster(std::vector<RdbTraceBlockTbl> blockLists, bool addBlockTimeOffset,
                                        const ITraceChannelMappingSource* mappings,
                                        const ITraceStartOffsetsSource& offsets,
                                        const std::map<int32_t, FtpConnectionSettings>& loggers) {
  sequencerDropEmptyLists(blockLists);
  if (sequencerAnyOnLogger(blockLists)) {
    std::vector<FtpConnectionSettings> all;
    for (const auto& [number, settings] : loggers) all.push_back(settings);
    createPool(all);
  }
  cfgBackupFiles_.clear();
  createSources(blockLists);
  // Every taking source's first file loads at once; they are then waited for in list order.
  std::vector<bool> taking(sources_.size(), false);
  for (uint32_t i = 0; i < sources_.size(); ++i) {
    TraceSource& source = *sources_[i];
    source.setTempDir(workingFolder_);
    const std::string& name = source.getModuleName();
    if (name.find('|') != std::string::npos) {
      const int32_t member = mainboardNumberOf(name);
      const ChannelStartOffsets memberOffsets = offsets.getChannelStartOffsets(member);
      ChannelMapping mapping;
      const bool hasMapping = mappings != nullptr && mappings->getChannelMappingTable(member, mapping);
      const auto logger = loggers.find(member);
      if (logger == loggers.end()) return false;
      if (!source.startLoading(blockLists[i], addBlockTimeOffset, logger->second, hasMapping ? &mapping : nullptr,
                               &memberOffsets)) {
        return false;
      }
    } else if (name == "pseudoEventBlock" || name == "client") {
      if (!source.startLoading(blockLists[i], addBlockTimeOffset, FtpConnectionSettings(), nullptr, nullptr)) {
        return false;
      }
    } else {
      // Neither a member's module nor one of the client's: it takes no part.
      continue;
    }
    taking[i] = true;
  }
  for (uint32_t i = 0; i < sources_.size(); ++i) {
    if (!taking[i]) continue;
    TraceSource& source = *sources_[i];
    if (!source.finishInit()) return false;
    const std::string& name = source.getModuleName();
    if (name.find('|') != std::string::npos) {
      const int32_t member = mainboardNumberOf(name);
      cfgBackupFiles_[member] = source.getCfgBackupFile();
      mainboardNumber_ = member;
    } else if (name == "client") {
      cfgBackupFiles_[-1] = source.getCfgBackupFile();
    }
    if (source.hasCurrentMessage()) activate(i);
  }
  tournament_.build();
  if (!sources_.empty() && sources_.front()->hasCurrentFile()) sources_.front()->getCurrentVersionBytes(versionBytes_);
  updateCurrentHeader();
  if (!isEmpty()) timeZone_ = sources_[activeInOrder().front()]->getTimeZone();
  initialised_ = true;
  return true;
}

bool TraceSequencer2::isRepeatedMarker(const MessageArray& record) {
  std::unique_ptr<MessageBase> decoded;
  try {
    decoded = createMessage(record.getData(), record.getRecordSize());
  } catch (...) {
    // Not decodable here: the record goes on as it is.
    return false;
  }
  const auto* marker = dynamic_cast<const MarkerMessage*>(decoded.get());
  if (marker == nullptr || marker->getMessageId() != MSGID_MARKER) return false;
  const uint64_t time = record.getTimeStamp();
  const auto seen = markerTimes_.find(marker->getMarkerNumber());
  if (seen != markerTimes_.end()) {
    const uint64_t distance = time >= seen->second ? time - seen->second : seen->second - time;
    if (distance <= markerRepeatWindow_) return true;
  }
  markerTimes_[marker->getMarkerNumber()] = time;
  return false;
}

std::unique_ptr<MessageArray> TraceSequencer2::getNextMessage(bool& headerChanged) {
  const MessageArray* record = getNextRecord(headerChanged);
  return record != nullptr ? std::make_unique<MessageArray>(*record) : nullptr;
}

MessageArray* TraceSequencer2::getNextRecord(bool& headerChanged) {
  return takeNext(headerChanged) == Taken::Out ? &out_ : nullptr;
}

bool TraceSequencer2::takeNextRecord(bool& headerChanged, std::vector<uint8_t>& bytes, uint32_t* moduleIndex,
                                     RecordInPlace* inPlace) {
  *inPlace = RecordInPlace{};
  switch (takeNext(headerChanged, moduleIndex, inPlace)) {
    case Taken::None:
      return false;
    case Taken::InPlace:
      return true;
    case Taken::Out:
      break;
  }
  inPlace->offset = bytes.size();
  inPlace->size = out_.getRecordSize();
  bytes.insert(bytes.end(), out_.getData(), out_.getData() + out_.getRecordSize());
  *moduleIndex = out_.getModuleIndex();
  return true;
}

void TraceSequencer2::setEntryReuseHook(const std::function<void()>& hook) {
  for (const auto& source : sources_) source->setEntryReuseHook(hook);
}

TraceSequencer2::Taken TraceSequencer2::takeNext(bool& headerChanged, uint32_t* moduleIndex,
                                                 RecordInPlace* inPlaceOut) {
  if (!initialised_) {
    logError(kSequencerNext, "Sequencer not initialised - return nullptr message");
    return Taken::None;
  }
  stopAhead();
  for (bool firstPass = true;; firstPass = false) {
    if (isEmpty()) {
      logError(kSequencerNext, "No more messages available - return nullptr message");
      return Taken::None;
    }
    // The winner's next record (or its end) then plays its way up again.
    const uint32_t index = tournament_.winner();
    TraceSource& source = *sources_[index];
    lastSource_ = &source;
    lastSourceIndex_ = static_cast<int32_t>(index);
    // A record in place is left where it lies in its source's buffer for the caller, but a
    // marker, which is compared with the ones handed out before, goes through out_.
    size_t inPlaceSize = 0;
    size_t readable = 0;
    const uint8_t* inPlace = inPlaceOut != nullptr ? source.getCurrentInPlace(inPlaceSize, readable) : nullptr;
    const bool leftInPlace =
        inPlace != nullptr && readUInt16BE(inPlace + TraceFileFormat::kRecordIdOffset) != MSGID_MARKER;
    bool taken = true;
    const uint64_t timeBefore = source.getLastTime();
    if (leftInPlace) {
      *inPlaceOut = RecordInPlace{inPlace, inPlaceSize, source.getCurrentTimeStamp()};
      *moduleIndex = source.getCurrentMemberIndex();
      source.takeCurrentInPlace();
    } else {
      taken = source.swapCurrentMessage(out_);
    }
    bytePosition_ = source.getBytePosition();
    lastPlace_ = source.getRecordPlace();
    lastPlaceSource_ = static_cast<int32_t>(index);
    lastPlaceTimeBefore_ = timeBefore;
    if (firstPass) headerChanged = false;
    const int32_t number = memberNumbers_[index];
    const bool member = number >= 0;
    if (member) mainboardNumber_ = number;
    if (source.isHeaderChanged()) {
      const int32_t key = member ? mainboardNumber_ : -1;
      const std::string& cfg = source.getCfgBackupFile();
      if (cfg != kSequencerUnknownCfg && cfg != getCfgBackupFile(key)) {
        timeZone_ = source.getTimeZone();
        cfgBackupFiles_[key] = cfg;
        updateCurrentHeader();
        if (key == -1) timeOffset_ = source.getCurrentBlockTimeOffset();
        headerChanged = true;
      }
    }
    advance(index);
    tournament_.replay();
    if (!taken) return Taken::None;
    if (leftInPlace) return Taken::InPlace;
    if (out_.getMessageId() == MSGID_MARKER && isRepeatedMarker(out_)) continue;
    return Taken::Out;
  }
}

bool TraceSequencer2::takeInPlace(uint32_t index) {
  TraceSource& source = *sources_[index];
  // What getNextRecord does beside handing the record out.
  lastSource_ = &source;
  lastSourceIndex_ = static_cast<int32_t>(index);
  source.takeCurrentInPlace();
  bytePosition_ = source.getBytePosition();
  if (memberNumbers_[index] >= 0) mainboardNumber_ = memberNumbers_[index];
  return advance(index);
}

bool TraceSequencer2::advance(uint32_t index) {
  TraceSource& source = *sources_[index];
  bool more = false;
  if (!source.isEndReached()) {
    more = source.readNextMessage();
    if (!more) logError(kSequencerNext, "TraceSource::readNextMessage() returned false");
  }
  if (more) {
    tournament_.keyOf(index) = mergeKey(source.getCurrentTimeStamp(), index);
  } else {
    tournament_.keyOf(index) = kNoRecord;
    --activeCount_;
  }
  return more;
}

TraceSequencer2::InPlaceStop TraceSequencer2::writeRecordsInPlace(MergedRecordOutput& output) {
  if (!initialised_) return InPlaceStop::NotInPlace;  // the general path says why
  // Records merged in place are not followed one by one: beginRecording knows none of them.
  lastPlaceSource_ = -1;
  if (output.trackSources) output.sourceMarks.assign(sources_.size(), MergedRecordOutput::SourceMark{});
  while (activeCount_ != 0) {
    if (mergeThreads_ > 0 && aheadPause_ == 0) {
      if (const std::optional<InPlaceStop> stop = writeRecordsAhead(output)) return *stop;
      if (activeCount_ == 0) break;
    }
    // One record at a time.
    const uint32_t index = tournament_.winner();
    TraceSource& source = *sources_[index];
    size_t size = 0;
    size_t readable = 0;
    const uint8_t* record = source.getCurrentInPlace(size, readable);
    if (record == nullptr || source.isHeaderChanged()) return InPlaceStop::NotInPlace;
    const uint16_t id = readUInt16BE(record + TraceFileFormat::kRecordIdOffset);
    // Markers are compared with the ones handed out before.
    if (id == MSGID_MARKER || !output.takes(id)) return InPlaceStop::NotInPlace;
    const uint64_t time = source.getCurrentTimeStamp();
    if (time > output.until) return InPlaceStop::After;
    if (!output.makeRoom(size)) return InPlaceStop::Full;
    output.put(record, size, readable, time, source.getCurrentMemberIndex());
    if (output.trackSources) output.sourceMarks[index] = {output.at - size, size, time, output.records};
    const bool more = takeInPlace(index);
    tournament_.replay();
    aheadPause_ -= std::min<uint64_t>(aheadPause_, size);
    if (!more || source.getCurrentInPlace(size, readable) == nullptr) return InPlaceStop::NotInPlace;
    if (output.at >= output.enough) return InPlaceStop::Full;
  }
  return InPlaceStop::Empty;
}

namespace {

// A run of ranges that ends before it placed a quarter of a range's bytes sends the next two
// ranges' worth of bytes the way of one record at a time.
constexpr uint64_t kSequencerShortRunDivisor = 4;
constexpr uint64_t kSequencerPauseRanges = 2;

}  // namespace

bool TraceSequencer2::startAhead(const MergedRecordOutput& output) {
  // Ranges are merged only from a record that goes in place: anything else stops them at once.
  const uint32_t winner = tournament_.winner();
  size_t size = 0;
  size_t readable = 0;
  const uint8_t* record = sources_[winner]->getCurrentInPlace(size, readable);
  if (record == nullptr || sources_[winner]->isHeaderChanged()) return false;
  const uint16_t id = readUInt16BE(record + TraceFileFormat::kRecordIdOffset);
  if (id == MSGID_MARKER || !output.takes(id) || sources_.size() > UINT16_MAX + size_t{1}) return false;
  if (std::any_of(sources_.begin(), sources_.end(), [](const auto& s) { return s->isRewinding(); })) return false;

  std::vector<MergeAhead::Source> views(sources_.size());
  aheadMembers_.assign(sources_.size(), 0);
  for (uint32_t i = 0; i < sources_.size(); ++i) {
    const MergeKey key = tournament_.keyOf(i);
    if (key == kNoRecord) continue;
    TraceSource& source = *sources_[i];
    const TraceSource::InPlaceView view = source.getInPlaceView();
    MergeAhead::Source& ahead = views[i];
    ahead.live = true;
    ahead.time = static_cast<uint64_t>(key >> 64);
    ahead.at = view.current;
    ahead.stopAt = source.isHeaderChanged() ? view.current : nullptr;
    ahead.lastStart = view.lastStart;
    ahead.chunkEnd = view.chunkEnd;
    ahead.timeAmount = view.timeAmount;
    ahead.member = view.member;
    aheadMembers_[i] = view.member;
  }
  MergeAhead::Rules rules;
  rules.fileTime = output.fileTime;
  rules.ids = aheadIds_ = output.takenIds();
  // Markers are compared with the ones handed out before.
  rules.ids[MSGID_MARKER >> 6] &= ~(uint64_t{1} << (MSGID_MARKER & 63));
  if (!ahead_) ahead_ = std::make_unique<MergeAhead>(mergeThreads_ - 1, mergeRangeBytes_);
  aheadPlaced_.assign(sources_.size(), Placed{});
  aheadWalk_.assign(sources_.size(), nullptr);
  aheadRangeRecords_ = 0;
  aheadRangeBytes_ = 0;
  aheadRunBytes_ = 0;
  ahead_->start(std::move(views), rules);
  return true;
}

void TraceSequencer2::stopAhead() {
  if (!ahead_ || !ahead_->isRunning()) return;
  ahead_->stop();
  if (aheadRunBytes_ < mergeRangeBytes_ / kSequencerShortRunDivisor) aheadPause_ = mergeRangeBytes_ * kSequencerPauseRanges;
}

std::optional<TraceSequencer2::InPlaceStop> TraceSequencer2::writeRecordsAhead(MergedRecordOutput& output) {
  const bool running = ahead_ && ahead_->isRunning();
  if (running && aheadIds_ != output.takenIds()) {
    // Another output: what was merged for the last one may not suit it.
    stopAhead();
  }
  if (!(ahead_ && ahead_->isRunning()) && !startAhead(output)) return std::nullopt;
  const uint64_t recordsBefore = output.records;
  const uint8_t* const bytesBefore = output.at;
  std::optional<InPlaceStop> result;
  bool ended = false;
  for (;;) {
    const MergeAhead::Range* range = ahead_->next();
    if (range == nullptr) {
      ended = true;
      break;
    }
    InPlaceStop stop = InPlaceStop::Full;
    if (!placeRange(*range, output, stop)) {
      // Stopped inside the range: the run waits for the next call when the output is full.
      if (stop == InPlaceStop::Full) {
        result = InPlaceStop::Full;
      } else {
        result = stop;
        ended = true;
      }
      break;
    }
    const bool complete = range->end == MergeAhead::End::Complete;
    aheadRangeRecords_ = 0;
    aheadRangeBytes_ = 0;
    ahead_->release();
    if (!complete) {
      ended = true;
      break;
    }
    if (output.at >= output.enough) {
      result = InPlaceStop::Full;
      break;
    }
  }
  aheadRunBytes_ += static_cast<uint64_t>(output.at - bytesBefore);
  if (ended) stopAhead();
  commitAhead();
  if (ended && !result && output.records > recordsBefore) {
    // As after any record taken: a source that read its next record on the general path (it
    // switched files, and told of the file's errors) or ended stops the call, as does a full
    // output.
    size_t size = 0;
    size_t readable = 0;
    const TraceSource& last = *sources_[static_cast<size_t>(lastSourceIndex_)];
    if (!last.hasCurrentMessage() || last.getCurrentInPlace(size, readable) == nullptr) {
      result = InPlaceStop::NotInPlace;
    } else if (output.at >= output.enough) {
      result = InPlaceStop::Full;
    }
  }
  return result;
}

bool TraceSequencer2::placeRange(const MergeAhead::Range& range, MergedRecordOutput& output, InPlaceStop& stop) {
  if (range.records == 0) return true;
  const uint8_t* bytes = range.bytes.data();
  if (aheadRangeRecords_ == 0 && range.fileTime == output.fileTime && range.maxTime <= output.until) {
    // The whole range at once, when every record of it would be taken.
    const size_t lastOffset = range.lastOffset[range.sources[range.records - 1]];
    if (output.at + lastOffset < output.full && output.makeRoom(range.size)) {
      uint8_t* base = output.at;
      const uint64_t before = output.records;
      const uint64_t lastTime =
          readUInt64BE(bytes + lastOffset + TraceFileFormat::kRecordTimeStampOffset) + range.fileTime;
      output.putMerged(bytes, range.size, range.records, lastTime, range.keys);
      for (size_t i = 0; i < range.lastIndex.size(); ++i) {
        if (range.lastIndex[i] == MergeAhead::kNoRecord) continue;
        const uint64_t number = before + range.lastIndex[i] + 1;
        aheadPlaced_[i] = {range.lastAt[i], number};
        if (output.trackSources) {
          const uint8_t* record = base + range.lastOffset[i];
          const size_t size = readUInt16BE(record) + TraceFileFormat::kRecordLengthSize;
          const uint64_t time = readUInt64BE(record + TraceFileFormat::kRecordTimeStampOffset) + output.fileTime;
          output.sourceMarks[i] = {record, size, time, number};
        }
      }
      return true;
    }
  }
  // Record by record, from where the last call stopped.
  if (aheadRangeRecords_ == 0) aheadWalk_ = range.startAt;
  while (aheadRangeRecords_ < range.records) {
    const uint8_t* record = bytes + aheadRangeBytes_;
    const size_t size = readUInt16BE(record) + TraceFileFormat::kRecordLengthSize;
    const uint16_t index = range.sources[aheadRangeRecords_];
    const uint64_t time = readUInt64BE(record + TraceFileFormat::kRecordTimeStampOffset) + range.fileTime;
    if (time > output.until) {
      stop = InPlaceStop::After;
      return false;
    }
    if (!output.makeRoom(size)) {
      stop = InPlaceStop::Full;
      return false;
    }
    output.put(record, size, range.bytes.size() - aheadRangeBytes_, time, aheadMembers_[index]);
    if (output.trackSources) output.sourceMarks[index] = {output.at - size, size, time, output.records};
    aheadPlaced_[index] = {aheadWalk_[index], output.records};
    aheadWalk_[index] += size;
    ++aheadRangeRecords_;
    aheadRangeBytes_ += size;
    if (aheadRangeRecords_ < range.records && output.at >= output.full) {
      stop = InPlaceStop::Full;
      return false;
    }
  }
  return true;
}

void TraceSequencer2::commitAhead() {
  // In the order of their last records, so that the merge's own state (the last source, its
  // member) ends as the record-by-record merge leaves it.
  std::vector<std::pair<uint64_t, uint32_t>> order;
  for (uint32_t i = 0; i < aheadPlaced_.size(); ++i) {
    if (aheadPlaced_[i].at != nullptr) order.emplace_back(aheadPlaced_[i].number, i);
  }
  if (order.empty()) return;
  std::sort(order.begin(), order.end());
  for (const auto& [number, index] : order) {
    TraceSource& source = *sources_[index];
    size_t size = 0;
    size_t readable = 0;
    if (source.getCurrentInPlace(size, readable) != aheadPlaced_[index].at) source.skipInPlace(aheadPlaced_[index].at);
    takeInPlace(index);
    aheadPlaced_[index] = Placed{};
  }
  tournament_.build();
}

std::unique_ptr<MessageBase> TraceSequencer2::getNextDecodedMessage(bool& headerChanged) {
  return decodeNext(headerChanged, nullptr);
}

std::unique_ptr<MessageBase> TraceSequencer2::getNextDecodedMessage(bool& headerChanged, MessageRecycler& recycler) {
  return decodeNext(headerChanged, &recycler);
}

std::unique_ptr<MessageBase> TraceSequencer2::decodeNext(bool& headerChanged, MessageRecycler* recycler) {
  const MessageArray* record = getNextRecord(headerChanged);
  if (!record) return nullptr;
  std::unique_ptr<MessageBase> message =
      decodeRecord(record->getData(), record->getRecordSize(), record->getModuleIndex(), recycler);
  if (message->getMessageId() == MSGID_INVALID && lastSource_ != nullptr) {
    if (auto* invalid = dynamic_cast<InvalidMessage*>(message.get()))
      reportUndecodable(*invalid, getCurrentRecordFile(), bytePosition_);
  }
  return message;
}

std::unique_ptr<MessageBase> TraceSequencer2::decodeRecord(const uint8_t* record, size_t size, int32_t moduleIndex,
                                                           MessageRecycler* recycler) {
  std::unique_ptr<MessageBase> message;
  try {
    message = recycler != nullptr ? recycler->create(record, size) : createMessage(record, size);
  } catch (...) {
    message.reset();
  }
  if (!message) {
    // A record that cannot be decoded goes on as it came, not as the end of the data.
    auto invalid = std::make_unique<InvalidMessage>(record, size);
    invalid->setErrorCode(1);
    message = std::move(invalid);
  }
  message->setModuleIndex(moduleIndex);
  return message;
}

TraceSequencer2::RecordPlace TraceSequencer2::getCurrentRecordPlace() const {
  return {static_cast<uint32_t>(std::max(lastSourceIndex_, 0)), bytePosition_,
          lastSource_ != nullptr ? lastSource_->getFileChangeCount() : 0};
}

TraceSequencer2::RecordFile TraceSequencer2::getCurrentRecordFile() const {
  if (lastSource_ == nullptr) return {};
  return {lastSource_, lastSource_->getCurrentFileName(), lastSource_->getTimeZone()};
}

void TraceSequencer2::reportUndecodable(InvalidMessage& message, const RecordFile& file, uint64_t bytePosition) const {
  TraceSource* source = file.source;
  if (source == nullptr || source->getErrorCount() >= kMaxErrorsPerSource) return;
  std::string text = file.fileName + " @ " + timestampToDisplayString(message.getTimeStamp(), true, file.timeZone) +
                     ", Byte position: " + std::to_string(bytePosition);
  const uint16_t id = message.getRecordedMessageId();
  std::ostringstream name;
  printMessageId(name, id);
  std::string idText = name.str().empty() ? " - ID: 0x" + sequencerHex(id)
                                          : " - ID: " + name.str() + " (0x" + sequencerHex(id) + ")";
  int32_t code = TraceSource::kInvalidMessageId;
  switch (message.getErrorCode()) {
    case 1:
      text += idText;
      break;
    case 2:
      code = TraceSource::kInvalidSubId;
      text += idText + " - " + message.getInvalidEnumTypeName() + ": 0x" + sequencerHex(message.getInvalidEnumValue());
      break;
    case 3:
      code = TraceSource::kInvalidLength;
      text += idText;
      break;
    default:
      break;
  }
  source->addErrorOnce(code, text);
  if (source->getErrorCount() == kMaxErrorsPerSource) {
    logError(kSequencerInvalid, "Too much errors in files from " + source->getModuleName() +
                                    " quit logging due to performance issues");
  }
}

bool TraceSequencer2::headerPayloadLess(const MessageArray& a, const MessageArray& b) {
  if (a.getRecordSize() <= TraceFileFormat::kRecordHeaderSize || b.getRecordSize() <= TraceFileFormat::kRecordHeaderSize) {
    return false;
  }
  return sequencerPayloadText(a) < sequencerPayloadText(b);
}

void TraceSequencer2::updateCurrentHeader() {
  logInfo(kSequencerHeader, "update current header");
  header_.clear();
  esoConfigs_.clear();
  bool haveTimeZone = false;
  for (const auto& source : sources_) {
    if (!source->hasCurrentFile()) continue;
    for (const auto& record : source->getCurrentHeaderMessages()) {
      if (record->getMessageId() != MSGID_TIMEZONE) {
        header_.push_back(std::make_unique<MessageArray>(*record));
      } else if (!haveTimeZone) {
        header_.insert(header_.begin(), std::make_unique<MessageArray>(*record));
        haveTimeZone = true;
      }
    }
    const auto& configs = source->getCurrentEsoTraceChannelConfigs();
    esoConfigs_.insert(esoConfigs_.end(), configs.begin(), configs.end());
  }
  if (!header_.empty()) {
    // Stable, so that equal payloads keep their order.
    std::stable_sort(header_.begin() + 1, header_.end(),
                     [](const auto& a, const auto& b) { return headerPayloadLess(*a, *b); });
  }
  logInfo(kSequencerHeader, "update current header done");
}

void TraceSequencer2::copyHeaderWord(uint8_t* destination) const { std::copy_n(versionBytes_, 4, destination); }

std::string TraceSequencer2::getCfgBackupFile(int32_t mainboardNumber) const {
  const auto found = cfgBackupFiles_.find(mainboardNumber);
  return found == cfgBackupFiles_.end() ? std::string() : found->second;
}

std::string TraceSequencer2::getCurrentFileName() const {
  return lastSource_ != nullptr ? lastSource_->getCurrentFileName() : std::string();
}

std::vector<LockedErrorList::Entry> TraceSequencer2::getErrors(bool& hasFatalErrors) const {
  hasFatalErrors = false;
  std::vector<LockedErrorList::Entry> all;
  for (const auto& source : sources_) {
    const auto entries = source->getErrors();
    all.insert(all.end(), entries.begin(), entries.end());
    if (source->hasFatalErrors()) hasFatalErrors = true;
  }
  return all;
}

uint64_t TraceSequencer2::getProcessedBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t sum = 0;
  for (const auto& source : sources_) sum += source->getProcessedBytes();
  return sum;
}

std::set<std::string> TraceSequencer2::getProcessedFileNames() const {
  std::set<std::string> names;
  for (const auto& source : sources_) {
    const auto mine = source->getProcessedFileNames();
    names.insert(mine.begin(), mine.end());
  }
  return names;
}

std::unique_ptr<MessageBase> TraceSequencer2::getNextMessage() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool headerChanged = false;
  return getNextDecodedMessage(headerChanged);
}

void TraceSequencer2::beginRecording() {
  // Each source's first record of the recording: the one handed out last for its source, the
  // current one for every other (which a source that has ended no longer has).
  floors_.assign(sources_.size(), TraceRecordPlace{});
  for (size_t i = 0; i < sources_.size(); ++i) {
    const TraceSource& source = *sources_[i];
    if (static_cast<int32_t>(i) == lastSourceIndex_) {
      if (lastPlaceSource_ == lastSourceIndex_) floors_[i] = lastPlace_;
    } else {
      floors_[i] = source.hasCurrentMessage() ? source.getRecordPlace() : TraceRecordPlace::end();
    }
  }
}

bool TraceSequencer2::isRewind() {
  return std::any_of(sources_.begin(), sources_.end(), [](const auto& s) { return s->isRewinding(); });
}

bool TraceSequencer2::placeOfLast(TraceMessagePlace& place) {
  if (lastSourceIndex_ < 0 || lastPlaceSource_ != lastSourceIndex_) return false;
  place = {static_cast<uint32_t>(lastSourceIndex_), lastPlace_};
  return true;
}

bool TraceSequencer2::markBeforeLast(TraceReplayMark& mark) {
  if (lastSourceIndex_ < 0 || lastPlaceSource_ != lastSourceIndex_) return false;
  // The source of the record handed out last stood at it; every other one at its current record,
  // which it has not handed out yet.
  mark.sources.resize(sources_.size());
  for (size_t i = 0; i < sources_.size(); ++i) mark.sources[i] = sources_[i]->markOfCurrent();
  mark.sources[static_cast<size_t>(lastSourceIndex_)] = {lastPlace_, lastPlaceTimeBefore_};
  return true;
}

bool TraceSequencer2::rewindTo(const TraceReplayMark& mark) {
  if (mark.sources.size() != sources_.size()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  stopAhead();
  for (size_t i = 0; i < sources_.size(); ++i) sources_[i]->rewindTo(mark.sources[i]);
  // The merge as it stood there: its order depends on nothing but the sources' current records.
  rebuildMerge();
  return true;
}

void TraceSequencer2::rebuildMerge() {
  tournament_.reset(sources_.size());
  activeCount_ = 0;
  for (uint32_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i]->hasCurrentMessage()) activate(i);
  }
  tournament_.build();
}

bool TraceSequencer2::rewind(uint64_t seconds) {
  stopAhead();
  for (size_t i = 0; i < sources_.size(); ++i)
    sources_[i]->rewind(seconds, i < floors_.size() ? floors_[i] : TraceRecordPlace{});
  rebuildMerge();
  return true;
}
