/*
 * Opens a trace from one of three sources and turns its bytes first into a checked header and then
 * into messages. The open methods pass through begin, which wipes the state of the previous file,
 * and record in source_, root_, path_ and entry_ what was opened, so that openSource can open a
 * second stream on the same content. Bytes flow from stream_ through the record buffer, which
 * refill tops up and nextMessage cuts into records, while read drains that buffer before it turns
 * to the stream. consumed_ and size_ together decide where the data ends, and size_ may be learned
 * late for compressed content.
 */
#include "tracefiles/QDTraceFileLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "messages/core/BigEndian.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"
#include "platform/KnownFolders.h"

namespace {

namespace F = TraceFileFormat;

// Counts constructions and is not lowered by the destructor, so a number is not handed out again
// when a loader goes away.
std::atomic<int32_t> qdTraceFileLoaderInstances{0};

// The version below which an unknown version is refused, whatever the variant.
constexpr const char* kQdTraceFileLoaderLowestUnknown = "3.8.0";

// Changes ASCII letters only and keeps the length, so a position found in the result is valid in
// the original text too.
std::string qdTraceFileLoaderLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

QDTraceFileLoader::QDTraceFileLoader() : instanceNumber_(++qdTraceFileLoaderInstances) {}

QDTraceFileLoader::~QDTraceFileLoader() { close(); }

int32_t QDTraceFileLoader::getInstanceCount() { return qdTraceFileLoaderInstances.load(); }

// Closes the stream before the temporary file under it is unlinked. Status, version and header
// fields are left alone; begin resets those, so they can still be asked after a close.
void QDTraceFileLoader::close() {
  buffer_.reset();
  bufferPos_ = bufferFill_ = 0;
  stream_.close();
  if (!temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
  source_ = Source::None;
  root_.clear();
  path_.clear();
  entry_.clear();
  expectedEntrySize_ = -1;
  size_ = 0;
  sizeMeasured_ = false;
  atEnd_ = false;
}

// Works from the stored source fields alone, so they must be set before the call. It serves both
// the main stream and the extra one with which getSize measures.
bool QDTraceFileLoader::openSource(TraceFileStream& stream) const {
  switch (source_) {
    case Source::Plain:
      return root_.empty() ? stream.openPlain(path_) : stream.openPlain(openFileBelow(root_, path_));
    case Source::Gzip:
      return root_.empty() ? stream.openGzip(path_) : stream.openGzip(openFileBelow(root_, path_));
    case Source::Zip: return stream.openZipEntry(path_, entry_, expectedEntrySize_);
    case Source::None: break;
  }
  return false;
}

bool QDTraceFileLoader::splitArchivePath(const std::string& path, std::string& archive, std::string& entry) {
  const std::string lower = qdTraceFileLoaderLower(path);
  for (size_t at = lower.find(".zip"); at != std::string::npos; at = lower.find(".zip", at + 1)) {
    const size_t end = at + 4;
    // For "/a/x.zip_old/b.zip/t.qdt" the first match is followed by "_" and is passed over; the
    // second is followed by a separator and is then tested on the disk.
    if (end >= path.size() || (path[end] != '/' && path[end] != '\\')) continue;
    struct stat info {};
    if (::stat(path.substr(0, end).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    archive = path.substr(0, end);
    entry = path.substr(end + 1);
    return true;
  }
  return false;
}

// Looks behind the last separator only: "logs.gz/t.qdt" does not count as compressed, while
// "t.gz.bak" does.
bool QDTraceFileLoader::isGzipName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return path.find(".gz", slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

// Every open path starts here, even one that fails at once, so nothing of the previous file's
// header or position shows through afterwards.
void QDTraceFileLoader::begin() {
  close();
  status_ = kValid;
  headerChecked_ = false;
  consumed_ = 0;
  version_ = secondHeaderWord_ = headerSize_ = 0;
  extended_ = false;
}

bool QDTraceFileLoader::open(const std::string& path, int32_t expectedEntrySize) {
  struct stat info {};
  std::string archive;
  std::string entry;
  // The file that is there decides: a path that names a file is that file, whatever its
  // folders are called; only a path that names none may lead into an archive.
  if (::stat(path.c_str(), &info) != 0 && splitArchivePath(path, archive, entry))
    return openEntry(archive, entry, expectedEntrySize);
  // An archive named without an entry holds no trace file of its own.
  if (CommonFunc::endsWith(path, ".zip", false)) return openEntry(path, std::string(), expectedEntrySize);
  return openFile(std::string(), path);
}

bool QDTraceFileLoader::openBelow(const std::string& root, const std::string& relative) {
  // An empty root means "path as given" to openFile, which would bypass openFileBelow, so it is
  // refused here.
  if (root.empty()) {
    begin();
    return false;
  }
  return openFile(root, relative);
}

bool QDTraceFileLoader::openFile(const std::string& root, const std::string& path) {
  begin();
  root_ = root;
  path_ = path;
  source_ = isGzipName(path) ? Source::Gzip : Source::Plain;
  if (!openSource(stream_)) {
    close();
    return false;
  }
  // Gzip content keeps size_ at 0 for now; sizeKnown tells whether that number may be used.
  if (source_ == Source::Plain) size_ = stream_.getKnownSize();
  return true;
}

bool QDTraceFileLoader::openEntry(const std::string& archive, const std::string& entry, int32_t expectedEntrySize) {
  begin();
  path_ = archive;
  entry_ = entry;
  expectedEntrySize_ = expectedEntrySize;
  source_ = Source::Zip;
  if (!stream_.openZipEntry(path_, entry_, expectedEntrySize_)) {
    close();
    return false;
  }
  // Only the entry's own name says whether it is compressed once more.
  if (!isGzipName(entry_)) {
    size_ = stream_.getKnownSize();
    return true;
  }
  // Extracted under a unique name in our private folder: a predictable name in a shared
  // folder could be planted or read by another user.
  std::string folder;
  try {
    folder = platform::privateTempFolder(kTempFolderName);
  } catch (const std::runtime_error&) {
    close();
    return false;
  }
  // Once this member is set, close removes the file, so each failure below only has to call close.
  temporaryPath_ = platform::createUniqueFile(
      folder, "tmpTraceFile_" + CommonFunc::toString(static_cast<uint64_t>(instanceNumber_)) + "_", ".gz");
  if (temporaryPath_.empty()) {
    close();
    return false;
  }
  // Opened without O_CREAT, because createUniqueFile has already made the file.
  const int fd = ::open(temporaryPath_.c_str(), O_WRONLY | O_CLOEXEC);
  const bool copied = fd >= 0 && stream_.copyTo(fd);
  // A delayed write error may be reported only when the descriptor is closed, so a failing close
  // counts as a failed copy.
  if (fd >= 0 && ::close(fd) != 0) {
    close();
    return false;
  }
  stream_.close();
  if (!copied) {
    close();
    return false;
  }
  // From here on the entry is an ordinary gzip file at the temporary path. Measuring its size
  // therefore reads that copy again and not the archive.
  source_ = Source::Gzip;
  path_ = temporaryPath_;
  entry_.clear();
  // The comma expression cleans up when opening fails and yields false as the result.
  return stream_.openGzip(path_) || (close(), false);
}

bool QDTraceFileLoader::sizeKnown() const {
  if (source_ == Source::None) return true;
  return sizeMeasured_ || stream_.isSizeKnown();
}

uint64_t QDTraceFileLoader::getSize() {
  if (!sizeKnown()) {
    // A stream read to its end has already delivered the whole length, which spares the second
    // pass.
    if (stream_.isAtEnd()) {
      size_ = stream_.getDelivered();
    } else {
      // Measured by reading the content once more; the trailer of a gzip file holds the
      // length only modulo 4 GiB.
      TraceFileStream measure;
      size_ = 0;
      if (openSource(measure)) {
        std::vector<uint8_t> scratch(1 << 20);
        while (!measure.isAtEnd()) measure.read(scratch.data(), scratch.size());
        size_ = measure.getDelivered();
      }
    }
    sizeMeasured_ = true;
  }
  return size_;
}

// headerSize_ stays 0 until isValid has accepted the header, so before that the whole size is
// returned. The comparison keeps a size below the header from wrapping around.
uint64_t QDTraceFileLoader::getDataSize() {
  const uint64_t size = getSize();
  return size > headerSize_ ? size - headerSize_ : 0;
}

// Follows the header check and the records, which advance consumed_; bytes taken through read do
// not move it.
bool QDTraceFileLoader::isAtEnd() const {
  if (source_ == Source::None) return true;
  return atEnd_ || (sizeKnown() && consumed_ >= size_);
}

bool QDTraceFileLoader::readExact(uint8_t* destination, size_t n) {
  return stream_.read(destination, n) == n;
}

bool QDTraceFileLoader::isAcceptedVersion(bool extended, uint32_t version) {
  if (extended ? F::isKnownXqdtVersion(version) : F::isKnownQdtVersion(version)) return true;
  const F::VersionBytes bytes = F::versionBytes(version);
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += '.';
    text += CommonFunc::toString(bytes[i]);
  }
  // 2: the second text is greater, so the version is lower than the threshold.
  return CommonFunc::compareVersions(text, kQdTraceFileLoaderLowestUnknown) != 2;
}

bool QDTraceFileLoader::isValid(int32_t& status) {
  // The check takes bytes from the stream, so a second run would read records as a header. Later
  // calls return the stored status.
  if (!headerChecked_) {
    headerChecked_ = true;
    checkHeader();
  }
  status = status_;
  return status_ == kValid;
}

void QDTraceFileLoader::checkHeader() {
  if (source_ == Source::None) {
    status_ = kInvalidHeader;
    return;
  }
  // With an unknown size the length tests are skipped, and short content shows up as a failed
  // readExact instead.
  const bool known = sizeKnown();
  if (known && size_ < F::kMagicSize) {
    status_ = kInvalidHeader;
    return;
  }
  uint8_t magic[F::kMagicSize];
  if (!readExact(magic, sizeof magic)) {
    status_ = kInvalidHeader;
    return;
  }
  extended_ = std::equal(F::kXqdtMagic.begin(), F::kXqdtMagic.end(), magic);
  // The shorter extended header is assumed until the version, read next, says whether a second
  // version word follows.
  size_t minimum = extended_ ? F::kXqdtHeaderSizeV10 : F::kQdtHeaderSize;
  if ((known && size_ < minimum) ||
      (!extended_ && !std::equal(F::kQdtMagic.begin(), F::kQdtMagic.end(), magic))) {
    status_ = kInvalidHeader;
    return;
  }
  uint8_t word[4];
  if (!readExact(word, sizeof word)) {
    status_ = kInvalidHeader;
    return;
  }
  version_ = readUInt32BE(word);
  if (extended_ && version_ >= F::kXqdtVersionWithQdtVersion) {
    minimum = F::kXqdtHeaderSize;
    if ((known && size_ < minimum) || !readExact(word, sizeof word)) {
      status_ = kInvalidHeader;
      return;
    }
    secondHeaderWord_ = readUInt32BE(word);
  }
  if (!isAcceptedVersion(extended_, version_)) {
    status_ = kUnsupportedVersion;
    return;
  }
  if (extended_) {
    // Read only to move the stream on to the first record; the value is not kept.
    uint8_t trailerOffset[F::kTrailerOffsetSize];
    if (!readExact(trailerOffset, sizeof trailerOffset)) {
      status_ = kInvalidHeader;
      return;
    }
  }
  // Reached only by an accepted header, so consumed_ and headerSize_ stay 0 after any failure
  // above.
  consumed_ += minimum;
  headerSize_ = static_cast<uint32_t>(minimum);
  status_ = kValid;
}

void QDTraceFileLoader::refill() {
  if (!buffer_) {
    // A small file needs no more than itself (and room for one longest record).
    bufferCapacity_ = kRecordBufferSize;
    // The inner min keeps the subtraction from wrapping if consumed_ has passed size_. The lower
    // bound kRecordMaxSize matters because a record must fit into the buffer whole before it can
    // be decoded.
    if (sizeKnown() && size_ - std::min(size_, consumed_) < kRecordBufferSize) {
      bufferCapacity_ = std::max<size_t>(size_ - std::min(size_, consumed_), F::kRecordMaxSize);
    }
    buffer_.reset(new uint8_t[bufferCapacity_]);
    bufferPos_ = bufferFill_ = 0;
  }
  // The unread tail, often the first part of a record, moves to the front so that the new bytes
  // join it without a gap.
  const size_t kept = bufferFill_ - bufferPos_;
  if (bufferPos_ > 0 && kept > 0) std::memmove(buffer_.get(), buffer_.get() + bufferPos_, kept);
  bufferPos_ = 0;
  bufferFill_ = kept;
  if (!stream_.isAtEnd()) bufferFill_ += stream_.read(buffer_.get() + kept, bufferCapacity_ - kept);
}

std::unique_ptr<MessageBase> QDTraceFileLoader::finish() {
  // What is left is less than a record: the data ends here.
  if (!sizeKnown() && stream_.isAtEnd()) {
    size_ = stream_.getDelivered();
    sizeMeasured_ = true;
  }
  // Raising consumed_ to the size makes both conditions in isAtEnd agree; max keeps it from moving
  // backwards.
  if (sizeKnown()) consumed_ = std::max(consumed_, size_);
  atEnd_ = true;
  return nullptr;
}

std::unique_ptr<MessageBase> QDTraceFileLoader::nextMessage() {
  if (source_ == Source::None || atEnd_) return nullptr;
  if (sizeKnown() && consumed_ >= size_) return finish();
  // Refilling happens in two steps: first for the length word, then, once the length is known, for
  // the rest of the record.
  if (!buffer_ || bufferFill_ - bufferPos_ < F::kRecordLengthSize) refill();
  if (bufferFill_ - bufferPos_ < F::kRecordLengthSize) return finish();
  // The length word does not count itself: a value of 20 stands for a record of 22 bytes.
  const size_t length = readUInt16BE(buffer_.get() + bufferPos_) + F::kRecordLengthSize;
  if (bufferFill_ - bufferPos_ < length) refill();
  if (bufferFill_ - bufferPos_ < length) return finish();
  if (sizeKnown() && consumed_ + length > size_) return finish();
  std::unique_ptr<MessageBase> message;
  try {
    message = createMessage(buffer_.get() + bufferPos_, length);
  } catch (...) {
    // Out of memory for this one record: it is passed over like an undecodable one.
    message.reset();
  }
  // Advances whether or not a message came out, so the next call starts at the following record.
  bufferPos_ += length;
  consumed_ += length;
  return message;
}

uint64_t QDTraceFileLoader::read(void* destination, uint64_t count) {
  if (source_ == Source::None) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  uint64_t done = 0;
  // Whatever the record buffer already took from the stream comes first.
  if (buffer_ && bufferFill_ > bufferPos_) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(count, bufferFill_ - bufferPos_));
    std::memcpy(out, buffer_.get() + bufferPos_, take);
    bufferPos_ += take;
    done += take;
  }
  while (done < count && !stream_.isAtEnd()) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count - done, size_t{1} << 30));
    const size_t got = stream_.read(out + done, chunk);
    done += got;
    // A short read means that the stream has no more to give for now, so the loop ends and the
    // caller gets the smaller count.
    if (got < chunk) break;
  }
  return done;
}
