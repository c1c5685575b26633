/*
 * Decides whether the set of an interrupted download can be continued and builds the record to
 * continue from. check has an abandoned set recovered, reads the status files, compares the
 * unfetched blocks with those on the logger and opens the set's database last. From the existence
 * test on, a step that fails logs one error, fills in the refusal text and reason and returns
 * null, so a returned record has passed them all.
 */
#include "clientops/DownloadResume.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "client/base/ClientErrorTexts.h"
#include "clientops/DataSpanDownload.h"
#include "clientops/DownloadStatusFiles.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/LogInstance.h"
#include "rdb/RdbWrapper.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataBase.h"
#include "tracefiles/TraceBlockNaming.h"

namespace DownloadResumeHelpers {

// Changes ASCII letters only; other bytes, such as those of UTF-8 names, stay as they are.
std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Stops at one character so that the root stays "/"; "data/set//" becomes "data/set".
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// The newest set a download of this target left behind under its aborted name, "" for none.
std::string abortedSibling(const std::string& path) {
  const std::string word = ClientErrorTexts::clientText(DataSpanDownload::kTextAbortedWord);
  std::string found;
  struct stat st {};
  for (int32_t attempt = 1; attempt <= 99; ++attempt) {
    const std::string candidate = DataSpanDownload::abortedPath(path, attempt, word);
    // The search ends at the first free number: with attempts 1 and 2 present and 3 absent, 2 is
    // the result, even if a 4 exists.
    if (::lstat(candidate.c_str(), &st) != 0) break;
    found = candidate;
  }
  return found;
}

}  // namespace DownloadResumeHelpers

std::string DownloadResume::databaseEntryOf(const std::string& zipPath) {
  for (const DirectoryEntry& entry : CommonFunc::getArchiveFileList(zipPath)) {
    const std::string name = DownloadResumeHelpers::lowered(entry.name);
    if (DownloadResumeHelpers::endsWith(name, "rdb/rdb.sqlite") ||
        DownloadResumeHelpers::endsWith(name, "rdb\\rdb.sqlite")) {
      // The name goes back in the archive's own spelling, not the lowered one, because check
      // passes it to unzipFile.
      return entry.name;
    }
  }
  return {};
}

std::unique_ptr<DownloadResumeInfo> DownloadResume::check(const std::string& path,
                                                          const RdbTraceBlockTbl& loggerBlocks,
                                                          const std::string& workFolder, const LogInstance& log,
                                                          int32_t& refusalText, std::string* reason) {
  log.logInfo(kLogTag, "Check resumability");
  const bool isZip = DownloadResumeHelpers::endsWith(DownloadResumeHelpers::lowered(path), ".zip");
  // Has to run before the lstat below, which would refuse a set that recovery can still give its
  // name back.
  OfflineDataBase::recoverAbandonedSet(path, workFolder, &log);
  auto refuse = [&](int32_t text, const std::string& what) {
    refusalText = text;
    if (reason != nullptr) *reason = what;
    return nullptr;
  };

  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    log.logError(kLogTag, "Aborted file lack on information for download resume! " + path + " does not exist");
    // A download that did not complete renamed its set: the host may hold the name it asked for.
    const std::string aborted = DownloadResumeHelpers::abortedSibling(path);
    return refuse(kTextNoInformation, path + " does not exist" +
                                          (aborted.empty() ? std::string() : "; the interrupted set is " + aborted));
  }
  std::string why;
  std::unique_ptr<DownloadResumeInfo> record = DownloadStatusFiles::read(path, isZip, workFolder, why);
  // A record that was read without error is still refused when it names no blocks, as happens when
  // the blocks file is absent.
  if (record == nullptr || record->spans.empty() || record->blockStates.empty()) {
    log.logError(kLogTag, "Aborted file lack on information for download resume!" + (why.empty() ? "" : " " + why));
    // The reader's reason names the path itself.
    return refuse(kTextNoInformation,
                  why.empty() ? path + " holds no status of an interrupted download (aborted.txt, blocks)" : why);
  }

  // A cluster member's block by its name with the member, and (as status files of earlier
  // downloads name it) without.
  std::set<std::string> onLogger;
  for (const RdbTraceBlock& block : loggerBlocks) {
    onLogger.insert(block.FileName);
    onLogger.insert(TraceBlockNaming::memberFolder(block) + block.FileName);
  }
  // Only blocks still to be fetched must be on the logger. One marked finished is already in the
  // set and may have been overwritten there since.
  for (const auto& [name, fetched] : record->blockStates) {
    if (!fetched && onLogger.count(name) == 0) {
      log.logError(kLogTag, "Not all blocks available on device any more");
      return refuse(kTextBlocksGone, "the block " + name + " of " + path + " is no longer on the logger");
    }
  }

  // Both branches leave rdbPath empty when the database cannot be had, which the common test after
  // them turns into a refusal.
  std::string rdbPath;
  std::string dataFolder;
  if (isZip) {
    const std::string entry = databaseEntryOf(path);
    std::string folder = workFolder;
    appendPathSeparator(folder);
    rdbPath = folder + kZipDatabaseCopy;
    if (entry.empty() || !CommonFunc::unzipFile(path, entry, rdbPath, -1)) rdbPath.clear();
    dataFolder = path + "/data/";
  } else {
    // Without the strip, "set/" would lead to "set//rdb/rdb.sqlite" as the database path.
    const std::string folder = DownloadResumeHelpers::withoutTrailingSeparators(path);
    // Read from inside the set only: a link in the database's place would lead elsewhere.
    const int fd = openFileBelow(folder, "rdb/rdb.sqlite");
    if (fd >= 0) {
      ::close(fd);
      rdbPath = folder + "/rdb/rdb.sqlite";
    }
    dataFolder = folder + "/data/";
  }
  if (rdbPath.empty()) {
    log.logError(kLogTag, "Offlinedataset rdb not found!");
    return refuse(kTextNoDatabase, path + " holds no rdb/rdb.sqlite");
  }
  record->isZip = isZip;
  record->path = path;
  record->rdbPath = rdbPath;
  record->rdb = std::make_unique<RdbWrapper>(&log);
  record->rdb->initialiseFromRdbFile(rdbPath, false, dataFolder, record->mainboardNumber);
  // Blocks numbered 3, 7 and 5 give 7; a set without blocks leaves 0.
  record->highestBlockNumber = 0;
  for (const RdbTraceBlock& block : record->rdb->getTraceBlockTbl()) {
    record->highestBlockNumber = std::max(record->highestBlockNumber, block.BlockNumber);
  }
  refusalText = 0;
  return record;
}
