/*
 * Splits and builds the launcher's paths as plain text; only fileExists asks the file system. Both
 * "/" and "\" count as separators, whatever the platform.
 */
#include "uninstall/LauncherPaths.h"

#include <sys/stat.h>

#include <cctype>

namespace uninstall {

namespace {

bool endsWithSeparator(const std::string& path) { return endsWithNoCase(path, "\\") || endsWithNoCase(path, "/"); }

}  // namespace

bool fileExists(const std::string& path) {
  std::string p = path;
  // A lone "/" is kept, as dropping it would leave an empty path.
  if (p.size() > 1 && endsWithSeparator(p)) p.pop_back();
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  const size_t start = text.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[start + i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  return true;
}

bool getDirectoryOfPath(const std::string& path, std::string& folder) {
  if (path.empty()) return false;
  std::string p = path;
  if (endsWithSeparator(p)) p.pop_back();
  const size_t last = p.find_last_of("\\/");
  if (last == std::string::npos) return false;
  // "/uninst" gives "/", since the text before its separator is empty; "a/b/" has become "a/b" and
  // gives "a".
  folder = (last == 0 && p[0] == '/') ? std::string("/") : p.substr(0, last);
  return true;
}

std::string readyFileName(const std::string& logPath) { return logPath + ".ready"; }

std::string uninstallerPath(const std::string& folder) {
  if (folder.empty()) return "uninst.exe";
  if (endsWithSeparator(folder)) return folder + "uninst.exe";
  return folder + "/uninst.exe";
}

}  // namespace uninstall
