#include "platform/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include "platform/Utf8.h"

namespace platform {

namespace {

// libarchive converts names to the character set of the calling thread's locale. In the "C"
// locale, which is what a host gets that never calls setlocale, no name beyond ASCII converts:
// a zip name flagged as UTF-8 comes back as null. So every call into libarchive
// runs with a UTF-8 character type on this thread only, and names come as UTF-8 whatever the
// host's locale; the process's locale and other threads are not touched (a password callback
// made meanwhile sees it too). libarchive then also composes decomposed UTF-8 names, as it does
// for any host in a UTF-8 locale.
locale_t utf8CharacterType() {
  static const locale_t utf8 = [] {
    for (const char* name : {"C.UTF-8", "en_US.UTF-8"})
      if (locale_t l = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return l;
    return static_cast<locale_t>(nullptr);
  }();
  return utf8;
}

// Without any UTF-8 locale on the system the host's locale stays; names it cannot show are
// then reported as unreadable rather than lost.
class Utf8Names {
 public:
  Utf8Names() {
    if (locale_t utf8 = utf8CharacterType()) previous_ = ::uselocale(utf8);
  }
  ~Utf8Names() {
    if (previous_) ::uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

// The characters of the bytes 0x80..0xFF in code page 437, the zip format's own character set
// for names without the UTF-8 flag.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

std::string cp437ToUtf8(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const char32_t cp = b < 0x80 ? b : kCp437High[b - 0x80];
    appendUtf8(out, cp);
  }
  return out;
}

// A name or link target as UTF-8: libarchive's UTF-8 form, else the stored bytes. In a zip,
// stored bytes that are not UTF-8 come from an entry without the UTF-8 flag, and are read in
// code page 437 (stored bytes that are UTF-8, as the zip program writes them, stay). Other
// formats name no character set: their bytes stay as stored. False when there is neither form,
// which is what libarchive gives for a name it could not convert.
bool readableText(const char* utf8, const char* raw, bool zip, std::string& text) {
  if (utf8) {
    text = utf8;
    return true;
  }
  if (!raw) return false;
  text = raw;
  if (zip && !isUtf8(text)) text = cp437ToUtf8(text);
  return true;
}

// Formats are listed one by one rather than all at once: libarchive's mtree reader takes the
// data of its entries from files of the host named in the input, and "raw" would accept any
// bytes as an archive.
void supportFormats(struct archive* a, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::Zip:
      archive_read_support_format_zip(a);
      return;
    case ArchiveFormat::ZipByDirectory:
      archive_read_support_format_zip_seekable(a);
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
  entryFailed_ = false;
  entryError_.clear();
  entry_ = nullptr;
  entryNumber_ = 0;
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
  Utf8Names utf8;
  if (!prepare(format)) return false;
  if (archive_read_open_filename(archive_, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    takeError(("Cannot open archive " + path).c_str());
    return false;
  }
  return true;
}

bool ArchiveReader::openMemory(const void* data, size_t size, ArchiveFormat format) {
  Utf8Names utf8;
  if (!prepare(format)) return false;
  if (archive_read_open_memory(archive_, data, size) != ARCHIVE_OK) {
    takeError("Cannot open archive in memory");
    return false;
  }
  return true;
}

bool ArchiveReader::nextEntry(ArchiveEntry& entry) {
  if (!archive_ || failed_) return false;
  Utf8Names utf8;
  struct archive_entry* e = nullptr;
  entryFailed_ = false;
  entryError_.clear();
  int r = archive_read_next_header(archive_, &e);
  // RETRY asks the caller to try again; a damaged archive must not keep us here forever.
  for (int retries = 0; r == ARCHIVE_RETRY && retries < 16; ++retries) r = archive_read_next_header(archive_, &e);
  entry_ = nullptr;
  if (r == ARCHIVE_EOF) return false;
  ++entryNumber_;
  if (r < ARCHIVE_WARN || !e) {
    takeError("Cannot read archive entry");
    return false;
  }
  const bool zip = (archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
  ArchiveEntry read;
  // An entry without a usable name is never passed over: it could only be skipped or put
  // somewhere else than the archive meant.
  if (!readableText(archive_entry_pathname_utf8(e), archive_entry_pathname(e), zip, read.name)) {
    takeError(("Cannot read the name of archive entry " + std::to_string(entryNumber_)).c_str());
    return false;
  }
  if (read.name.empty()) {
    setFailed("Archive entry " + std::to_string(entryNumber_) + " has no name");
    return false;
  }
  read.sizeKnown = archive_entry_size_is_set(e) != 0;
  int64_t size = archive_entry_size(e);
  read.size = read.sizeKnown && size > 0 ? static_cast<uint64_t>(size) : 0;
  read.modificationTime = archive_entry_mtime_is_set(e) ? archive_entry_mtime(e) : 0;
  read.encrypted = archive_entry_is_encrypted(e) != 0;
  const char* hardUtf8 = archive_entry_hardlink_utf8(e);
  const char* hardRaw = archive_entry_hardlink(e);
  bool linkReadable = true;
  if (hardUtf8 || hardRaw) {
    read.type = ArchiveEntryType::Hardlink;
    linkReadable = readableText(hardUtf8, hardRaw, zip, read.linkTarget);
  } else {
    switch (archive_entry_filetype(e)) {
      case AE_IFREG:
        read.type = ArchiveEntryType::File;
        break;
      case AE_IFDIR:
        read.type = ArchiveEntryType::Directory;
        break;
      case AE_IFLNK:
        read.type = ArchiveEntryType::Symlink;
        linkReadable = readableText(archive_entry_symlink_utf8(e), archive_entry_symlink(e), zip, read.linkTarget);
        break;
      default:
        read.type = ArchiveEntryType::Other;
        break;
    }
  }
  if (!linkReadable) {
    takeError(("Cannot read the link target of archive entry " + std::to_string(entryNumber_) + " (" +
               read.name + ")")
                  .c_str());
    return false;
  }
  // Zip writers that store no file type mark folders only by the trailing slash.
  if (read.type == ArchiveEntryType::File && (read.name.back() == '/' || read.name.back() == '\\'))
    read.type = ArchiveEntryType::Directory;
  entry_ = e;
  entry = std::move(read);
  return true;
}

int64_t ArchiveReader::read(void* buffer, size_t size) {
  if (!archive_ || failed_ || !entry_ || entryFailed_) return -1;
  if (size == 0) return 0;
  Utf8Names utf8;
  la_ssize_t n = archive_read_data(archive_, buffer, size);
  if (n < 0) {
    if (entryErrorsSkippable_) {
      // Even where libarchive calls the damage fatal, it is often only this entry's data; the
      // next header read tells whether the archive goes on.
      const char* detail = archive_error_string(archive_);
      entryFailed_ = true;
      entryError_ = "Cannot read the data of archive entry " + std::to_string(entryNumber_) +
                    (detail ? std::string(": ") + detail : std::string());
    } else {
      takeError("Cannot read archive data");
    }
    return -1;
  }
  return n;
}

int ArchiveReader::readBlock(const void*& block, size_t& size, int64_t& offset) {
  if (!archive_ || failed_ || !entry_) return ARCHIVE_FATAL;
  Utf8Names utf8;
  la_int64_t at = 0;
  const int r = archive_read_data_block(archive_, &block, &size, &at);
  offset = at;
  return r;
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
