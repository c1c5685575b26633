#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace platform {

// Which archive formats a reader accepts.
enum class ArchiveFormat {
  Any,  // every archive format we read: zip, 7z, tar, cpio, rar, iso9660, cab, lha, xar, ar
  Zip,
  Tar,  // plain or compressed (gzip, bzip2, xz, zstd ...)
  // A zip read through its central directory only, for callers that bound the work an archive
  // may cost: moving past an entry never inflates it (a zip read as a stream has to inflate an
  // entry that gives its size only after its data just to find its end). A zip without a
  // usable central directory is refused.
  ZipByDirectory,
};

enum class ArchiveEntryType { File, Directory, Symlink, Hardlink, Other };

// One entry of an archive as stored.
struct ArchiveEntry {
  // Internal path, as UTF-8 whatever the process's locale: zip names flagged as UTF-8 and pax
  // names as stored, other zip names read in code page 437 unless their bytes are UTF-8, the
  // names of other formats as stored. Never empty.
  std::string name;
  uint64_t size = 0;  // uncompressed size; 0 when the archive does not tell
  bool sizeKnown = false;
  ArchiveEntryType type = ArchiveEntryType::File;
  int64_t modificationTime = 0;  // seconds since 1970 UTC; 0 when not stored
  std::string linkTarget;         // symlink target, or the archive path a hard link refers to
  bool encrypted = false;

  bool isDirectory() const { return type == ArchiveEntryType::Directory; }
};

// Gives passwords for encrypted entries: attempt counts from 0; false when there is no
// (further) password.
using ArchivePasswordSource = std::function<bool(unsigned attempt, std::string& password)>;

// Reads an archive through libarchive: visits the entries in stored order and reads the
// data of the current one. Use: open → nextEntry → read/readAll ... → nextEntry ...
// Errors are kept in error(); after an error the reader stays failed.
class ArchiveReader {
 public:
  ArchiveReader();
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Set before open().
  void setPasswordSource(ArchivePasswordSource source) { passwords_ = std::move(source); }
  // Set before open(). By default damaged data fails the reader. With skippable set, damaged
  // data of one entry (a wrong checksum, a missing or wrong password, an unsupported method,
  // data that does not inflate) fails only that entry: read() answers -1 and entryFailed() is
  // true, with the reason in entryError(), until the next nextEntry(), which goes on with the
  // following entry as far as the archive allows (damage to the archive itself fails the
  // reader there).
  void setEntryErrorsSkippable(bool skippable) { entryErrorsSkippable_ = skippable; }

  bool openFile(const std::string& path, ArchiveFormat format);
  // The bytes must stay alive while the reader is used.
  bool openMemory(const void* data, size_t size, ArchiveFormat format);

  // Moves to the next entry: false at the end of the archive (error() empty) or when the
  // archive is damaged (failed()). An entry whose name cannot be read, or that has none, is
  // damage: the reader fails there rather than pass over it.
  bool nextEntry(ArchiveEntry& entry);
  // Reads up to `size` bytes of the current entry's data: the count read, 0 at its end, -1 on
  // damaged data (wrong checksum, cut off, wrong password ...).
  int64_t read(void* buffer, size_t size);
  // Hands the rest of the current entry's data to `sink` piece by piece. False on damaged data
  // or when the sink returns false.
  bool readAll(const std::function<bool(const uint8_t* data, size_t size)>& sink);
  // The next block of the current entry's data as libarchive has it, with its offset in the
  // entry (sparse entries skip ranges): ARCHIVE_OK, ARCHIVE_EOF at the end, or a warning or
  // error code for damaged data. Unlike read(), leaves failed() alone.
  int readBlock(const void*& block, size_t& size, int64_t& offset);

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  bool entryFailed() const { return entryFailed_; }
  const std::string& entryError() const { return entryError_; }
  // True when the data of an encrypted entry could not be read because the password source
  // had no further password.
  bool passwordDeclined() const { return passwordDeclined_; }

  // The underlying libarchive handle and its current entry, for the extractor.
  struct archive* handle() { return archive_; }
  struct archive_entry* currentEntry() { return entry_; }
  // Records a failure found by a user of handle().
  void setFailed(const std::string& text);

 private:
  bool prepare(ArchiveFormat format);
  void takeError(const char* what);
  static const char* passphraseCallback(struct archive*, void* self);

  struct archive* archive_ = nullptr;
  struct archive_entry* entry_ = nullptr;
  ArchivePasswordSource passwords_;
  unsigned passwordAttempt_ = 0;
  std::string password_;
  bool passwordDeclined_ = false;
  unsigned entryNumber_ = 0;  // of the current entry, counted from 1, for error texts
  bool failed_ = false;
  std::string error_;
  bool entryErrorsSkippable_ = false;
  bool entryFailed_ = false;
  std::string entryError_;
};

// Lists every entry of an archive. False (with *error set when given) when the archive
// cannot be opened or is damaged; the entries read before the damage stay in `entries`.
bool listArchive(const std::string& path, ArchiveFormat format, std::vector<ArchiveEntry>& entries,
                 std::string* error = nullptr);

}  // namespace platform
