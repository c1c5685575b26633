/*
 * Clears the way for a new file or folder whose name may be taken, and can bring the old one back.
 * decide settles what happens, setAside renames the old target and keeps its new name in aside_,
 * and finish uses up that name to delete or restore it.
 */
#include "clientops/ExistingTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/CommonFunc.h"

namespace {

// A trailing "/" would put the name built in setAside inside the folder instead of beside it; a
// lone "/" stays whole.
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

bool isEmptyFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, error)) &&
         std::filesystem::is_empty(path, error) && !error;
}

}  // namespace

ExistingTarget::Decision ExistingTarget::decide(bool emptyFolderIsFree, const Ask& ask) {
  const std::string path = withoutTrailingSeparators(path_);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Decision::kFree;
  // rmdir refuses a folder that has been filled since the test, and the host is then asked after
  // all.
  if (emptyFolderIsFree && isEmptyFolder(path) && ::rmdir(path.c_str()) == 0) return Decision::kFree;
  // Without a callback the answer is -1, which keeps the target.
  const int answer = ask ? ask(path) : -1;
  if (answer == 1 || answer == 2) return Decision::kReplace;
  if (answer == 0) return Decision::kCancel;
  return Decision::kKeep;
}

bool ExistingTarget::setAside(std::string& why) {
  const std::string path = withoutTrailingSeparators(path_);
  // A name beside the target, on its file system, that nothing else uses.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = path + ".replaced-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0) continue;
    if (std::rename(path.c_str(), candidate.c_str()) == 0) {
      aside_ = candidate;
      return true;
    }
    why = path + ": " + std::strerror(errno);
    return false;
  }
  why = path + ": no free name beside it";
  return false;
}

std::string ExistingTarget::finish(bool done) {
  if (aside_.empty()) return {};
  // Emptied before any work, so the destructor's finish(false) finds nothing left to do.
  const std::string aside = std::move(aside_);
  aside_.clear();
  struct stat st {};
  if (::lstat(aside.c_str(), &st) != 0) return {};
  if (done) {
    if (S_ISDIR(st.st_mode)) {
      CommonFunc::removeDirectoryRecursive(aside);
    } else {
      ::unlink(aside.c_str());
    }
    return {};
  }
  const std::string path = withoutTrailingSeparators(path_);
  // rename would silently replace a file that now holds the name, so the name must be free first.
  if (::lstat(path.c_str(), &st) != 0 && std::rename(aside.c_str(), path.c_str()) == 0) return {};
  return aside;
}
