#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clientops/ArchiveOutputFolder.h"
#include "common/LogInstance.h"
#include "platform/ArchiveReader.h"
#include "platform/ArchiveWriteBudget.h"

class IArchiveExtractListener;

// Writes the items of one extraction to disk and answers the archive reader's questions: where
// an item goes, whether an existing file may be replaced, and the password. SevenZipUtil drives
// it item by item: getStream, then for an item with data writeData ... and setOperationResult.
//
// One bad item is reported and skipped, and the others are still extracted: a name that is
// absolute or has "..", a link that leads out, a place where a link or file stands in the way,
// data that fails its check or cannot be written. Each is logged as an error and counted; the
// extraction then ends as failed. Only a cancel by the listener, a missing password, a full
// disk and the end of the bytes one extraction may write (the byte limit, and the free room of
// the target when the extraction began, counted as the data is written) end it early.
//
// Used by one thread; the listener's questions come on it.
class SevenZipArchiveExtractListener : public LogInstance {
 public:
  // What getStream decided for an item.
  enum class ItemOutput {
    Data,     // the item's data follows: writeData ..., then setOperationResult
    Done,     // a folder or a link, already made; or nothing to make
    Skipped,  // reported and skipped
    Stop,     // the extraction ends (the listener cancelled, or the disk is full)
  };

  // Texts of failed items kept for getItemErrors; the count goes on beyond them.
  static constexpr size_t kMaxKeptItemErrors = 1000;

  explicit SevenZipArchiveExtractListener(std::string outputFolder);
  // Overwrites the passwords before their memory goes back.
  ~SevenZipArchiveExtractListener();
  SevenZipArchiveExtractListener(const SevenZipArchiveExtractListener&) = delete;
  SevenZipArchiveExtractListener& operator=(const SevenZipArchiveExtractListener&) = delete;

  // The most bytes the extraction writes in all (none when not set); before open().
  void setByteLimit(uint64_t limit) { byteLimit_ = limit; }
  // Creates and opens the output folder; false (logged) when it cannot.
  bool open();
  // The listener asked about existing files and passwords, or none: then existing files are
  // replaced and an encrypted item is tried with the empty password only. Restarts the
  // password attempts.
  void setClientListener(IArchiveExtractListener* listener);

  ItemOutput getStream(const platform::ArchiveEntry& entry);
  // Data of the current item; false when the item failed (it is then reported at its result).
  bool writeData(const uint8_t* data, size_t size);
  // The end of the current item: its data was read completely, or not (detail says why).
  void setOperationResult(bool dataComplete, const std::string& detail);
  // The password for attempt number `attempt` (0 first). False when there is none: the
  // listener gave none, or gave one already tried (it has no other).
  bool cryptoGetTextPassword(unsigned attempt, std::string& password);

  // The listener gave no (further) password for an encrypted item: the extraction is aborted.
  bool isPasswordAborted() const { return passwordAborted_; }
  bool isStopped() const { return stopped_; }
  uint64_t getErrorCount() const { return errorCount_; }
  // "path: reason" of the first kMaxKeptItemErrors failed items, in archive order.
  const std::vector<std::string>& getItemErrors() const { return itemErrors_; }
  // Items written (files, folders, links).
  uint64_t getExtractedCount() const { return extracted_; }

  // Reports an item that failed, for reasons found by the caller (the reader's own damage).
  void reportItemError(const std::string& item, const std::string& reason);

 private:
  // Replacing what stands at the place: true to go on, false when the item is skipped or the
  // extraction stopped (both reported).
  bool mayReplace(const std::string& relative);
  void stop(const std::string& reason);

  std::string outputFolder_;
  ArchiveOutputFolder output_;
  IArchiveExtractListener* clientListener_ = nullptr;

  // The current item.
  platform::ArchiveEntry item_;
  std::string itemPath_;
  bool itemOpen_ = false;
  std::string itemFailure_;

  uint64_t byteLimit_ = UINT64_MAX;
  std::optional<platform::ArchiveWriteBudget> budget_;  // from open()
  bool budgetSpent_ = false;

  uint64_t errorCount_ = 0;
  uint64_t extracted_ = 0;
  std::vector<std::string> itemErrors_;
  bool stopped_ = false;

  std::vector<std::string> triedPasswords_;
  bool passwordAborted_ = false;
};
