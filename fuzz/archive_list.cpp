// Listing and reading archives of untrusted bytes: every entry's header, its name and link
// checks, and its data. Property: whatever the checks accept stays inside the target folder
// once joined to it (no absolute path, no "..", no "." or empty part, no "\" left to be taken
// for a separator). Seeds (corpus/archive_list): zips stored and deflated, a tar with a
// symbolic link, a hard link and a ".." name, a gzipped tar and a 7z, a zip whose first entry
// fails its checksum and one without a central directory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ArchivePath.h"
#include "platform/ArchiveReader.h"

namespace {

// Keeps compressed bombs from turning a run into a long one.
constexpr uint64_t kMaxDataPerInput = 8u << 20;
constexpr int kMaxEntries = 4096;

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "archive_list: %s: \"%s\"\n", what.c_str(), path.c_str());
  std::abort();
}

bool staysBelowRoot(const std::filesystem::path& relative) {
  const std::filesystem::path root("/target");
  const std::filesystem::path back = (root / relative).lexically_normal().lexically_relative(root);
  return !back.empty() && *back.begin() != "..";
}

// A path the checks made of an entry name, relative to the target folder: checked part by part,
// and again by the standard library's own reading of the joined path.
void expectInside(const std::string& relative) {
  if (relative.find('\0') != std::string::npos) fail("NUL in an accepted path", relative);
  if (!relative.empty() && relative.front() == '/') fail("absolute path accepted", relative);
  if (relative.find('\\') != std::string::npos) fail("backslash left in an accepted path", relative);
  for (size_t start = 0; !relative.empty() && start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") fail("empty, \".\" or \"..\" part accepted", relative);
    start = end + 1;
  }
  if (!staysBelowRoot(relative)) fail("accepted path leaves the target folder", relative);
}

// An accepted symbolic link, read as the system reads it from the link's own folder.
void expectLinkInside(const std::string& target, const std::filesystem::path& folder) {
  if (target.empty() || target.front() == '/') fail("empty or absolute link target accepted", target);
  if (!staysBelowRoot(folder / target)) fail("accepted link target leaves the target folder", target);
}

void readArchive(const uint8_t* data, size_t size, platform::ArchiveFormat format, bool skippable = false) {
  platform::ArchiveReader reader;
  reader.setEntryErrorsSkippable(skippable);
  reader.setPasswordSource([](unsigned attempt, std::string& password) {
    password = "fuzz";
    return attempt < 2;
  });
  if (!reader.openMemory(data, size, format)) return;
  platform::ArchiveEntry entry;
  uint64_t total = 0;
  uint8_t buffer[16 * 1024];
  for (int count = 0; count < kMaxEntries && reader.nextEntry(entry); ++count) {
    if (entry.name.empty()) fail("entry without a name", entry.name);
    std::string relative, linkRelative, reason;
    if (platform::makeSafeEntryPath(entry.name, relative, reason)) {
      expectInside(relative);
      if (entry.type == platform::ArchiveEntryType::Symlink && platform::isSafeLinkTarget(entry.linkTarget, reason))
        expectLinkInside(entry.linkTarget, std::filesystem::path(relative).parent_path());
      if (entry.type == platform::ArchiveEntryType::Hardlink &&
          platform::makeSafeEntryPath(entry.linkTarget, linkRelative, reason))
        expectInside(linkRelative);
    }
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
  // As configurations are read: by the central directory, going on past a damaged entry.
  readArchive(data, size, platform::ArchiveFormat::ZipByDirectory, true);
  return 0;
}
