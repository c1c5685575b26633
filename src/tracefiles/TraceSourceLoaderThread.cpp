#include "tracefiles/TraceSourceLoaderThread.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>

#include "common/CommonFunc.h"
#include "download/DownloadFileTask.h"
#include "download/FTPClientPool.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageIds.h"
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

// Plain local files from this size on are given back once their beginning is in: the source
// starts on that while the rest comes, and the rest comes in pieces of kLoaderPiece.
constexpr uint64_t kLoaderEarlyFrom = uint64_t{1} << 20;
constexpr uint64_t kLoaderBeginning = uint64_t{256} << 10;
constexpr uint64_t kLoaderPiece = uint64_t{1} << 20;

// Beginnings of files being read now, by all loaders of the process: the rest of any file waits
// for them, so that every source can start before any source's rest takes the processor.
struct LoaderBeginnings {
  std::mutex mutex;
  std::condition_variable done;
  size_t pending = 0;
};
LoaderBeginnings& loaderBeginnings() {
  static LoaderBeginnings beginnings;
  return beginnings;
}

// Counts one beginning as pending while it lives.
class LoaderBeginning {
 public:
  LoaderBeginning() {
    std::lock_guard<std::mutex> lock(loaderBeginnings().mutex);
    ++loaderBeginnings().pending;
  }
  ~LoaderBeginning() {
    {
      std::lock_guard<std::mutex> lock(loaderBeginnings().mutex);
      --loaderBeginnings().pending;
    }
    loaderBeginnings().done.notify_all();
  }
  LoaderBeginning(const LoaderBeginning&) = delete;
  LoaderBeginning& operator=(const LoaderBeginning&) = delete;
};

void loaderWaitForBeginnings() {
  LoaderBeginnings& beginnings = loaderBeginnings();
  std::unique_lock<std::mutex> lock(beginnings.mutex);
  beginnings.done.wait(lock, [&beginnings] { return beginnings.pending == 0; });
}

bool loaderIsLeadingId(uint16_t id) {
  return id == MSGID_FILETIME || id == MSGID_TIMEZONE || id == MSGID_SYSTEMMESSAGE ||
         id == MSGID_CONFIGURATIONDATA || id == MSGID_TESTTOOLS;
}

}  // namespace

TraceSourceLoaderThread::TraceSourceLoaderThread(TraceCacheEntry& entry, TraceSource& source, int entryIndex)
    : LogInstance(&source), entry_(entry), source_(source), index_(entryIndex) {
  block_ = source.takeNextBlock(entryIndex);
  if (block_ == nullptr) return;
  source_.noteLoaderMade(index_);
  setStackSize(kLoaderStackSize);
  if (start() != 0) {
    // No thread: the file counts as unreadable, so the source stops at it instead of waiting.
    source_.fatal_.add(TraceSource::kUnknownError, block_->FileName);
    entry_.block = block_;
    entry_.reader.setAtEnd(true);
    source_.noteReady(index_);
  }
}

TraceSourceLoaderThread::~TraceSourceLoaderThread() { join(); }

void TraceSourceLoaderThread::threadCode() {
  entry_.reader.lock();
  const bool restFollows = load();
  entry_.reader.unlock();
  source_.noteReady(index_);
  if (restFollows) readRest();
}

void TraceSourceLoaderThread::giveUp() {
  entry_.bytes.clearKeepingChunks();
  entry_.reader.setPosition(0, true);
  entry_.reader.setAtEnd(true);
}

bool TraceSourceLoaderThread::load() {
  if (block_ == nullptr) return false;
  source_.waitForEarlierLoaders(index_);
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
  display_ = display;
  try {
    const bool loaded = block_->getLssFlag() ? loadFromLogger(reference, display) : loadLocal(reference, display);
    // A file given back early has its beginning checked already, and its rest follows.
    if (file_) return loaded;
    if (loaded && checkAndPosition(display)) entry_.loaded = true;
  } catch (...) {
    // Nothing leaves the thread: the file counts as unreadable and the source stops at it.
    source_.fatal_.add(TraceSource::kUnknownError, display);
    file_.reset();
  }
  return false;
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
  auto file = std::make_unique<QDTraceFileLoader>();
  // Below the block's set, never through a link: the names come from its database.
  TraceBlockFile location;
  std::string reason;
  if (!TraceBlockFile::locate(*block_, location, reason) || !location.open(*file)) {
    if (!reason.empty()) logError(kLoaderLoad, "Refused block file " + reference + ": " + reason);
    source_.errors_.add(TraceSource::kFailedToRead, display);
    giveUp();
    return false;
  }
  // Storage files have their checksum checked over the whole file first.
  const uint64_t size = file->getSize();
  if (file->readsPlainFile() && size >= kLoaderEarlyFrom && !loaderStartsWith(block_->FilePath.str(), "lss")) {
    file_ = std::move(file);
    return loadBeginning(display, size);
  }
  QDTraceFileLoader& loader = *file;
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

bool TraceSourceLoaderThread::checkAndPosition(const std::string& display) {
  QdtFileCache& reader = entry_.reader;
  // The reader keeps the chunk it last looked at; the buffer has been filled since.
  reader.setPosition(0, true);
  if (!reader.checkHeader()) {
    if (!entry_.bytes.isEmpty()) source_.errors_.add(TraceSource::kInvalidFile, display);
    giveUp();
    return false;
  }
  const uint32_t version = TraceFileFormat::makeVersion(reader.getVersion());
  const bool known = reader.isExtended() ? TraceFileFormat::isKnownXqdtVersion(version)
                                         : TraceFileFormat::isKnownQdtVersion(version);
  if (!known) {
    giveUp();
    source_.fatal_.add(TraceSource::kIncompatibleVersion, display);
    return false;
  }
  const size_t headerSize = reader.getHeaderSize();
  reader.setPosition(headerSize, true);
  reader.setProcessedBytes(headerSize);
  if (!reader.readHeaderRecords(source_.startOffsets_, source_.channelMap_)) {
    // The file is read all the same; it does not count as loaded.
    source_.fatal_.add(TraceSource::kInvalidHeaderRecords, display);
    headerRecordsFailed_ = true;
    return false;
  }
  return true;
}

bool TraceSourceLoaderThread::loadBeginning(const std::string& display, uint64_t size) {
  const LoaderBeginning pending;
  // The whole file's room first, so that nothing in the buffer moves or resizes once the source
  // reads it: from then on only the bytes behind what is in are written.
  size_ = size;
  filled_ = 0;
  spans_.clear();
  for (uint64_t remaining = size; remaining > 0;) {
    if (entry_.bytes.getFreeSpace() == 0) entry_.bytes.appendNextVector();
    const uint64_t piece = std::min(remaining, entry_.bytes.getFreeSpace());
    uint8_t* at = entry_.bytes.getWritePointer();
    entry_.bytes.grow(piece);
    spans_.push_back({at, piece});
    remaining -= piece;
  }
  // The beginning, up to the end of the leading records, which the reader reads now.
  uint64_t leadingEnd = 0;
  for (uint64_t want = kLoaderBeginning; leadingEnd == 0 && filled_ < size_; want *= 2) {
    if (!readUpTo(std::min(size_, want))) break;
    leadingEnd = leadingRecordsEnd();
  }
  if (filled_ < size_ && leadingEnd == 0) {
    // A read delivered nothing before the end: as for a file loaded whole.
    source_.fatal_.add(TraceSource::kFailedToRead, display);
    file_.reset();
    giveUp();
    return false;
  }
  if (filled_ == size_) {
    // In whole already (leading records to its end): as any file loaded whole.
    const bool whole = readToTheEnd();
    file_.reset();
    if (!whole) {
      source_.fatal_.add(TraceSource::kFailedToRead, display);
      giveUp();
      return false;
    }
    if (checkAndPosition(display)) entry_.loaded = true;
    return false;
  }
  if (!checkAndPosition(display) && !headerRecordsFailed_) {
    file_.reset();
    return false;
  }
  source_.noteFilling(index_, filled_);
  return true;
}

bool TraceSourceLoaderThread::readUpTo(uint64_t until) {
  size_t span = 0;
  uint64_t offset = filled_;
  while (filled_ < until) {
    while (offset >= spans_[span].size) offset -= spans_[span++].size;
    const uint64_t want = std::min(spans_[span].size - offset, until - filled_);
    const uint64_t got = file_->read(spans_[span].data + offset, want);
    if (got == 0) return false;
    filled_ += got;
    offset += got;
  }
  return true;
}

uint64_t TraceSourceLoaderThread::leadingRecordsEnd() const {
  // The reader's scan of the leading records reads them and the head of the record after them:
  // it ends at the first record of another ID. Its end is known once that record's head is in.
  uint8_t header[TraceFileFormat::kXqdtHeaderSize] = {};
  if (entry_.bytes.read(0, header, sizeof header) < sizeof header) return 0;
  const bool extended = std::equal(TraceFileFormat::kXqdtMagic.begin(), TraceFileFormat::kXqdtMagic.end(), header);
  const uint32_t version = TraceFileFormat::makeVersion(header[32], header[33], header[34], header[35]);
  uint64_t at = TraceFileFormat::headerSize(extended, version);
  // Version-2 files: the scan gives up at the first record.
  if (header[32] == TraceFileFormat::kLegacyMajorVersion) return at + TraceFileFormat::kRecordHeaderSize;
  for (;;) {
    uint8_t head[TraceFileFormat::kRecordHeaderSize] = {};
    if (at + sizeof head > filled_) return 0;
    entry_.bytes.read(at, head, sizeof head);
    if (!loaderIsLeadingId(readUInt16BE(head + TraceFileFormat::kRecordIdOffset))) return at + sizeof head;
    at += readUInt16BE(head) + TraceFileFormat::kRecordLengthSize;
  }
}

bool TraceSourceLoaderThread::readToTheEnd() {
  // A file that grew since its size was taken, or broke off, is not taken for whole.
  uint8_t probe = 0;
  if (file_->read(&probe, 1) != 0) return false;
  return !file_->hasReadError();
}

void TraceSourceLoaderThread::readRest() {
  loaderWaitForBeginnings();
  bool whole = false;
  int32_t failure = TraceSource::kFailedToRead;
  try {
    while (filled_ < size_) {
      if (!readUpTo(std::min(size_, filled_ + kLoaderPiece))) break;
      source_.noteFilled(index_, filled_);
    }
    whole = filled_ == size_ && readToTheEnd();
  } catch (...) {
    // As any exception while a file loads.
    failure = TraceSource::kUnknownError;
  }
  file_.reset();
  if (whole) {
    if (!headerRecordsFailed_) entry_.loaded = true;
  } else {
    source_.fatal_.add(failure, display_);
  }
  source_.noteFillEnded(index_, !whole);
}
