// Archive helpers of CommonFunc over the platform's archive reader, extractor and zip writer.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>

#include "common/ChunkedByteBuffer.h"
#include "common/ClientLogHandler.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/HiddenSettings.h"
#include "common/IArchiveExtractListener.h"
#include "platform/ArchiveExtractor.h"
#include "platform/ArchiveReader.h"
#include "platform/ArchiveWriteBudget.h"
#include "platform/ArchiveZipWriter.h"
#include "platform/Clock.h"

namespace {

using platform::ArchiveEntry;
using platform::ArchiveFormat;
using platform::ArchiveReader;

std::atomic<unsigned> g_extractCounter{0};

// The part after the last "/" or "\", or the whole text.
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part after the last "/" or "\" when something follows it, else the whole name.
std::string entryBaseName(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
}

// Fills exactly `size` bytes from the current entry.
bool readExactly(ArchiveReader& reader, uint8_t* data, uint64_t size) {
  while (size > 0) {
    int64_t n = reader.read(data, static_cast<size_t>(std::min<uint64_t>(size, 1u << 30)));
    if (n <= 0) return false;
    data += n;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

// The entry's data must end where its header says: reading on past it gives nothing, and
// that last read is where the reader checks the entry's checksum.
bool atEntryEnd(ArchiveReader& reader) {
  uint8_t probe;
  return reader.read(&probe, 1) == 0;
}

// Writes the current entry's data to `target` through a temporary file beside it, which
// takes the target's name only when all data was read and written, and within the bytes one
// extraction may write.
bool writeEntryToFile(ArchiveReader& reader, const ArchiveEntry& entry, const std::string& target) {
  std::string parent;
  if (CommonFunc::getParentDirectory(target, parent) && !parent.empty()) CommonFunc::createDirectories(parent);
  platform::ArchiveWriteBudget budget(parent.empty() ? "." : parent, getArchiveExtractLimitBytes());
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = target + ".part" + std::to_string(::getpid()) + "_" + std::to_string(g_extractCounter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = reader.readAll([fd, &budget, &entry](const uint8_t* data, size_t size) {
    if (!budget.take(size, entry.name)) return false;
    while (size > 0) {
      ssize_t n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  });
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

bool extractOneEntry(const std::string& archive, ArchiveFormat format, const std::string& entryName,
                     const std::string& targetFile, int32_t expectedSize) {
  ArchiveReader reader;
  if (!reader.openFile(archive, format)) return false;
  ArchiveEntry entry;
  while (reader.nextEntry(entry)) {
    int64_t size = expectedSize == -1 ? -1 : static_cast<int64_t>(entry.size);
    bool nameMatches = entry.name == entryName || entryBaseName(entry.name) == entryName;
    if (nameMatches && static_cast<int64_t>(expectedSize) == size) return writeEntryToFile(reader, entry, targetFile);
  }
  return false;
}

// Opens a zip and moves to the entry of exactly that name.
bool findZipEntry(ArchiveReader& reader, const std::string& zip, const std::string& entryName, ArchiveEntry& entry) {
  if (!CommonFunc::pathExists(zip)) return false;
  if (!reader.openFile(zip, ArchiveFormat::Zip)) return false;
  while (reader.nextEntry(entry))
    if (entry.name == entryName) return true;
  return false;
}

// Extracts the (selected) entries of a zip below the folder, creating it first.
bool unzipSelected(const std::string& zip, std::string targetFolder,
                   std::function<bool(const ArchiveEntry&)> select) {
  if (!CommonFunc::pathExists(zip)) return false;
  appendPathSeparator(targetFolder);
  if (!CommonFunc::createDirectories(targetFolder)) return false;
  platform::ArchiveExtractOptions options;
  options.format = ArchiveFormat::Zip;
  options.select = std::move(select);
  options.maxTotalBytes = getArchiveExtractLimitBytes();
  return platform::extractArchive(zip, targetFolder, options).ok();
}

// Steps shared by the two extractions of any archive: the archive must exist and the target
// folder is created when missing.
bool prepareExtraction(const std::string& archive, std::string& targetFolder) {
  if (!CommonFunc::pathExists(archive)) return false;
  appendPathSeparator(targetFolder);
  bool isFolder = false;
  return (CommonFunc::pathExists(targetFolder, &isFolder) && isFolder) || CommonFunc::createDirectories(targetFolder);
}

bool extractWithListener(const std::string& archive, const std::string& targetFolder, bool& aborted,
                         IArchiveExtractListener* listener, std::string* why = nullptr) {
  platform::ArchiveExtractOptions options;
  options.maxTotalBytes = getArchiveExtractLimitBytes();
  if (listener) {
    options.allowOverwrite = [listener](const std::string& path) { return listener->onFileExists(path.c_str()) > 0; };
    options.passwords = [listener](unsigned attempt, std::string& password) {
      return listener->getArchivePassword(attempt, password);
    };
  }
  platform::ArchiveExtractResult result = platform::extractArchive(archive, targetFolder, options);
  if (why != nullptr) *why = result.message;
  // The texts are the ones hosts and support know from the log; the detail follows them.
  switch (result.status) {
    case platform::ArchiveExtractStatus::Ok:
      aborted = false;
      return true;
    case platform::ArchiveExtractStatus::OpenFailed:
      ClientLogHandler::log(LogLevel::Error, "SevenZipUtil::openArchive",
                            "Can not open file as archive " + archive + " (" + result.message + ")");
      return false;
    case platform::ArchiveExtractStatus::Aborted:
      aborted = true;
      ClientLogHandler::log(LogLevel::Error, "SevenZipUtil::extractArchive", "Abort archive axtraction.");
      return false;
    default:
      aborted = false;
      ClientLogHandler::log(LogLevel::Error, "SevenZipUtil::extractArchive",
                            "Cannot extract archive. " + result.message);
      return false;
  }
}

}  // namespace

bool CommonFunc::extractArchive(const std::string& archive, std::string targetFolder, bool& aborted, int32_t,
                                IArchiveExtractListener* listener, std::string* why) {
  if (!prepareExtraction(archive, targetFolder)) {
    if (why != nullptr) *why = "the archive is missing or its target folder cannot be created";
    return false;
  }
  return extractWithListener(archive, targetFolder, aborted, listener, why);
}

bool CommonFunc::extractArchiveWithFileList(const std::string& archive, std::string targetFolder, bool& aborted,
                                            std::vector<DirectoryEntry>& files, int32_t,
                                            IArchiveExtractListener* listener) {
  if (!prepareExtraction(archive, targetFolder)) return false;
  std::vector<DirectoryEntry> listed = getArchiveFileList(archive);
  files.insert(files.end(), listed.begin(), listed.end());
  return extractWithListener(archive, targetFolder, aborted, listener);
}

std::vector<DirectoryEntry> CommonFunc::getArchiveFileList(const std::string& archive) {
  std::vector<DirectoryEntry> files;
  if (!pathExists(archive)) return files;
  std::vector<ArchiveEntry> entries;
  if (!platform::listArchive(archive, ArchiveFormat::Any, entries)) {
    ClientLogHandler::log(LogLevel::Error, "SevenZipUtil::openArchive", "Can not open file as archive " + archive);
    return files;
  }
  for (const ArchiveEntry& entry : entries) {
    if (entry.isDirectory()) continue;
    DirectoryEntry file;
    file.name = entry.name;
    std::replace(file.name.begin(), file.name.end(), '\\', '/');
    file.size = entry.size;
    files.push_back(file);
  }
  return files;
}

bool CommonFunc::unzipFile(const std::string& zip, const std::string& entryName, const std::string& targetFile,
                           int32_t expectedSize) {
  return extractOneEntry(zip, ArchiveFormat::Zip, entryName, targetFile, expectedSize);
}

bool CommonFunc::untarFile(const std::string& tar, const std::string& entryName, const std::string& targetFile,
                           int32_t expectedSize) {
  return extractOneEntry(tar, ArchiveFormat::Tar, entryName, targetFile, expectedSize);
}

bool CommonFunc::unzipAll(const std::string& zip, std::string targetFolder) {
  return unzipSelected(zip, std::move(targetFolder), nullptr);
}

bool CommonFunc::unzipMatchingEntries(const std::string& zip, const std::string& pattern, std::string targetFolder) {
  return unzipSelected(zip, std::move(targetFolder),
                       [&pattern](const ArchiveEntry& entry) { return entry.name.find(pattern) != std::string::npos; });
}

bool CommonFunc::readZipEntryToBuffer(const std::string& zip, const std::string& entryName,
                                      std::vector<uint8_t>& buffer) {
  ArchiveReader reader;
  ArchiveEntry entry;
  if (!findZipEntry(reader, zip, entryName, entry)) return false;
  // The size comes from the archive: the buffer grows with the data that is really there
  // instead of trusting it for one allocation.
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(std::min<uint64_t>(entry.size, 64u << 20)));
  if (!reader.readAll([&data](const uint8_t* bytes, size_t size) {
        data.insert(data.end(), bytes, bytes + size);
        return true;
      }))
    return false;
  if (entry.sizeKnown && data.size() != entry.size) return false;
  buffer.swap(data);
  return true;
}

bool CommonFunc::readZipEntryToByteBuffer(const std::string& zip, const std::string& entryName,
                                          ChunkedByteBuffer& cache) {
  ArchiveReader reader;
  ArchiveEntry entry;
  if (!findZipEntry(reader, zip, entryName, entry)) return false;
  cache.clear();
  // Each piece is read straight into the cache's last chunk, at most a chunk's capacity at a
  // time. A zip that does not store the size (rare) is read until its data ends.
  if (!entry.sizeKnown) {
    std::vector<uint8_t> bytes(1 << 20);
    for (;;) {
      int64_t n = reader.read(bytes.data(), bytes.size());
      if (n < 0) return false;
      if (n == 0) return true;
      cache.reserve(static_cast<uint64_t>(n));
      size_t before = cache.getChunkSize(cache.getChunkCount() - 1);
      cache.grow(static_cast<uint64_t>(n));
      std::memcpy(cache.getLastData() + before, bytes.data(), static_cast<size_t>(n));
    }
  }
  uint64_t remaining = entry.size;
  while (remaining > 0) {
    uint64_t piece = std::min(cache.getLastCapacity(), remaining);
    if (piece == 0) return false;
    cache.reserve(piece);
    size_t before = cache.getChunkSize(cache.getChunkCount() - 1);
    cache.grow(piece);
    if (!readExactly(reader, cache.getLastData() + before, piece)) return false;
    remaining -= piece;
  }
  return atEntryEnd(reader);
}

std::vector<DirectoryEntry> CommonFunc::getZipImageFolders(const std::string& zip) {
  static const std::string kImagePrefix = "etc/DU2Zuz_";
  std::vector<DirectoryEntry> folders;
  if (!pathExists(zip)) return folders;
  ArchiveReader reader;
  if (!reader.openFile(zip, ArchiveFormat::Zip)) return folders;
  std::set<std::string> names;
  ArchiveEntry entry;
  while (reader.nextEntry(entry)) {
    size_t at = entry.name.find(kImagePrefix);
    if (at == std::string::npos) continue;
    // The folder ends at the first "/" from the prefix's last "_" on.
    size_t slash = entry.name.find('/', at + kImagePrefix.size() - 1);
    names.insert(slash == std::string::npos ? entry.name : entry.name.substr(0, slash));
  }
  if (reader.failed()) return folders;
  for (const std::string& name : names) {
    DirectoryEntry folder;
    folder.name = name;
    folder.isDirectory = true;
    folders.push_back(folder);
  }
  return folders;
}

std::vector<DirectoryEntry> CommonFunc::getZipFilesOfSplitArchive(const std::vector<DirectoryEntry>& entries) {
  std::vector<DirectoryEntry> firstParts;
  for (const DirectoryEntry& entry : entries) {
    if (entry.name.find(".zip") == std::string::npos) continue;
    if (entry.name.find("_#") != std::string::npos) {
      // The part number follows the first "#".
      long part = std::strtol(entry.name.c_str() + entry.name.find('#') + 1, nullptr, 10);
      if (part != 1) continue;
    }
    firstParts.push_back(entry);
  }
  return firstParts;
}

bool CommonFunc::zipFile(const std::string& file, const std::string& zip) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  platform::ArchiveZipWriter writer(1);
  bool zip64 = static_cast<uint64_t>(st.st_size) >= platform::ArchiveZipWriter::kZip64Threshold;
  if (!writer.open(zip, zip64)) return false;
  std::time_t now = std::chrono::system_clock::to_time_t(platform::clock().systemNow());
  if (!writer.addFile(baseName(file), file, now)) return false;  // the writer drops the zip
  return writer.close();
}
