/*
 * Turns the folder and file name of a trace block into a slash-separated entry name under data/,
 * and decides how the block is listed, shown and reported. The functions keep no state and work on
 * the values passed in. Only mapDownloadedFolder changes its block, so the entry name of a
 * repaired block depends on whether it ran before entryName.
 */
#include "tracefiles/UnsortedBlockTarget.h"

#include "common/CommonFunc.h"
#include "download/DownloadParameter.h"
#include "rdb/RdbTraceBlock.h"
#include "tracefiles/TraceBlockNaming.h"

namespace {

constexpr const char* kUnsortedTargetRepairedFolder = "logic_repaired/";
constexpr const char* kUnsortedTargetLssFolder = "lss/";
constexpr const char* kUnsortedTargetBackupFolder = "fpgamnml_backup/";
constexpr const char* kUnsortedTargetSortedModule = "fpgamnml_sorted";

}  // namespace

bool UnsortedBlockTarget::entryName(const RdbTraceBlock& block, std::string& name, std::string& reason) {
  // Cleared first, so a refused block leaves the name empty and only the reason set.
  name.clear();
  const std::string joined = block.FilePath.str() + block.FileName;
  // A NUL would cut the name where the file system sees it.
  if (joined.find('\0') != std::string::npos) {
    reason = "NUL byte in the name";
    return false;
  }
  if (!TraceBlockNaming::isSafeBlockFile(block, reason)) return false;
  // Folder "lss\" and file "a.qdt" give data/lss/a.qdt; empty and "." parts add nothing.
  std::string relative;
  // isSafeBlockFile has checked the same text; this gives its "/"-separated form.
  for (const std::string& part : CommonFunc::splitString(joined, "/\\", false)) {
    if (part.empty() || part == ".") continue;
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  name = "data/" + relative;
  return true;
}

void UnsortedBlockTarget::mapDownloadedFolder(RdbTraceBlock& block) {
  if (block.FilePath == kUnsortedTargetRepairedFolder) block.FilePath = kUnsortedTargetLssFolder;
}

bool UnsortedBlockTarget::isListedInDatabase(const RdbTraceBlock& block) {
  return !(block.FilePath == kUnsortedTargetBackupFolder);
}

bool UnsortedBlockTarget::isListedAfterLocalCopy(const RdbTraceBlock& block) {
  return !(block.LoggerModuleName == kUnsortedTargetSortedModule);
}

std::string UnsortedBlockTarget::shownName(const RdbTraceBlock& block) {
  return block.LoggerModuleName == kUnsortedTargetSortedModule ? block.FileName : block.getEffectiveFileName();
}

std::string UnsortedBlockTarget::errorText(const DownloadParameter& parameter) {
  const RdbTraceBlock& block = parameter.getTraceBlock();
  if (!block.isLssBlock()) return parameter.getFileId();
  return block.getDataRootPath() + block.FilePath.str() + block.FileName + ", File-ID " + parameter.getFileId();
}

bool UnsortedBlockTarget::fitsIntoZipPart(const std::string& name, uint64_t size, uint64_t partPosition) {
  static const char* const compressed[] = {"zip", "gz", "mpeg4", "jpeg"};
  // The suffixes have no dot, so a name ending in "xgz" counts too. Position plus size must stay
  // below the limit of 4080218880: at position 4080218000, 879 bytes fit and 880 do not.
  for (const char* suffix : compressed)
    if (CommonFunc::endsWith(name, suffix, false)) return partPosition + size < kCompressedEntryPartLimit;
  return true;
}
