/*
 * Chooses the trace blocks to download for a list of time or id spans and prepares the NML blocks
 * among them. select returns the blocks ascending by DataBaseEntryId and without duplicates;
 * nmlStartupSpans finds the periods between startup and end events that hold NML blocks;
 * downloadNmlBackups fetches the backups of one range and relies on that ascending order. Fetched
 * blocks are changed in place to name their local copy, and failed transfers are collected in a
 * list while the work goes on. isDownloadPathTooLong stands apart and checks the target path,
 * asking for a shorter one if needed.
 */
#include "clientops/TraceBlocksForSpans.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "common/CommonFunc.h"
#include "common/HiddenSettings.h"
#include "common/IniFile.h"
#include "common/LogInstance.h"
#include "common/TimeStampTexts.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbEventTbl.h"
#include "rdb/RdbWrapper.h"

namespace traceblocksforspans {

// Stands for "no end" both in a time span, where timeText prints it as "MAX", and in a startup
// period without an end event.
constexpr uint64_t kOpenEnd = std::numeric_limits<uint64_t>::max();
constexpr const char* kCorruptMark = "_corrupt";

std::string timeText(uint64_t time) {
  return time == kOpenEnd ? std::string("MAX") : timestampToFileNameString(time, false, "UTC0");
}

// A name from a logger's row used as a file name of ours: one plain name, nothing that leads
// into another folder.
bool isPlainFileName(const std::string& name) {
  // Both separators are refused on every platform. An embedded null is refused because C file
  // functions would stop reading the name there. "a.qdt" passes, "../a.qdt" does not.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The backup's name: the block's file name cut before its last ".qdt", then ".bckp".
std::string backupName(const std::string& fileName) {
  // "x.qdt" gives "x.bckp" and "x.qdt.gz" does as well, as everything from the last ".qdt" on is
  // dropped. The search is case-sensitive, so "X.QDT" becomes "X.QDT.bckp".
  const size_t at = fileName.rfind(".qdt");
  return (at == std::string::npos ? fileName : fileName.substr(0, at)) + ".bckp";
}

// The block now names its local backup; the logger's name stays as its alternative name.
void makeLocal(RdbTraceBlock& block, const std::string& folder, const std::string& name) {
  block.setDataRootPath(folder);
  block.setLssFlag(false);
  // Has to run before FileName is overwritten, or the logger's name would be lost.
  block.setAlternativeFileName(block.FileName);
  block.FileName = name;
  block.FilePath = TraceBlocksForSpans::kNmlBackupFolder;
}

}  // namespace traceblocksforspans

TraceBlocksForSpans::DownloadSwitches TraceBlocksForSpans::readDownloadSwitches() {
  DownloadSwitches switches;
  readHiddenSettings([&](const IniFile& settings) {
    switches.ftp = settings.getBool("", "downloadFTP", true);
    switches.lss = settings.getBool("", "downloadLSS", true);
  });
  return switches;
}

RdbTraceBlockTbl TraceBlocksForSpans::select(RdbWrapper& rdb, const std::vector<DataSpan>& spans,
                                             const DownloadSwitches& switches, std::set<uint32_t>& loggersNeedingSfp,
                                             const LogInstance& log) {
  using namespace traceblocksforspans;
  RdbTraceBlockTbl taken;
  taken.reserve(static_cast<size_t>(rdb.getTraceBlockCount()) + 1);
  for (size_t i = 0; i < spans.size(); ++i) {
    const DataSpan& span = spans[i];
    const std::string number = std::to_string(i + 1);
    RdbTraceBlockTbl found;
    if (span.type == DataSpan::kTimeSpan) {
      log.logInfo(kLogTag, "TimeSpan #" + number + ": " + timeText(span.start) + " - " + timeText(span.end) + " UTC");
      found = rdb.getTraceBlockTblForTimeSpan(span.start, span.end, nullptr);
    } else {
      log.logInfo(kLogTag, "IdSpan #" + number + ": " + std::to_string(span.start) + " - " + std::to_string(span.end));
      found = rdb.getTraceBlockTblForIdSpan(span.start, span.end, nullptr);
    }
    for (RdbTraceBlock& block : found) {
      // The mark counts anywhere in the module name, and such a block is dropped whatever the
      // download switches say.
      if (block.LoggerModuleName.str().find(kCorruptMark) != std::string::npos) {
        log.logInfo(kLogTag, "Remove corrupt block: " + block.FileName);
        continue;
      }
      if (block.isLssBlock()) {
        if (!switches.lss) continue;
        // The caller's set is added to and not cleared; a logger met several times is held once.
        loggersNeedingSfp.insert(static_cast<uint32_t>(block.getMemberIndex()));
      } else if (!switches.ftp) {
        continue;
      }
      taken.push_back(std::move(block));
    }
  }
  // Sorting comes first because std::unique drops only neighbouring duplicates, which arise when
  // spans overlap: ids 5, 7 and 7, 9 become 5, 7, 9. Being stable, the sort leaves the block from
  // the earlier span in front, and that is the one kept.
  std::stable_sort(taken.begin(), taken.end(), [](const RdbTraceBlock& a, const RdbTraceBlock& b) {
    return a.DataBaseEntryId < b.DataBaseEntryId;
  });
  taken.erase(std::unique(taken.begin(), taken.end(),
                          [](const RdbTraceBlock& a, const RdbTraceBlock& b) {
                            return a.DataBaseEntryId == b.DataBaseEntryId;
                          }),
              taken.end());
  return taken;
}

std::vector<TraceBlocksForSpans::Period> TraceBlocksForSpans::nmlStartupSpans(RdbWrapper& rdb,
                                                                              const RdbTraceBlockTbl& blocks) {
  using namespace traceblocksforspans;
  const RdbEventTbl events = rdb.getEventTbl();
  // The block ids in order, so that each period asks whether one lies inside it in log time.
  std::vector<uint64_t> ids;
  ids.reserve(blocks.size());
  for (const RdbTraceBlock& block : blocks) ids.push_back(block.DataBaseEntryId);
  std::sort(ids.begin(), ids.end());

  std::vector<Period> periods;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].Type != EVENT_STARTUP) continue;
    const uint64_t start = events[i].DataBaseEntryId;
    // Stays open-ended when no end event follows the startup.
    uint64_t end = kOpenEnd;
    size_t stop = events.size();
    for (size_t j = i + 1; j < events.size(); ++j) {
      if (isEndEvent(events[j].Type)) {
        end = events[j].DataBaseEntryId;
        stop = j;
        break;
      }
    }
    // Finds the first id greater than start, so a block counts only strictly between the two
    // events: for 10 to 20, id 15 is inside, while 10 and 20 are not. Periods without a selected
    // block are skipped here without a database query.
    const auto inside = std::upper_bound(ids.begin(), ids.end(), start);
    if (inside != ids.end() && *inside < end) {
      // Asks the database and not the selected blocks, so an NML block counts for the period even
      // if select left it out.
      const RdbTraceBlockTbl period = rdb.getTraceBlockTblForIdSpan(start, end, nullptr);
      if (std::any_of(period.begin(), period.end(),
                      [](const RdbTraceBlock& b) { return b.LoggerModuleName == kNmlModule; }))
        periods.emplace_back(start, end);
    }
    // Without an end event the period reaches to the end of the log and no later one can begin.
    // Otherwise the search resumes behind the end event, so a second startup before it opens no
    // period of its own.
    if (stop == events.size()) break;
    i = stop;
  }
  return periods;
}

RdbTraceBlockTbl TraceBlocksForSpans::downloadNmlBackups(RdbTraceBlockTbl& blocks, uint64_t start, uint64_t end,
                                                         const std::string& workFolder, const FetchBlock& fetch,
                                                         std::vector<PreparationError>& errors,
                                                         const LogInstance& log) {
  using namespace traceblocksforspans;
  static const char* const kTag = "KRNXClient::downloadNmlBackups";
  std::string base = workFolder;
  if (base.empty() || (base.back() != '/' && base.back() != '\\')) base += '/';
  // Made on the first fetch, under a name nobody else can have taken.
  std::string folder;
  auto ensureFolder = [&]() {
    if (!folder.empty()) return true;
    // mkdtemp replaces the six "X" in place, which is why the pattern is copied into a writable,
    // null-terminated buffer.
    std::string pattern = base + "NML_" + std::to_string(start) + "_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
      log.logError(kTag, "Cannot create the folder for NML backups below " + base);
      return false;
    }
    folder = std::string(name.data()) + "/";
    return CommonFunc::createDirectories(folder + kNmlBackupFolder);
  };
  // 1 fetched (the block now local), 0 failed (local all the same unless it is the fallback,
  // which stays as it was), -1 no logger or refused.
  auto fetchBackup = [&](RdbTraceBlock& block, bool isFallback) {
    // Checked before a folder is made or anything is fetched, since the name becomes part of a
    // local path.
    if (!isPlainFileName(block.FileName)) {
      log.logError(kTag, "Refused block file name: " + block.FileName);
      errors.emplace_back(kErrorTransfer, block.FileName);
      return -1;
    }
    if (!ensureFolder()) {
      errors.emplace_back(kErrorTransfer, block.FileName);
      return -1;
    }
    const std::string name = backupName(block.FileName);
    std::string source;
    const int result = fetch(block, folder + kNmlBackupFolder + name, source);
    // A fallback whose fetch gives 0 returns here, unchanged and without an entry in errors. An
    // ordinary block goes on, is made local and has its source recorded as failed.
    if (result < 0 || (result == 0 && isFallback)) return result;
    makeLocal(block, folder, name);
    if (result == 0) errors.emplace_back(kErrorTransfer, source);
    return result;
  };

  RdbTraceBlockTbl fetched;
  RdbTraceBlock* fallback = nullptr;
  for (RdbTraceBlock& block : blocks) {
    if (block.DataBaseEntryId < start) continue;
    // Stopping here is right only for blocks ascending by id. Both bounds are inclusive: 10 to 20
    // takes in blocks 10 and 20.
    if (block.DataBaseEntryId > end) break;
    if (block.LoggerModuleName == kNmlModule) {
      if (fetchBackup(block, false) == 1) fetched.push_back(block);
    } else if (block.LoggerModuleName == kNmlFallbackModule && fallback == nullptr) {
      // Remembers the first fallback block only. The pointer stays valid because blocks is neither
      // extended nor shortened in this method.
      fallback = &block;
    }
  }
  // Tried only when not a single NML backup was fetched, whether there were no such blocks or
  // their transfers failed.
  if (fetched.empty() && fallback != nullptr && fetchBackup(*fallback, true) == 1) fetched.push_back(*fallback);
  return fetched;
}

bool TraceBlocksForSpans::isDownloadPathTooLong(std::string& path, const AskShorterPath& askShorter) {
  auto allowed = [](const std::string& p) {
    return CommonFunc::endsWith(p, ".zip", false) ? kMaxZipTarget : kMaxFolderTarget;
  };
  const size_t limit = allowed(path);
  if (path.size() <= limit) return false;
  // One byte more than the limit, for the terminator; the callback is told the limit without it.
  std::vector<char> buffer(limit + 1, '\0');
  if (!askShorter || askShorter(buffer.data(), static_cast<int>(limit)) != 1) return true;
  // Ends the text even if the callback filled the whole buffer, so that strlen stays inside it.
  buffer[limit] = '\0';
  path = std::string(buffer.data(), std::strlen(buffer.data()));
  // The limit is worked out again because the new path may end differently, for example in ".zip"
  // where the old one named a folder. The caller's path has been replaced even when the answer is
  // still too long.
  return path.size() > allowed(path);
}
