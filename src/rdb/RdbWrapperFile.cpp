// Filling a wrapper from a file, saving it, and dropping blocks whose files are gone.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/CommonFunc.h"
#include "rdb/RdbWrapper.h"
#include "rdb/ReferenceDb.h"

namespace {

// A lock that can be given up before the end of its scope.
class HeldLock {
 public:
  explicit HeldLock(Mutex& m) : mutex_(&m) { mutex_->lock(); }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void release() {
    if (mutex_ != nullptr) mutex_->unlock();
    mutex_ = nullptr;
  }

 private:
  Mutex* mutex_;
};

constexpr const char* kInit = "RdbWrapper::initialiseFromRdbFile";

constexpr const char* kCompanions[] = {"-journal", "-wal", "-shm"};

// Removes the journal and write-ahead files of a database path.
void removeCompanions(const std::string& path) {
  for (const char* suffix : kCompanions) ::unlink((path + suffix).c_str());
}

// Puts the new database file in place of the old one. A journal or write-ahead file that a
// killed writer left beside the old file belongs to that file: SQLite would play it into
// whatever file next has the name, mixing the old database into the new one. So they go
// first; they are moved aside rather than deleted until the new file is in place, so a failed
// rename leaves the old file as it was, journal included.
bool replaceDatabaseFile(const std::string& newFile, const std::string& path) {
  std::vector<std::pair<std::string, std::string>> movedAside;
  auto putBack = [&movedAside] {
    for (const auto& [from, aside] : movedAside) std::rename(aside.c_str(), from.c_str());
  };
  for (const char* suffix : kCompanions) {
    const std::string from = path + suffix;
    const std::string aside = newFile + suffix + ".old";
    ::unlink(aside.c_str());
    if (std::rename(from.c_str(), aside.c_str()) == 0) {
      movedAside.emplace_back(from, aside);
    } else if (errno != ENOENT) {
      putBack();
      return false;
    }
  }
  if (std::rename(newFile.c_str(), path.c_str()) != 0) {
    putBack();
    return false;
  }
  for (const auto& entry : movedAside) ::unlink(entry.second.c_str());
  return true;
}

}  // namespace

bool RdbWrapper::checkInterrupt() { return isInitInterrupted(); }

bool RdbWrapper::replaceRdbFile(const std::string& newFile, const std::string& path) {
  return replaceDatabaseFile(newFile, path);
}

void RdbWrapper::removeRdbFile(const std::string& path) {
  ::unlink(path.c_str());
  removeCompanions(path);
}

std::unique_ptr<ReferenceDb> RdbWrapper::createFileDb() const { return std::make_unique<ReferenceDb>(0); }

bool RdbWrapper::saveExtraTables(ReferenceDb& /*db*/) { return true; }

std::string RdbWrapper::initLogTag() const { return kInit; }

void RdbWrapper::logOpenFailure(const std::string& /*path*/) { logError(initLogTag(), "Failed to open"); }

void RdbWrapper::logReadCounts(size_t events, size_t blocks) {
  logInfo(initLogTag(), "Read " + std::to_string(events) + " events in RDB");
  logInfo(initLogTag(), "Read " + std::to_string(blocks) + " trace blocks in RDB");
}

void RdbWrapper::prepareReadBlocks(RdbTraceBlockTbl& blocks, int32_t memberIndex) {
  for (RdbTraceBlock& block : blocks) block.setMemberIndex(memberIndex);
}

void RdbWrapper::readExtraTables(ReferenceDb& /*db*/) {}

bool RdbWrapper::initialiseFromRdbFile(const std::string& path, bool lssFlag, const std::string& dataRootPath,
                                       int32_t memberIndex) {
  const std::string tag = initLogTag();
  // Declared before the locks: the file is closed before the process-wide lock goes.
  HeldLock rdbLock(processRdbMutex());
  const std::unique_ptr<ReferenceDb> db = createFileDb();
  HeldLock eventLock(eventMutex_);
  HeldLock blockLock(traceBlockMutex_);
  HeldLock summaryLock(summaryMutex_);

  if (db->openDb(path, true, false, ReferenceDb::kFormatVersion) < 0) {
    logOpenFailure(path);
    return false;
  }
  RdbVersion version;
  db->getFormatVersion(version);
  formatVersion_ = version;
  // A file too old to have summaries leaves none: not those of the file read before.
  summaries_.clear();
  if (CommonFunc::compareVersions(version.Version, "1.0.1") != 2) {
    RdbTraceSummaryTbl summaries;
    if (db->getTraceSummaryTbl(summaries) < 0) {
      logError(tag, "Failed reading summary");
      return false;
    }
    summaries_ = std::move(summaries);
  }
  if (checkInterrupt()) return true;
  summaryLock.release();

  auto events = std::make_shared<RdbEventTbl>();
  if (db->getEventTbl(*events) < 0) {
    logError(tag, "Failed reading events");
    return false;
  }
  events->sortByDataBaseEntryId();
  // The index goes with the list: an early end must not leave it pointing into the old one.
  adoptEvents(events);
  if (checkInterrupt()) return true;
  eventLock.release();

  // The blocks are made complete before they become the wrapper's list, so that no reader
  // sees them half tagged.
  auto blocks = std::make_shared<RdbTraceBlockTbl>();
  if (db->getTraceBlockTbl(*blocks) < 0) {
    logError(tag, "Failed reading traceblocks");
    return false;
  }
  logReadCounts(events->size(), blocks->size());
  if (!completeReadBlocks(*blocks, lssFlag, dataRootPath, memberIndex)) return true;
  adoptBlocks(blocks);
  blockLock.release();

  readExtraTables(*db);
  db->closeDb();
  return true;
}

bool RdbWrapper::completeReadBlocks(RdbTraceBlockTbl& blocks, bool lssFlag, const std::string& dataRootPath,
                                    int32_t memberIndex) {
  prepareReadBlocks(blocks, memberIndex);
  if (checkInterrupt()) return false;
  for (size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i].DataBaseEntryId < blocks[i - 1].DataBaseEntryId) {
      blocks.sortByDataBaseEntryId();
      break;
    }
  }
  // One path text for all blocks rather than one copy per block.
  const RdbText sharedRoot(dataRootPath);
  for (RdbTraceBlock& block : blocks) {
    block.setLssFlag(lssFlag);
    block.shareDataRootPath(sharedRoot);
  }
  return !checkInterrupt();
}

bool RdbWrapper::initialiseFromSaved(RdbWrapper& source, const std::string& savedVersion, bool lssFlag,
                                     const std::string& dataRootPath, int32_t memberIndex) {
  // Only the newest format's columns hold every field: an older one would drop some on the
  // way through the file.
  if (&source == this || savedVersion != ReferenceDb::kFormatVersion) return false;
  std::shared_ptr<RdbEventTbl> events;
  std::shared_ptr<RdbTraceBlockTbl> blocks;
  RdbTraceSummaryTbl summaries;
  RdbVersion version("FormatVersion", savedVersion);
  {
    MutexLocker e(source.eventMutex_);
    MutexLocker b(source.traceBlockMutex_);
    MutexLocker s(source.summaryMutex_);
    // Lists nobody else holds are taken over; handed-out ones are copied.
    events = source.eventsShared_ ? std::make_shared<RdbEventTbl>(*source.events_) : std::move(source.events_);
    blocks = source.blocksShared_ ? std::make_shared<RdbTraceBlockTbl>(*source.blocks_) : std::move(source.blocks_);
    summaries = std::move(source.summaries_);
    source.adoptEvents(std::make_shared<RdbEventTbl>());
    source.adoptBlocks(std::make_shared<RdbTraceBlockTbl>());
    source.summaries_.clear();
  }
  // What the file gives back: the row keys it assigned in list order and its version row.
  version.VersionEntryId = 1;
  for (size_t i = 0; i < summaries.size(); ++i) summaries[i].EntryId = i + 1;
  for (size_t i = 0; i < events->size(); ++i) (*events)[i].EventEntryId = i + 1;
  for (size_t i = 0; i < blocks->size(); ++i) (*blocks)[i].TraceEntryId = i + 1;

  HeldLock eventLock(eventMutex_);
  HeldLock blockLock(traceBlockMutex_);
  HeldLock summaryLock(summaryMutex_);
  formatVersion_ = version;
  summaries_ = std::move(summaries);
  if (checkInterrupt()) return true;
  summaryLock.release();
  events->sortByDataBaseEntryId();
  adoptEvents(events);
  if (checkInterrupt()) return true;
  eventLock.release();
  logReadCounts(events->size(), blocks->size());
  if (!completeReadBlocks(*blocks, lssFlag, dataRootPath, memberIndex)) return true;
  adoptBlocks(blocks);
  blockLock.release();
  takeSavedExtraTables(source);
  return true;
}

void RdbWrapper::releaseTables(RdbTraceBlockTbl& blocks, RdbEventTbl& events) {
  MutexLocker e(eventMutex_);
  MutexLocker b(traceBlockMutex_);
  // Lists handed out before stay as their holders see them: those are copied.
  if (eventsShared_)
    events = *events_;
  else
    events = std::move(*events_);
  if (blocksShared_)
    blocks = *blocks_;
  else
    blocks = std::move(*blocks_);
  adoptEvents(std::make_shared<RdbEventTbl>());
  adoptBlocks(std::make_shared<RdbTraceBlockTbl>());
}

void RdbWrapper::takeSavedExtraTables(RdbWrapper& /*source*/) {}

bool RdbWrapper::saveToRdbFile(const std::string& path, const std::string& formatVersion) {
  HeldLock rdbLock(processRdbMutex());
  HeldLock eventLock(eventMutex_);
  HeldLock blockLock(traceBlockMutex_);
  HeldLock summaryLock(summaryMutex_);

  // The new file is complete before it replaces the old one; a failure leaves the old file.
  const std::string temporary = path + ".tmp";
  ::unlink(temporary.c_str());
  removeCompanions(temporary);
  bool ok = false;
  {
    const std::unique_ptr<ReferenceDb> file = createFileDb();
    ReferenceDb& db = *file;
    if (db.createNewFile(temporary, formatVersion) < 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    // Every row keeps its id: the three tables share one id sequence that later
    // removals and invalidations rely on. The lists are written where they lie: the locks
    // keep them unchanged meanwhile.
    ok = db.insertAsIs(*events_) == 0 && db.insertAsIs(*blocks_) == 0 && db.insertAsIs(summaries_) == 0 &&
         saveExtraTables(db);
    if (db.finishNewFile() != 0) ok = false;
  }
  if (!ok || !replaceDatabaseFile(temporary, path)) {
    logError("RdbWrapper::saveToRdbFile", "writing " + path + " failed; the previous file is kept");
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool RdbWrapper::retainTraceBlocks(const std::set<std::string>& fileNames) {
  {
    MutexLocker e(eventMutex_);
    MutexLocker b(traceBlockMutex_);
    MutexLocker s(summaryMutex_);
    auto kept = std::make_shared<RdbTraceBlockTbl>();
    kept->reserve(fileNames.size());
    for (const RdbTraceBlock& block : *blocks_) {
      if (fileNames.count(block.FileName) != 0) {
        kept->push_back(block);
      } else {
        invalidateSummaryOfEntry(block.DataBaseEntryId);
      }
    }
    adoptBlocks(kept);
    RdbEventTbl& events = writableEvents();
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const RdbEvent& ev) {
                                  return ev.Type == EVENT_QLX_SESSION_START || ev.Type == EVENT_QLX_SESSION_END;
                                }),
                 events.end());
    rebuildEventIndex();
  }
  return removeEventsWithoutData();
}

void RdbWrapper::invalidateSummaryOfEntry(uint64_t id) {
  for (size_t i = 0; i < summaries_.size(); ++i) {
    RdbTraceSummary& s = summaries_[i];
    const bool last = i + 1 == summaries_.size();
    if (s.Valid != 0 && s.StartUpDbIdLink < id && (last || summaries_[i + 1].StartUpDbIdLink > id)) s.Valid = 0;
  }
}

bool RdbWrapper::removeEventsWithoutData() {
  MutexLocker lock(eventMutex_);
  RdbEventTbl& events = writableEvents();
  auto idSpanEmpty = [this](uint64_t lo, uint64_t hi) {
    MutexLocker blocks(traceBlockMutex_);
    return idSpanLocked(lo, hi).empty();
  };
  auto timeSpanEmpty = [this](uint64_t t) {
    MutexLocker blocks(traceBlockMutex_);
    return timeSpanLocked(t, t).empty();
  };
  auto erase = [&events](size_t first, size_t last) {
    events.erase(events.begin() + static_cast<std::ptrdiff_t>(first), events.begin() + static_cast<std::ptrdiff_t>(last));
  };

  bool startUpSeen = false;
  size_t i = 0;
  while (i < events.size()) {
    const RdbEvent& e = events[i];
    switch (e.Type) {
      case EVENT_STARTUP: {
        startUpSeen = true;
        const uint64_t lo = e.DataBaseEntryId;
        uint64_t hi = std::numeric_limits<uint64_t>::max();
        size_t end = events.size();  // one past the section
        for (size_t j = i + 1; j < events.size(); ++j) {
          if (events[j].Type == EVENT_SHUTDOWN || events[j].Type == EVENT_SUDDEN_DEATH) {
            hi = events[j].DataBaseEntryId;
            end = j + 1;
            break;
          }
          if (events[j].Type == EVENT_STARTUP) {
            hi = events[j].DataBaseEntryId;
            end = j;
            break;
          }
        }
        if (idSpanEmpty(lo, hi)) {
          erase(i, end);
        } else {
          ++i;
        }
        break;
      }
      case EVENT_MARKER:
      case EVENT_INFO:
        if (e.Type == EVENT_INFO && e.Comment.find("|FAKE") != std::string::npos) {
          ++i;
        } else if (timeSpanEmpty(e.EventTimeUTC)) {
          erase(i, i + 1);
        } else {
          ++i;
        }
        break;
      case EVENT_SHUTDOWN:
      case EVENT_SUDDEN_DEATH:
        if (startUpSeen) {
          startUpSeen = false;
          ++i;
        } else {
          erase(i, i + 1);
        }
        break;
      default: ++i; break;
    }
  }

  // DATA_DELETED events that enclose no data, pass after pass.
  size_t restart = 0;
  for (bool erased = true; erased;) {
    erased = false;
    size_t first = 0;
    size_t second = 0;
    for (size_t k = restart; k < events.size(); ++k) {
      if (events[k].Type == EVENT_STARTUP) {
        first = second = 0;
        restart = k;
        continue;
      }
      if (events[k].Type != EVENT_DATA_DELETED) continue;
      if (first == 0) {
        first = k;
      } else {
        second = k;
      }
      if (first != 0 && second != 0 && idSpanEmpty(events[first].DataBaseEntryId, events[second].DataBaseEntryId)) {
        erase(first, first + 1);
        erased = true;
        break;
      }
    }
  }
  rebuildEventIndex();
  return true;
}

void RdbWrapper::setDataRootPaths(const std::map<uint64_t, std::string>& pathsById) {
  MutexLocker lock(traceBlockMutex_);
  // Blocks of one part share one path text.
  std::map<std::string, RdbText> shared;
  // The blocks are in id order, as the map is, and come part after part: the entry after the
  // previous block's and the previous block's path text are nearly always the ones wanted.
  auto next = pathsById.begin();
  const std::string* lastBase = nullptr;
  const RdbText* lastText = nullptr;
  for (RdbTraceBlock& block : writableBlocks()) {
    auto at = next;
    if (at == pathsById.end() || at->first != block.DataBaseEntryId) {
      at = pathsById.find(block.DataBaseEntryId);
      if (at == pathsById.end()) throw std::out_of_range("no data path for trace block");
    }
    next = std::next(at);
    const std::string& base = at->second;
    if (lastBase == nullptr || *lastBase != base) {
      auto [it, added] = shared.try_emplace(base);
      if (added) it->second = RdbText(base + "/data/");
      lastBase = &it->first;
      lastText = &it->second;
    }
    block.shareDataRootPath(*lastText);
  }
}
