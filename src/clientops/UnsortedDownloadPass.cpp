#include "clientops/UnsortedDownloadPass.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/LogInstance.h"
#include "download/UnsortedDownloadListener.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/DownloadResumeInfo.h"
#include "tracefiles/OfflineDataUnsorted.h"
#include "tracefiles/TraceBlockNaming.h"
#include "tracefiles/TraceBlockFile.h"

namespace unsorted_download_pass {

// The status of the status files for an outcome.
int32_t statusOf(int32_t result) {
  if (result == UnsortedDownloadPass::kFinished) return DownloadStatusFiles::kFinished;
  if (result == UnsortedDownloadPass::kCancelled) return DownloadStatusFiles::kCancelled;
  return DownloadStatusFiles::kFailed;
}

}  // namespace unsorted_download_pass

int32_t UnsortedDownloadPass::run(RdbTraceBlockTbl& blocks, OfflineDataUnsorted& set, uint64_t expectedBytes) {
  const LogInstance& log = host_.passLog();
  const bool online = host_.isOnline();
  if (online) {
    log.logInfo(kLogTag, "Create FTP connections for parallel download");
    const std::vector<FtpConnectionSettings> connections = host_.loggerConnections(true);
    if (!set.createConnections(connections)) {
      log.logError(kLogTag, "Create FTP connections failed");
      // Which loggers the download could not reach.
      std::string where;
      for (const FtpConnectionSettings& connection : connections)
        where += (where.empty() ? "" : ", ") + connection.getHost() + ":" + std::to_string(connection.getFtpPort());
      host_.setLastError(kErrorNoConnections, "downloadDataSpans: no FTP connection to " + where);
      return kCritical;
    }
  }

  // After every block written the set stores its progress: its database and the status files
  // of a download that ends there, so that a download killed at any moment can be resumed.
  // The set calls this on its writer thread, while the loop below renames the blocks: it works
  // on a copy (the blocks' effective names stay as they are).
  {
    auto table = std::make_shared<const RdbTraceBlockTbl>(blocks);
    DownloadStatusFiles::DeviceTexts texts = host_.statusTexts();
    std::vector<DataSpan> spans = host_.requestedSpans();
    set.setProgressFiles([table, texts, spans](const std::set<std::string>& downloaded) {
      DownloadStatusFiles::Report report;
      report.status = DownloadStatusFiles::kFailed;
      report.sorted = false;
      report.finishedFiles = downloaded;
      report.blocks = table.get();
      report.spans = spans;
      return DownloadStatusFiles::render(texts, report);
    });
  }

  UnsortedDownloadListener listener(&host_.progressSink(), &log, expectedBytes);
  set.addDownloadListener(&listener);
  set.addConnectionStateListener(&host_.connectionStateListener());
  host_.downloadErrors().clear();

  std::set<std::string> present;
  if (const DownloadResumeInfo* resume = host_.resumeInfo()) {
    for (const auto& [name, fetched] : resume->blockStates) {
      if (fetched) present.insert(name);
    }
  }

  // Blocks refused before they reach the set; reported after the set's own errors.
  std::vector<DownloadErrorList::Entry> refused;
  for (RdbTraceBlock& block : blocks) {
    if (listener.isAborted()) break;
    const std::string effective = block.getEffectiveFileName();
    if (DownloadStatusFiles::listsBlock(present, block)) {
      listener.addDownloadedBytes(block.DataFileSize);
      set.addDownloadedFile(TraceBlockNaming::fetchedName(block), block.DataFileSize);
      continue;
    }
    std::string source;
    try {
      source = block.getLssFileId();
    } catch (const std::logic_error&) {
      // The logger's row names no usable file number: this block cannot be fetched.
      log.logError(kLogTag, "No file number in the comment of block " + effective);
      refused.emplace_back(kErrorBadBlock, effective);
      continue;
    }
    if (online) {
      const std::string outputName = host_.blockOutputName(block);
      if (effective == block.FileName) block.setAlternativeFileName(block.FileName);
      block.FileName = outputName;
    }
    if (block.getLssFlag()) {
      FtpConnectionSettings connection;
      if (!host_.blockConnection(block, connection)) continue;
      set.downloadTraceBlock(source, block, connection);
    } else {
      // A row of an offline image names a file below the image's data folder, never one
      // elsewhere on this machine.
      TraceBlockFile location;
      std::string reason;
      if (!block.getDataRootPath().empty() && !TraceBlockFile::locate(block, location, reason)) {
        log.logError(kLogTag, "Refused block file " + source + ": " + reason);
        refused.emplace_back(OfflineDataUnsorted::kErrorReadFailed, block.FileName);
        continue;
      }
      set.copyLocalTraceBlock(source, block);
    }
  }

  set.waitForAllThreads();
  set.setProgressFiles(nullptr);

  DownloadErrorList& errors = host_.downloadErrors();
  errors.clear();
  for (auto& [code, text] : host_.preparationErrors()) errors.add(code, std::move(text));
  for (auto& [code, text] : set.getErrors(true).entries()) errors.add(code, std::move(text));
  for (auto& [code, text] : refused) errors.add(code, std::move(text));

  int32_t result = kFinished;
  if (host_.loggerGone()) {
    // Stopped because a logger did not come back, not by the user: a failure to resume.
    if (!errors.empty()) setLastErrorOf(errors, kErrorStorage);
    log.logError(kLogTag, "Download stopped: a logger did not come back");
    result = kFinishedWithErrors;
  } else if (!errors.empty()) {
    setLastErrorOf(errors, kErrorStorage);
    if (set.isAborted()) {
      log.logError(kLogTag, "Download cancelled by user -  errors occured");
      result = kCancelledWithErrors;
    } else if (set.isStoppedOnError()) {
      log.logError(kLogTag, "Download cancelled -  critical error occured");
      result = kCritical;
    } else {
      log.logError(kLogTag, "Download finished -  errors occured");
      result = kFinishedWithErrors;
    }
  } else if (set.isAborted() || listener.isAborted()) {
    log.logInfo(kLogTag, "User cancelled download");
    result = kCancelled;
  }

  DownloadStatusFiles::Report report;
  report.status = unsorted_download_pass::statusOf(result);
  report.sorted = false;
  report.finishedFiles = set.getDownloadedFiles();
  report.blocks = &blocks;
  report.spans = host_.requestedSpans();
  DownloadStatusFiles::storeInSet(set, host_.statusFolder(), host_.statusTexts(), report, log);
  set.removeDownloadListener(&listener);
  return result;
}
