#include "clientops/SortedDownloadPass.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "common/LogInstance.h"
#include "download/FileTransferConnectionStateListener.h"
#include "messages/core/MessageArray.h"
#include "messages/core/MessageIds.h"
#include "platform/Clock.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/TraceBlockNaming.h"
#include "tracefiles/TraceFileMetaInfo.h"
#include "tracefiles/TraceSequencer2.h"
#include "tracefiles/TraceSequencerListener.h"
#include "tracefiles/TraceSource.h"

namespace sorted_download_pass {

using Point = DownloadResumeInfo::ResumePoint;

bool holdsData(const RdbText& text) { return !text.empty() && text != "n/a"; }

// Camera, audio and complex-filter blocks are stored whole, not merged.
bool isUnsortable(const RdbTraceBlock& block) {
  return holdsData(block.CameraData) || holdsData(block.AudioData) || holdsData(block.ComplexFilterData);
}

int percentOf(uint64_t done, uint64_t expected) {
  if (expected == 0) return 0;
  const uint64_t percent = done >= expected ? 100 : done * 100 / expected;
  return static_cast<int>(percent);
}

// Where a resumed pass goes on, per logger, and whether each logger has passed its point.
class ResumeSeek {
 public:
  explicit ResumeSeek(const DownloadResumeInfo* resume) {
    if (resume == nullptr) return;
    for (const Point& point : resume->resumePoints) {
      if (point.lastMessage != nullptr) points_[point.source] = point;
    }
    if (points_.empty() && resume->lastMessage != nullptr) {
      points_[Point::kAnySource] = Point{Point::kAnySource, resume->lastWrittenTimeStamp, resume->lastMessage};
    }
  }

  // The point of the logger's records; null when all of them are to be written.
  const Point* pointOf(uint32_t source) const {
    auto it = points_.find(source);
    if (it == points_.end()) it = points_.find(Point::kAnySource);
    return it == points_.end() ? nullptr : &it->second;
  }

  // Whether the logger's record was stored by the interrupted download.
  bool skip(const MessageArray& record, uint32_t source) {
    const Point* point = pointOf(source);
    if (point == nullptr || passed_.count(source) != 0) return false;
    const uint64_t time = record.getTimeStamp();
    if (time < point->lastWrittenTimeStamp) return true;
    if (time == point->lastWrittenTimeStamp) {
      if (record.isSameMessage(*point->lastMessage)) passed_.insert(source);
      return true;
    }
    // Beyond the point's time without meeting its record: nothing from here on was stored.
    passed_.insert(source);
    return false;
  }

  const std::map<uint32_t, Point>& points() const { return points_; }

  // Whether the records of every one of these loggers have passed their points: nothing more
  // is skipped.
  bool passedAll(const std::vector<uint32_t>& sources) const {
    return std::all_of(sources.begin(), sources.end(),
                       [this](uint32_t source) { return pointOf(source) == nullptr || passed_.count(source) != 0; });
  }

 private:
  std::map<uint32_t, Point> points_;
  std::set<uint32_t> passed_;
};

// Stands between the merge and the host's listeners and counts the signs of a transfer in
// trouble: a file error, a broken connection, a retry. The pass looks at the merge's errors
// only when there is news, or when a source has left the merge: a source stopped by a file it
// could not load leaves without a word to any listener (its logger's connection pool had no
// client for it, the transfer ran out of memory), and whatever the merge writes after that
// would lie past records never fetched. The download threads call the connection-state side.
class TransferWatch final : public TraceSequencerListener, public FileTransferConnectionStateListener {
 public:
  TransferWatch(TraceSequencerListener& files, FileTransferConnectionStateListener& connections)
      : files_(files), connections_(connections) {}
  void onTraceFileError(std::string text) override {
    news_.fetch_add(1);
    files_.onTraceFileError(std::move(text));
  }
  bool onFileTransferConnectionBroken(const std::string& address) override {
    news_.fetch_add(1);
    return connections_.onFileTransferConnectionBroken(address);
  }
  void onFileTransferConnectionStable(const std::string& address) override {
    connections_.onFileTransferConnectionStable(address);
  }
  // Asked before every further attempt of a failed transfer.
  bool isDownloadCancelled() override {
    news_.fetch_add(1);
    return connections_.isDownloadCancelled();
  }

  // Once the merge has started: sources leaving from here on are looked at. (A loader records
  // its file's failure while its source still reads the file before; the merge goes on until
  // the source reaches it.)
  void noteStart(const TraceSequencer2& sequencer) { seenActive_ = sequencer.getActiveSourceCount(); }

  // Whether the merge recorded a file of a logger that could not be fetched, looked up when
  // something happened since the last look: news came, or a source left the merge.
  bool brokeOffSinceLastLook(const TraceSequencer2& sequencer) {
    const uint64_t news = news_.load(std::memory_order_relaxed);
    const size_t active = sequencer.getActiveSourceCount();
    if (news == seenNews_ && active == seenActive_) return false;
    seenNews_ = news;
    seenActive_ = active;
    return transferBrokeOff(sequencer);
  }

  // Whether the merge recorded a file of a logger that could not be fetched: the transfer
  // broke off or ran out of memory, the logger refused the file, its connection was given up
  // or its pool had no client, the transfer client's threads failed, the transfer was stopped
  // (a cancel) or its loader failed. Each stops that module's records there, and each may pass
  // (the logger comes back, serves the file): only a merge that ends before what is missing
  // can be resumed without losing it. Files that arrived but cannot be read stay skipped: they
  // read no better on a resume.
  static bool transferBrokeOff(const TraceSequencer2& sequencer) {
    bool fatal = false;
    for (const auto& entry : sequencer.getErrors(fatal)) {
      switch (entry.first) {
        case TraceSource::kNoFtpConnection:
        case TraceSource::kFileNotFound:
        case TraceSource::kReadOnServerFailed:
        case TraceSource::kBadAllocation:
        case TraceSource::kUnknownError:
        case TraceSource::kUnhandledException:
          return true;
        default:
          break;
      }
    }
    return false;
  }

 private:
  TraceSequencerListener& files_;
  FileTransferConnectionStateListener& connections_;
  std::atomic<uint64_t> news_{0};
  // What the last look saw (the pass's thread only).
  uint64_t seenNews_ = 0;
  size_t seenActive_ = 0;
};

}  // namespace sorted_download_pass

bool SortedDownloadPass::leftOutBySet(uint16_t id) {
  return id == MSGID_FILETIME || id == MSGID_ENDOFFILE || id == MSGID_SHUTDOWN || id == MSGID_METAINFO;
}

void SortedDownloadPass::promote(Lasts& from, Lasts& to) {
  for (auto& [source, last] : from) to[source] = std::move(last);
  from.clear();
}

size_t SortedDownloadPass::newlyStoredFiles(const OfflineDataSorted& set) {
  const RdbTraceBlockTbl& rows = set.getTraceBlocks();
  size_t files = 0;
  for (; seenRows_ < rows.size(); ++seenRows_) {
    if (rows[seenRows_].FilePath == "trace/") ++files;
  }
  return files;
}

bool SortedDownloadPass::track(bool pendingBefore, const MessageArray* written, uint32_t source) {
  size_t files = newlyStoredFiles(*set_);
  const bool stored = files > 0;
  if (pendingBefore) {
    // The file that waited goes first; when it could not be written, nothing else was.
    if (files == 0) return false;
    promote(pending_, stored_);
    --files;
  }
  // The records the set leaves out (file times, ends of files, shut-downs, meta info) mark no
  // point: each source's file brings its own, alike in time and bytes, and a point on one of
  // them would be met at another source's.
  if (written != nullptr && !leftOutBySet(written->getMessageId())) {
    Last& last = current_[source];
    last.time = written->getTimeStamp();
    last.bytes.assign(written->getData(), written->getData() + written->getRecordSize());
  }
  if (files > 0) promote(current_, stored_);
  if (set_->hasUnstoredFile() && pending_.empty()) promote(current_, pending_);
  return stored;
}

int32_t SortedDownloadPass::run(RdbTraceBlockTbl& blocks, OfflineDataSorted& set, uint64_t expectedBytes) {
  using sorted_download_pass::Point;
  const LogInstance& log = host_.passLog();
  const bool online = host_.isOnline();
  const bool cluster = host_.isCluster();
  DownloadResumeInfo* resume = host_.resumeInfo();
  set_ = &set;
  seenRows_ = set.getTraceBlocks().size();
  current_.clear();
  pending_.clear();
  stored_.clear();
  points_.clear();
  auto sourceOfBlock = [cluster](const RdbTraceBlock& block) {
    const int32_t number = TraceSequencer2::mainboardNumberOf(block.LoggerModuleName.str());
    return cluster && number >= 0 ? static_cast<uint32_t>(number) : Point::kAnySource;
  };

  // A resumed pass leaves out the blocks whose records all lie before their logger's point,
  // and the whole blocks it stored already; every other block is read again and its stored
  // records skipped.
  sorted_download_pass::ResumeSeek seek(resume);
  std::set<std::string> fetched;
  if (resume != nullptr) {
    for (const auto& [name, done] : resume->blockStates) {
      if (done) fetched.insert(name);
    }
  }
  uint64_t bytesDone = 0;
  RdbTraceBlockTbl unsortable;
  std::map<std::string, RdbTraceBlockTbl> modules;
  log.logInfo(kLogTag, "Sort trace blocks on logger module");
  for (const RdbTraceBlock& block : blocks) {
    const bool whole = sorted_download_pass::isUnsortable(block);
    if (!whole && block.FilePath == kNmlBackupPath) continue;
    if (resume != nullptr) {
      const Point* point = seek.pointOf(sourceOfBlock(block));
      const bool before = whole ? DownloadStatusFiles::listsBlock(fetched, block)
                                : point != nullptr && block.DataEndTimeUTC < point->lastWrittenTimeStamp;
      if (before) {
        bytesDone += block.DataSize;
        continue;
      }
    }
    if (whole) {
      unsortable.push_back(block);
    } else {
      modules[block.LoggerModuleName.str()].push_back(block);
    }
  }
  log.logInfo(kLogTag, "Sort trace blocks on logger module done");

  if (!unsortable.empty() && online) {
    log.logInfo(kLogTag, "Connect FTP for unsortable files");
    for (const FtpConnectionSettings& connection : host_.loggerConnections(false)) set.addFtpConnection(connection);
  }

  sorted_download_pass::TransferWatch watch(host_.sequencerListener(), host_.connectionStateListener());
  TraceSequencer2 sequencer(&log, host_.workingFolder(), &watch, &watch);
  log.logInfo(kLogTag, "Initialise sequencer");
  std::vector<RdbTraceBlockTbl> tables;
  tables.reserve(modules.size());
  for (auto& [name, table] : modules) tables.push_back(std::move(table));
  DownloadErrorList& errors = host_.downloadErrors();
  if (!host_.initialiseSequencer(sequencer, std::move(tables))) {
    log.logError(kLogTag, "Initialising sequencer failed.");
    bool fatal = false;
    errors.clear();
    for (auto& [code, text] : sequencer.getErrors(fatal)) errors.add(code, std::move(text));
    setLastErrorOf(errors, errors.empty() ? kErrorSequencerInit : kErrorStorage);
    // The set says that it failed; a resumed one keeps the points it came with.
    DownloadStatusFiles::Report report;
    report.status = DownloadStatusFiles::kFailed;
    report.sorted = true;
    report.blocks = &blocks;
    report.spans = host_.requestedSpans();
    report.finishedFiles = fetched;
    for (const auto& [source, point] : seek.points()) report.resumePoints.push_back(point);
    points_ = report.resumePoints;
    DownloadStatusFiles::storeInSet(set, host_.statusFolder(), host_.statusTexts(), report, log);
    return kFinishedWithErrors;
  }
  log.logInfo(kLogTag, "Initialise sequencer done");
  watch.noteStart(sequencer);

  set.startMerge(sequencer);
  host_.onProgress(sorted_download_pass::percentOf(bytesDone, expectedBytes), bytesDone, expectedBytes);

  // Stores the next whole block; its bytes count when it was stored.
  std::set<std::string> storedWhole;
  // After every file the set has stored: the set's database and the status files of a
  // download that ends here, stored together (on the set's own thread while the merge goes on,
  // and before the set stores another file), so that a download killed at any moment can be
  // resumed from its last stored file.
  auto pointsNow = [&]() {
    std::vector<Point> points;
    for (const auto& [source, point] : seek.points()) {
      if (stored_.count(source) == 0 && (source != Point::kAnySource || stored_.empty())) points.push_back(point);
    }
    for (const auto& [source, last] : stored_) {
      points.push_back(
          Point{source, last.time, std::make_shared<const MessageArray>(last.bytes.data(), last.bytes.size())});
    }
    return points;
  };
  auto reportOf = [&](int32_t status, const std::vector<Point>& points) {
    DownloadStatusFiles::Report report;
    report.status = status;
    report.sorted = true;
    report.blocks = &blocks;
    report.spans = host_.requestedSpans();
    report.resumePoints = points;
    report.finishedFiles = fetched;
    report.finishedFiles.insert(storedWhole.begin(), storedWhole.end());
    std::map<uint32_t, uint64_t> pointTimes;
    for (const Point& point : points) pointTimes[point.source] = point.lastWrittenTimeStamp;
    for (const RdbTraceBlock& block : blocks) {
      if (sorted_download_pass::isUnsortable(block)) continue;
      auto it = pointTimes.find(sourceOfBlock(block));
      if (it == pointTimes.end()) it = pointTimes.find(Point::kAnySource);
      if (it != pointTimes.end() && block.DataEndTimeUTC < it->second) {
        report.finishedFiles.insert(TraceBlockNaming::fetchedName(block));
      }
    }
    return report;
  };
  const DownloadStatusFiles::DeviceTexts texts = host_.statusTexts();
  auto storeProgress = [&](bool stored) {
    if (!stored || set.hasUnstoredFile()) return;
    const std::vector<Point> points = pointsNow();
    // Nothing to resume from yet: no logger has a stored record.
    if (std::none_of(points.begin(), points.end(), [](const Point& p) { return p.lastMessage != nullptr; })) return;
    set.storeProgressInBackground(DownloadStatusFiles::render(texts, reportOf(DownloadStatusFiles::kFailed, points)));
  };

  auto storeWhole = [&](RdbTraceBlock block) {
    std::string source;
    try {
      source = block.getLssFileId();
    } catch (const std::logic_error&) {
      log.logError(kLogTag, "No file number in the comment of block " + block.getEffectiveFileName());
      return;
    }
    const std::string name = TraceBlockNaming::fetchedName(block);
    const ChannelMapping& mapping = host_.channelMapping(block);
    block.FileName = host_.blockOutputName(block);
    const bool pendingBefore = set.hasUnstoredFile();
    bool stored = false;
    if (!online) {
      stored = set.addUnsortableLocalBlock(source, block, mapping);
    } else {
      FtpConnectionSettings connection;
      if (host_.blockConnection(block, connection)) {
        stored = set.addUnsortableRemoteBlock(source, block, connection.getHost(),
                                              static_cast<int32_t>(connection.getFtpPort()), mapping);
      }
    }
    const bool filesStored = track(pendingBefore, nullptr, Point::kAnySource);
    if (stored) {
      bytesDone += block.DataFileSize;
      storedWhole.insert(name);
    }
    storeProgress(filesStored || stored);
  };

  // The loggers' displays show each new percentage once; the host hears the bytes every time.
  int shownPercent = -1;
  auto reportProgress = [&]() {
    const uint64_t bytes = std::min(sequencer.getProcessedBytes() + bytesDone, expectedBytes);
    const int percent = sorted_download_pass::percentOf(bytes, expectedBytes);
    if (online && percent != shownPercent) {
      host_.showDisplayProgress(percent);
      shownPercent = percent;
    }
    return host_.onProgress(percent, bytes, expectedBytes) != 0;
  };

  // Records that need nothing but copying go from the sources' buffers straight into the set's
  // file, a few MiB at a time, with the progress looked at in between; each source's last
  // record of a call is noted as the record-by-record path notes every record. Not while
  // progress is reported before every record, nor in a resumed pass before every logger has
  // passed its point, nor for a cluster with a member whose number is unknown.
  std::vector<uint32_t> sourceKeys;
  bool mergeInPlace = progressPeriod_.count() >= 0;
  for (size_t i = 0; i < sequencer.getSourceCount(); ++i) {
    const int32_t number = sequencer.getMainboardNumberOfSource(i);
    if (cluster && number < 0) mergeInPlace = false;
    sourceKeys.push_back(cluster ? static_cast<uint32_t>(number) : Point::kAnySource);
  }
  OfflineDataSorted::MergedSources merged;
  merged.maxBytes = kMergedBytesPerCall;
  auto noteMerged = [&]() {
    std::map<uint32_t, const OfflineDataSorted::MergedSources::Last*> latest;
    for (size_t i = 0; i < merged.last.size() && i < sourceKeys.size(); ++i) {
      const OfflineDataSorted::MergedSources::Last& last = merged.last[i];
      if (last.number == 0) continue;
      const OfflineDataSorted::MergedSources::Last*& kept = latest[sourceKeys[i]];
      if (kept == nullptr || kept->number < last.number) kept = &last;
    }
    for (const auto& [source, last] : latest) {
      Last& noted = current_[source];
      noted.time = last->time;
      noted.bytes = last->bytes;
    }
  };

  // The set could not store what it was given: its error becomes the host's.
  auto reportSetError = [&]() {
    std::string path;
    const uint32_t code = set.getLastError(path);
    host_.setLastError(static_cast<int32_t>(code), path);
  };

  bool aborted = false;
  bool critical = false;
  // A logger's file could not be fetched: the merge ends before the record handed out with the
  // news, so that a resume fetches everything after the last record written.
  bool brokenOff = false;
  bool first = true;
  bool headerChanged = false;
  size_t nextWhole = 0;
  auto lastReport = platform::clock().now();
  while (!sequencer.isEmpty()) {
    const auto now = platform::clock().now();
    if (now - lastReport > progressPeriod_) {
      lastReport = now;
      if (!reportProgress()) {
        aborted = true;
        log.logInfo(kLogTag, "Download aborted");
        break;
      }
    }
    if (mergeInPlace && !first && !headerChanged && !set.hasUnstoredFile() &&
        (resume == nullptr || seek.passedAll(sourceKeys))) {
      const uint64_t until = nextWhole < unsortable.size() ? unsortable[nextWhole].DataEndTimeUTC : UINT64_MAX;
      uint64_t taken = 0;
      const bool written = set.writeMergedRecords(sequencer, until, taken, &merged);
      if (taken > 0) noteMerged();
      storeProgress(track(false, nullptr, Point::kAnySource));
      // A source that switched files or left the merge ends the call: a file that could not be
      // fetched ends the merge after the records written so far, all of which came before it.
      if (watch.brokeOffSinceLastLook(sequencer)) {
        brokenOff = true;
        break;
      }
      if (!written) {
        reportSetError();
        critical = true;
        break;
      }
      if (taken > 0) continue;
      if (sequencer.isEmpty()) break;
    }
    bool changed = false;
    MessageArray* record = sequencer.getNextRecord(changed);
    headerChanged = headerChanged || changed;
    // A file of a logger that could not be fetched ends the merge before the record that came
    // with the news: the merge would go on past the records of the module that stopped there.
    // The news comes while a source switches files, inside the call that took this record: as
    // a file error, or as the source leaving the merge.
    if (watch.brokeOffSinceLastLook(sequencer)) {
      brokenOff = true;
      break;
    }
    if (record == nullptr) {
      if (sequencer.isEmpty()) break;
      host_.setLastError(kErrorNoMessage, std::string());
      log.logError(kLogTag, "NULL message");
      log.logError(kLogTag, "Last file: " + sequencer.getCurrentFileName());
      critical = true;
      break;
    }
    const uint32_t source =
        cluster ? static_cast<uint32_t>(sequencer.getCurrentMainboardNumber()) : Point::kAnySource;
    if (seek.skip(*record, source)) continue;

    if (headerChanged || first) {
      const bool pendingBefore = set.hasUnstoredFile();
      set.setHeaderMessages(sequencer.getCurrentHeader());
      storeProgress(track(pendingBefore, nullptr, source));
      set.setLoggerTZ(sequencer.getCurrentTimeZone());
      if (!cluster) {
        TraceFileMetaInfo meta;
        if (host_.metaInfoFor(sequencer, meta)) set.setTraceFileMetaInfo(meta);
      } else {
        for (const auto& [member, file] : sequencer.getCfgBackupFiles()) {
          if (!file.empty()) set.addConfigBackupFile(file);
        }
      }
      headerChanged = first = false;
    }
    for (; nextWhole < unsortable.size() && unsortable[nextWhole].DataEndTimeUTC < record->getTimeStamp();
         ++nextWhole) {
      storeWhole(unsortable[nextWhole]);
    }
    const bool pendingBefore = set.hasUnstoredFile();
    const bool written = set.writeMessage(*record);
    storeProgress(track(pendingBefore, record, source));
    if (!written) {
      reportSetError();
      critical = true;
      break;
    }
  }
  if (!brokenOff && !aborted && !critical) {
    brokenOff = sorted_download_pass::TransferWatch::transferBrokeOff(sequencer);
  }
  if (brokenOff) {
    log.logError(kLogTag, "A transfer failed; the download ends here and can be resumed");
  }
  if (!aborted && !critical && !brokenOff) {
    for (; nextWhole < unsortable.size(); ++nextWhole) storeWhole(unsortable[nextWhole]);
  }
  if (!aborted) {
    if (!reportProgress()) {
      aborted = true;
      log.logInfo(kLogTag, "Download aborted");
    }
  } else if (online) {
    host_.showDisplayProgress(
        sorted_download_pass::percentOf(sequencer.getProcessedBytes() + bytesDone, expectedBytes));
  }

  bool fatal = false;
  errors.clear();
  for (auto& [code, text] : host_.preparationErrors()) errors.add(code, std::move(text));
  for (auto& [code, text] : sequencer.getErrors(fatal)) {
    // A transfer the cancel stopped is no fault of the set: the resume fetches its file.
    if (aborted && code == TraceSource::kUnknownError) continue;
    errors.add(code, std::move(text));
  }
  if (host_.loggerGone()) aborted = false;

  int32_t result = kFinished;
  int32_t status = DownloadStatusFiles::kFinished;
  if (!errors.empty()) {
    host_.setLastError(kErrorStorage, std::string());
    status = DownloadStatusFiles::kFailed;
    result = critical ? kCritical : aborted ? kCancelledWithErrors : kFinishedWithErrors;
  } else if (aborted && !critical) {
    // Cancelled, also where the cancel broke a transfer off: the merge ended before it.
    status = DownloadStatusFiles::kCancelled;
    result = kCancelled;
  } else if (brokenOff) {
    status = DownloadStatusFiles::kFailed;
    result = kFinishedWithErrors;
  } else if (critical) {
    status = DownloadStatusFiles::kFailed;
    result = kCritical;
  } else if (aborted) {
    status = DownloadStatusFiles::kCancelled;
    result = kCancelled;
  }

  // A pass that is to be resumed completes its file now, so that its points cover every
  // record it wrote; a file that cannot be written leaves them where the stored files end.
  if (status != DownloadStatusFiles::kFinished) {
    const bool pendingBefore = set.hasUnstoredFile();
    set.setHeaderMessages(sequencer.getCurrentHeader());
    track(pendingBefore, nullptr, Point::kAnySource);
  }

  // The points: each logger's last stored record, or the point it came with when it stored
  // nothing new.
  points_ = pointsNow();
  DownloadStatusFiles::storeInSet(set, host_.statusFolder(), texts, reportOf(status, points_), log);
  return result;
}
