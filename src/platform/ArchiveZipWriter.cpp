#include "platform/ArchiveZipWriter.h"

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
// would give (0666 less the umask). Returns the open stream and its name.
FILE* createTempBeside(const std::string& target, std::string& tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(tempCounter++);
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      FILE* f = ::fdopen(fd, "wb");
      if (!f) {
        ::close(fd);
        ::unlink(tempPath.c_str());
      }
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

// The toolkit's streams, owned together: the zip stream writes into the file stream, so it
// goes first.
struct ArchiveZipWriter::Streams {
  std::unique_ptr<wxFFileOutputStream> file;
  std::unique_ptr<wxZipOutputStream> zip;
  std::string entryName;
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
  FILE* f = createTempBeside(zipPath, tempPath_);
  if (!f) {
    tempPath_.clear();
    return fail("Cannot create zip file " + zipPath + ": " + std::strerror(errno));
  }
  return start(f, zipPath, zip64);
}

bool ArchiveZipWriter::openInPlace(const std::string& zipPath, bool zip64) {
  discard();
  failed_ = false;
  error_.clear();
  inPlace_ = true;
  finalPath_ = zipPath;
  int fd = ::open(zipPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f) {
    const int err = errno;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(zipPath.c_str());
    }
    return fail("Cannot create zip file " + zipPath + ": " + std::strerror(err));
  }
  return start(f, zipPath, zip64);
}

bool ArchiveZipWriter::start(FILE* f, const std::string& zipPath, bool zip64) {
  // The toolkit reports stream errors through its own log, which would reach the console.
  wxLogNull quiet;
  // Large archives pass through here: a big buffer saves most of the write calls.
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  streams_ = std::make_unique<Streams>();
  streams_->file = std::make_unique<wxFFileOutputStream>(f);  // takes over f
  streams_->zip = std::make_unique<wxZipOutputStream>(*streams_->file, level_);
  if (zip64) streams_->zip->SetFormat(wxZIP_FORMAT_ZIP64);
  if (!streams_->file->IsOk()) return fail("Cannot write zip file " + zipPath);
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
  if (!streams_->zip->PutNextEntry(wxString::FromUTF8(name.c_str()), wxDateTime(modified)))
    return fail("Cannot start zip entry " + name + " in " + finalPath_);
  return true;
}

bool ArchiveZipWriter::write(const void* data, size_t size) {
  if (!streams_) return fail("Zip file is not open");
  if (failed_) return false;
  if (size == 0) return true;
  wxLogNull quiet;
  streams_->zip->Write(data, size);
  if (streams_->zip->LastWrite() != size || !streams_->zip->IsOk() || !streams_->file->IsOk())
    return fail("Cannot write zip entry " + streams_->entryName + " to " + finalPath_);
  return true;
}

bool ArchiveZipWriter::endEntry() {
  if (!streams_) return fail("Zip file is not open");
  if (failed_) return false;
  wxLogNull quiet;
  if (!streams_->zip->CloseEntry() || !streams_->file->IsOk())
    return fail("Cannot finish zip entry " + streams_->entryName + " in " + finalPath_);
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
    if (!streams_->zip->CopyEntry(entry.release(), zip) || !streams_->file->IsOk())
      return fail("Cannot copy zip entry " + name + " from " + sourcePath);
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
    if (!streams_->zip->Close()) ok = ok && fail("Cannot finish zip file " + finalPath_);
    streams_->zip.reset();
    // The buffer's last bytes reach the file only in fclose, so its result decides. The toolkit's
    // own close keeps the FILE* when fclose fails and closes it again when destroyed (a double
    // free): the file is taken from it and closed here, once, whatever the outcome.
    FILE* f = streams_->file->GetFile()->Detach();
    streams_.reset();
    if (f == nullptr || std::fclose(f) != 0)
      ok = ok && fail("Cannot write zip file " + finalPath_ + ": " + std::strerror(errno));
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
