// What a host sees of the client library: the test program links the shared library itself and
// includes only its public header, as a host does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <KRNXClientLib/KRNXClientLib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "public/LoggedLines.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using testsupport::TempDir;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Output of a command line of the test's own.
std::string outputOf(const std::string& commandLine) {
  std::string out;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Runs the C host with the given argument and extra environment; its standard output goes to
// outFile. Returns the wait status.
int runHost(const std::string& argument, const std::vector<std::string>& extraEnv, const std::string& outFile) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& mine : extraEnv)
      if (entry.compare(0, entry.find('=') + 1, mine, 0, mine.find('=') + 1) == 0) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = KRNX_PUBLIC_C_HOST;
  std::string arg = argument;
  std::vector<char*> argv{program.data()};
  if (!arg.empty()) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The sanitizer runtimes must leave the fault signals to the library, as a plain host does.
const std::vector<std::string> kPlainSignals = {
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:detect_leaks=0",
    "UBSAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"};

// The names of the functions the public headers declare.
std::set<std::string> declaredFunctions() {
  std::set<std::string> names;
  const std::regex declaration(R"(^KRNX_API [^(]*?\b(\w+)\s*\()");
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KRNX_PUBLIC_INCLUDE_DIR) + "/KRNXClientLib")) {
    if (entry.path().extension() != ".h") continue;
    std::istringstream lines(readAll(entry.path().string()));
    std::string line;
    std::smatch match;
    while (std::getline(lines, line))
      if (std::regex_search(line, match, declaration)) names.insert(match[1]);
  }
  return names;
}

using publictest::keepLine;
using publictest::takeLogged;

}  // namespace

// The dynamic symbol table holds exactly the functions of the public header: no class, no
// helper and nothing of the standard library or of the libraries linked in.
TEST(PublicInterface, LibraryExportsExactlyTheHeadersFunctions) {
  const std::set<std::string> declared = declaredFunctions();
  ASSERT_GE(declared.size(), 20u);
  std::set<std::string> exported;
  std::istringstream symbols(outputOf(std::string("nm -D --defined-only '") + KRNX_CLIENT_LIBRARY + "'"));
  std::string line;
  while (std::getline(symbols, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) exported.insert(name);
  }
  EXPECT_EQ(exported, declared);
}

// A C program built against the header (as C99, warnings as errors) links the library and gets
// the library-wide functions' results; a released handle is refused rather than used. The
// version it reads is the one the library's file carries (libKRNXClientLib.so.VERSION).
TEST(PublicInterface, CHostBuildsLinksAndRuns) {
  TempDir dir;
  const std::string out = dir.file("host.out");
  const int status = runHost("", {"TMPDIR=" + dir.str()}, out);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << readAll(out);
  const std::string file = std::filesystem::canonical(KRNX_CLIENT_LIBRARY).filename().string();
  const std::string prefix = "libKRNXClientLib.so.";
  ASSERT_EQ(file.rfind(prefix, 0), 0u) << file;
  std::string expected = readAll(std::string(KRNX_SOURCE_TREE) + "/tests/public/host_check.expected");
  const std::string placeholder = "@LIBRARY_FILE_VERSION@";
  expected.replace(expected.find(placeholder), placeholder.size(), file.substr(prefix.size()));
  EXPECT_EQ(readAll(out), expected);
}

// A fault in a host with the library loaded leaves a crash record in the library's temporary
// folder, named by the library's version and the UTC time, readable by its owner only; the host
// still dies of its fault.
TEST(PublicInterface, FaultLeavesCrashRecordInLibraryFolder) {
  TempDir dir;
  std::vector<std::string> env = kPlainSignals;
  env.push_back("TMPDIR=" + dir.str());
  const std::string out = dir.file("host.out");
  const int status = runHost("crash", env, out);
  ASSERT_TRUE(WIFSIGNALED(status)) << status << "\n" << readAll(out);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  std::vector<std::filesystem::path> records;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    if (entry.path().extension() == ".dmp") records.push_back(entry.path());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(std::regex_match(records[0].filename().string(), std::regex("VL_" + std::regex_replace(getLibVersion(), std::regex("\\."), "\\.") +
                                                                     R"(_\d{8}_\d{6}\.dmp)")))
      << records[0];
  EXPECT_EQ(records[0].parent_path().filename().string().rfind("FERROWYN", 0), 0u) << records[0];
  struct stat st {};
  ASSERT_EQ(stat(records[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string record = readAll(records[0].string());
  EXPECT_NE(record.find("signal: SIGSEGV"), std::string::npos) << record;
  EXPECT_NE(record.find("back trace:"), std::string::npos) << record;
  EXPECT_NE(record.find("end of report"), std::string::npos) << record;
}

// Handles the library did not hand out, or took back, give the failure result and a log line.
TEST(PublicInterface, DeadHandlesAreRefusedWithALogLine) {
  TempDir dir;
  setTempDir(dir.str().c_str());
  addLogListener(&keepLine);
  IKRNXClient* client = getKRNXClient("handles");
  ASSERT_NE(client, nullptr);
  EXPECT_STREQ(getInstanceName(client), "handles");
  release(client);
  takeLogged();
  EXPECT_STREQ(getInstanceName(client), "");
  release(client);
  release(nullptr);
  EXPECT_STREQ(getInstanceName(nullptr), "");
  int32_t count = 7;
  EXPECT_EQ(getNumQLXMemberFromOfflineDataSet(dir.str().c_str(), nullptr), 47);
  EXPECT_EQ(getNumQLXMemberFromOfflineDataSet(dir.file("missing").c_str(), &count), 21);
  removeLogListener(&keepLine);
  const std::vector<std::string> lines = takeLogged();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("[ERROR]"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("release] Not a live client handle"), std::string::npos) << lines[1];
  setTempDir("");
}

// The temporary folder text ends in "/" and stays where it was until the next setTempDir.
TEST(PublicInterface, TempDirTakesASeparatorAndKeepsItsText) {
  TempDir dir;
  const std::string before = getTempDir();
  setTempDir(dir.str().c_str());
  const char* first = getTempDir();
  EXPECT_EQ(std::string(first), dir.str() + "/");
  EXPECT_EQ(getTempDir(), first);
  setTempDir((dir.str() + "/").c_str());
  EXPECT_EQ(std::string(getTempDir()), dir.str() + "/");
  setTempDir("");
  EXPECT_EQ(std::string(getTempDir()), before);
}

// Free functions ignore what they did not hand out, so freeing twice frees once.
TEST(PublicInterface, FreeingTwiceOrForeignPointersIsHarmless) {
  IConversionSet* set = createNewConversionSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(freeConversionSetMemory(set), 0);
  EXPECT_EQ(freeConversionSetMemory(set), 0);
  EXPECT_EQ(freeConversionSetMemory(nullptr), 0);
  IClientProperties* properties = createNewClientProperties();
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(freeClientPropertiesMemory(properties), 0);
  EXPECT_EQ(freeClientPropertiesMemory(properties), 0);
}
