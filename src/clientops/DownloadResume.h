#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rdb/RdbTraceBlockTbl.h"

class DownloadResumeInfo;
class LogInstance;

// Whether the offline data set of an interrupted download can be continued, and the record
// the continuation runs from: the set's status files read back, the blocks not yet fetched
// still on the logger, and the set's reference database opened.
class DownloadResume {
 public:
  static constexpr const char* kLogTag = "KRNXClient::checkResumability";
  // Client error code of every refusal, and the numbers of its three texts.
  static constexpr int32_t kErrorNotResumable = 87;
  static constexpr int32_t kTextNoInformation = 87;
  static constexpr int32_t kTextBlocksGone = 88;
  static constexpr int32_t kTextNoDatabase = 89;
  // The copy of a zip set's database, in the working folder.
  static constexpr const char* kZipDatabaseCopy = "rdb.sqlite";

  // The record for the set at `path` (a zip when it ends in ".zip", any letter case), checked
  // against the trace blocks on the logger; the zip set's database is copied into
  // workFolder. Null on refusal, with the text number in `refusalText` (one ERROR line
  // logged). A set left behind under its temporary name by a download that died is given its
  // name back first when it can be (or cleared). `reason`, when given, receives what the
  // refusal is about: the path and what it lacks (a path that does not exist names the
  // aborted set beside it, under which a download that was cut off left it).
  static std::unique_ptr<DownloadResumeInfo> check(const std::string& path, const RdbTraceBlockTbl& loggerBlocks,
                                                   const std::string& workFolder, const LogInstance& log,
                                                   int32_t& refusalText, std::string* reason = nullptr);

  // The zip entry that holds a set's database: the first whose name ends in "rdb/rdb.sqlite"
  // or "rdb\rdb.sqlite" (any letter case); empty when none does.
  static std::string databaseEntryOf(const std::string& zipPath);
};
