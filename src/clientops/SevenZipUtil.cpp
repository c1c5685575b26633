#include "clientops/SevenZipUtil.h"

#include <algorithm>
#include <utility>

#include "clientops/SevenZipArchiveExtractListener.h"
#include "common/HiddenSettings.h"
#include "platform/ArchiveReader.h"

namespace SevenZipUtilHelpers {

constexpr size_t kChunkSize = 64 * 1024;

}  // namespace SevenZipUtilHelpers

SevenZipUtil::SevenZipUtil(std::string archivePath) : archivePath_(std::move(archivePath)) {}

bool SevenZipUtil::openArchive() {
  if (open_) return true;
  platform::ArchiveReader reader;
  if (!reader.openFile(archivePath_, platform::ArchiveFormat::Any)) {
    logError("SevenZipUtil::openArchive", "Can not open file as archive " + archivePath_ + " (" + reader.error() + ")");
    return false;
  }
  open_ = true;
  return true;
}

bool SevenZipUtil::getFileList(std::vector<DirectoryEntry>& files) {
  if (!openArchive()) return false;
  platform::ArchiveReader reader;
  if (!reader.openFile(archivePath_, platform::ArchiveFormat::Any)) {
    logError("SevenZipUtil::getFileList", "Can not open file as archive " + archivePath_ + " (" + reader.error() + ")");
    return false;
  }
  platform::ArchiveEntry entry;
  size_t items = 0;
  size_t nameBytes = 0;
  while (reader.nextEntry(entry)) {
    nameBytes += entry.name.size();
    if (++items > itemLimit_ || nameBytes > kMaxListedNameBytes) {
      logError("SevenZipUtil::getFileList", "Archive " + archivePath_ + " holds more than " +
                                                std::to_string(itemLimit_) + " items or " +
                                                std::to_string(kMaxListedNameBytes) + " bytes of names");
      return false;
    }
    if (entry.isDirectory()) continue;
    DirectoryEntry file;
    file.name = std::move(entry.name);
    std::replace(file.name.begin(), file.name.end(), '\\', '/');
    file.size = entry.size;
    file.lastWriteTime = entry.modificationTime;
    files.push_back(std::move(file));
  }
  if (reader.failed()) {
    logError("SevenZipUtil::getFileList", "Cannot list archive " + archivePath_ + ": " + reader.error());
    return false;
  }
  return true;
}

bool SevenZipUtil::extractArchive(const std::string& targetFolder, bool& aborted, IArchiveExtractListener* listener) {
  itemErrors_.clear();
  itemErrorCount_ = 0;
  if (!openArchive()) return false;
  aborted = false;

  SevenZipArchiveExtractListener items(targetFolder);
  items.setLogParent(this);
  items.setClientListener(listener);
  items.setByteLimit(getArchiveExtractLimitBytes());
  auto finish = [&](bool ok) {
    itemErrors_ = items.getItemErrors();
    itemErrorCount_ = items.getErrorCount();
    if (!ok || itemErrorCount_ > 0)
      logError("SevenZipUtil::extractArchive", "Cannot extract archive. " + archivePath_ + ": " +
                                                   std::to_string(itemErrorCount_) + " items failed");
    return ok && itemErrorCount_ == 0;
  };
  if (!items.open()) return finish(false);

  platform::ArchiveReader reader;
  reader.setEntryErrorsSkippable(true);
  reader.setPasswordSource(
      [&items](unsigned attempt, std::string& password) { return items.cryptoGetTextPassword(attempt, password); });
  if (!reader.openFile(archivePath_, platform::ArchiveFormat::Any)) {
    logError("SevenZipUtil::extractArchive", "Can not open file as archive " + archivePath_ + " (" + reader.error() + ")");
    return finish(false);
  }

  std::vector<uint8_t> chunk(SevenZipUtilHelpers::kChunkSize);
  platform::ArchiveEntry entry;
  size_t count = 0;
  while (reader.nextEntry(entry)) {
    if (++count > itemLimit_) {
      logError("SevenZipUtil::extractArchive",
               "Archive " + archivePath_ + " holds more than " + std::to_string(itemLimit_) + " items");
      return finish(false);
    }
    const SevenZipArchiveExtractListener::ItemOutput output = items.getStream(entry);
    if (output == SevenZipArchiveExtractListener::ItemOutput::Stop) return finish(false);
    if (output != SevenZipArchiveExtractListener::ItemOutput::Data) continue;
    bool complete = false;
    for (;;) {
      const int64_t n = reader.read(chunk.data(), chunk.size());
      if (n == 0) complete = true;
      if (n <= 0 || !items.writeData(chunk.data(), static_cast<size_t>(n))) break;
    }
    if (items.isPasswordAborted()) {
      items.setOperationResult(false, "no password");
      logError("SevenZipUtil::extractArchive", "Abort archive axtraction.");
      aborted = true;
      finish(false);
      return false;
    }
    items.setOperationResult(complete, reader.entryError());
    if (items.isStopped()) return finish(false);
  }
  if (reader.failed()) {
    // Damage to the archive itself: what follows it cannot be reached.
    items.reportItemError(archivePath_, reader.error());
    return finish(false);
  }
  return finish(true);
}
