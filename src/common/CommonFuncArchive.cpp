#include <sys/stat.h>

#include <chrono>

#include "common/CommonFunc.h"
#include "platform/ArchiveZipWriter.h"
#include "platform/Clock.h"

namespace {

// The part after the last "/" or "\", or the whole text.
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool CommonFunc::zipFile(const std::string& file, const std::string& zip) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  platform::ArchiveZipWriter writer(1);
  bool zip64 = static_cast<uint64_t>(st.st_size) >= platform::ArchiveZipWriter::kZip64Threshold;
  if (!writer.open(zip, zip64)) return false;
  std::time_t now = std::chrono::system_clock::to_time_t(platform::clock().systemNow());
  if (!writer.addFile(baseName(file), file, now)) return false;  // the writer drops the zip
  return writer.close();
}
