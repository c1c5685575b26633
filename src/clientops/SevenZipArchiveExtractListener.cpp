/*
 * Turns archive items into files, folders and links below one output folder, keeping the state of
 * a single current item between calls. getStream checks an item's name and link target, settles
 * conflicts with what is already on disk, and makes folders and links at once. For an item with
 * data it only begins a file; writeData fills it under the declared size and the byte budget, and
 * setOperationResult commits or discards it. A failure during writing is noted in itemFailure_ and
 * reported at the result, so each item yields one report. Once stopped_ is set, getStream answers
 * Stop for every further item.
 */
#include "clientops/SevenZipArchiveExtractListener.h"

#include <algorithm>
#include <utility>

#include "common/IArchiveExtractListener.h"
#include "platform/ArchivePath.h"

namespace SevenZipArchiveExtractListenerHelpers {

// The characters are overwritten before clear, because afterwards the range is empty and the fill
// would touch nothing.
void wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

}  // namespace SevenZipArchiveExtractListenerHelpers

SevenZipArchiveExtractListener::SevenZipArchiveExtractListener(std::string outputFolder)
    : outputFolder_(std::move(outputFolder)) {}

SevenZipArchiveExtractListener::~SevenZipArchiveExtractListener() {
  for (std::string& password : triedPasswords_) SevenZipArchiveExtractListenerHelpers::wipe(password);
}

bool SevenZipArchiveExtractListener::open() {
  std::string error;
  if (output_.open(outputFolder_, error)) {
    // The byte limit is read here once; a limit set later does not reach the budget.
    budget_.emplace(outputFolder_, byteLimit_);
    return true;
  }
  logError("SevenZipArchiveExtractListener::open", error);
  return false;
}

void SevenZipArchiveExtractListener::setClientListener(IArchiveExtractListener* listener) {
  clientListener_ = listener;
  // Passwords tried for the previous listener must go, or the new one giving the same password
  // would count as repeating itself.
  for (std::string& password : triedPasswords_) SevenZipArchiveExtractListenerHelpers::wipe(password);
  triedPasswords_.clear();
  passwordAborted_ = false;
}

void SevenZipArchiveExtractListener::reportItemError(const std::string& item, const std::string& reason) {
  ++errorCount_;
  const std::string text = item + ": " + reason;
  if (itemErrors_.size() < kMaxKeptItemErrors) itemErrors_.push_back(text);
  logError("SevenZipArchiveExtractListener::SetOperationResult", "Cannot extract archive item " + text);
}

// Does not raise the error count, so a caller that judges the outcome by getErrorCount has to look
// at isStopped as well.
void SevenZipArchiveExtractListener::stop(const std::string& reason) {
  stopped_ = true;
  logError("SevenZipArchiveExtractListener::GetStream", reason);
}

bool SevenZipArchiveExtractListener::mayReplace(const std::string& relative) {
  if (clientListener_ == nullptr) return true;
  const std::string path = output_.fullPath(relative);
  const int answer = clientListener_->onFileExists(path.c_str());
  if (answer > 0) return true;
  // 0 cancels the whole extraction; a negative answer keeps this file and goes on.
  if (answer == 0) {
    stop("File already exists " + path);
  } else {
    reportItemError(item_.name, "File already exists " + path);
  }
  return false;
}

SevenZipArchiveExtractListener::ItemOutput SevenZipArchiveExtractListener::getStream(
    const platform::ArchiveEntry& entry) {
  using platform::ArchiveEntryType;
  // The entry is kept because writeData and setOperationResult need its name, size and time later.
  // The reset comes before the stop check, so after Stop, Done or Skipped those two find no open
  // item and do nothing.
  item_ = entry;
  itemOpen_ = false;
  itemFailure_.clear();
  if (stopped_) return ItemOutput::Stop;
  // Devices, pipes and sockets carry no data of ours.
  if (entry.type == ArchiveEntryType::Other) return ItemOutput::Done;

  std::string relative, reason;
  if (!platform::makeSafeEntryPath(entry.name, relative, reason)) {
    reportItemError(entry.name, "refused: " + reason);
    return ItemOutput::Skipped;
  }
  if (relative.empty()) {
    if (entry.isDirectory()) return ItemOutput::Done;  // the target folder itself
    reportItemError(entry.name, "refused: names the target folder itself");
    return ItemOutput::Skipped;
  }
  // A hard link's target is converted like an item name, since makeHardlink takes two relative
  // paths; a symlink's target is only checked and then used as written.
  std::string linkRelative;
  if (entry.type == ArchiveEntryType::Symlink && !platform::isSafeLinkTarget(entry.linkTarget, reason)) {
    reportItemError(entry.name, "refused: " + reason);
    return ItemOutput::Skipped;
  }
  if (entry.type == ArchiveEntryType::Hardlink &&
      (!platform::makeSafeEntryPath(entry.linkTarget, linkRelative, reason) || linkRelative.empty())) {
    reportItemError(entry.name, "refused: hard link to " + (reason.empty() ? "the target folder itself" : reason));
    return ItemOutput::Skipped;
  }

  std::string error;
  const ArchiveOutputFolder::Existing there = output_.existing(relative);
  if (entry.isDirectory()) {
    if (there == ArchiveOutputFolder::Existing::Folder || output_.makeFolder(relative, error)) {
      ++extracted_;
      return ItemOutput::Done;
    }
    reportItemError(entry.name, error);
    return ItemOutput::Skipped;
  }
  if (there == ArchiveOutputFolder::Existing::Folder) {
    reportItemError(entry.name, "a folder stands at " + output_.fullPath(relative));
    return ItemOutput::Skipped;
  }
  // The listener is asked only about something other than a folder. A false answer has two
  // meanings: stopped_ was false on entry, so if it is true now the listener cancelled.
  if (there == ArchiveOutputFolder::Existing::Other && !mayReplace(relative))
    return stopped_ ? ItemOutput::Stop : ItemOutput::Skipped;

  bool made = false;
  switch (entry.type) {
    case ArchiveEntryType::Symlink:
      made = output_.makeSymlink(relative, entry.linkTarget, error);
      break;
    case ArchiveEntryType::Hardlink:
      made = output_.makeHardlink(relative, linkRelative, error);
      break;
    default:
      if (output_.beginFile(relative, error)) {
        // The file is not counted as extracted yet; that waits for its commit.
        itemOpen_ = true;
        itemPath_ = output_.fullPath(relative);
        return ItemOutput::Data;
      }
      break;
  }
  if (made) {
    ++extracted_;
    return ItemOutput::Done;
  }
  if (output_.diskFull()) {
    stop(error);
    return ItemOutput::Stop;
  }
  reportItemError(entry.name, error);
  return ItemOutput::Skipped;
}

bool SevenZipArchiveExtractListener::writeData(const uint8_t* data, size_t size) {
  // With 100 bytes declared and 90 written, 10 remain: a chunk of 10 passes, one of 11 fails the
  // item. The min keeps the unsigned subtraction from wrapping.
  if (!itemOpen_ || !itemFailure_.empty()) return false;
  // More data than the archive declared is damage (or a bomb): it is not written.
  if (item_.sizeKnown && size > item_.size - std::min(item_.size, output_.bytesWritten())) {
    itemFailure_ = "more data than the archive declares (" + std::to_string(item_.size) + " bytes)";
    return false;
  }
  // Charged after the size check, so a chunk refused there uses up no budget.
  if (budget_ && !budget_->take(size, item_.name)) {
    itemFailure_ = budget_->why();
    budgetSpent_ = true;
    return false;
  }
  std::string error;
  if (output_.write(data, size, error)) return true;
  itemFailure_ = error;
  return false;
}

void SevenZipArchiveExtractListener::setOperationResult(bool dataComplete, const std::string& detail) {
  if (!itemOpen_) return;
  itemOpen_ = false;
  // A reason noted by writeData comes first; the reader's detail serves only when there is none.
  if (itemFailure_.empty() && !dataComplete) itemFailure_ = detail.empty() ? "Data Error" : detail;
  if (itemFailure_.empty() && item_.sizeKnown && output_.bytesWritten() != item_.size)
    itemFailure_ = "the data ends before its declared size (" + std::to_string(item_.size) + " bytes)";
  std::string error;
  // The commit is tried only for an item without a failure, and a modification time of 0 counts as
  // none.
  if (itemFailure_.empty() && output_.commitFile(item_.modificationTime != 0, item_.modificationTime, error)) {
    ++extracted_;
    return;
  }
  // Reached by failed data and by a failed commit alike; in the second case the commit's error
  // becomes the reason.
  output_.discardFile();
  if (itemFailure_.empty()) itemFailure_ = error;
  // Nothing more could be written: the extraction ends here.
  if (output_.diskFull() || budgetSpent_) {
    stop(itemFailure_);
    return;
  }
  reportItemError(item_.name, itemFailure_);
}

bool SevenZipArchiveExtractListener::cryptoGetTextPassword(unsigned attempt, std::string& password) {
  if (clientListener_ == nullptr) {
    // Nobody to ask: the empty password, once.
    if (attempt > 0 || !triedPasswords_.empty()) return false;
    password.clear();
    // Recording the empty password makes the next question fail even if it comes as attempt 0 for
    // another item.
    triedPasswords_.emplace_back();
    return true;
  }
  std::string answer;
  if (!clientListener_->getArchivePassword(attempt, answer)) {
    passwordAborted_ = true;
    return false;
  }
  // The reader asks again only after every password given so far failed: one of them again
  // means the listener has no other.
  if (std::find(triedPasswords_.begin(), triedPasswords_.end(), answer) != triedPasswords_.end()) {
    SevenZipArchiveExtractListenerHelpers::wipe(answer);
    passwordAborted_ = true;
    return false;
  }
  // Copied before the move below, which leaves answer without a dependable value.
  password = answer;
  triedPasswords_.push_back(std::move(answer));
  return true;
}
