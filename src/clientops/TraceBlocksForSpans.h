#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/base/DataSpan.h"
#include "rdb/RdbTraceBlockTbl.h"

class LogInstance;
class RdbWrapper;

// Which trace blocks a download covers, and what is prepared for them before it starts: the
// blocks of the requested spans, the start-up periods that hold NML blocks and the local
// copies of those blocks' backups, and the check that the target path leaves room for the
// longest file the download creates. All on the caller's thread; the reference database hands
// out copies under its own locks.
class TraceBlocksForSpans {
 public:
  static constexpr const char* kLogTag = "KRNXClient::getTraceBlocksForSpans";
  // The NML module, the module whose block stands in when a period has no NML block, and the
  // folder (and FilePath) of fetched backups.
  static constexpr const char* kNmlModule = "fpgamnml";
  static constexpr const char* kNmlFallbackModule = "lssLogger0";
  static constexpr const char* kNmlBackupFolder = "fpgamnml_backup/";
  static constexpr int32_t kErrorTransfer = 10;

  // The longest target paths: a zip target, and a folder target that leaves room for the
  // longest block path inside the set; both keep room for the cancel suffix.
  static constexpr size_t kPathLimit = 256;
  static constexpr size_t kCancelSuffixLength = 10;  // "_(Abbruch)"
  static constexpr size_t kLongestBlockPath = 93;
  static constexpr size_t kMaxZipTarget = kPathLimit - 1 - kCancelSuffixLength;
  static constexpr size_t kMaxFolderTarget = kPathLimit - 1 - kCancelSuffixLength - kLongestBlockPath;

  // The two switches of the hidden settings, both on unless the file says "false" (or "0").
  struct DownloadSwitches {
    bool ftp = true;  // blocks fetched over FTP (all but LSS blocks)
    bool lss = true;  // LSS blocks, fetched over SFP
  };
  // Read from "hidden.ini" afresh, keys "downloadFTP" and "downloadLSS" of the unnamed section.
  static DownloadSwitches readDownloadSwitches();

  // The blocks of the spans (time spans: overlapping the span, a touching boundary does not
  // count; id spans: ids from start to end, both included), without corrupt blocks and without
  // the kinds switched off, ascending by DataBaseEntryId, each once. The mainboard numbers of
  // the loggers of the LSS blocks taken go to loggersNeedingSfp.
  static RdbTraceBlockTbl select(RdbWrapper& rdb, const std::vector<DataSpan>& spans, const DownloadSwitches& switches,
                                 std::set<uint32_t>& loggersNeedingSfp, const LogInstance& log);

  // The start-up periods (start-up id, end id; all ones without an end) that enclose a block
  // of `blocks` and hold an NML block, in event order.
  using Period = std::pair<uint64_t, uint64_t>;
  static std::vector<Period> nmlStartupSpans(RdbWrapper& rdb, const RdbTraceBlockTbl& blocks);

  // Fetches a block's file to the local path. Returns 1 when fetched, 0 when the transfer
  // failed (`source` then names what failed), -1 when no logger of the client recorded it.
  using FetchBlock = std::function<int(const RdbTraceBlock& block, const std::string& target, std::string& source)>;
  // A failure kept for the download's preparation error list: code and text.
  using PreparationError = std::pair<int32_t, std::string>;

  // Fetches the backups of the NML blocks of one period (ids start to end) of the id-ordered
  // table into a new folder "NML_<start>_..." in workFolder, and makes each block local (its
  // data root the folder, FilePath kNmlBackupFolder, FileName the backup's name, the logger's
  // name kept as alternative name), whether the fetch worked or not. Without any NML backup
  // the first fallback block's backup is fetched instead. Returns the blocks whose backup is
  // now local (the fallback block when nothing else was fetched). A failed fetch is recorded
  // as (kErrorTransfer, source). A block whose file name is no plain name (a separator, "..")
  // is not fetched, not changed and recorded the same way.
  static RdbTraceBlockTbl downloadNmlBackups(RdbTraceBlockTbl& blocks, uint64_t start, uint64_t end,
                                             const std::string& workFolder, const FetchBlock& fetch,
                                             std::vector<PreparationError>& errors, const LogInstance& log);

  // Whether the target path is too long for a download (see kMaxZipTarget, kMaxFolderTarget;
  // a target ending in ".zip", in any letter case, is a zip). When it is, askShorter gets a
  // zeroed buffer of the allowed length + 1 and the allowed length; an answer of 1 replaces the
  // path by the buffer's text (cut at the allowed length), which is checked once more by its
  // own ending. True when the path stays too long.
  using AskShorterPath = std::function<int(char* buffer, int capacity)>;
  static bool isDownloadPathTooLong(std::string& path, const AskShorterPath& askShorter);
};
