#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/base/DataSpan.h"
#include "tracefiles/DownloadResumeInfo.h"

class DeviceInterface;
class LogInstance;
class MessageArray;
class OfflineDataBase;
class RdbTraceBlock;
class RdbTraceBlockTbl;

// The small files a download pass leaves in its offline data set, and their reading back into
// the record from which an interrupted download is resumed.
//
//   abstract ("abstract.txt", "abstract_QLX.txt" for a cluster): the device's abstract lines,
//     "Status=" OK | CANCELLED | ERROR, "DownloadMode=" live | standard, and for a client set
//     up from an offline data set "Partition of data set " + that set's path.
//   "aborted.txt" (cancelled or failed passes only): the device's resume lines, "Status=",
//     "sorted=" true | false, "lastWrittenTimeStamp=" (sorted, when not 0), "lastMessage=true"
//     (sorted, when the merge has a point), "numSources=" (sorted, per-source points), an empty
//     line, "numSpans=", an empty line, then per span i a section "[i]" with "dtype=", "start=",
//     "end=" (decimal, start and end unsigned 64-bit) and an empty line; with per-source points
//     a section "[sourceK]" per source with "mbnr=", "lastWrittenTimeStamp=" and "lastMessage=".
//   "lastWrittenMessage.bin": raw trace records, each its big-endian 16-bit length word and the
//     bytes it counts, no sync word: the merge's point first, then the record of every source
//     whose section says "lastMessage=true", in section order. A set with one point holds one
//     record, length + 2 bytes.
//   "blocks": one line "NAME=true|false" per trace block of the pass (the NML sorter's and the
//     pseudo event block excepted): whether the block's file was fetched completely. NAME is the
//     block's effective file name, for a cluster member's block behind the member's folder
//     ("101/NAME", TraceBlockNaming::fetchedName): the members number their blocks each on
//     its own, so their names alone may be alike.
//
// Text files end their lines with CR LF. Every file is written under a temporary name in its
// folder, flushed to disk and renamed over the final name only when complete, so a crash leaves
// the previous file or the new one, never a part.
//
// The merge's point in "lastWrittenTimeStamp"/"lastMessage" is the earliest of the sources'
// points: a reader that knows nothing of sources resumes there and writes some records twice,
// but loses none. When a source has nothing stored yet, no merge point is written at all.
class DownloadStatusFiles {
 public:
  // Download status of a pass.
  static constexpr int32_t kFinished = 0;
  static constexpr int32_t kCancelled = 1;
  static constexpr int32_t kFailed = 2;

  static constexpr const char* kAbortedFile = "aborted.txt";
  static constexpr const char* kLastMessageFile = "lastWrittenMessage.bin";
  static constexpr const char* kBlocksFile = "blocks";

  // Limits of what is read back: a download takes at most 65535 spans (a 16-bit count), a
  // cluster has far fewer loggers than kMaxSources; the files of a set with these counts stay
  // well below the byte limits. Larger files or counts are refused, not read.
  static constexpr uint32_t kMaxSpans = 65535;
  static constexpr uint32_t kMaxSources = 256;
  static constexpr uint64_t kMaxAbortedFileBytes = 16ull << 20;
  static constexpr uint64_t kMaxBlocksFileBytes = 256ull << 20;
  static constexpr uint64_t kMaxLastMessageBytes = (kMaxSources + 1) * 65537ull;

  // What the device says about itself in the files.
  struct DeviceTexts {
    std::string abstractFileName;  // name of the abstract file in the set
    std::string abstractLines;     // the abstract's first lines
    std::string resumeLines;       // the first lines of "aborted.txt"
    std::string offlineSourcePath;  // the offline data set the client was set up from, else empty
  };
  // The texts of a device interface; sourcePath empty for an online client.
  static DeviceTexts deviceTexts(DeviceInterface& device, const std::string& sourcePath);

  // One pass's outcome.
  struct Report {
    int32_t status = kFinished;
    bool sorted = false;
    bool live = false;
    std::set<std::string> finishedFiles;     // the blocks fetched completely (their "blocks" names)
    const RdbTraceBlockTbl* blocks = nullptr;  // the pass's blocks, may be null for none
    std::vector<DataSpan> spans;             // the requested spans
    // Sorted passes: one point per source, or one point of kAnySource for the whole merge (the
    // files then hold that point alone, as a set of a single source does). Points without a
    // record mean nothing of their source is stored.
    std::vector<DownloadResumeInfo::ResumePoint> resumePoints;
  };

  // Writes the files into the folder: the abstract always, the other three for status 1 and 2
  // ("lastWrittenMessage.bin" only when a point has a record). Returns the full paths of the
  // files written, in the order abstract, "lastWrittenMessage.bin", "aborted.txt", "blocks". A
  // file that cannot be written is left out of the result, logged and named in `errors`;
  // whatever of it existed before stays unchanged.
  static std::vector<std::string> write(const std::string& folder, const DeviceTexts& texts, const Report& report,
                                        const LogInstance& log, std::vector<std::string>& errors);
  // Writes the files as `write` does and stores each in the set at its top level (replacing a
  // file of the same name; a zip set that reaches its size limit is split), after telling the
  // set the names its status files have. Returns the paths of the files stored.
  static std::vector<std::string> storeInSet(OfflineDataBase& set, const std::string& folder,
                                             const DeviceTexts& texts, const Report& report, const LogInstance& log);
  // The same files as (name, bytes), in the same order, written nowhere: for a set that stores
  // them together with its database in one step.
  static std::vector<std::pair<std::string, std::string>> render(const DeviceTexts& texts, const Report& report);

  // Reads the status files of the interrupted set at `path` (a folder, or a zip file when
  // isZip; a zip's entries are matched by the end of their names and extracted into
  // workFolder). Null when the set cannot be resumed from them, with the reason in `error`:
  // no "aborted.txt", a status of "OK" or none, no spans, a sorted download without a point,
  // or a damaged file (bad number, a count beyond its limit or beyond the sections present, a
  // record cut short, a file beyond its size limit). The record's set fields (isZip, path,
  // rdbPath, rdb) are left for the caller.
  static std::unique_ptr<DownloadResumeInfo> read(const std::string& path, bool isZip, const std::string& workFolder,
                                                  std::string& error);

  // Whether `names` (of a "blocks" file) lists the block: by its name there, or by its effective
  // file name alone, as the files of earlier downloads named a cluster member's block.
  static bool listsBlock(const std::set<std::string>& names, const RdbTraceBlock& block);
};
