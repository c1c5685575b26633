/*
 * Gives a test a scratch folder and small helpers for files and shell commands. The Python runner
 * builds on the command runner and the file reader, and keeps the program's output in the scratch
 * folder until it has been read.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

namespace testsupport {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/krnx-test-XXXXXX";
  // mkdtemp replaces the six X in place, so templ holds the real name afterwards.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The walk enters a folder only on the next increment, so the rights added here come in time.
    // Links are left out because permissions would change their target.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& p, const std::string& content) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int runCommand(const std::string& commandLine) {
  int status = std::system(commandLine.c_str());
  if (status == -1) return -1;
  // A shell killed by SIGKILL (9) gives 137, the number shells themselves use for a killed
  // command.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool haveProgram(const std::string& name) {
  return runCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

int runPython(const TempDir& dir, const std::string& args, std::string* output) {
  const std::string outFile = dir.file("python.out");
  const int rc = runCommand("/usr/bin/python3 " + args + " >'" + outFile + "' 2>&1");
  if (output) *output = readFile(outFile);
  // Removed so that a later treeOf of the folder does not list it. Runs in the same folder must
  // not overlap, as they share this name.
  std::filesystem::remove(outFile);
  return rc;
}

std::set<std::string> treeOf(const std::filesystem::path& root) {
  std::set<std::string> paths;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it)
    paths.insert(std::filesystem::relative(it->path(), root).generic_string());
  return paths;
}

}  // namespace testsupport
