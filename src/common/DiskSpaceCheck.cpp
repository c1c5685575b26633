#include "common/DiskSpaceCheck.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "common/CommonFunc.h"

namespace {

std::atomic<DownloadAbortedTextFunction> g_abortedText{nullptr};

std::mutex& diskSpaceFunctionMutex() {
  static std::mutex mutex;
  return mutex;
}

FreeDiskSpaceFunction& diskSpaceFunction() {
  static FreeDiskSpaceFunction function;
  return function;
}

int64_t diskSpaceFreeBytes(const std::string& folder) {
  FreeDiskSpaceFunction function;
  {
    const std::lock_guard<std::mutex> lock(diskSpaceFunctionMutex());
    function = diskSpaceFunction();
  }
  return function ? function(folder) : CommonFunc::getFreeDiskSpace(folder);
}

bool isNetworkShare(const std::string& path) {
  return path.size() >= 2 && ((path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\'));
}

// The nearest folder of the path that exists, with a trailing "/": the path itself, else
// its parents in turn, else the root or the current folder.
std::string nearestExistingFolder(const std::string& path) {
  std::string candidate = path;
  for (;;) {
    bool isFolder = false;
    if (!candidate.empty() && CommonFunc::pathExists(candidate, &isFolder) && isFolder) {
      if (candidate.back() != '/' && candidate.back() != '\\') candidate += '/';
      return candidate;
    }
    std::string parent;
    if (!CommonFunc::getParentDirectory(candidate, parent)) return CommonFunc::getCurrentDirectory();
    if (parent.empty()) return std::string(1, '/');
    candidate.swap(parent);
  }
}

}  // namespace

void setFreeDiskSpaceFunction(FreeDiskSpaceFunction function) {
  const std::lock_guard<std::mutex> lock(diskSpaceFunctionMutex());
  diskSpaceFunction() = std::move(function);
}

void setDownloadAbortedTextFunction(DownloadAbortedTextFunction function) { g_abortedText.store(function); }

std::string downloadAbortedText() {
  DownloadAbortedTextFunction function = g_abortedText.load();
  return function ? function() : "Download aborted";
}

bool checkAvailableDiskSpace(const std::string& path, uint64_t requiredBytes, bool& enough, const std::string& text,
                             bool askListener, IDiskSpaceCheckListener* listener) {
  if (path.empty() || isNetworkShare(path)) {
    enough = true;
    return true;
  }
  const std::string root = nearestExistingFolder(path);
  if (root.empty()) {  // not even the current folder can be named: nothing to measure
    enough = true;
    return true;
  }
  const int64_t freeBytes = diskSpaceFreeBytes(root);
  const uint64_t available = freeBytes > 0 ? static_cast<uint64_t>(freeBytes) : 0;
  if (available >= requiredBytes) {
    enough = true;
    return true;
  }
  enough = false;
  if (!askListener || !listener) return false;
  if (listener->onLowDiskSpace(available, requiredBytes, root.c_str(), text.c_str()) != 0) return true;
  listener->onStatusText(downloadAbortedText().c_str());
  return false;
}
