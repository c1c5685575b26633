/*
 * Gives the block files of an offline set folder names in local time and keeps the set's database
 * in step. renameSet validates the folder, finds the database, runs the corrupt-file check, then
 * opens the database and goes through its blocks one by one. For each block blockFileName builds
 * the new name from localTimeText and offsetText, which both convert through localFields. Problems
 * before the loop end the run with false, whereas a block that can't be renamed is recorded in
 * code and text and the loop continues. After a failed block, code and text describe the latest
 * such failure.
 */
#include "clientops/LocalTimeFileNames.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/CommonFunc.h"
#include "common/DirectoryEntry.h"
#include "common/TimeStampTexts.h"
#include "common/TimeZoneConversion.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "rdb/ReferenceDb.h"
#include "tracefiles/BlockRecoveryServiceOffline.h"
#include "tracefiles/TraceBlockNaming.h"

namespace LocalTimeFileNamesHelpers {

constexpr const char* kMethod = "KRNXClient::convertFileNameTimeStampsToLocalTime";

// The local calendar fields of a time; false when it cannot be converted.
bool localFields(uint64_t timeUs, const std::string& zone, std::tm& out) {
  // MAX_TIME is treated as no time at all. Other values are microseconds and are cut to whole
  // seconds.
  if (timeUs == MAX_TIME) return false;
  const int64_t seconds = static_cast<int64_t>(timeUs / 1000000);
  try {
    if (zone.empty()) return safeLocalTime(static_cast<time_t>(seconds), out) != nullptr;
    out = utcToLocalTime(seconds, zone);
  } catch (const std::exception&) {
    return false;
  }
  // A real date has a day from 1 to 31, so day 0 means the fields were not filled in.
  return out.tm_mday > 0;
}

// The fields read back as if they were UTC.
int64_t fieldsAsUtc(const std::tm& fields) {
  // timegm normalises the structure it is given, so it works on a copy.
  std::tm copy = fields;
  return static_cast<int64_t>(timegm(&copy));
}

// True when every folder from the root down to the file's folder is a real folder (no link)
// below the root.
bool realFolderBelow(const std::string& root, const std::string& relativeFolder) {
  std::error_code ec;
  std::filesystem::path current(root);
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return false;
  for (const auto& part : std::filesystem::path(relativeFolder)) {
    // A folder text ending in "/" yields an empty last part, which names no folder of its own.
    if (part.empty() || part == ".") continue;
    current /= part;
    // symlink_status looks at the entry itself, so a link to a folder is not taken for a directory
    // and is refused.
    const auto status = std::filesystem::symlink_status(current, ec);
    if (ec || !std::filesystem::is_directory(status)) return false;
  }
  return true;
}

}  // namespace LocalTimeFileNamesHelpers

std::string LocalTimeFileNames::localTimeText(uint64_t timeUs, const std::string& zone) {
  std::tm fields{};
  if (!LocalTimeFileNamesHelpers::localFields(timeUs, zone, fields)) return "invalid_timestamp";
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 202401.
  std::snprintf(text, sizeof text, "%d%02d%02d_%02d%02d%02d", fields.tm_year + 1900, fields.tm_mon + 1,
                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  return text;
}

std::string LocalTimeFileNames::offsetText(uint64_t timeUs, const std::string& zone) {
  std::tm fields{};
  if (!LocalTimeFileNamesHelpers::localFields(timeUs, zone, fields)) return "----";
  const int64_t seconds = static_cast<int64_t>(timeUs / 1000000);
  // UTC minus local time, so zones east of Greenwich come out negative: at five and a half hours
  // east the difference is -19800 seconds, giving -330 minutes and the text "-330".
  const int64_t minutes = (seconds - LocalTimeFileNamesHelpers::fieldsAsUtc(fields)) / 60;
  char text[32];
  std::snprintf(text, sizeof text, "%c%03lld", minutes >= 0 ? '+' : '-',
                static_cast<long long>(minutes >= 0 ? minutes : -minutes));
  return text;
}

std::string LocalTimeFileNames::blockFileName(const RdbTraceBlock& block) {
  const std::string& name = block.FileName;
  // The character between the block number and the start time depends on the block's folder; the
  // new name keeps the same one.
  const std::string sep = std::string(block.getFilePath()).find("complexFilter") != std::string::npos ? "-" : "_";
  const size_t blockAt = name.find("_Block");
  if (blockAt == std::string::npos) return name;
  // Skips the six characters of "_Block", so the match is the separator after the block number.
  const size_t sepAt = name.find(sep, blockAt + 6);
  if (sepAt == std::string::npos) return name;
  size_t at = sepAt;
  // Steps over the three underscores inside "date_time_date_time" and stops at the one before the
  // end's time of day. A name with fewer is returned unchanged.
  for (int i = 0; i < 3; ++i) {
    at = name.find('_', at + 1);
    if (at == std::string::npos) return name;
  }
  // Everything from this dot on is kept as the extension. An offset part from an earlier run lies
  // before it and is replaced, not added a second time.
  const size_t dot = name.find('.', at + 1);
  if (dot == std::string::npos) return name;
  const std::string zone = block.TimeZone.str();
  // The times come from the block's UTC fields, not from the old name. One hour east,
  // "T_Block12_20240101_120000_20240101_120500.zdat" for a block from 12:00 to 12:05 UTC becomes
  // "T_Block12_20240101_130000_20240101_130500_[-060-060].zdat".
  return name.substr(0, sepAt) + sep + localTimeText(block.DataStartTimeUTC, zone) + "_" +
         localTimeText(block.DataEndTimeUTC, zone) + "_[" + offsetText(block.DataStartTimeUTC, zone) +
         offsetText(block.DataEndTimeUTC, zone) + "]" + name.substr(dot);
}

bool LocalTimeFileNames::renameSet(const std::string& path, int32_t& code, std::string& text) {
  using namespace LocalTimeFileNamesHelpers;
  code = 0;
  text.clear();
  std::string folder = path;
  // Later paths are built by plain concatenation and need the closing slash.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  host_.writeLog(LogLevel::Info, kMethod, folder);
  if (!CommonFunc::pathExists(path)) {
    code = kErrPathNotFound;
    text = folder;
    return false;
  }
  if (CommonFunc::endsWith(path, ".zip", false)) {
    host_.writeLog(LogLevel::Error, kMethod, "This function can not be used with offline ZIP archives");
    code = kErrInvalidOfflineSet;
    text = host_.clientText(kTextNotForZip);
    return false;
  }

  std::string dbPath;
  for (const DirectoryEntry& entry : CommonFunc::getDirectoryEntries(folder, false, true)) {
    if (entry.name.find("rdb.sqlite") != std::string::npos) {
      dbPath = folder + entry.name;
      break;
    }
  }
  if (dbPath.empty()) {
    host_.writeLog(LogLevel::Error, kMethod, "Failed to initialise. Seems not to be valid offline data.");
    code = kErrInvalidOfflineSet;
    text = folder;
    return false;
  }

  {
    // The braces end the recovery object's life before the same database is opened for the
    // renaming.
    BlockRecoveryServiceBase::InterruptFlag interrupt;
    BlockRecoveryServiceOffline recovery(host_.temporaryFolder(), dbPath, folder, host_.recoveryListener(),
                                         &interrupt);
    if (!recovery.checkCorruptFiles()) {
      std::string reason;
      code = recovery.getLastError(reason);
      if (code == kErrCreateFolder)
        text = host_.clientText(kTextRecoveryFailed) + "\n" + host_.clientText(kTextWriteDenied) + "\n" + reason;
      else if (code == kErrReadFile)
        text = host_.clientText(kTextRecoveryFailed) + "\n" + host_.errorText(kErrReadFile) + "\n" + reason;
      else
        text = reason;
      return false;
    }
  }

  ReferenceDb db(0);
  if (db.openDb(dbPath, false, false, ReferenceDb::kFormatVersion) != 0) {
    code = kErrOpenDatabase;
    text = dbPath;
    return false;
  }
  RdbTraceBlockTbl blocks;
  if (db.getTraceBlockTbl(blocks) <= 0 || blocks.empty()) {
    db.closeDb();
    host_.writeLog(LogLevel::Error, kMethod, "No trace blocks in RDB");
    code = kErrInvalidOfflineSet;
    text = folder;
    return false;
  }
  const std::string root = folder + "data/";
  const std::string firstFolder = root + blocks.front().getFilePath();
  // Tested before the first rename, so a set without write access is reported once with code 20
  // and stays unchanged.
  if (!CommonFunc::isDirectoryWritable(firstFolder)) {
    db.closeDb();
    code = kErrCreateFolder;
    text = firstFolder;
    return false;
  }

  for (RdbTraceBlock& block : blocks) {
    const std::string blockFolder = block.getFilePath();
    const std::string oldPath = root + blockFolder + block.FileName;
    const std::string newName = blockFileName(block);
    const std::string newPath = root + blockFolder + newName;
    // The name already has its final form, so neither the file nor the row is touched.
    if (oldPath == newPath) continue;
    std::string reason;
    // The stored row, the new name and the folder chain must all pass before the disk is touched.
    // A refused block keeps its old row.
    if (!TraceBlockNaming::isSafeBlockFile(block, reason) || !TraceBlockNaming::isPlainFileName(newName) ||
        !realFolderBelow(root, blockFolder)) {
      host_.writeLog(LogLevel::Error, kMethod, "Block file refused: " + oldPath + (reason.empty() ? "" : ": " + reason));
      code = kErrWriteFile;
      text = newPath;
      continue;
    }
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(oldPath, ec);
    // With no file at the old path there is nothing to rename, and the row still takes the new
    // name.
    if (!ec && std::filesystem::exists(status)) {
      // Never over another file: two rows with one new name would otherwise lose a file.
      if (!std::filesystem::is_regular_file(status) ||
          ::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0) {
        code = kErrWriteFile;
        text = newPath;
        continue;
      }
    }
    // Reached only after the rename went through or had nothing to move; a failed rename leaves
    // the row pointing to the old file.
    block.FileName = newName;
    db.updateTraceBlock(block);
  }
  db.closeDb();
  return true;
}
