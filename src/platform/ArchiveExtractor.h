#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ArchiveReader.h"

namespace platform {

enum class ArchiveExtractStatus {
  Ok,
  OpenFailed,  // the file cannot be opened as an archive of the asked format
  Refused,     // an entry would land outside the target folder; nothing of it was written
  Aborted,     // an encrypted entry needed a password and none (further) was given
  Failed,      // damaged archive, or a file could not be written
};

struct ArchiveExtractOptions {
  ArchiveFormat format = ArchiveFormat::Any;
  // Which entries to write; all when empty.
  std::function<bool(const ArchiveEntry&)> select;
  // Asked with the full path before an existing file is replaced; false stops the extraction
  // as failed. When empty, existing files are replaced without asking.
  std::function<bool(const std::string& path)> allowOverwrite;
  ArchivePasswordSource passwords;
  // The most bytes the extraction writes in all; it never writes more than the target's file
  // system had free when it began either (see ArchiveWriteBudget).
  uint64_t maxTotalBytes = UINT64_MAX;
};

struct ArchiveExtractResult {
  ArchiveExtractStatus status = ArchiveExtractStatus::Ok;
  std::string message;    // what went wrong, naming the entry or file
  size_t extracted = 0;   // entries written

  bool ok() const { return status == ArchiveExtractStatus::Ok; }
};

// Extracts the (selected) entries of an archive below an existing target folder, through
// libarchive's disk writer with its symlink and ".." protections. On top of them every entry
// is checked before anything of it is written: names that are absolute or contain "..",
// symbolic links that are absolute or contain "..", and hard links to such paths are refused
// ("zip slip"), and the extraction stops there. Existing links at an entry's place are removed
// rather than followed. The bytes written count against options.maxTotalBytes and the free room
// of the target. The first failure stops the extraction; entries written before it stay, a file
// cut off by it is removed.
ArchiveExtractResult extractArchive(const std::string& archivePath, const std::string& targetFolder,
                                    const ArchiveExtractOptions& options = {});

}  // namespace platform
