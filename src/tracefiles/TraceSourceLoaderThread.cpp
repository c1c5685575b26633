#include "tracefiles/TraceSourceLoaderThread.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>

#include "common/CommonFunc.h"
#include "download/DownloadFileTask.h"
#include "download/FTPClientPool.h"
#include "tracefiles/LSSFileFunctions.h"
#include "tracefiles/QDTraceFileLoader.h"
#include "tracefiles/TraceBlockFile.h"
#include "tracefiles/TraceCacheEntry.h"
#include "tracefiles/TraceFileFormat.h"
#include "tracefiles/TraceSource.h"

namespace {

constexpr char kLoaderLoad[] = "TraceSource::LoadQdtFile::load";
// A loader lives for one file: reading, unpacking and a transfer client need a small part of
// the system's 8 MiB. A stack this size comes from the C library's cache of stacks again, where
// one of the full size is mapped and cleared afresh for every file of every source.
constexpr size_t kLoaderStackSize = size_t{1} << 20;

bool loaderStartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TraceSourceLoaderThread::TraceSourceLoaderThread(TraceCacheEntry& entry, TraceSource& source, int entryIndex)
    : LogInstance(&source), entry_(entry), source_(source) {
  block_ = source.takeNextBlock(entryIndex);
  if (block_ == nullptr) return;
  setStackSize(kLoaderStackSize);
  if (start() != 0) {
    // No thread: the file counts as unreadable, so the source stops at it instead of waiting.
    source_.fatal_.add(TraceSource::kUnknownError, block_->FileName);
    entry_.block = block_;
    entry_.reader.setAtEnd(true);
    return;
  }
  std::unique_lock<std::mutex> lock(startedMutex_);
  startedChanged_.wait(lock, [this] { return started_; });
}

TraceSourceLoaderThread::~TraceSourceLoaderThread() { join(); }

void TraceSourceLoaderThread::threadCode() {
  entry_.reader.lock();
  {
    std::lock_guard<std::mutex> lock(startedMutex_);
    started_ = true;
  }
  startedChanged_.notify_all();
  load();
  entry_.reader.unlock();
}

void TraceSourceLoaderThread::giveUp() {
  entry_.bytes.clearKeepingChunks();
  entry_.reader.setPosition(0, true);
  entry_.reader.setAtEnd(true);
}

void TraceSourceLoaderThread::load() {
  if (block_ == nullptr) return;
  const bool lss = block_->isLssBlock();
  std::string reference;
  try {
    // An LSS block's file ID in decimal; any other block's path (local, or on the logger).
    reference = block_->getLssFileId();
  } catch (const std::exception&) {
    reference = block_->FileName;
  }
  const std::string display = lss ? block_->FileName + " (File-ID " + reference + ")" : reference;
  entry_.reader.setFileName(display);
  entry_.reader.setTraceBlock(block_);
  entry_.block = block_;
  entry_.loaded = false;
  entry_.bytes.clearKeepingChunks();
  try {
    const bool loaded = block_->getLssFlag() ? loadFromLogger(reference, display) : loadLocal(reference, display);
    if (loaded) checkAndPosition(display);
  } catch (...) {
    // Nothing leaves the thread: the file counts as unreadable and the source stops at it.
    source_.fatal_.add(TraceSource::kUnknownError, display);
  }
}

bool TraceSourceLoaderThread::loadFromLogger(const std::string& reference, const std::string& display) {
  const bool lss = block_->isLssBlock();
  const std::string& url = lss ? source_.sfpUrl_ : source_.ftpUrl_;
  logInfo(kLoaderLoad, "Load QDT file from module (" + source_.moduleName_ + "): Read " + url + display);
  int result = DownloadFileTask::kResultOk;
  std::string taskText;
  bool rejected = false;
  {
    FTPClientPool::Lease client;
    if (source_.pool_ != nullptr) {
      const std::string& address = source_.settings_.getHostAddress();
      client = lss ? source_.pool_->acquireSFPClient(address) : source_.pool_->acquireFTPClient(address);
    }
    if (!client) {
      // No client for this logger (none connected, or the pool has been shut down).
      result = TraceSource::kNoFtpConnection;
    } else {
      for (int attempts = 1;; ++attempts) {
        DownloadFileTask task(reference, client.get(), *block_, this);
        if (source_.stateListener_ != nullptr) task.addListener(source_.stateListener_);
        result = task.downloadFile(entry_.bytes);
        taskText = task.getErrorText();
        if (result != DownloadFileTask::kResultOk) break;
        if (!loaderStartsWith(block_->FilePath.str(), "lss")) break;
        const int32_t check = LSSFileFunctions::checkDownloadedFile(*block_, entry_.bytes);
        if (check == LSSFileFunctions::kRingBufferOverwritten) {
          rejected = true;
          break;
        }
        if (check == LSSFileFunctions::kChecksumMismatch) {
          if (attempts == 1) continue;
          result = TraceSource::kChecksumError;
        }
        break;
      }
    }
  }
  if (rejected) result = TraceSource::kFileNotFound;
  if (result != DownloadFileTask::kResultOk) {
    recordDownloadResult(result, reference, display, taskText);
    if (result != TraceSource::kChecksumError) {
      giveUp();
      return false;
    }
  }
  if (CommonFunc::endsWith(reference, ".gz", true) && entry_.bytes.getSize() > 4) return unpackGzip(display);
  return true;
}

void TraceSourceLoaderThread::recordDownloadResult(int result, const std::string& reference,
                                                   const std::string& display, const std::string& taskText) {
  switch (result) {
    case TraceSource::kNoFtpConnection:
    case TraceSource::kBadAllocation:
      source_.fatal_.add(result, reference);
      break;
    case TraceSource::kUnhandledException:
      source_.fatal_.add(result, taskText);
      break;
    default:
      source_.errors_.add(result, display);
      break;
  }
}

namespace {

// Copies the loader's whole content into the buffer in pieces that fill its chunks. False when
// a read delivers nothing before the end.
bool loaderCopyAll(QDTraceFileLoader& loader, MemoryCache& bytes) {
  uint64_t remaining = loader.getSize();
  while (remaining > 0) {
    if (bytes.getFreeSpace() == 0) bytes.appendNextVector();
    const uint64_t piece = std::min(remaining, bytes.getFreeSpace());
    uint8_t* at = bytes.getWritePointer();
    bytes.grow(piece);
    const uint64_t got = loader.read(at, piece);
    // Only the bytes read stay, so the buffer holds the file's bytes and nothing else.
    if (got < piece) bytes.resize(bytes.getSize() - (piece - got));
    if (got == 0) return false;
    remaining -= got;
  }
  // The size of compressed data is measured up to where it breaks off; one more read meets
  // the break, so damaged data is not taken for a whole file.
  uint8_t probe = 0;
  if (loader.read(&probe, 1) != 0) return false;
  return !loader.hasReadError();
}

}  // namespace

bool TraceSourceLoaderThread::unpackGzip(const std::string& display) {
  const std::string base = CommonFunc::getUniqueFileName(source_.tempDir_, "qv_", "");
  const std::string packed = base + ".gz";
  bool ok = false;
  {
    std::ofstream out(packed, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < entry_.bytes.getChunkCount(); ++i) {
      out.write(reinterpret_cast<const char*>(entry_.bytes.getChunkData(i)),
                static_cast<std::streamsize>(entry_.bytes.getChunkSize(i)));
    }
    ok = static_cast<bool>(out);
  }
  QDTraceFileLoader loader;
  if (ok && loader.open(packed, -1)) {
    entry_.bytes.clearKeepingChunks();
    ok = loaderCopyAll(loader, entry_.bytes);
  } else {
    ok = false;
  }
  loader.close();
  std::remove(packed.c_str());
  std::remove(base.c_str());
  if (!ok) {
    source_.fatal_.add(TraceSource::kFailedToRead, display);
    giveUp();
  }
  return ok;
}

bool TraceSourceLoaderThread::loadLocal(const std::string& reference, const std::string& display) {
  logInfo(kLoaderLoad, "Load local QDT file from module (" + source_.moduleName_ + "): " + reference);
  QDTraceFileLoader loader;
  // Below the block's set, never through a link: the names come from its database.
  TraceBlockFile file;
  std::string reason;
  if (!TraceBlockFile::locate(*block_, file, reason) || !file.open(loader)) {
    if (!reason.empty()) logError(kLoaderLoad, "Refused block file " + reference + ": " + reason);
    source_.errors_.add(TraceSource::kFailedToRead, display);
    giveUp();
    return false;
  }
  if (!loaderCopyAll(loader, entry_.bytes)) {
    source_.fatal_.add(TraceSource::kFailedToRead, display);
    loader.close();
    giveUp();
    return false;
  }
  if (loaderStartsWith(block_->FilePath.str(), "lss") && !LSSFileFunctions::validateChecksum(entry_.bytes, *block_)) {
    source_.errors_.add(TraceSource::kChecksumError, display);
  }
  loader.close();
  return true;
}

void TraceSourceLoaderThread::checkAndPosition(const std::string& display) {
  QdtFileCache& reader = entry_.reader;
  // The reader keeps the chunk it last looked at; the buffer has been filled since.
  reader.setPosition(0, true);
  if (!reader.checkHeader()) {
    if (!entry_.bytes.isEmpty()) source_.errors_.add(TraceSource::kInvalidFile, display);
    giveUp();
    return;
  }
  const uint32_t version = TraceFileFormat::makeVersion(reader.getVersion());
  const bool known = reader.isExtended() ? TraceFileFormat::isKnownXqdtVersion(version)
                                         : TraceFileFormat::isKnownQdtVersion(version);
  if (!known) {
    giveUp();
    source_.fatal_.add(TraceSource::kIncompatibleVersion, display);
    return;
  }
  const size_t headerSize = reader.getHeaderSize();
  reader.setPosition(headerSize, true);
  reader.setProcessedBytes(headerSize);
  if (!reader.readHeaderRecords(source_.startOffsets_, source_.channelMap_)) {
    source_.fatal_.add(TraceSource::kInvalidHeaderRecords, display);
    return;
  }
  entry_.loaded = true;
}
