/*
 * Checks the lookups of application data, temp and library folders, and the makers of private
 * folders and unique files, against the real file system. The lookups follow environment
 * variables, so the tests set these through guards bound to a scope, and a folder made for the
 * test takes the place of the system's temp folder. A private temp folder must be a real folder of
 * the current user with mode 0700; the other things the tests put at its path are refused with an
 * exception, not repaired.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/KnownFolders.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace KnownFoldersTest {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;

namespace {

// Gives the permission bits with the setuid, setgid and sticky bits. lstat does not follow a link,
// and a path that cannot be examined gives 0, which matches no mode expected here.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(KnownFolders, UserAppDataFolderOrder) {
  struct Case {
    // nullopt stands for a variable that is not set, "" for one set to nothing; both are passed
    // over. So is a relative XDG_DATA_HOME, in favour of HOME. A trailing slash is dropped, and
    // HOME "/" must give "/.local/share", not "//.local/share".
    std::optional<std::string> override_, xdg, home;
    std::string expected;
  } cases[] = {
      {"/moved/appdata/", "/xdg/data", "/home/u", "/moved/appdata"},
      {std::nullopt, "/xdg/data/", "/home/u", "/xdg/data"},
      {"", "/xdg/data", "/home/u", "/xdg/data"},
      {std::nullopt, "relative/xdg", "/home/u", "/home/u/.local/share"},
      {std::nullopt, std::nullopt, "/home/u/", "/home/u/.local/share"},
      {std::nullopt, std::nullopt, "/", "/.local/share"},
  };
  for (const auto& c : cases) {
    ScopedEnv a("KRNX_APPDATA_DIR", c.override_), b("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(platform::userAppDataFolder(), c.expected);
  }
  // Without HOME the user database names the home folder.
  ScopedEnv a("KRNX_APPDATA_DIR", std::nullopt), b("XDG_DATA_HOME", std::nullopt), h("HOME", std::nullopt);
  const std::string fromDatabase = platform::userAppDataFolder();
  // The user database may have no home folder for this user, so an empty answer is accepted and
  // only a non-empty one is held to the ending.
  if (!fromDatabase.empty()) {
    EXPECT_TRUE(fromDatabase.ends_with("/.local/share")) << fromDatabase;
  }
}

TEST(KnownFolders, CommonAppDataAndSystemTemp) {
  {
    ScopedEnv c("KRNX_COMMON_APPDATA_DIR", std::nullopt);
    EXPECT_EQ(platform::commonAppDataFolder(), "/var/lib");
  }
  {
    ScopedEnv c("KRNX_COMMON_APPDATA_DIR", "/srv/common/");
    EXPECT_EQ(platform::commonAppDataFolder(), "/srv/common");
  }
  struct Case {
    std::optional<std::string> tmpdir;
    std::string expected;
  } cases[] = {{std::nullopt, "/tmp"}, {"", "/tmp"}, {"relative", "/tmp"}, {"/scratch/", "/scratch"}};
  for (const auto& c : cases) {
    ScopedEnv t("TMPDIR", c.tmpdir);
    EXPECT_EQ(platform::systemTempFolder(), c.expected);
  }
}

class PrivateTempFolder : public ::testing::Test {
 protected:
  // The effective user id is part of the name, so users sharing a temp folder get different ones:
  // for user 1000 it is KRNXTEST-1000. privateTempFolder returns this path with a slash added.
  std::string expectedFolder() const { return dir.str() + "/KRNXTEST-" + std::to_string(geteuid()); }
  testsupport::TempDir dir;
  // Must stay below dir: members are initialised in the order declared, and this one reads dir.
  ScopedEnv tmpdir{"TMPDIR", dir.str()};
};

TEST_F(PrivateTempFolder, CreatedPrivateAndFoundAgain) {
  // Under this mask a plain mkdir with 0700 would give 0500, so the mode checked below must not
  // depend on the mask. The mask belongs to the whole process and is put back before the checks.
  const mode_t oldMask = umask(0222);  // would take the owner's write right away
  const std::string folder = platform::privateTempFolder("KRNXTEST");
  umask(oldMask);
  EXPECT_EQ(folder, expectedFolder() + "/");
  EXPECT_EQ(modeOf(expectedFolder()), 0700u);
  EXPECT_EQ(platform::privateTempFolder("KRNXTEST"), folder);
}

TEST_F(PrivateTempFolder, RefusesWhatIsNotOurs) {
  const std::string target = expectedFolder();
  struct Case {
    const char* what;
    // Puts the unwanted thing at path; scratch is where a link's target can go. The folder makers
    // call chmod after mkdir because the umask cuts mkdir's mode but not chmod's.
    void (*make)(const std::string& path, const std::string& scratch);
  } cases[] = {
      {"too open", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0700), chmod(p.c_str(), 0755); }},
      {"group access", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0700), chmod(p.c_str(), 0770); }},
      {"sticky bit", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0700), chmod(p.c_str(), 01700); }},
      {"a file", [](const std::string& p, const std::string&) { testsupport::writeFile(p, "x"); }},
      {"a link to a private folder",
       [](const std::string& p, const std::string& scratch) {
         mkdir((scratch + "/real").c_str(), 0700);
         symlink((scratch + "/real").c_str(), p.c_str());
       }},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(target, ec);
    c.make(target, dir.str());
    EXPECT_THROW(platform::privateTempFolder("KRNXTEST"), std::runtime_error) << c.what;
    // Removing the target above takes away only a link itself, so the folder it pointed to is
    // removed separately.
    fs::remove_all(dir.path() / "real", ec);
  }
  std::error_code ec;
  fs::remove_all(target, ec);
  if (geteuid() == 0) {
    // Only root can hand a folder to another user.
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // The mode is still 0700, which leaves the owner as the only reason to refuse.
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    EXPECT_THROW(platform::privateTempFolder("KRNXTEST"), std::runtime_error) << "another user's folder";
    fs::remove_all(target, ec);
  }
  // The argument becomes part of a single folder name. A bad one is reported as invalid_argument,
  // apart from the runtime_error for a bad folder.
  EXPECT_THROW(platform::privateTempFolder("a/b"), std::invalid_argument);
  EXPECT_THROW(platform::privateTempFolder(""), std::invalid_argument);
  EXPECT_THROW(platform::privateTempFolder(".."), std::invalid_argument);
}

// A TMPDIR that names a folder not made yet is made, with the folders above it, private to the
// user; one that cannot be made is an error that names it and says why.
TEST_F(PrivateTempFolder, MissingSystemTempFolderIsMadeOrNamedInTheError) {
  {
    ScopedEnv t("TMPDIR", dir.str() + "/missing/deeper");
    EXPECT_EQ(platform::privateTempFolder("KRNXTEST"), dir.str() + "/missing/deeper/KRNXTEST-" +
                                                           std::to_string(geteuid()) + "/");
    EXPECT_EQ(modeOf(dir.str() + "/missing"), 0700u);
    EXPECT_EQ(modeOf(dir.str() + "/missing/deeper"), 0700u);
  }
  testsupport::writeFile(dir.path() / "plain", "x");
  // A plain file stands where a folder is needed, so nothing can be made below it, and the
  // system's reason is "Not a directory".
  ScopedEnv t("TMPDIR", dir.str() + "/plain/below");
  try {
    platform::privateTempFolder("KRNXTEST");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(dir.str() + "/plain/below"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
  }
}

// The folder of the file whose code is at an address: the program, a library, and a library
// loaded through a link in another folder (the link's target's folder counts).
TEST(KnownFolders, FolderOfLoadedFileIsWhereTheFileLies) {
  testsupport::TempDir dir;
  const fs::path stub = "/lib/x86_64-linux-gnu/libanl.so.1";  // a glibc stub nothing else loads
  ASSERT_TRUE(fs::exists(stub));
  fs::create_symlink(fs::canonical(stub), dir.path() / "libanl.so.1");
  void* linked = dlopen((dir.path() / "libanl.so.1").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(linked, nullptr) << dlerror();
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(linked, RTLD_DI_LINKMAP, &map), 0);
  // The loader knows the library by the link's path, so the last case below passes only if the
  // link is resolved.
  ASSERT_EQ(std::string(map->l_name), (dir.path() / "libanl.so.1").string());
  const struct {
    const char* what;
    const void* address;
    fs::path folder;
  } cases[] = {
      {"the program", reinterpret_cast<const void*>(&modeOf), fs::canonical("/proc/self/exe").parent_path()},
      {"the C library", reinterpret_cast<const void*>(&::getpid),
       fs::canonical("/lib/x86_64-linux-gnu/libc.so.6").parent_path()},
      {"a library through a link", map->l_ld, fs::canonical(stub).parent_path()},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::folderOfLoadedFile(c.address), c.folder.string()) << c.what;
  // Comes after the checks because the map, and the address taken from it, are valid only while
  // the library is loaded.
  dlclose(linked);
}

TEST(UniqueFile, CreatedExclusivelyAndDistinct) {
  testsupport::TempDir dir;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string path = platform::createUniqueFile(dir.str(), "qv_", ".gz");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(seen.insert(path).second) << path;
    // rfind from position 0 can match only at the start, so a result of 0 means that the path
    // starts with this text.
    EXPECT_EQ(path.rfind(dir.str() + "/qv_", 0), 0u) << path;
    EXPECT_TRUE(path.ends_with(".gz")) << path;
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(fs::file_size(path), 0u);
  }
  // Empty name parts are allowed, and a folder given with a trailing slash must not lead to a
  // double slash.
  EXPECT_EQ(platform::createUniqueFile(dir.str() + "/", "", "").rfind(dir.str() + "/", 0), 0u);
  EXPECT_EQ(platform::createUniqueFile(dir.str() + "/", "", "").find("//"), std::string::npos);
  // A missing folder is not made; the failure shows as an empty path, without an exception.
  EXPECT_TRUE(platform::createUniqueFile(dir.str() + "/missing", "x", "").empty());
}

TEST(UniqueFolder, CreatedPrivateAndDistinct) {
  testsupport::TempDir dir;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string path = platform::createUniqueFolder(dir.str() + "/", "run_");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(seen.insert(path).second) << path;
    EXPECT_EQ(path.rfind(dir.str() + "/run_", 0), 0u) << path;
    EXPECT_TRUE(fs::is_directory(path)) << path;
    EXPECT_TRUE(fs::is_empty(path)) << path;
    EXPECT_EQ(modeOf(path), 0700u);
  }
  EXPECT_TRUE(platform::createUniqueFolder(dir.str() + "/missing", "x").empty());
}

}  // namespace

}  // namespace KnownFoldersTest
