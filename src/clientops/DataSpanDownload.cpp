/*
 * Runs one download from checked spans to a closed, correctly named data set. Control passes from
 * run() through prepareAndDownload() and download() to downloadOrReport() and downloadIntoSet(),
 * and one result code travels back up, with each level undoing what it changed: logging and link
 * speed in run(), a replaced target in download(). The two members jumboFrames_ and link10G_ carry
 * what run() found out about the link down to the set. The free helpers and static functions hold
 * the naming rules for aborted sets, which work on plain text and need no host.
 */
#include "clientops/DataSpanDownload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include "client/base/KRNXClientException.h"
#include "clientops/DownloadStatusFiles.h"
#include "clientops/ExistingTarget.h"
#include "common/CommonFunc.h"
#include "common/LogInstance.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataSorted.h"
#include "tracefiles/OfflineDataUnsorted.h"

namespace DataSpanDownloadHelpers {

// Only the letters A to Z change and the length stays the same, so a position found in the lowered
// text is valid in the original too. abortedPath() relies on that.
std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A marker is appended to the end of a folder's name, so "/d/set//" must first become "/d/set";
// otherwise the marker would name something inside the folder. A path of one character is left
// alone, which keeps the root "/".
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// Anything under the name, a dangling link included.
bool nameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of an aborted marker of the word at pos ("_(" [digits "."]... word ")"), 0 when
// none starts there.
size_t markerLengthAt(const std::string& text, size_t pos, const std::string& word) {
  // With the word "Aborted", the text "_(2.Aborted)" gives 12: two for "_(", two for "2.", seven
  // for the word and one for ")".
  if (text.compare(pos, 2, "_(") != 0) return 0;
  size_t i = pos + 2;
  for (;;) {
    size_t digits = i;
    while (digits < text.size() && isDigit(text[digits])) ++digits;
    // Digits count as an attempt number only with a dot behind them. Without one, i stays in front
    // of the digits, and the word is compared from there.
    if (digits == i || digits >= text.size() || text[digits] != '.') break;
    i = digits + 1;
  }
  // i is at most text.size() here, so compare() cannot throw; a text that ends early just fails to
  // match.
  if (text.compare(i, word.size(), word) != 0) return 0;
  i += word.size();
  if (i >= text.size() || text[i] != ')') return 0;
  return i + 1 - pos;
}

// What a complete set no longer needs once its resume is done: the status files of the
// interrupted download and the databases the reopened set put aside (each with the journal
// files SQLite may have left beside it), so that it holds what a set downloaded at once holds.
void clearResumeLeftovers(const std::string& folder) {
  for (const char* name : {DownloadStatusFiles::kAbortedFile, DownloadStatusFiles::kLastMessageFile,
                           DownloadStatusFiles::kBlocksFile}) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    // Not every interrupted set has all of these files, so a missing one is skipped. lstat looks
    // at a link itself, so a link is unlinked and its destination is not touched.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      CommonFunc::removeDirectoryRecursive(path);
    } else {
      ::unlink(path.c_str());
    }
  }
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(folder + "/rdb", false, false)) {
    if (entry.name.find("_obsolete") == std::string::npos) continue;
    ::unlink((folder + "/rdb/" + entry.name).c_str());
  }
}

}  // namespace DataSpanDownloadHelpers

bool DataSpanDownload::isZipTarget(const std::string& path) {
  // The length test comes first because substr() would get a wrapped-around start position for a
  // path shorter than four characters.
  return path.size() >= 4 && DataSpanDownloadHelpers::lowered(path.substr(path.size() - 4)) == ".zip";
}

int32_t DataSpanDownload::setKind(bool sorted, const std::string& targetPath) {
  // The zip kind is the folder kind plus one, so the OfflineDataType values have to keep each pair
  // adjacent: a sorted set into "/d/run.ZIP" gives 2 + 1 = 3.
  return (sorted ? OfflineDataType::SORTED_FOLDER : OfflineDataType::UNSORTED_FOLDER) + (isZipTarget(targetPath) ? 1 : 0);
}

std::string DataSpanDownload::serialText(size_t memberCount, uint64_t serialNumber) {
  std::string digits = std::to_string(memberCount > 1 ? 0 : serialNumber);
  // Pads on the left only: 1234 becomes "01234", while 1234567 keeps all its digits.
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  return digits;
}

uint64_t DataSpanDownload::byteCount(const RdbTraceBlockTbl& blocks, bool sorted) {
  uint64_t bytes = 0;
  for (const RdbTraceBlock& block : blocks) bytes += sorted ? block.DataSize : block.DataFileSize;
  return bytes;
}

// For "/d/run.zip" and the word "Aborted", attempt 1 gives "/d/run_(Aborted).zip" and attempt 2
// gives "/d/run_(2.Aborted).zip". The extension stays last, so isZipTarget() still recognises the
// renamed file.
std::string DataSpanDownload::abortedPath(const std::string& path, int32_t attempt, const std::string& word) {
  const std::string marker = attempt <= 1 ? "_(" + word + ")" : "_(" + std::to_string(attempt) + "." + word + ")";
  std::string result = DataSpanDownloadHelpers::withoutTrailingSeparators(path);
  const size_t zip = DataSpanDownloadHelpers::lowered(result).rfind(".zip");
  if (zip == std::string::npos) return result + marker;
  return result.insert(zip, marker);
}

std::string DataSpanDownload::withoutAbortedMarkers(const std::string& path, const std::string& word) {
  std::string out;
  // Copies character by character and jumps over each complete marker, so markers that follow one
  // another all go: "run_(Aborted)_(2.Aborted)" becomes "run". An incomplete marker is copied as
  // ordinary text.
  for (size_t i = 0; i < path.size();) {
    const size_t length = DataSpanDownloadHelpers::markerLengthAt(path, i, word);
    if (length != 0) {
      i += length;
    } else {
      out += path[i++];
    }
  }
  return out;
}

std::string DataSpanDownload::markAborted(const std::string& path) {
  const std::string word = host_.text(kTextAbortedWord);
  const std::string from = DataSpanDownloadHelpers::withoutTrailingSeparators(path);
  // Attempts count up until a name is free, so an earlier aborted set keeps its name. A rename
  // that fails does not move on to the next number; it ends with an empty string, which the caller
  // takes as "name unchanged".
  for (int32_t attempt = 1;; ++attempt) {
    const std::string to = abortedPath(from, attempt, word);
    if (DataSpanDownloadHelpers::nameTaken(to)) continue;
    // The rename never replaces what may have appeared under the name meanwhile.
    return CommonFunc::renameFileWithRetries(from, to, kRenameAttempts, kRenamePauseMs) ? to : std::string();
  }
}

void DataSpanDownload::reportException(const char* tag, const std::string& what) {
  const std::string text = "exception occurred! - " + what;
  host_.log().logError(tag, text);
  host_.setLastError(kErrorException, text);
}

void DataSpanDownload::reportUnknownException(const char* tag) {
  host_.log().logError(tag, "Unknown exception occurred!");
  host_.setLastError(kErrorException, "Unknown exception occurred! ");
}

std::string DataSpanDownload::spanProblem(const std::vector<DataSpan>& spans) {
  if (spans.empty()) return "no span given";
  for (size_t i = 0; i < spans.size(); ++i) {
    const DataSpan& span = spans[i];
    const std::string which = "span " + std::to_string(i + 1) + " of " + std::to_string(spans.size());
    if (span.type != DataSpan::kIdRange && span.type != DataSpan::kTimeSpan)
      return which + ": unknown type " + std::to_string(span.type) + " (0 id range, 1 time span)";
    // Equal start and end pass, as a span of a single id or instant. Checking stops at the first
    // bad span, and its position is counted from 1 in the message.
    if (span.start > span.end)
      return which + ": its start " + std::to_string(span.start) + " lies after its end " + std::to_string(span.end);
  }
  return {};
}

int32_t DataSpanDownload::run(const std::vector<DataSpan>& spans, const std::string& targetPath, bool sorted) {
  const LogInstance& log = host_.log();
  // Spans that can select nothing are the caller's mistake, not a recording without data.
  if (const std::string problem = spanProblem(spans); !problem.empty()) {
    log.logError(kLogTag, "Spans refused: " + problem);
    host_.setLastError(kErrorInvalidParameter, "downloadDataSpans: " + problem);
    return 0;
  }
  // A copy, because isTargetPathTooLong() may put a shorter path into it. Everything later uses
  // the copy, while the error below names the path the caller asked for.
  std::string path = targetPath;
  if (host_.isTargetPathTooLong(path)) {
    log.logError(kLogTag, "Path of downloaded data would exceed max path length");
    host_.setLastError(kErrorPathTooLong, targetPath);
    return 0;
  }
  log.logInfo(kLogTag, std::string(sorted ? "SORTED" : "UNSORTED") + ", target: " + path);
  host_.clearDownloadErrors();
  const int32_t state = host_.initState();
  // Offline is accepted only in Java client mode; any other state that is not online ends here,
  // before a logger is touched.
  if (!(state == kOnline || (state == kOffline && host_.javaClientMode()))) {
    log.logError(kLogTag, "Not initialised!");
    host_.setLastError(kErrorNotInitialised, "");
    return 0;
  }
  // Reset on each run, so that an offline run does not pass on link properties found by an earlier
  // online one.
  jumboFrames_ = false;
  link10G_ = false;
  if (state == kOnline) {
    jumboFrames_ = host_.checkJumboFrames();
    if (host_.use10GLink() && CommonFunc::compareVersions(host_.systemSoftwareVersion(), kMin10GVersion) != 2) {
      log.logWarning(kLogTag, "Change link speed to 10G. This will break connection for short time.");
      host_.setLink10G(true);
      link10G_ = true;
    }
  }

  int32_t result = 0;
  // Passed by reference and not returned, so its value survives an exception thrown further down
  // and the restart of logging below still happens.
  bool loggingStopped = false;
  try {
    result = prepareAndDownload(spans, path, sorted, state, loggingStopped);
  } catch (const KRNXClientException& e) {
    // The link to a logger is gone: nothing to switch back over it.
    host_.setLastError(e.getErrorCode(), e.getErrorText());
    return 0;
  } catch (const std::exception& e) {
    reportException(kLogTag, e.what());
    result = 0;
  } catch (...) {
    reportUnknownException(kLogTag);
    result = 0;
  }
  // Every way out after the switch-over gives the loggers back as they were.
  if (loggingStopped) host_.startDataLogging();
  if (link10G_) {
    log.logWarning(kLogTag, "Change link speed back to 1G. This will break connection for short time.");
    host_.setLink10G(false);
  }
  return result;
}

int32_t DataSpanDownload::prepareAndDownload(const std::vector<DataSpan>& spans, const std::string& path, bool sorted,
                                             int32_t state, bool& loggingStopped) {
  const LogInstance& log = host_.log();
  host_.onProgressText(host_.text(kTextDetermineFiles));
  log.logInfo(kLogTag, "Determine trace files");
  host_.setDownloadSpans(spans);
  std::vector<uint32_t> sfpLoggers;
  RdbTraceBlockTbl blocks = host_.selectBlocks(spans, sfpLoggers);
  if (blocks.empty()) {
    log.logError(kLogTag, "No trace files selected");
    host_.setLastError(kErrorNoBlock, "downloadDataSpans: no trace block of the logger lies in the " +
                                          std::to_string(spans.size()) + (spans.size() == 1 ? " span" : " spans"));
    return 0;
  }
  log.logInfo(kLogTag, "Number of selected trace files: " + std::to_string(blocks.size()));
  if (!host_.requestMissingSfpAddresses(sfpLoggers)) return 0;
  host_.noteConfigBackups(blocks);
  if (sorted) {
    // Added after the check for an empty selection, so pseudo events alone never count as data,
    // but before byteCount(), so that the disk check and the announced size include them.
    for (const RdbTraceBlock& block : host_.pseudoEventBlock(spans, blocks)) blocks.push_back(block);
  }
  const uint64_t bytes = byteCount(blocks, sorted);
  if (!host_.checkDiskSpace(path, bytes)) {
    host_.onProgressText(host_.text(kTextAborted));
    log.logInfo(kLogTag, "User cancelled download");
    return -1;
  }
  host_.onDownloadSize(bytes);
  // Logging stops only once nothing above can refuse or cancel the download any more, so a
  // declined disk check causes no gap in the recording.
  if (state == kOnline && host_.stopLoggingDuringDownload()) {
    host_.stopDataLogging();
    // Set before download() starts, so run() restarts logging however the download ends.
    loggingStopped = true;
  }
  return download(blocks, path, sorted, bytes);
}

int32_t DataSpanDownload::download(RdbTraceBlockTbl& blocks, const std::string& targetPath, bool sorted,
                                   uint64_t bytes) {
  // A resumed download goes on in its own set; a new one asks about what holds its name.
  ExistingTarget existing(targetPath);
  if (host_.resumeRecord() == nullptr) {
    // What a download that died left under the temporary name gets the target's name back
    // first, so that the question below is about it too.
    OfflineDataBase::recoverAbandonedSet(targetPath, host_.workingFolder(), &host_.log());
    const ExistingTarget::Decision decision =
        existing.decide(!isZipTarget(targetPath), [this](const std::string& path) { return host_.onFileExists(path); });
    if (decision == ExistingTarget::Decision::kCancel) {
      host_.log().logInfo(kDataLogTag, "User cancelled download: the target exists");
      host_.onProgressText(host_.text(kTextAborted));
      return -1;
    }
    std::string why;
    // The old target is moved away before the new set is created under the same name. If that
    // fails, nothing has been downloaded yet and the error code tells a file (24) from a folder
    // (25).
    if (decision == ExistingTarget::Decision::kReplace && !existing.setAside(why)) {
      host_.log().logError(kDataLogTag, "The target that exists cannot be replaced: " + why);
      host_.setLastError(isZipTarget(targetPath) ? kErrorFileExists : kErrorFolderExists, why);
      return 0;
    }
  }
  host_.showOnDisplays(kDisplayStart);
  host_.setLastDownloadedPath("");
  host_.clearDownloadErrors();
  // downloadOrReport() turns exceptions into 0, so finish() below is reached after a failed pass
  // too. Only a result of 1 counts as complete there; errors and cancellation both count as not
  // completed.
  const int32_t result = downloadOrReport(blocks, targetPath, sorted, bytes);
  // A set that failed but can be resumed keeps the name: the one it was to replace stays aside.
  if (const std::string kept = existing.finish(result == 1); !kept.empty())
    host_.log().logWarning(kDataLogTag, "The download did not complete: the set it was to replace is kept as " + kept);
  return result;
}

int32_t DataSpanDownload::downloadOrReport(RdbTraceBlockTbl& blocks, const std::string& targetPath, bool sorted,
                                           uint64_t bytes) {
  try {
    return downloadIntoSet(blocks, targetPath, sorted, bytes);
  } catch (const KRNXClientException& e) {
    // Unlike the two handlers below, this one passes on the exception's own code and writes
    // nothing to the logger displays.
    host_.setLastError(e.getErrorCode(), e.getErrorText());
  } catch (const std::exception& e) {
    reportException(kDataLogTag, e.what());
    host_.showOnDisplays(kDisplayError);
  } catch (...) {
    reportUnknownException(kDataLogTag);
    host_.showOnDisplays(kDisplayError);
  }
  return 0;
}

int32_t DataSpanDownload::downloadIntoSet(RdbTraceBlockTbl& blocks, const std::string& targetPath, bool sorted,
                                          uint64_t bytes) {
  const LogInstance& log = host_.log();
  const OfflineDataBase::FileList files = host_.collectSetFiles();
  host_.onProgressText(host_.text(kTextStoreConfig));
  const size_t members = host_.memberCount();
  // A cluster has no single serial number, so the mainboard is not asked for one and the name part
  // becomes "00000".
  const std::string serial = serialText(members, members > 1 ? 0 : host_.mainboardSerialNumber());
  const OfflineDataType kind(setKind(sorted, targetPath));

  std::unique_ptr<OfflineDataBase> set;
  if (sorted) {
    set = std::make_unique<OfflineDataSorted>(&log, kind, host_.rdbVersion(), serial, host_.maxZipSizeMB(),
                                              host_.maxSortedFileSizeMB());
  } else {
    auto unsorted =
        std::make_unique<OfflineDataUnsorted>(&log, kind, host_.rdbVersion(), host_.rdbEvents(), host_.maxZipSizeMB());
    // Set through the derived pointer, before the set is handed over as an OfflineDataBase.
    unsorted->setDataEndTime(host_.latestBlockEndTime());
    set = std::move(unsorted);
  }
  // The listener and the link properties are attached before the set is opened, so they are in
  // place when its first part is made or reopened.
  if (OfflineDataListener* listener = host_.setListener()) set->addListener(listener);
  set->setJumboFramesSupported(jumboFrames_);
  set->setLinkSpeedChanged(link10G_);

  DownloadResumeInfo* resume = host_.resumeRecord();
  const bool opened = resume != nullptr ? set->initFromOfflineDataset(resume, host_.workingFolder())
                                        : set->create(targetPath, host_.workingFolder(), false);
  if (!opened) {
    std::string where;
    // The error has to be read before reset() destroys the set that holds it.
    const uint32_t code = set->getLastError(where);
    host_.setLastError(static_cast<int32_t>(code), where);
    set.reset();
    host_.showOnDisplays(kDisplayError);
    return 0;
  }
  host_.onProgressText(host_.text(kTextStarted));
  log.logInfo(kDataLogTag, "Start download");
  set->addDefaultFiles(files);
  if (members > 1) set->setClusterTable(host_.clusterTable());

  int32_t result = host_.prepareNmlDownload(blocks);
  // A preparation that failed or was cancelled skips the pass but still goes through finish() and
  // close() below, so the set on disk is closed in every case.
  if (result == 1) result = host_.runPass(sorted, blocks, *set, bytes);

  log.logInfo(kDataLogTag, "Finish offline set");
  // Every set that is left to a resume carries split information, a zip set that finished with
  // errors as much as an aborted one: its part is reopened from it.
  set->finish(result != 1);
  log.logInfo(kDataLogTag, "Close offline set");
  const bool closed = set->close();
  const bool split = set->isSplitted();
  std::string lastPath = set->getFirstPart();
  host_.setLastDownloadedPath(lastPath);
  // A negative result keeps its cancellation code even when closing fails as well; only 1 or 0 is
  // turned into the set's own error.
  if (!closed && result >= 0) {
    // A set that could not be completed is no finished download, whatever the pass said.
    std::string where;
    const uint32_t code = set->getLastError(where);
    host_.setLastError(static_cast<int32_t>(code), where);
    result = 0;
  }
  // Comes after the close check, so a set that could not be closed never reports 100 %.
  if (result == 1) host_.onDownloadComplete(set->getTotalSize(), bytes);

  const std::string word = host_.text(kTextAbortedWord);
  if (result < 0) {
    host_.onProgressText(host_.text(result == -2 ? kTextErrorAborted : kTextAborted));
    const std::string last = set->getParts().empty() ? std::string() : set->getParts().back();
    // A resumed set may still carry a marker from its earlier abort. Both "_(Aborted)" and
    // "_(2.Aborted)" contain "Aborted)", so neither gets a second one.
    if (!last.empty() && last.find(word + ")") == std::string::npos) {
      const std::string renamed = markAborted(last);
      if (!renamed.empty()) {
        // Only the last part is renamed. In a new set of several parts the reported path is the
        // first part, whose name has not changed, so it stays as it is.
        if (resume != nullptr || !split) {
          lastPath = renamed;
          host_.setLastDownloadedPath(lastPath);
        }
        host_.onFileRenamed(DataSpanDownloadHelpers::withoutTrailingSeparators(last), renamed);
      }
    }
    // -2 and -3 have served to choose the text above and now become 0; callers see -1 only for a
    // plain cancellation.
    if (result != -1) result = 0;
  }
  if (result >= 0) {
    // Only a resumed folder set that is now complete loses its resume files and marker: one
    // that finished with errors keeps the status files its pass just wrote, so that a further
    // resume fetches what is still missing.
    if (resume != nullptr && !resume->isZip && result == 1) {
      const std::string folder = DataSpanDownloadHelpers::withoutTrailingSeparators(targetPath);
      DataSpanDownloadHelpers::clearResumeLeftovers(folder);
      const std::string cleaned = withoutAbortedMarkers(folder, word);
      if (cleaned != folder) {
        // A failed rename leaves the result at 1, since the data is complete. The set keeps its
        // marked name, lastPath still points to it, and the failure goes to the download error
        // list.
        if (CommonFunc::renameFileWithRetries(folder, cleaned, kRenameAttempts, kRenamePauseMs)) {
          host_.onFileRenamed(folder, cleaned);
          lastPath = cleaned;
          host_.setLastDownloadedPath(lastPath);
        } else {
          log.logError(kDataLogTag, host_.text(kTextRenameFailed));
          host_.addDownloadError(kErrorRenameSet, host_.text(kTextRenameFailed));
        }
      }
    }
    host_.onProgressText(host_.text(kTextFinished));
  }
  set.reset();
  host_.onProgressText(host_.text(kTextStoredAt) + lastPath);
  // Uses the final result, so a pass that was cancelled after errors shows the error text and not
  // the one for a user's cancellation.
  host_.showOnDisplays(result == 1 ? kDisplayFinished : result == 0 ? kDisplayError : kDisplayCancelled);
  return result;
}
