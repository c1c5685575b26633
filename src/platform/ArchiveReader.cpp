#include "platform/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

namespace platform {

namespace {

// Formats are listed one by one rather than all at once: libarchive's mtree reader takes the
// data of its entries from files of the host named in the input, and "raw" would accept any
// bytes as an archive.
void supportFormats(struct archive* a, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::Zip:
      archive_read_support_format_zip(a);
      return;
    case ArchiveFormat::Tar:
      archive_read_support_format_tar(a);
      break;
    case ArchiveFormat::Any:
      archive_read_support_format_7zip(a);
      archive_read_support_format_ar(a);
      archive_read_support_format_cab(a);
      archive_read_support_format_cpio(a);
      archive_read_support_format_iso9660(a);
      archive_read_support_format_lha(a);
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      archive_read_support_format_tar(a);
      archive_read_support_format_xar(a);
      archive_read_support_format_zip(a);
      break;
  }
  // Compressed tar files and the like. Filters that would run an outside program
  // (lrzip, lzop, grzip) are left out.
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_lzip(a);
  archive_read_support_filter_zstd(a);
  archive_read_support_filter_lz4(a);
  archive_read_support_filter_compress(a);
}

std::string text(const char* utf8, const char* raw) {
  if (utf8) return utf8;
  if (raw) return raw;
  return {};
}

}  // namespace

ArchiveReader::ArchiveReader() = default;

ArchiveReader::~ArchiveReader() {
  if (archive_) archive_read_free(archive_);
}

void ArchiveReader::setFailed(const std::string& text) {
  if (!failed_) error_ = text;
  failed_ = true;
}

void ArchiveReader::takeError(const char* what) {
  const char* detail = archive_ ? archive_error_string(archive_) : nullptr;
  setFailed(std::string(what) + (detail ? std::string(": ") + detail : std::string()));
}

const char* ArchiveReader::passphraseCallback(struct archive*, void* self) {
  auto* reader = static_cast<ArchiveReader*>(self);
  if (!reader->passwords_) return nullptr;
  if (!reader->passwords_(reader->passwordAttempt_, reader->password_)) {
    reader->passwordDeclined_ = true;
    return nullptr;
  }
  ++reader->passwordAttempt_;
  return reader->password_.c_str();
}

bool ArchiveReader::prepare(ArchiveFormat format) {
  if (archive_) archive_read_free(archive_);
  failed_ = false;
  entry_ = nullptr;
  passwordDeclined_ = false;
  passwordAttempt_ = 0;
  error_.clear();
  archive_ = archive_read_new();
  if (!archive_) {
    setFailed("Out of memory");
    return false;
  }
  supportFormats(archive_, format);
  archive_read_set_passphrase_callback(archive_, this, &ArchiveReader::passphraseCallback);
  return true;
}

bool ArchiveReader::openFile(const std::string& path, ArchiveFormat format) {
  if (!prepare(format)) return false;
  if (archive_read_open_filename(archive_, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    takeError(("Cannot open archive " + path).c_str());
    return false;
  }
  return true;
}

bool ArchiveReader::openMemory(const void* data, size_t size, ArchiveFormat format) {
  if (!prepare(format)) return false;
  if (archive_read_open_memory(archive_, data, size) != ARCHIVE_OK) {
    takeError("Cannot open archive in memory");
    return false;
  }
  return true;
}

bool ArchiveReader::nextEntry(ArchiveEntry& entry) {
  if (!archive_ || failed_) return false;
  struct archive_entry* e = nullptr;
  int r = archive_read_next_header(archive_, &e);
  // RETRY asks the caller to try again; a damaged archive must not keep us here forever.
  for (int retries = 0; r == ARCHIVE_RETRY && retries < 16; ++retries) r = archive_read_next_header(archive_, &e);
  entry_ = nullptr;
  if (r == ARCHIVE_EOF) return false;
  if (r < ARCHIVE_WARN || !e) {
    takeError("Cannot read archive entry");
    return false;
  }
  entry_ = e;
  entry = ArchiveEntry{};
  entry.name = text(archive_entry_pathname_utf8(e), archive_entry_pathname(e));
  entry.sizeKnown = archive_entry_size_is_set(e) != 0;
  int64_t size = archive_entry_size(e);
  entry.size = entry.sizeKnown && size > 0 ? static_cast<uint64_t>(size) : 0;
  entry.modificationTime = archive_entry_mtime_is_set(e) ? archive_entry_mtime(e) : 0;
  entry.encrypted = archive_entry_is_encrypted(e) != 0;
  const char* hardUtf8 = archive_entry_hardlink_utf8(e);
  const char* hardRaw = archive_entry_hardlink(e);
  if (hardUtf8 || hardRaw) {
    entry.type = ArchiveEntryType::Hardlink;
    entry.linkTarget = text(hardUtf8, hardRaw);
  } else {
    switch (archive_entry_filetype(e)) {
      case AE_IFREG:
        entry.type = ArchiveEntryType::File;
        break;
      case AE_IFDIR:
        entry.type = ArchiveEntryType::Directory;
        break;
      case AE_IFLNK:
        entry.type = ArchiveEntryType::Symlink;
        entry.linkTarget = text(archive_entry_symlink_utf8(e), archive_entry_symlink(e));
        break;
      default:
        entry.type = ArchiveEntryType::Other;
        break;
    }
  }
  // Zip writers that store no file type mark folders only by the trailing slash.
  if (entry.type == ArchiveEntryType::File && !entry.name.empty() &&
      (entry.name.back() == '/' || entry.name.back() == '\\'))
    entry.type = ArchiveEntryType::Directory;
  return true;
}

int64_t ArchiveReader::read(void* buffer, size_t size) {
  if (!archive_ || failed_ || !entry_) return -1;
  if (size == 0) return 0;
  la_ssize_t n = archive_read_data(archive_, buffer, size);
  if (n < 0) {
    takeError("Cannot read archive data");
    return -1;
  }
  return n;
}

bool ArchiveReader::readAll(const std::function<bool(const uint8_t* data, size_t size)>& sink) {
  uint8_t buffer[64 * 1024];
  for (;;) {
    int64_t n = read(buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!sink(buffer, static_cast<size_t>(n))) return false;
  }
}

bool listArchive(const std::string& path, ArchiveFormat format, std::vector<ArchiveEntry>& entries,
                 std::string* error) {
  ArchiveReader reader;
  ArchiveEntry entry;
  if (reader.openFile(path, format))
    while (reader.nextEntry(entry)) entries.push_back(entry);
  if (error) *error = reader.error();
  return !reader.failed();
}

}  // namespace platform
