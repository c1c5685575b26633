#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"
#include "support/TempDir.h"

namespace configtest {

// The project's own schema folder, as the tests find it in the source tree.
inline std::filesystem::path sourceSchemaFolder() {
  const char* root = std::getenv("KRNX_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "data" / "xsd";
}

// Collects the configuration console lines ("\t" marks a line meant for standard error) while
// it lives, and restores the console afterwards.
class CapturedConsole {
 public:
  CapturedConsole() {
    previous_ = ConfigConsoleLog::setSink([this](bool toStdErr, const std::string& line) {
      lines.push_back(toStdErr ? "\t" + line : line);
    });
  }
  ~CapturedConsole() { ConfigConsoleLog::setSink(previous_); }
  std::vector<std::string> lines;

 private:
  ConfigConsoleLog::Sink previous_;
};

// Points the process-wide default schema folder at a scratch folder (restored afterwards) and
// fills it with the shared schemas.
class ScopedDefaultFolder {
 public:
  explicit ScopedDefaultFolder(const std::filesystem::path& folder) : previous_(XmlSafety::defaultSchemaFolder()) {
    std::filesystem::create_directories(folder);
    for (const char* name : {"Globals.xsd", "CANTypes.xsd"})
      std::filesystem::copy_file(sourceSchemaFolder() / name, folder / name,
                                 std::filesystem::copy_options::overwrite_existing);
    XmlSafety::setDefaultSchemaFolder(folder.string() + "/");
  }
  ~ScopedDefaultFolder() { XmlSafety::setDefaultSchemaFolder(previous_); }

 private:
  std::string previous_;
};

}  // namespace configtest
