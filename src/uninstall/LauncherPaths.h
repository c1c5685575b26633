#pragma once

#include <string>

namespace uninstall {

// True when the path, less one trailing "/" or "\", names an existing file or folder.
bool fileExists(const std::string& path);

// True when `text` ends with `suffix`, compared after lower-casing both (ASCII letters).
bool endsWithNoCase(const std::string& text, const std::string& suffix);

// The folder of a path: one trailing separator is dropped, then everything before the last
// "/" or "\" is the folder. False, and `folder` untouched, for an empty path or a path
// without a separator. A path whose only separator is a leading "/" gives the root "/".
bool getDirectoryOfPath(const std::string& path, std::string& folder);

// The marker the uninstaller creates once its log is complete: the log path and ".ready".
std::string readyFileName(const std::string& logPath);

// The uninstaller beside the launcher: "uninst.exe" in the folder, or alone (relative to the
// current folder) when the folder is empty.
std::string uninstallerPath(const std::string& folder);

}  // namespace uninstall
