#include "common/FileSystem.h"

#include <sys/stat.h>

void appendPathSeparator(std::string& path) {
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
}

void removeTrailingSeparator(std::string& path) {
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
}

bool statPath(std::string path, bool* isFolder) {
  // ".+[^:][\\/]": drop one trailing separator unless a ':' precedes it.
  if (path.size() >= 3 && (path.back() == '/' || path.back() == '\\') && path[path.size() - 2] != ':')
    path.pop_back();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (isFolder) *isFolder = S_ISDIR(st.st_mode);
  return true;
}

bool fileExists(const std::string& path, bool* isFolder) { return statPath(path, isFolder); }
