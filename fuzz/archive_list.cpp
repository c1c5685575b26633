// Listing and reading archives of untrusted bytes: every entry's header, its name and link
// checks, and its data. Seeds (corpus/archive_list): zips stored and deflated, a tar with a
// symbolic link, a hard link and a ".." name, a gzipped tar and a 7z.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ArchivePath.h"
#include "platform/ArchiveReader.h"

namespace {

// Keeps compressed bombs from turning a run into a long one.
constexpr uint64_t kMaxDataPerInput = 8u << 20;
constexpr int kMaxEntries = 4096;

void readArchive(const uint8_t* data, size_t size, platform::ArchiveFormat format) {
  platform::ArchiveReader reader;
  reader.setPasswordSource([](unsigned attempt, std::string& password) {
    password = "fuzz";
    return attempt < 2;
  });
  if (!reader.openMemory(data, size, format)) return;
  platform::ArchiveEntry entry;
  uint64_t total = 0;
  uint8_t buffer[16 * 1024];
  for (int count = 0; count < kMaxEntries && reader.nextEntry(entry); ++count) {
    std::string relative, reason;
    platform::makeSafeEntryPath(entry.name, relative, reason);
    if (!entry.linkTarget.empty()) platform::isSafeLinkTarget(entry.linkTarget, reason);
    while (total < kMaxDataPerInput) {
      int64_t n = reader.read(buffer, sizeof buffer);
      if (n <= 0) break;
      total += static_cast<uint64_t>(n);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readArchive(data, size, platform::ArchiveFormat::Any);
  readArchive(data, size, platform::ArchiveFormat::Zip);
  return 0;
}
