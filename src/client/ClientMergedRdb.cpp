// One cluster reference database from the databases of separately downloaded loggers: every
// "rdb.sqlite" below a folder, plain or inside a zip, merged into a new file in the client's
// private working folder.

#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "client/KRNXClient.h"
#include "client/ListenerDeliveries.h"
#include "common/CommonFunc.h"
#include "rdb/QLXRdbMerger.h"
#include "rdb/QLXTblEntry.h"
#include "rdb/RdbWrapper.h"

namespace ClientMergedRdb {

constexpr const char* kMethod = "KRNXClient::mergeRDBs";
constexpr const char* kDatabaseName = "rdb.sqlite";
// The merge numbers marker events as loggers of this version do.
constexpr const char* kMergeVersion = "4.2.0.710";

// The first run of decimal digits in the name as a member number; nothing without one or when
// it does not fit.
std::optional<int32_t> firstNumber(const std::string& name) {
  const size_t begin = name.find_first_of("0123456789");
  if (begin == std::string::npos) return std::nullopt;
  int32_t value = 0;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data() + begin, end, value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

}  // namespace ClientMergedRdb

const char* KRNXClient::mergeRDBs(const char* folder) {
  using namespace ClientMergedRdb;
  // A listener of a running merge (its status text) that merges again would wait for itself.
  std::unique_lock<std::mutex> lock(mergedRdbMutex_, std::defer_lock);
  if (ListenerDeliveries::insideDelivery()) {
    if (!lock.try_lock()) {
      session_.setLastError(ClientSession::kErrorInvalidCall, "Called from a listener while a merge runs");
      return "";
    }
  } else {
    lock.lock();
  }
  const std::string source = folder != nullptr ? folder : "";
  const std::string work = session_.workingFolder();
  if (source.empty() || work.empty()) {
    mergedRdbResult_.clear();
    return mergedRdbResult_.c_str();
  }

  std::vector<std::string> databases;
  std::vector<std::string> archives;
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(source, true, true)) {
    if (CommonFunc::endsWith(entry.name, kDatabaseName, false)) {
      databases.push_back(entry.name);
    } else if (CommonFunc::endsWith(entry.name, ".zip", false)) {
      archives.push_back(entry.name);
    }
  }
  // Copies of the databases inside archives: private files of this merge, removed after it.
  std::vector<std::string> extracted;
  for (const std::string& archive : archives) {
    for (const DirectoryEntry& entry : CommonFunc::getArchiveFileList(archive)) {
      if (!CommonFunc::endsWith(entry.name, kDatabaseName, false)) continue;
      const std::string copy = CommonFunc::getUniqueFileName(work, "rdb", "sqlite");
      if (CommonFunc::unzipFile(archive, entry.name, copy, -1)) {
        databases.push_back(copy);
      } else {
        session_.logWarning(kMethod, "Skipped " + entry.name + " of " + archive + ": it could not be extracted");
      }
      extracted.push_back(copy);
    }
  }
  if (databases.empty()) {
    // The path of an earlier merge stays; this call made none.
    mergedRdbResult_.clear();
    return mergedRdbResult_.c_str();
  }

  mergedRdbPath_.clear();
  const std::string target = CommonFunc::getUniqueFileName(work, "mergedRDB", "sqlite");
  QLXRdbMerger merger(target, [this](const std::string& text) { session_.listeners().onStatusText(text.c_str()); });
  const LogInstance identity = session_.logIdentity();
  std::vector<std::unique_ptr<RdbWrapper>> wrappers;
  for (const std::string& database : databases) {
    auto wrapper = std::make_unique<RdbWrapper>(&identity);
    if (wrapper->initialiseFromRdbFile(database, false, "", 0)) {
      wrappers.push_back(std::move(wrapper));
    } else {
      session_.logWarning(kMethod, "Skipped " + database + ": it could not be read");
    }
  }
  for (size_t i = 0; i < wrappers.size(); ++i) {
    QLXTblEntry entry;
    entry.Mainboardnumber = static_cast<int32_t>(i);
    const RdbTraceBlockTbl blocks = wrappers[i]->getTraceBlockTbl();
    if (!blocks.empty()) entry.Mainboardnumber = firstNumber(blocks.front().FileName).value_or(entry.Mainboardnumber);
    merger.addMember(entry, wrappers[i].get());
  }
  if (!wrappers.empty() && merger.writeMergedRdb(kMergeVersion)) {
    mergedRdbPath_ = target;
  } else {
    // The merger wrote nothing under the name; the empty file that held the name goes too.
    RdbWrapper::removeRdbFile(target);
    session_.logError(kMethod, "Merging " + std::to_string(databases.size()) + " reference databases failed");
  }
  wrappers.clear();
  for (const std::string& copy : extracted) RdbWrapper::removeRdbFile(copy);
  mergedRdbResult_ = mergedRdbPath_;
  return mergedRdbResult_.c_str();
}
