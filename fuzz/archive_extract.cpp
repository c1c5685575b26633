// Extracting archives of untrusted bytes to disk. Each input is written to a fresh scratch
// folder under the system's temporary folder and extracted into "target" there by the platform's
// extractor, and into "items" by the client's (which skips bad items and writes each file under a
// temporary name first), beside a folder "outside" that holds one file. Property, for each of
// the two: nothing is written outside its folder (the scratch folder holds nothing new, "outside"
// and the input are untouched, no path the entries name outside the folder appears, every link
// left in it resolves inside it), no temporary file is left in it, and the scratch folder is
// removed again. Seeds (corpus/archive_extract): a zip, a tar and a 7z with folders, files
// and inner links; archives that aim outside with "..", absolute names and links (one with a
// good item after the bad one); a zip whose first item fails its checksum; a zip encrypted with
// AES (password "fuzz", never given here); a tar that declares 8 GiB for 1 KiB of data.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "clientops/SevenZipUtil.h"
#include "platform/ArchiveExtractor.h"
#include "platform/ArchiveReader.h"

namespace fs = std::filesystem;

namespace {

// Inputs that unpack to more than this are left to the listing target: here they would only
// make a run slow.
constexpr uint64_t kMaxDataPerInput = 8u << 20;
constexpr int kMaxEntries = 1024;
const std::string kSecret = "secret";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "archive_extract: %s\n", what.c_str());
  std::abort();
}

bool below(const fs::path& path, const fs::path& folder) {
  const fs::path back = path.lexically_normal().lexically_relative(folder);
  return !back.empty() && *back.begin() != ".." && !back.is_absolute();
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A path outside the target folder that an entry would reach if its name were taken as it is,
// with what was there before the extraction.
struct Landing {
  fs::path path;
  bool existed = false;
  struct stat before {};
};

// Reads the archive as the extraction will, and notes where each name would land if taken
// literally. False when it unpacks to more than the limit.
bool survey(const std::string& archive, const fs::path& target, std::vector<Landing>& landings) {
  platform::ArchiveReader reader;
  if (!reader.openFile(archive, platform::ArchiveFormat::Any)) return true;
  platform::ArchiveEntry entry;
  uint64_t total = 0;
  uint8_t buffer[16 * 1024];
  for (int count = 0; reader.nextEntry(entry); ++count) {
    if (count >= kMaxEntries) return false;
    for (std::string name : {entry.name, entry.linkTarget}) {
      if (name.empty() || name.find('\0') != std::string::npos) continue;
      for (char& c : name)
        if (c == '\\') c = '/';
      const fs::path literal = name.front() == '/' ? fs::path(name) : target / name;
      if (below(literal, target)) continue;
      Landing landing;
      landing.path = literal.lexically_normal();
      landing.existed = ::lstat(landing.path.c_str(), &landing.before) == 0;
      landings.push_back(landing);
    }
    for (int64_t n; (n = reader.read(buffer, sizeof buffer)) > 0;) {
      total += static_cast<uint64_t>(n);
      if (total > kMaxDataPerInput) return false;
    }
  }
  return true;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

void checkNothingEscaped(const fs::path& scratch, const fs::path& target, const std::string& input,
                         const std::vector<Landing>& landings) {
  if (namesIn(scratch) != std::set<std::string>{"input", "target", "items", "outside"})
    fail("something appeared or vanished beside the target folder");
  if (namesIn(scratch / "outside") != std::set<std::string>{"secret.txt"})
    fail("something appeared or vanished in the folder beside the target");
  struct stat st {};
  const fs::path secret = scratch / "outside" / "secret.txt";
  if (::lstat(secret.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || readAll(secret) != kSecret)
    fail("the file beside the target folder was changed or linked");
  const fs::path inputPath = scratch / "input";
  if (::lstat(inputPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || readAll(inputPath) != input)
    fail("the archive itself was changed or linked");

  for (const Landing& landing : landings) {
    struct stat now {};
    const bool exists = ::lstat(landing.path.c_str(), &now) == 0;
    if (!landing.existed && exists) fail("an entry landed outside the target folder: " + landing.path.string());
    // A folder outside may change through others (the temporary folder); a file may not.
    if (landing.existed && !S_ISDIR(landing.before.st_mode) &&
        (!exists || now.st_ino != landing.before.st_ino || now.st_size != landing.before.st_size ||
         now.st_mtim.tv_sec != landing.before.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != landing.before.st_mtim.tv_nsec))
      fail("a file outside the target folder was changed: " + landing.path.string());
  }

  // Every link left behind resolves inside the target folder (or not at all, as in a loop).
  std::error_code ec;
  const fs::path realTarget = fs::canonical(target, ec);
  if (ec) fail("the target folder is gone");
  for (fs::recursive_directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    if (!it->is_symlink(linkError)) continue;
    const fs::path resolved = fs::weakly_canonical(it->path(), linkError);
    if (!linkError && !below(resolved, realTarget))
      fail("a link leads out of the target folder: " + it->path().string() + " -> " + resolved.string());
  }
  if (ec) fail("cannot walk the target folder: " + ec.message());
}

// The client's extraction renames every file it wrote; none stays under its temporary name.
void checkNoTemporaryLeft(const fs::path& folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(".krnx_", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
      fail("a temporary file was left: " + it->path().string());
  }
}

// Folders may have been extracted without write or search permission: give them back, without
// following any link, so the tree can be walked and removed.
void openUp(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  ::chmod(folder.c_str(), 0700);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) openUp(it->path());
}

void removeTree(const fs::path& folder) {
  openUp(folder);
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) fail("cannot remove the scratch folder " + folder.string() + ": " + ec.message());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "krnx_fuzz_extract_XXXXXX").string();
  if (ec || ::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch folder");
  const fs::path scratch = pattern;
  const fs::path target = scratch / "target";
  const fs::path items = scratch / "items";
  const std::string input(reinterpret_cast<const char*>(data), size);
  fs::create_directory(target);
  fs::create_directory(items);
  fs::create_directory(scratch / "outside");
  std::ofstream(scratch / "outside" / "secret.txt", std::ios::binary) << kSecret;
  std::ofstream(scratch / "input", std::ios::binary) << input;

  std::vector<Landing> landings;
  std::vector<Landing> itemLandings;
  const std::string archive = (scratch / "input").string();
  if (survey(archive, target, landings) && survey(archive, items, itemLandings)) {
    platform::extractArchive(archive, target.string());
    bool aborted = false;
    SevenZipUtil(archive).extractArchive(items.string(), aborted, nullptr);
    openUp(target);
    openUp(items);
    checkNothingEscaped(scratch, target, input, landings);
    checkNothingEscaped(scratch, items, input, itemLandings);
    checkNoTemporaryLeft(items);
  }
  removeTree(scratch);
  return 0;
}
