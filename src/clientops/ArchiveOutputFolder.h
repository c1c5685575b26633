#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The folder an archive is extracted into, and the only way its items reach the disk.
//
// Every item path is relative to the folder and is walked part by part from the folder's own
// descriptor with no-follow semantics: a link (or a file) that stands where a folder of the path
// should be fails that item, so neither a link from the archive nor one that was there before
// leads out of the folder, and nothing is written through a link. The folder itself is the
// caller's and may lie below links.
//
// Files appear only complete: the data goes to a temporary file beside its final name, which is
// renamed over the final name when the item ended well and removed when it did not. The
// temporary name is fixed per final name (".krnx_" + hash + ".tmp") and locked while in use, so a
// leftover of an extraction that died is recognised (nobody holds its lock) and taken over,
// while one that a running extraction writes is left alone.
//
// Use: open → for each item: makeFolder, makeSymlink, makeHardlink, or beginFile → write ... →
// commitFile or discardFile. One file at a time; not for use by several threads.
class ArchiveOutputFolder {
 public:
  // What stands at a path, without following a final link.
  enum class Existing { None, Folder, Other };

  ArchiveOutputFolder() = default;
  // Discards a file that was begun and not committed.
  ~ArchiveOutputFolder();
  ArchiveOutputFolder(const ArchiveOutputFolder&) = delete;
  ArchiveOutputFolder& operator=(const ArchiveOutputFolder&) = delete;

  // Creates the folder (and its parents) when missing and opens it.
  bool open(const std::string& folder, std::string& error);

  // The folder joined with a relative path, for texts and questions.
  std::string fullPath(const std::string& relative) const;
  Existing existing(const std::string& relative) const;

  // The relative paths below are "/"-separated, without empty, "." or ".." parts (others fail).
  bool makeFolder(const std::string& relative, std::string& error);
  // A symbolic link with the target as given; whatever stood at the place (not a folder) goes.
  bool makeSymlink(const std::string& relative, const std::string& target, std::string& error);
  // A second name for an item already extracted; whatever stood at the place (not a folder) goes.
  bool makeHardlink(const std::string& relative, const std::string& existingRelative, std::string& error);

  bool beginFile(const std::string& relative, std::string& error);
  bool write(const void* data, size_t size, std::string& error);
  uint64_t bytesWritten() const { return written_; }
  // Sets the modification time (seconds since 1970, when known) and renames the file into place,
  // replacing a file or link there (never a folder).
  bool commitFile(bool timeKnown, int64_t modificationTime, std::string& error);
  void discardFile();

  // A write failed for want of space (or quota): the caller stops, the next item would fail too.
  bool diskFull() const { return diskFull_; }

  // The temporary name a file of that name is written under.
  static std::string temporaryName(const std::string& leaf);

 private:
  // The folder holding the last part of the path, opened (created with create), and that part.
  // -1 with the reason in error.
  int openParent(const std::string& relative, bool create, std::string& leaf, std::string& error) const;
  // Opens the temporary file at the place, taking over a dead extraction's leftover.
  int openTemporary(int folder, const std::string& temp, std::string& error);
  bool removeAt(int folder, const std::string& leaf, std::string& error);

  std::string path_;
  int root_ = -1;

  int pendingFolder_ = -1;
  int pendingFd_ = -1;
  std::string pendingLeaf_;
  std::string pendingTemp_;
  std::string pendingPath_;
  uint64_t written_ = 0;
  bool diskFull_ = false;
};
