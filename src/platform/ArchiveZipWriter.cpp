#include "platform/ArchiveZipWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

std::atomic<unsigned> tempCounter{0};

// Creates a new file beside `target` that no one else uses, with the mode a plain create
// would give (0666 less the umask). Returns its descriptor and its name.
int createTempBeside(const std::string& target, std::string& tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(tempCounter++);
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}


}  // namespace

// The archive file under the zip stream. Bytes are gathered in large chunks, and once there is
// more than one chunk a thread of the sink writes them while the caller goes on: the zip stream
// sums every byte it passes on, and that work and the file system's now overlap instead of
// adding up. At most kChunks chunks exist, so memory stays bounded whatever is written.
// Each chunk carries its file offset, so the toolkit's seeks back to a finished entry's header
// simply start a new chunk there; one writer in order gives the file a sequential write would.
// A failed write is seen by the next write, flush() or finish(), whichever comes first; nothing
// is written after it. The sink never throws: it is called from inside the toolkit, and from
// its destructors too. Without a thread (none could be started) it writes every chunk itself;
// without memory for a chunk it fails with ENOMEM.
class ZipFileSink : public wxOutputStream {
 public:
  explicit ZipFileSink(int fd) : fd_(fd) {
    current_.data.reset(new (std::nothrow) char[kChunkSize]);
    if (!current_.data) setFailure(ENOMEM);
  }
  ~ZipFileSink() override {
    stopWriter();
    if (fd_ >= 0) ::close(fd_);
  }
  ZipFileSink(const ZipFileSink&) = delete;
  ZipFileSink& operator=(const ZipFileSink&) = delete;

  bool IsSeekable() const override { return true; }
  wxFileOffset GetLength() const override { return static_cast<wxFileOffset>(std::max(end_, cursorEnd())); }

  // The errno of the first failure, 0 while there is none; a failure also becomes the stream's
  // error, for the toolkit.
  int error() { return failed() ? failure_.load() : 0; }

  // Waits until every byte handed over so far is in the file. 0, or the errno of the first
  // failure.
  int flush() {
    submit();
    if (writer_.joinable()) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return inFlight_ == 0; });
    }
    return error();
  }

  // Writes what is left, waits for the writer and closes the file. 0, or the errno of the first
  // failure (a failing close included); the file is closed once whatever the outcome.
  int finish() {
    submit();
    stopWriter();
    if (fd_ >= 0 && ::close(fd_) != 0) setFailure(errno);
    fd_ = -1;
    return error();
  }

 protected:
  size_t OnSysWrite(const void* buffer, size_t size) override {
    if (failed()) return 0;
    const char* bytes = static_cast<const char*>(buffer);
    size_t left = size;
    while (left > 0) {
      const size_t at = static_cast<size_t>(position_ - current_.offset);
      if (at >= kChunkSize) {
        submit();
        if (failed()) return size - left;
        continue;
      }
      const size_t n = std::min(left, kChunkSize - at);
      std::memcpy(current_.data.get() + at, bytes, n);
      current_.size = std::max(current_.size, at + n);
      bytes += n;
      left -= n;
      position_ += n;
    }
    return size;
  }

  wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override {
    wxFileOffset target = pos;
    if (mode == wxFromCurrent) target = static_cast<wxFileOffset>(position_) + pos;
    else if (mode == wxFromEnd) target = GetLength() + pos;
    if (target < 0) return wxInvalidOffset;
    const uint64_t to = static_cast<uint64_t>(target);
    // Inside the chunk being gathered (or at its end) the cursor just moves; elsewhere the
    // chunk goes to the writer and a new one starts at the target.
    if (to < current_.offset || to > cursorEnd()) {
      submit();
      current_.offset = to;
    }
    position_ = to;
    return target;
  }

  wxFileOffset OnSysTell() const override { return static_cast<wxFileOffset>(position_); }

 private:
  static constexpr size_t kChunkSize = 1u << 20;
  static constexpr size_t kChunks = 3;

  struct Chunk {
    std::unique_ptr<char[]> data;  // kChunkSize bytes, of which `size` are used
    size_t size = 0;
    uint64_t offset = 0;
  };

  uint64_t cursorEnd() const { return current_.offset + current_.size; }

  // Keeps the first failure, from whichever thread it comes.
  void setFailure(int err) {
    int none = 0;
    failure_.compare_exchange_strong(none, err != 0 ? err : EIO);
  }

  bool failed() {
    if (failure_.load() == 0) return false;
    m_lasterror = wxSTREAM_WRITE_ERROR;
    return true;
  }

  // Writes one chunk at its offset; the errno of a failure, 0 when all of it was written.
  int writeChunk(const Chunk& chunk) const {
    size_t done = 0;
    while (done < chunk.size) {
      const ssize_t n = ::pwrite(fd_, chunk.data.get() + done, chunk.size - done,
                                 static_cast<off_t>(chunk.offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return EIO;
      done += static_cast<size_t>(n);
    }
    return 0;
  }

  // Writes the gathered chunk on the caller's thread and keeps its buffer for the next one.
  void writeHere(uint64_t next) {
    if (const int err = writeChunk(current_); err != 0) setFailure(err);
    current_.size = 0;
    current_.offset = next;
  }

  // Hands the gathered chunk on and starts the next one where the cursor is.
  void submit() {
    const uint64_t next = position_;
    if (current_.size == 0) {
      current_.offset = next;
      return;
    }
    end_ = std::max(end_, cursorEnd());
    // After a failure nothing more reaches the file: what was gathered is dropped.
    if (failure_.load() != 0) {
      current_.size = 0;
      current_.offset = next;
      return;
    }
    if (!writer_.joinable()) {
      // The first chunk of a small archive is written here; a second one starts the writer.
      if (!firstWritten_ || noWriter_) {
        firstWritten_ = true;
        writeHere(next);
        return;
      }
      try {
        writer_ = std::thread([this] { writerLoop(); });
      } catch (const std::system_error&) {
        noWriter_ = true;
        writeHere(next);
        return;
      }
    }
    std::unique_ptr<char[]> spare;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queue_[(head_ + queued_) % kChunks] = std::move(current_);
      ++queued_;
      ++inFlight_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return inFlight_ < kChunks || failure_.load() != 0; });
      if (spares_ > 0) spare = std::move(free_[--spares_]);
    }
    if (!spare) spare.reset(new (std::nothrow) char[kChunkSize]);
    if (!spare) setFailure(ENOMEM);
    current_ = Chunk{};
    current_.data = std::move(spare);
    current_.offset = next;
  }

  void writerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || queued_ > 0; });
      if (queued_ == 0) return;
      Chunk chunk = std::move(queue_[head_]);
      head_ = (head_ + 1) % kChunks;
      --queued_;
      lock.unlock();
      const int err = failure_.load() == 0 ? writeChunk(chunk) : 0;
      lock.lock();
      if (err != 0) setFailure(err);
      if (spares_ < kChunks) free_[spares_++] = std::move(chunk.data);
      --inFlight_;
      changed_.notify_all();
    }
  }

  // Lets the writer write what was handed to it, then ends it.
  void stopWriter() {
    if (!writer_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    writer_.join();
  }

  // Only the caller's thread uses these; fd_ changes only once the writer has ended.
  int fd_;
  Chunk current_;
  uint64_t position_ = 0;  // the cursor: where the next byte goes
  uint64_t end_ = 0;       // end of what was handed to the writer
  bool firstWritten_ = false;
  bool noWriter_ = false;  // no thread could be started: every chunk is written here
  std::thread writer_;

  std::atomic<int> failure_{0};  // errno of the first failed write, close or allocation

  // Under mutex_: a ring of the chunks handed over and not yet taken by the writer (no
  // allocation, so handing over cannot fail), the buffers it has finished with, and the chunks
  // queued or being written.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<Chunk, kChunks> queue_;
  size_t head_ = 0;
  size_t queued_ = 0;
  std::array<std::unique_ptr<char[]>, kChunks> free_;
  size_t spares_ = 0;
  size_t inFlight_ = 0;
  bool stop_ = false;
};

// The toolkit's streams, owned together: the zip stream writes into the file stream, so it
// goes first.
struct ArchiveZipWriter::Streams {
  std::unique_ptr<ZipFileSink> file;
  std::unique_ptr<wxZipOutputStream> zip;
  std::string entryName;

  // Why the file could not be written, for the end of an error text; empty when the file
  // itself did not fail.
  std::string reason() const {
    const int err = file->error();
    return err != 0 ? std::string(": ") + std::strerror(err) : std::string();
  }
};

ArchiveZipWriter::ArchiveZipWriter(int level) : level_(level) {}

ArchiveZipWriter::~ArchiveZipWriter() { discard(); }

bool ArchiveZipWriter::fail(const std::string& text) {
  if (!failed_) error_ = text;
  failed_ = true;
  return false;
}

bool ArchiveZipWriter::open(const std::string& zipPath, bool zip64) {
  discard();
  failed_ = false;
  error_.clear();
  inPlace_ = false;
  finalPath_ = zipPath;
  const int fd = createTempBeside(zipPath, tempPath_);
  if (fd < 0) {
    tempPath_.clear();
    return fail("Cannot create zip file " + zipPath + ": " + std::strerror(errno));
  }
  return start(fd, zipPath, zip64);
}

bool ArchiveZipWriter::openInPlace(const std::string& zipPath, bool zip64) {
  discard();
  failed_ = false;
  error_.clear();
  inPlace_ = true;
  finalPath_ = zipPath;
  const int fd = ::open(zipPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail("Cannot create zip file " + zipPath + ": " + std::strerror(errno));
  return start(fd, zipPath, zip64);
}

bool ArchiveZipWriter::start(int fd, const std::string& zipPath, bool zip64) {
  // The toolkit reports stream errors through its own log, which would reach the console.
  wxLogNull quiet;
  streams_ = std::make_unique<Streams>();
  streams_->file = std::make_unique<ZipFileSink>(fd);  // takes over fd
  streams_->zip = std::make_unique<wxZipOutputStream>(*streams_->file, level_);
  if (zip64) streams_->zip->SetFormat(wxZIP_FORMAT_ZIP64);
  if (streams_->file->error() != 0) return fail("Cannot write zip file " + zipPath + streams_->reason());
  return true;
}

uint64_t ArchiveZipWriter::position() const {
  if (!streams_) return 0;
  wxLogNull quiet;
  const wxFileOffset pos = streams_->file->TellO();
  return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

bool ArchiveZipWriter::beginEntry(const std::string& name, std::time_t modified) {
  if (!streams_) return fail("Zip file is not open");
  if (failed_) return false;
  wxLogNull quiet;
  streams_->entryName = name;
  if (!streams_->zip->PutNextEntry(wxString::FromUTF8(name.c_str()), wxDateTime(modified)) ||
      streams_->file->error() != 0)
    return fail("Cannot start zip entry " + name + " in " + finalPath_ + streams_->reason());
  return true;
}

bool ArchiveZipWriter::write(const void* data, size_t size) {
  if (!streams_) return fail("Zip file is not open");
  if (failed_) return false;
  if (size == 0) return true;
  wxLogNull quiet;
  streams_->zip->Write(data, size);
  // A failure of the writer thread counts from the next write on, also when the compressor
  // keeps these bytes to itself for now.
  if (streams_->zip->LastWrite() != size || !streams_->zip->IsOk() || streams_->file->error() != 0)
    return fail("Cannot write zip entry " + streams_->entryName + " to " + finalPath_ + streams_->reason());
  return true;
}

bool ArchiveZipWriter::endEntry() {
  if (!streams_) return fail("Zip file is not open");
  if (failed_) return false;
  wxLogNull quiet;
  if (!streams_->zip->CloseEntry() || streams_->file->error() != 0)
    return fail("Cannot finish zip entry " + streams_->entryName + " in " + finalPath_ + streams_->reason());
  // The entry's bytes are in the file when this returns, as position() promises.
  if (const int err = streams_->file->flush(); err != 0)
    return fail("Cannot write zip entry " + streams_->entryName + " to " + finalPath_ + ": " + std::strerror(err));
  return true;
}

bool ArchiveZipWriter::addFile(const std::string& entryName, const std::string& sourcePath,
                               std::time_t modified) {
  FILE* in = std::fopen(sourcePath.c_str(), "rb");
  if (!in) return fail("Cannot open " + sourcePath + ": " + std::strerror(errno));
  bool ok = beginEntry(entryName, modified);
  std::vector<char> buffer(256 * 1024);
  while (ok) {
    size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n > 0) ok = write(buffer.data(), n);
    if (n < buffer.size()) {
      if (std::ferror(in)) ok = fail("Cannot read " + sourcePath);
      break;
    }
  }
  std::fclose(in);
  return ok && endEntry();
}

bool ArchiveZipWriter::copyEntriesFrom(const std::string& sourcePath,
                                       const std::function<bool(const std::string& name)>& keep) {
  if (!streams_) return fail("Zip file is not open");
  if (failed_) return false;
  wxLogNull quiet;
  // Opened by the C library so that the name is used byte for byte, whatever the locale.
  FILE* in = std::fopen(sourcePath.c_str(), "rb");
  if (!in) return fail("Cannot open " + sourcePath + ": " + std::strerror(errno));
  std::setvbuf(in, nullptr, _IOFBF, 1 << 20);
  wxFFileInputStream file(in);  // takes over in
  wxZipInputStream zip(file);
  if (!zip.IsOk()) return fail("Cannot read zip file " + sourcePath);
  for (;;) {
    std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry());
    if (!entry) break;
    const std::string name(entry->GetName(wxPATH_UNIX).utf8_str());
    if (keep && !keep(name)) continue;
    // CopyEntry takes the entry over, also when it fails.
    if (!streams_->zip->CopyEntry(entry.release(), zip) || streams_->file->error() != 0)
      return fail("Cannot copy zip entry " + name + " from " + sourcePath + " to " + finalPath_ + streams_->reason());
  }
  if (zip.GetLastError() != wxSTREAM_EOF) return fail("Damaged zip file " + sourcePath);
  streams_->zip->CopyArchiveMetaData(zip);
  return true;
}

bool ArchiveZipWriter::close() {
  if (!streams_) return fail("Zip file is not open");
  bool ok = !failed_;
  {
    wxLogNull quiet;
    // Close() finishes the last entry and writes the central directory into the file's buffer.
    if (!streams_->zip->Close()) ok = ok && fail("Cannot finish zip file " + finalPath_ + streams_->reason());
    streams_->zip.reset();
    // The last chunks reach the file only now, and the close of the file may still fail: both
    // decide. The file is closed once, whatever the outcome.
    const int err = streams_->file->finish();
    streams_.reset();
    if (err != 0) ok = ok && fail("Cannot write zip file " + finalPath_ + ": " + std::strerror(err));
  }
  if (inPlace_) return ok;
  if (ok && ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
    ok = fail("Cannot rename " + tempPath_ + " to " + finalPath_ + ": " + std::strerror(errno));
  if (!ok) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  return ok;
}

void ArchiveZipWriter::discard() {
  if (streams_) {
    wxLogNull quiet;
    streams_.reset();
  }
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

}  // namespace platform
