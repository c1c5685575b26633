#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/DirectoryEntry.h"
#include "common/LogInstance.h"

class IArchiveExtractListener;

// One archive to open, list and extract: 7z, zip, tar (plain or compressed) and the other
// formats the platform's archive reader knows, told apart by their content.
//
// Extraction goes through SevenZipArchiveExtractListener: every item lands below the target
// folder or nowhere (no absolute names, no "..", no links leading out, nothing written through
// a link), files appear only complete, and one bad item is reported and skipped while the
// others are still extracted; the result is true only when every item was extracted. An
// encrypted item asks the client listener for the password, and again after a wrong one.
//
// Bounded work on hostile archives: data is streamed in chunks of 64 KiB whatever sizes the
// archive declares, an item's data beyond its declared size is refused, and archives of more
// than kMaxItems items (or the limit set) are not listed or extracted further.
//
// Created for one archive path, opened at first use, listed and extracted any number of times,
// each extraction into the folder it names. Used by one thread at a time.
class SevenZipUtil : public LogInstance {
 public:
  static constexpr size_t kMaxItems = size_t{1} << 20;
  // Bytes of item names one listing keeps.
  static constexpr size_t kMaxListedNameBytes = size_t{64} << 20;

  explicit SevenZipUtil(std::string archivePath);
  SevenZipUtil(const SevenZipUtil&) = delete;
  SevenZipUtil& operator=(const SevenZipUtil&) = delete;

  // True when the file can be read as an archive (checked once; later calls answer at once).
  bool openArchive();
  // Appends one entry per item that is not a folder, in archive order: its path inside the
  // archive with "/" for "\", and its size. False (the entries read so far appended) when the
  // archive cannot be opened, is damaged or holds more than the limits.
  bool getFileList(std::vector<DirectoryEntry>& files);
  // Extracts every item below the target folder, which is created when missing. aborted: set
  // false, and true when an encrypted item got no (further) password from the listener; left
  // alone when the archive cannot be opened. Without a listener existing files are replaced.
  bool extractArchive(const std::string& targetFolder, bool& aborted, IArchiveExtractListener* listener);

  // A lower item limit than kMaxItems, for callers that know their archives are small.
  void setItemLimit(size_t limit) { itemLimit_ = limit; }

  // Of the last extraction: the items that failed ("name: reason", the first ones) and their count.
  const std::vector<std::string>& getItemErrors() const { return itemErrors_; }
  uint64_t getItemErrorCount() const { return itemErrorCount_; }

 private:
  std::string archivePath_;
  bool open_ = false;
  size_t itemLimit_ = kMaxItems;
  std::vector<std::string> itemErrors_;
  uint64_t itemErrorCount_ = 0;
};
