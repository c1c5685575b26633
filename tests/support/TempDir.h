#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace testsupport {

// A fresh folder for one test, removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // path() / name as a text.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating missing folders.
void writeFile(const std::filesystem::path& p, const std::string& content);
// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& p);
// Runs a command line of the test itself and returns its exit status (127: not found).
int runCommand(const std::string& commandLine);
// True when a program of that name is on PATH.
bool haveProgram(const std::string& name);
// Runs /usr/bin/python3 with the given arguments (already quoted) and returns its exit status;
// its output (stdout and stderr) lands in `output` when given. Uses a scratch file in `dir`.
int runPython(const TempDir& dir, const std::string& args, std::string* output = nullptr);
// Every path below `root` (relative, "/"-separated), folders included.
std::set<std::string> treeOf(const std::filesystem::path& root);

}  // namespace testsupport
