/*
 * Walks the logger's start-up periods and, for each, fetches the NML backups, sorts them into one
 * file and adds the resulting block to the caller's table. The table is changed as the loop goes,
 * so after a failure or a stop it keeps the blocks of the periods already done. Progress and
 * errors go out through the host.
 */
#include "clientops/NMLDownloadPreparation.h"

#include <algorithm>
#include <exception>

#include "client/base/ClientErrorTexts.h"
#include "common/LogInstance.h"
#include "messages/core/QdSimpleException.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/NMLFileSorter.h"

int32_t NMLDownloadPreparation::prepare(RdbWrapper& rdb, RdbTraceBlockTbl& blocks, const std::string& workFolder,
                                        const TraceBlocksForSpans::FetchBlock& fetch,
                                        std::vector<TraceBlocksForSpans::PreparationError>& errors,
                                        NMLDownloadHost& host, const LogInstance& log) {
  constexpr const char* kMethod = "KRNXClient::prepareNMLDownload";
  host.writeLog(LogLevel::Info, kMethod, "Preparing NML download...");
  errors.clear();
  // Worked out once before the loop, so the blocks inserted below do not change the list of
  // periods or the total shown, as in "1/3".
  const std::vector<TraceBlocksForSpans::Period> periods = TraceBlocksForSpans::nmlStartupSpans(rdb, blocks);
  for (size_t i = 0; i < periods.size(); ++i) {
    host.onStatusText(ClientErrorTexts::clientText(kTextSortingStartup) + " " + std::to_string(i + 1) + "/" +
                      std::to_string(periods.size()));
    // Asked before the fetch, so a stop takes effect between periods and not within one.
    if (!host.onStepProgress()) {
      host.setLastErrorCode(kErrorAborted);
      return -1;
    }
    RdbTraceBlockTbl backups;
    try {
      backups = TraceBlocksForSpans::downloadNmlBackups(blocks, periods[i].first, periods[i].second, workFolder, fetch,
                                                        errors, log);
    } catch (const QdSimpleException& e) {
      // The caller learns why from the last error rather than from a stale one.
      host.writeLog(LogLevel::Error, kMethod, std::string("NML backups not fetched: ") + e.what());
      host.setLastError(TraceBlocksForSpans::kErrorTransfer, e.what());
      return 0;
    }
    if (backups.empty()) continue;
    NMLFileSorter sorter(&log, backups);
    // The order matters: the file is written from the sorted messages, and the sorted block is
    // asked for only after both steps succeeded.
    if (!sorter.sortMessages() || !sorter.writeSortedFile()) {
      std::string text;
      const int32_t code = sorter.getError(text);
      host.setLastError(code, text);
      return 0;
    }
    const RdbTraceBlock sorted = sorter.getSortedTraceBlock();
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const RdbTraceBlock& block) {
      return block.DataBaseEntryId == sorted.DataBaseEntryId;
    });
    // insert may invalidate iterators, so found is searched anew for each period and not used
    // afterwards.
    if (found != blocks.end()) blocks.insert(found + 1, sorted);
  }
  host.writeLog(LogLevel::Info, kMethod, "Preparing NML download done.");
  return 1;
}
