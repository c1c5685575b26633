#include "common/DirectoryLockSet.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

namespace DirectoryLockSetTest {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

std::string lockName(const DirectoryLockSet& set) { return "lock_dir_" + std::to_string(set.getInstanceId()); }

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

class DirectoryLockSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work);
    writeFile(fs::path(work) / "data" / "inner.bin", "payload");
  }

  testsupport::TempDir dir;
  const std::string work = dir.file("instance");
};

TEST_F(DirectoryLockSetTest, LockWritesOneLockFileNamedAfterTheSet) {
  DirectoryLockSet set;
  EXPECT_FALSE(set.lockDirectory(dir.file("missing")));
  EXPECT_FALSE(fs::exists(dir.file("missing")));

  EXPECT_TRUE(set.lockDirectory(work));
  EXPECT_TRUE(set.lockDirectory(work));
  EXPECT_EQ(names(work), (std::set<std::string>{"data", lockName(set)}));
  EXPECT_EQ(readFile(fs::path(work) / lockName(set)), "locked");
  EXPECT_FALSE(set.isLockedByOther(work));

  // A folder given with its separator gets the lock file directly inside it.
  const std::string withSeparator = dir.str() + "/";
  EXPECT_TRUE(set.lockDirectory(withSeparator));
  EXPECT_TRUE(fs::exists(dir.path() / lockName(set)));

  // Ids are drawn one after another.
  DirectoryLockSet next;
  EXPECT_EQ(next.getInstanceId(), set.getInstanceId() + 1);
}

TEST_F(DirectoryLockSetTest, ReleaseDeletesOnlyTheOwnLockFile) {
  DirectoryLockSet set;
  EXPECT_FALSE(set.releaseLock(work));
  ASSERT_TRUE(set.lockDirectory(work));
  EXPECT_TRUE(set.releaseLock(work));
  EXPECT_EQ(names(work), std::set<std::string>{"data"});
  EXPECT_FALSE(set.releaseLock(work));

  {
    DirectoryLockSet scoped;
    scoped.lockDirectory(work);
    scoped.lockDirectory(dir.str());
  }
  EXPECT_EQ(names(work), std::set<std::string>{"data"});
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"instance"});
}

TEST_F(DirectoryLockSetTest, FolderIsRemovedOnlyWhenNoOtherOwnerHoldsIt) {
  DirectoryLockSet first, second;
  ASSERT_TRUE(first.lockDirectory(work));
  ASSERT_TRUE(second.lockDirectory(work));
  EXPECT_TRUE(first.isLockedByOther(work));
  EXPECT_TRUE(second.isLockedByOther(work));
  EXPECT_FALSE(first.removeDirectory(work));
  EXPECT_FALSE(second.removeDirectory(work));
  EXPECT_TRUE(fs::exists(fs::path(work) / "data" / "inner.bin"));

  // An owner without a lock of its own also sees the folder as taken.
  DirectoryLockSet bystander;
  EXPECT_TRUE(bystander.isLockedByOther(work));

  second.releaseLock(work);
  EXPECT_FALSE(first.isLockedByOther(work));
  EXPECT_TRUE(first.removeDirectory(work));
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(first.releaseLock(work));  // the entry went with the folder
  EXPECT_FALSE(first.removeDirectory(work));
  EXPECT_FALSE(first.isLockedByOther(work));
}

TEST_F(DirectoryLockSetTest, LockFileThatNobodyHoldsKeepsNothing) {
  // Left by a process that ended without cleaning up: no live owner holds it.
  writeFile(fs::path(work) / "lock_dir_987654", "locked");
  DirectoryLockSet set;
  set.lockDirectory(work);
  EXPECT_FALSE(set.isLockedByOther(work));
  EXPECT_TRUE(set.removeDirectory(work));
  EXPECT_FALSE(fs::exists(work));

  // A folder without any lock file goes.
  DirectoryLockSet other;
  const std::string unlocked = dir.file("unlocked");
  writeFile(fs::path(unlocked) / "sub" / "f", "x");
  EXPECT_TRUE(other.removeDirectory(unlocked));
  EXPECT_FALSE(fs::exists(unlocked));
}

// A set of another process, made after a fork so that it draws the same id as the next set
// here. It locks the folder, reports through a pipe, and lives until it is killed.
class OtherProcess {
 public:
  explicit OtherProcess(const std::string& folder) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      DirectoryLockSet set;
      const char answer = set.lockDirectory(folder) ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    if (pid_ > 0 && ::read(ready[0], &answer_, 1) != 1) answer_ = 0;
    ::close(ready[0]);
  }
  ~OtherProcess() { kill(); }
  bool locked() const { return answer_ == 'y'; }
  // SIGKILL: the set has no chance to release its lock file.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  char answer_ = 0;
};

TEST_F(DirectoryLockSetTest, OwnerInAnotherProcessWithTheSameIdKeepsItsFolderWhileItLives) {
  OtherProcess other(work);
  ASSERT_TRUE(other.locked());
  DirectoryLockSet set;  // the same id as the other process's set
  const std::string shared = fs::path(work) / lockName(set);
  ASSERT_TRUE(fs::exists(shared));

  EXPECT_TRUE(set.lockDirectory(work));
  EXPECT_TRUE(set.isLockedByOther(work));
  EXPECT_FALSE(set.removeDirectory(work));
  EXPECT_TRUE(fs::exists(fs::path(work) / "data" / "inner.bin"));
  // Our own lock goes on release; the other owner's stays.
  EXPECT_TRUE(set.releaseLock(work));
  EXPECT_TRUE(fs::exists(shared));
  EXPECT_TRUE(set.isLockedByOther(work));

  // Killed, the other owner leaves its lock file; it keeps the folder no longer.
  other.kill();
  EXPECT_TRUE(fs::exists(shared));
  EXPECT_FALSE(set.isLockedByOther(work));
  EXPECT_TRUE(set.removeDirectory(work));
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(DirectoryLockSetTest, CopiesAndAssignmentsHoldLocksOfTheirOwn) {
  const std::string image = dir.file("image");
  fs::create_directories(image);
  DirectoryLockSet source;
  source.lockDirectory(work);
  source.lockDirectory(image);

  DirectoryLockSet copy(source);
  EXPECT_NE(copy.getInstanceId(), source.getInstanceId());
  for (const auto& folder : {work, image}) {
    EXPECT_TRUE(fs::exists(fs::path(folder) / lockName(copy))) << folder;
    EXPECT_TRUE(fs::exists(fs::path(folder) / lockName(source))) << folder;
    EXPECT_TRUE(copy.isLockedByOther(folder));
  }

  // Assignment gives up the old locks and takes new ones under a fresh id.
  const std::string elsewhere = dir.file("elsewhere");
  fs::create_directories(elsewhere);
  DirectoryLockSet target;
  target.lockDirectory(elsewhere);
  const std::string oldLock = lockName(target);
  target = source;
  EXPECT_FALSE(fs::exists(fs::path(elsewhere) / oldLock));
  EXPECT_TRUE(fs::exists(fs::path(work) / lockName(target)));
  EXPECT_NE(lockName(target), oldLock);

  // Assigning a set to itself keeps its locks.
  const std::string kept = lockName(target);
  DirectoryLockSet& alias = target;
  target = alias;
  EXPECT_TRUE(fs::exists(fs::path(work) / kept));
  EXPECT_TRUE(target.releaseLock(work));
}

TEST_F(DirectoryLockSetTest, RelockAfterTheLockFileVanishedTracksTheNewFile) {
  DirectoryLockSet set;
  set.lockDirectory(work);
  fs::remove(fs::path(work) / lockName(set));
  // The file is gone: the release keeps the entry, the next lock writes the file again.
  EXPECT_TRUE(set.releaseLock(work));
  EXPECT_TRUE(set.lockDirectory(work));
  EXPECT_TRUE(fs::exists(fs::path(work) / lockName(set)));

  // After an assignment the set has a new id; locking the folder again must not leave the
  // new lock file behind when released.
  fs::remove(fs::path(work) / lockName(set));
  DirectoryLockSet source;
  source.lockDirectory(work);
  set.assign(source);
  EXPECT_TRUE(set.releaseLock(work));
  EXPECT_FALSE(fs::exists(fs::path(work) / lockName(set)));
}

// Places where no lock file can be written. The lock must be refused, so that its owner does
// not work in a folder it believes protected, and nothing outside the folder may be touched.
struct UnlockableCase {
  const char* name;
  // Prepares the path to lock below the test folder; the lock file's name is given.
  std::function<std::string(const testsupport::TempDir&, const std::string& lockFileName)> prepare;
};

TEST_F(DirectoryLockSetTest, ALockThatCannotBeWrittenIsRefused) {
  const UnlockableCase cases[] = {
      {"a file in place of the folder",
       [](const testsupport::TempDir& d, const std::string&) {
         writeFile(d.path() / "plain", "keep");
         return d.file("plain");
       }},
      {"a link in place of the lock file",
       [](const testsupport::TempDir& d, const std::string& lockFileName) {
         writeFile(d.path() / "plain", "keep");
         fs::create_directories(d.path() / "linked");
         fs::create_symlink(d.path() / "plain", d.path() / "linked" / lockFileName);
         return d.file("linked");
       }},
  };
  for (const UnlockableCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir scratch;
    DirectoryLockSet set;
    const std::string path = c.prepare(scratch, lockName(set));
    EXPECT_FALSE(set.lockDirectory(path));
    EXPECT_FALSE(set.releaseLock(path));  // nothing was recorded
    EXPECT_EQ(readFile(scratch.path() / "plain"), "keep");
  }
}

}  // namespace

}  // namespace DirectoryLockSetTest
