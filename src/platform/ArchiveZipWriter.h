#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Writes a zip archive through the toolkit's zip streams (deflate at the given level).
//
// Call order: open → any number of (beginEntry, write...) or addFile → close.
// The archive is written under a temporary name beside the target and renamed to the target
// only by a successful close(), so a failed write never leaves a half-written zip under the
// final name. Destroying a writer that was not closed discards what it wrote.
class ArchiveZipWriter {
 public:
  // Entries and archives from this size on need the 64-bit zip extensions. Sizes are not
  // known in advance while an entry is written, so the decision is taken when opening.
  static constexpr uint64_t kZip64Threshold = 0xFFFFFFFFull - (64ull << 20);

  explicit ArchiveZipWriter(int level = 1);
  ~ArchiveZipWriter();
  ArchiveZipWriter(const ArchiveZipWriter&) = delete;
  ArchiveZipWriter& operator=(const ArchiveZipWriter&) = delete;

  // Starts the archive. zip64: write the 64-bit size fields, needed when an entry or the
  // archive can reach 4 GiB.
  bool open(const std::string& zipPath, bool zip64);
  // Starts the archive right under zipPath, for owners that keep their own temporary name:
  // the file must not exist yet (it is never overwritten), close() completes it in place and
  // discard() closes it and leaves it there.
  bool openInPlace(const std::string& zipPath, bool zip64);
  // Starts a new entry (the previous one is finished). modified: seconds since 1970 UTC,
  // stored in local time as zip does.
  bool beginEntry(const std::string& name, std::time_t modified);
  bool write(const void* data, size_t size);
  // Finishes the current entry, so that all its bytes have reached the file (position()).
  bool endEntry();
  // One entry holding the whole of sourcePath, finished; false when it cannot be read
  // completely.
  bool addFile(const std::string& entryName, const std::string& sourcePath, std::time_t modified);
  // Copies every entry of the zip at sourcePath as it is stored (no recompression), then its
  // archive comment; with `keep`, only the entries whose names (with "/" separators) it
  // accepts. False when the source cannot be read to its end.
  bool copyEntriesFrom(const std::string& sourcePath,
                       const std::function<bool(const std::string& name)>& keep = nullptr);
  // Finishes the archive and moves it to its final name; false (and nothing under the final
  // name) when anything failed since open().
  bool close();
  // Drops the unfinished archive.
  void discard();

  // Whether an archive is open and nothing has failed since open().
  bool isGood() const { return streams_ != nullptr && !failed_; }
  // Bytes that have reached the archive file so far once endEntry() or addFile() returned
  // (entry data still in the compressor is not counted); 0 when no archive is open.
  uint64_t position() const;

  // Text of the first failure.
  const std::string& error() const { return error_; }

 private:
  struct Streams;
  bool fail(const std::string& text);
  bool start(int fd, const std::string& zipPath, bool zip64);

  int level_;
  std::string finalPath_;
  std::string tempPath_;
  std::unique_ptr<Streams> streams_;
  bool inPlace_ = false;
  bool failed_ = false;
  std::string error_;
};

}  // namespace platform
