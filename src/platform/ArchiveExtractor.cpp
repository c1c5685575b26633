#include "platform/ArchiveExtractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/ArchivePath.h"
#include "platform/ArchiveWriteBudget.h"

namespace platform {

namespace {

struct DiskWriterDeleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};
using DiskWriter = std::unique_ptr<struct archive, DiskWriterDeleter>;

std::string libarchiveText(struct archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

ArchiveExtractResult make(ArchiveExtractStatus status, const std::string& message, size_t extracted) {
  ArchiveExtractResult result;
  result.status = status;
  result.message = message;
  result.extracted = extracted;
  return result;
}

// libarchive's secure flags check every part of the path it is given, the target folder's own
// parts included; resolving the target's links first keeps a target below a linked folder
// (a linked home folder, /var/run ...) usable.
bool resolveFolder(const std::string& folder, std::string& resolved) {
  char buffer[PATH_MAX];
  if (!::realpath(folder.c_str(), buffer)) return false;
  struct stat st {};
  if (::stat(buffer, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  resolved = buffer;
  if (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return true;
}

}  // namespace

ArchiveExtractResult extractArchive(const std::string& archivePath, const std::string& targetFolder,
                                    const ArchiveExtractOptions& options) {
  using Status = ArchiveExtractStatus;
  std::string root;
  if (!resolveFolder(targetFolder, root))
    return make(Status::Failed, "Target folder " + targetFolder + " does not exist", 0);
  if (root == "/") root.clear();  // so that root + "/" + name has one separator

  ArchiveReader reader;
  reader.setPasswordSource(options.passwords);
  if (!reader.openFile(archivePath, options.format)) return make(Status::OpenFailed, reader.error(), 0);

  DiskWriter disk(archive_write_disk_new());
  if (!disk) return make(Status::Failed, "Out of memory", 0);
  archive_write_disk_set_options(disk.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                 ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  ArchiveWriteBudget budget(root.empty() ? "/" : root, options.maxTotalBytes);
  size_t extracted = 0;
  ArchiveEntry entry;
  bool first = true;
  while (reader.nextEntry(entry)) {
    first = false;
    if (options.select && !options.select(entry)) continue;
    // Devices, pipes and sockets carry no data of ours.
    if (entry.type == ArchiveEntryType::Other) continue;

    std::string relative, reason;
    if (!makeSafeEntryPath(entry.name, relative, reason))
      return make(Status::Refused, "Refused archive entry \"" + entry.name + "\": " + reason, extracted);
    if (relative.empty()) {
      if (entry.isDirectory()) continue;  // the target folder itself
      // Anything else under that name could only be dropped, silently.
      return make(Status::Refused, "Refused archive entry \"" + entry.name + "\": names the target folder itself",
                  extracted);
    }
    std::string linkRelative;
    if (entry.type == ArchiveEntryType::Symlink && !isSafeLinkTarget(entry.linkTarget, reason))
      return make(Status::Refused, "Refused archive entry \"" + entry.name + "\": " + reason, extracted);
    if (entry.type == ArchiveEntryType::Hardlink &&
        (!makeSafeEntryPath(entry.linkTarget, linkRelative, reason) || linkRelative.empty())) {
      if (reason.empty()) reason = "the target folder itself";
      return make(Status::Refused, "Refused archive entry \"" + entry.name + "\": hard link to " + reason,
                  extracted);
    }

    const std::string full = root + "/" + relative;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && !(S_ISDIR(st.st_mode) && entry.isDirectory())) {
      if (options.allowOverwrite && !options.allowOverwrite(full))
        return make(Status::Failed, "File already exists " + full, extracted);
      // A file or a link at the place is removed, never written through.
      if (!S_ISDIR(st.st_mode) && ::unlink(full.c_str()) != 0)
        return make(Status::Failed, "Cannot delete output file " + full + ": " + std::strerror(errno), extracted);
    }

    struct archive_entry* e = reader.currentEntry();
    archive_entry_copy_pathname(e, full.c_str());
    if (entry.type == ArchiveEntryType::Directory && archive_entry_filetype(e) != AE_IFDIR) {
      archive_entry_set_filetype(e, AE_IFDIR);
      archive_entry_set_perm(e, 0755);
    }
    if (entry.type == ArchiveEntryType::Symlink) archive_entry_copy_symlink(e, entry.linkTarget.c_str());
    if (entry.type == ArchiveEntryType::Hardlink)
      archive_entry_copy_hardlink(e, (root + "/" + linkRelative).c_str());

    if (archive_write_header(disk.get(), e) != ARCHIVE_OK)
      return make(Status::Failed, "Cannot open output file " + full + ": " + libarchiveText(disk.get()), extracted);

    auto removePartial = [&] {
      if (!entry.isDirectory()) ::unlink(full.c_str());
    };
    if (entry.type == ArchiveEntryType::File) {
      for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        int64_t offset = 0;
        int r = reader.readBlock(block, size, offset);
        if (r == ARCHIVE_EOF) break;
        // A warning here is a wrong checksum or a cut-off entry: the data is not what was stored.
        if (r != ARCHIVE_OK) {
          reader.setFailed("Cannot read archive entry \"" + entry.name + "\": " + libarchiveText(reader.handle()));
          removePartial();
          return make(reader.passwordDeclined() ? Status::Aborted : Status::Failed, reader.error(), extracted);
        }
        if (!budget.take(size, entry.name)) {
          removePartial();
          return make(Status::Failed, "Cannot extract " + archivePath + ": " + budget.why(), extracted);
        }
        if (archive_write_data_block(disk.get(), block, size, offset) != ARCHIVE_OK) {
          std::string text = "Cannot write " + full + ": " + libarchiveText(disk.get());
          removePartial();
          return make(Status::Failed, text, extracted);
        }
      }
    }
    if (archive_write_finish_entry(disk.get()) != ARCHIVE_OK) {
      std::string text = "Cannot write " + full + ": " + libarchiveText(disk.get());
      removePartial();
      return make(Status::Failed, text, extracted);
    }
    ++extracted;
  }
  if (reader.failed()) return make(first ? Status::OpenFailed : Status::Failed, reader.error(), extracted);
  // Closing sets the times and modes of the folders.
  if (archive_write_close(disk.get()) != ARCHIVE_OK)
    return make(Status::Failed, "Cannot finish extraction: " + libarchiveText(disk.get()), extracted);
  return make(Status::Ok, {}, extracted);
}

}  // namespace platform
