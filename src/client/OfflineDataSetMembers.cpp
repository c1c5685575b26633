#include "client/OfflineDataSetMembers.h"

#include <cstdio>
#include <vector>

#include "client/base/LibraryTempFolder.h"
#include "common/CommonFunc.h"
#include "common/DirectoryEntry.h"
#include "rdb/QLXReferenceDb.h"
#include "rdb/QLXTbl.h"

namespace {

constexpr int32_t kErrorPathNotFound = 21;
constexpr int32_t kErrorDatabase = 31;
constexpr int32_t kErrorInvalidDataSet = 46;

// Removes the scratch copy of a zip's database when the count is done.
class ScratchFile {
 public:
  ~ScratchFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
  std::string path;
};

}  // namespace

int32_t offlineDataSetMemberCount(const std::string& path, int32_t& count) {
  bool isFolder = false;
  if (path.empty() || !CommonFunc::pathExists(path, &isFolder)) return kErrorPathNotFound;
  const bool isZip = !isFolder && CommonFunc::endsWith(path, ".zip", false);
  if (!isFolder && !isZip) return kErrorInvalidDataSet;

  std::string database;
  ScratchFile scratch;
  if (isFolder) {
    database = path;
    if (database.back() != '/' && database.back() != '\\') database += '/';
    database += "rdb/rdb.sqlite";
  } else {
    const std::string folder = LibraryTempFolder::get();
    if (!folder.empty()) {
      scratch.path = CommonFunc::getUniqueFileName(folder, "rdb", "sqlite");
      if (CommonFunc::unzipFile(path, "rdb.sqlite", scratch.path, -1)) database = scratch.path;
    }
  }

  bool databaseIsFolder = false;
  if (!database.empty() && CommonFunc::pathExists(database, &databaseIsFolder) && !databaseIsFolder) {
    QLXReferenceDb db;
    if (db.openDb(database, false, false, ReferenceDb::kFormatVersion) != 0) return kErrorDatabase;
    if (db.hasQLXTbl()) {
      QLXTbl rows;
      count = db.getQLXTbl(rows);
    } else {
      count = 1;
    }
    db.closeDb();
    return 0;
  }

  // A cluster's bug report: one zip per logger.
  const std::vector<DirectoryEntry> names =
      isFolder ? CommonFunc::getDirectoryEntries(path, false, false) : CommonFunc::getArchiveFileList(path);
  bool bugReport = false;
  int32_t zips = 0;
  for (const DirectoryEntry& entry : names) {
    if (CommonFunc::endsWith(entry.name, "bugReportQLX2.txt", false)) bugReport = true;
    if (CommonFunc::endsWith(entry.name, ".zip", true)) ++zips;
  }
  if (!bugReport) return kErrorInvalidDataSet;
  if (zips > 1) count = zips;
  return 0;
}
