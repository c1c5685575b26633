#include "platform/ArchiveZipWriter.h"
#include "platform/FileWriteBack.h"
#include "platform/WriteBehind.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <atomic>
#include <cstdio>
#include <cstring>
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

// The archive file under the zip stream, written by a thread behind the caller (WriteBehind):
// the zip stream sums every byte it passes on, and that work and the file system's now overlap
// instead of adding up. The toolkit's seeks back to a finished entry's header start a new chunk
// there. A failed write is seen by the next write, flush() or finish(), whichever comes first;
// nothing is written after it. The sink never throws: it is called from inside the toolkit, and
// from its destructors too.
class ZipFileSink : public wxOutputStream {
 public:
  explicit ZipFileSink(int fd) : fd_(fd), behind_(fd, 0, kChunks) {}
  ~ZipFileSink() override {
    // Given up: what the thread holds is written, the gathered rest dropped.
    behind_.abandon();
    if (fd_ >= 0) ::close(fd_);
  }
  ZipFileSink(const ZipFileSink&) = delete;
  ZipFileSink& operator=(const ZipFileSink&) = delete;

  bool IsSeekable() const override { return true; }
  wxFileOffset GetLength() const override { return static_cast<wxFileOffset>(behind_.size()); }

  // The errno of the first failure, 0 while there is none; a failure also becomes the stream's
  // error, for the toolkit.
  int error() {
    const int err = behind_.error() != 0 ? behind_.error() : closeError_;
    if (err != 0) m_lasterror = wxSTREAM_WRITE_ERROR;
    return err;
  }

  // Waits until every byte handed over so far is in the file. 0, or the errno of the first
  // failure.
  int flush() {
    behind_.flush();
    return error();
  }

  // Writes what is left, waits for the writer, syncs and closes the file: a zip that takes its
  // name after this is on the disk whole. 0, or the errno of the first failure (a failing sync or
  // close included); the file is closed once whatever the outcome.
  int finish() {
    behind_.finish();
    if (fd_ >= 0 && behind_.error() == 0 && ::fsync(fd_) != 0 && closeError_ == 0)
      closeError_ = errno != 0 ? errno : EIO;
    if (fd_ >= 0 && ::close(fd_) != 0 && closeError_ == 0) closeError_ = errno != 0 ? errno : EIO;
    fd_ = -1;
    return error();
  }

 protected:
  size_t OnSysWrite(const void* buffer, size_t size) override {
    const size_t n = behind_.write(buffer, size);
    error();
    return n;
  }

  wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override {
    wxFileOffset target = pos;
    if (mode == wxFromCurrent) target = static_cast<wxFileOffset>(behind_.position()) + pos;
    else if (mode == wxFromEnd) target = GetLength() + pos;
    if (target < 0) return wxInvalidOffset;
    behind_.seek(static_cast<uint64_t>(target));
    return target;
  }

  wxFileOffset OnSysTell() const override { return static_cast<wxFileOffset>(behind_.position()); }

 private:
  static constexpr size_t kChunks = 3;

  int fd_;
  int closeError_ = 0;
  WriteBehind behind_;  // writes to fd_, which stays open until it has finished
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
  if (!ok) {
    ::unlink(tempPath_.c_str());
  } else if (!syncFolderOf(finalPath_)) {
    // The file is whole under its name, but the name may not survive a crash: the caller learns
    // it, and the file stays.
    ok = fail("Cannot sync the folder of " + finalPath_ + ": " + std::strerror(errno));
  }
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
