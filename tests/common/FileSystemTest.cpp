/*
 * Exercises the path, file, folder, pipe and command helpers against real temporary trees, pipes
 * and child processes. Results are compared together with errno and, where a helper reports
 * something, the text it wrote to stdout or stderr. That text is captured around a callable, and
 * the expected system message is built from the error number, so the comparisons follow the
 * platform's wording. Tests that change state of the whole process, such as the current folder or
 * the SIGPIPE handling, restore it before they end; the one that gives up user rights does so in a
 * forked child.
 */
#include "common/FileSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/ChunkedByteBuffer.h"
#include "common/IOException.h"
#include "support/TempDir.h"

namespace FileSystemTest {

namespace fs = std::filesystem;
using testsupport::TempDir;
using Lines = std::vector<std::string>;

namespace {

// Gives the same message that std::system_error appends to its own text, which lets the tests
// compare complete strings.
std::string errorText(int err) { return std::error_code(err, std::system_category()).message(); }

// Runs f with stderr redirected and returns what was written. f has to return normally, because
// the redirection ends only in the call after it. GoogleTest allows one capture per stream at a
// time, so this may be nested with stdoutOf but not with itself.
template <class F>
std::string stderrOf(F&& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

template <class F>
std::string stdoutOf(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Works on a copy, so the caller's list keeps its order; the recursive walk test still needs that
// order after comparing the sorted names.
Lines sorted(Lines v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(PathTexts, FileNameAndDotNames) {
  struct {
    const char* path;
    // Only "/" separates: a path ending in it has an empty name, while a backslash is an ordinary
    // character and "a\b" stays whole.
    const char* name;
  } names[] = {{"/a/b/c.txt", "c.txt"}, {"c.txt", "c.txt"}, {"/a/b/", ""}, {"a\\b", "a\\b"}, {"", ""}};
  for (auto& c : names) EXPECT_STREQ(fileNameOf(c.path), c.name) << c.path;
  const char* path = "/x/y";
  // The last slash of "/x/y" is at index 2, so the name starts at index 3. No copy is made, and
  // the result is valid only as long as the path is.
  EXPECT_EQ(fileNameOf(path), path + 3);  // points into the argument

  for (const char* yes : {".", ".."}) EXPECT_TRUE(isDotOrDotDot(yes)) << yes;
  for (const char* no : {"", "...", ".a", "a", "./"}) EXPECT_FALSE(isDotOrDotDot(no)) << no;
}

TEST(IOException, CarriesErrorNumberAndText) {
  IOException fromString(ENOENT, std::string("cannot read x"));
  EXPECT_EQ(fromString.code().value(), ENOENT);
  // what() is the given text, then ": " and the system's message for the number.
  EXPECT_EQ(std::string(fromString.what()), "cannot read x: " + errorText(ENOENT));
  IOException fromText(EACCES, "denied");
  EXPECT_EQ(fromText.code(), std::error_code(EACCES, std::system_category()));
  EXPECT_EQ(std::string(fromText.what()), "denied: " + errorText(EACCES));
  const std::system_error& base = fromText;  // callers catch it as a system error too
  EXPECT_EQ(base.code().value(), EACCES);
}

TEST(FolderStatus, ThrowingAndQuietFolderTests) {
  TempDir dir;
  testsupport::writeFile(dir.path() / "file", "x");
  ::mkfifo(dir.file("fifo").c_str(), 0600);
  const std::string missing = dir.file("missing");

  EXPECT_TRUE(isDirectory(dir.str()));
  EXPECT_FALSE(isDirectory(dir.file("file")));
  EXPECT_TRUE(isDirectoryNoThrow(dir.str()));
  EXPECT_FALSE(isDirectoryNoThrow(dir.file("file")));
  // The quiet variant answers false for a missing path, where isDirectory throws ENOENT as the
  // first case below shows.
  EXPECT_FALSE(isDirectoryNoThrow(missing));

  // Each call must throw an IOException with this number, and the text is the part before the
  // system message. The fifo case also shows that openDirectory does not hang, since a plain
  // blocking open of a fifo for reading waits for a writer.
  struct Case {
    std::function<void()> call;
    int errorNumber;
    std::string text;
  } cases[] = {
      {[&] { isDirectory(missing); }, ENOENT, "cannot stat \"" + missing + "\""},
      {[&] { openDirectory(missing); }, ENOENT, missing + " not found"},
      {[&] { openDirectory(dir.file("file")); }, ENOTDIR, dir.file("file") + " is not a directory"},
      {[&] { openDirectory(dir.file("fifo")); }, ENOTDIR, dir.file("fifo") + " is not a directory"},
      {[&] { changeDirectory(missing); }, ENOENT, "cannot change directory"},
  };
  for (auto& c : cases) {
    try {
      c.call();
      // Reached only when the call returned without throwing; it records the failure and lets the
      // remaining cases run.
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const IOException& e) {
      EXPECT_EQ(e.code().value(), c.errorNumber) << c.text;
      EXPECT_EQ(std::string(e.what()), c.text + ": " + errorText(c.errorNumber));
    }
  }

  // The descriptor belongs to the caller, who has to close it.
  int fd = openDirectory(dir.str());
  ASSERT_GE(fd, 0);
  struct stat st {};
  EXPECT_EQ(::fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ::close(fd);
}

TEST(FolderStatus, ChangeDirectoryMovesTheProcess) {
  TempDir dir;
  // The current folder is shared by the whole process, so it is put back before the comparison,
  // and later relative paths are not affected.
  auto before = fs::current_path();
  changeDirectory(dir.str());
  auto now = fs::current_path();
  fs::current_path(before);
  // The system reports the current folder with links resolved, so the expected path is resolved
  // too; the temporary folder may be reached through a link.
  EXPECT_EQ(now, fs::canonical(dir.path()));
}

TEST(FileSize, SixtyFourBitSizesAndErrno) {
  TempDir dir;
  // A sparse file beyond 4 GiB: its size must not wrap.
  const int64_t big = (5LL << 30) + 123;
  int fd = ::open(dir.file("big").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // Sets the length without writing data, so the file takes hardly any disk space on a file system
  // with sparse files.
  ASSERT_EQ(::ftruncate(fd, big), 0);
  ::close(fd);
  // A stale error is planted so that the 0 checked afterwards proves that a successful call clears
  // errno.
  errno = EINVAL;
  // Cut to 32 bits, the size 5368709243 would come back as 1073741947.
  EXPECT_EQ(fileSize(dir.file("big")), big);
  EXPECT_EQ(errno, 0);

  testsupport::writeFile(dir.path() / "empty", "");
  EXPECT_EQ(fileSize(dir.file("empty")), 0);
  EXPECT_EQ(errno, 0);
  // A size of 0 means either an empty file or a failure; only errno tells them apart, 0 for the
  // empty file and ENOENT here.
  EXPECT_EQ(fileSize(dir.file("missing")), 0);
  EXPECT_EQ(errno, ENOENT);
}

TEST(MakeDirectoryPath, CreatesEveryMissingLevel) {
  TempDir dir;
  const std::string root = dir.str();
  testsupport::writeFile(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "a");
  // The result is 0 or -1, with errno 0 on success. A plain file as the last level must give
  // ENOTDIR, although mkdir itself reports EEXIST for it, so "already there" counts as success
  // only for a folder.
  struct Case {
    std::string path;
    int result;
    int errorNumber;
    std::string mustExist;
  } cases[] = {
      {root + "/a/b/c", 0, 0, root + "/a/b/c"},
      {root + "/x/y/", 0, 0, root + "/x/y"},
      {root + "//p//q", 0, 0, root + "/p/q"},
      {root + "/a/b/c", 0, 0, root + "/a/b/c"},  // everything there already
      {root + "/back\\slash/z", 0, 0, root + "/back\\slash/z"},  // "\" is part of a name
      {root + "/file/sub", -1, ENOTDIR, ""},
      {root + "/file", -1, ENOTDIR, ""},
      {"", -1, EINVAL, ""},
  };
  for (const auto& c : cases) {
    // A value that no case expects, so a call that leaves errno alone is noticed on success as
    // well as on failure.
    errno = 12345;
    EXPECT_EQ(makeDirectoryPath(c.path), c.result) << c.path;
    EXPECT_EQ(errno, c.errorNumber) << c.path;
    if (!c.mustExist.empty()) {
      EXPECT_TRUE(fs::is_directory(c.mustExist)) << c.mustExist;
    }
  }
  // The plain file must still block the path; had the call replaced it with a folder, "sub" could
  // exist.
  EXPECT_FALSE(fs::exists(dir.path() / "file" / "sub"));
}

TEST(MakeDirectoryPath, RelativePathsStartAtTheCurrentFolder) {
  TempDir dir;
  fs::create_directory(dir.path() / "a");
  auto before = fs::current_path();
  fs::current_path(dir.path());
  int result = makeDirectoryPath("a/b/c");
  // Saved at once, because restoring the current folder makes system calls that may change errno.
  int err = errno;
  fs::current_path(before);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
}

TEST(MakeDirectoryPath, ParallelCallsOnTheSameTreeAllSucceed) {
  TempDir dir;
  const std::string path = dir.str() + "/s/t/u/v/w";
  // -2 is neither success nor the failure value, so a slot that no thread filled stands out.
  std::vector<int> results(8, -2);
  std::vector<std::thread> threads;
  // The threads race to create the same levels, and the loser of a race finds the folder already
  // made, which must count as success. The index is captured by value because the loop goes on
  // changing it; each thread writes only its own element, so no lock is needed.
  for (size_t i = 0; i < results.size(); ++i) threads.emplace_back([&, i] { results[i] = makeDirectoryPath(path); });
  for (auto& t : threads) t.join();
  for (int r : results) EXPECT_EQ(r, 0);
}

TEST(FolderListing, EmptinessAndNames) {
  TempDir dir;
  fs::create_directories(dir.path() / "only-sub" / "empty");
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "list" / "data_1");
  fs::create_directories(dir.path() / "list" / "other");
  testsupport::writeFile(dir.path() / "list" / "data.txt", "x");
  testsupport::writeFile(dir.path() / "list" / "notes", "x");
  // The link leads to a folder, which separates the two listings: it counts as an entry name but
  // not as a folder.
  fs::create_directory_symlink(dir.path() / "empty", dir.path() / "list" / "data_link");

  EXPECT_EQ(isDirEmpty(dir.file("empty")), 1);
  // A sub-folder counts as content even when it is empty itself.
  EXPECT_EQ(isDirEmpty(dir.file("only-sub")), 0);
  EXPECT_EQ(isDirEmpty(dir.file("list")), 0);

  Lines names = {"kept"};
  // Matches are appended and the result is the size of the whole list: three names starting with
  // "data" plus the one already there make 4.
  EXPECT_EQ(getDirFileNames(dir.file("list"), names, "data"), 4);
  EXPECT_EQ(sorted(names), (Lines{"data.txt", "data_1", "data_link", "kept"}));
  names.clear();
  EXPECT_EQ(getDirFileNames(dir.file("list"), names, ""), 5);

  Lines folders = {"dropped"};
  // Unlike the call for file names, this one empties the list first and returns 0 for success, not
  // a count.
  EXPECT_EQ(getDirFolderNames(dir.file("list"), folders, ""), 0);
  EXPECT_EQ(sorted(folders), (Lines{"data_1", "other"}));  // the link is not a folder of its own
  EXPECT_EQ(getDirFolderNames(dir.file("list"), folders, "oth"), 0);
  EXPECT_EQ(folders, (Lines{"other"}));

  const std::string missing = dir.file("missing");
  // A folder that cannot be opened gives -1 from each of these, and the report on stderr names the
  // function that was called.
  struct Case {
    const char* function;
    std::function<int()> call;
  } failures[] = {
      {"isDirEmpty", [&] { return isDirEmpty(missing); }},
      {"getDirFileNames", [&] { return getDirFileNames(missing, names, ""); }},
      {"getDirFolderNames", [&] { return getDirFolderNames(missing, folders, ""); }},
      {"getDirFolderNamesRecursive", [&] { return getDirFolderNamesRecursive(missing, names, {}); }},
  };
  for (auto& c : failures) {
    int result = 0;
    std::string err = stderrOf([&] { result = c.call(); });
    EXPECT_EQ(result, -1) << c.function;
    EXPECT_EQ(err, std::string("[ERROR] ") + c.function + "() opening " + missing + ": " + errorText(ENOENT) + "\n");
  }
}

TEST(FolderListing, RecursiveWalkIsDepthFirstAndSkipsWholeBranches) {
  TempDir dir;
  const std::string root = dir.str();
  for (const char* p : {"a/a1/a11", "a/a2", "b/b1", "c", "skip/s1"}) fs::create_directories(dir.path() / p);
  testsupport::writeFile(dir.path() / "a" / "file", "x");
  // Followed, this link would add c/loop and the folders of "a" a second time; the expected list
  // has neither.
  fs::create_directory_symlink(dir.path() / "a", dir.path() / "c" / "loop");

  Lines paths = {"kept"};
  // The slash at the end of the root must not double in the results. The skipped folder is given
  // as a full path, and leaving it out also leaves out s1 below it.
  ASSERT_EQ(getDirFolderNamesRecursive(root + "/", paths, {root + "/skip"}), 0);
  ASSERT_EQ(paths.front(), "kept");
  paths.erase(paths.begin());
  EXPECT_EQ(sorted(paths), (Lines{root + "/a", root + "/a/a1", root + "/a/a1/a11", root + "/a/a2", root + "/b",
                                  root + "/b/b1", root + "/c"}));
  // Depth first: everything below a folder comes right after it.
  for (size_t i = 0; i < paths.size(); ++i) {
    // j moves past the unbroken run of paths below paths[i], and no path after that run may belong
    // to the same folder. For "a" the run covers a1, a1/a11 and a2, in whatever order the disk
    // gives the siblings. The added "/" keeps a sibling whose name merely starts alike from
    // matching.
    size_t j = i + 1;
    while (j < paths.size() && paths[j].rfind(paths[i] + "/", 0) == 0) ++j;
    for (size_t k = j; k < paths.size(); ++k) EXPECT_NE(paths[k].rfind(paths[i] + "/", 0), 0u) << paths[k];
  }
}

TEST(FolderListing, UnreadableSubFolderIsListedAndReported) {
  TempDir dir;
  fs::create_directories(dir.path() / "closed" / "inner");
  fs::create_directories(dir.path() / "open" / "below");
  ::chmod(dir.file("closed").c_str(), 0);
  ::chmod(dir.str().c_str(), 0755);
  // The root was opened to other users above, because the child may change its user and must still
  // be able to read this folder. The report file is no folder, so it does not show up in the
  // listing.
  const std::string errFile = dir.file("err.txt");
  // Opened before the fork, since the child may have no right to create files here after the
  // change of user.
  int errFd = ::open(errFile.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0666);
  ASSERT_GE(errFd, 0);
  // The walk runs in a child that drops super-user rights, which no permission would stop.
  fflush(nullptr);
  // Buffered output was flushed first so that the child does not inherit a copy of it. The child
  // leaves through _exit, which runs no destructors or exit handlers of the copied test process,
  // and its exit code names the step that failed.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group has to change first: once the user is no longer the super-user, setgid would be
    // refused.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(10);
    ::dup2(errFd, 2);
    Lines paths;
    int result = getDirFolderNamesRecursive(dir.str(), paths, {});
    std::sort(paths.begin(), paths.end());
    if (result != 0) _exit(11);
    // The closed folder itself is listed, because its parent can be read, but "inner" is not; the
    // walk goes on to "open" and still returns 0.
    if (paths != Lines{dir.file("closed"), dir.file("open"), dir.file("open/below")}) _exit(12);
    _exit(0);
  }
  ::close(errFd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(dir.file("closed").c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot drop rights, 11: wrong result, 12: wrong paths";
  EXPECT_EQ(testsupport::readFile(errFile),
            "[ERROR] getDirFolderNamesRecursive() opening " + dir.file("closed") + ": " + errorText(EACCES) + "\n");
}

TEST(RemoveEmptyDirectoryTree, RemovesEmptyBranchesAndKeepsFiles) {
  TempDir dir;
  const std::string root = dir.str() + "/tree";
  for (const char* p : {"deep/l2/l3", "deep/empty", "side/x/y", "side2"}) fs::create_directories(fs::path(root) / p);
  testsupport::writeFile(fs::path(root) / "deep/l2/l3/data.bin", "x");

  // The result tells whether the tree ended up empty. The data file keeps its whole chain of
  // parents, so the answer is false even though the empty branches beside it are removed.
  EXPECT_FALSE(removeEmptyDirectoryTree(root, true, false));
  EXPECT_TRUE(fs::exists(root + "/deep/l2/l3/data.bin"));
  for (const char* gone : {"/deep/empty", "/side", "/side2"}) EXPECT_FALSE(fs::exists(root + gone)) << gone;

  fs::remove(root + "/deep/l2/l3/data.bin");
  EXPECT_TRUE(removeEmptyDirectoryTree(root, false, false));
  EXPECT_TRUE(fs::is_directory(root));  // kept without removeSelf
  EXPECT_TRUE(fs::is_empty(root));
  EXPECT_TRUE(removeEmptyDirectoryTree(root, true, false));
  EXPECT_FALSE(fs::exists(root));
}

TEST(RemoveEmptyDirectoryTree, VerboseProgressAndMissingFolder) {
  TempDir dir;
  const std::string root = dir.str() + "/t";
  fs::create_directories(root + "/e");
  testsupport::writeFile(root + "/f.txt", "x");
  std::string out = stdoutOf([&] { EXPECT_FALSE(removeEmptyDirectoryTree(root, true, true)); });
  Lines lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The file and the sub-folder come in the order the folder gives them.
  auto found = std::find(lines.begin(), lines.end(), "found: f.txt");
  ASSERT_NE(found, lines.end()) << out;
  // The place of this line depends on the folder's order on disk, so it is taken out; the order of
  // the remaining lines is fixed.
  lines.erase(found);
  // "deleted" comes between a folder's Enter and Exit. The root has no such line because f.txt
  // keeps it, even though removing it was asked for.
  EXPECT_EQ(lines, (Lines{"Enter: " + root, "Enter: " + root + "/e", root + "/e deleted", "Exit: " + root + "/e",
                          "Exit: " + root}))
      << out;

  std::string err = stderrOf([&] { EXPECT_FALSE(removeEmptyDirectoryTree(dir.file("missing"), true, false)); });
  // The message contains the typographic apostrophe U+2019, so one written with a plain ASCII
  // apostrophe would not match.
  EXPECT_EQ(err, "Couldn\u2019t open the directory " + dir.file("missing") + "\n");
}

TEST(ReadLines, SkipsBlankLinesAndAppends) {
  TempDir dir;
  testsupport::writeFile(dir.path() / "in.txt", "first\n\nsecond\r\n\r\n  \nlast without end");
  Lines lines = {"before"};
  // A carriage return at the end of a line is dropped before the test for blank, so "\r\n" alone
  // is skipped, while a line of two spaces is kept. The result is the size of the list: one old
  // entry plus four read.
  EXPECT_EQ(readLines(dir.file("in.txt"), lines), 5);
  EXPECT_EQ(lines, (Lines{"before", "first", "second", "  ", "last without end"}));
  // A missing file adds nothing and still returns the size, so this result does not reveal the
  // failure.
  EXPECT_EQ(readLines(dir.file("missing"), lines), 5);
  EXPECT_EQ(lines.size(), 5u);
}

TEST(WriteFile, DirectAndViaTemporary) {
  TempDir dir;
  EXPECT_EQ(writeFileDirect(dir.file("empty.txt"), {}), 0);
  EXPECT_TRUE(fs::exists(dir.path() / "empty.txt"));
  EXPECT_EQ(fs::file_size(dir.path() / "empty.txt"), 0u);

  testsupport::writeFile(dir.path() / "out.txt", "old content that is longer\n");
  // Written directly, success returns the number of lines, with empty ones counted; through the
  // temporary file, success returns 0.
  EXPECT_EQ(writeFile(dir.file("out.txt"), {"a", "", "b"}, false), 3);
  // Nothing of the longer old content may remain after the new lines.
  EXPECT_EQ(testsupport::readFile(dir.path() / "out.txt"), "a\n\nb\n");

  EXPECT_EQ(writeFile(dir.file("out.txt"), {"new 1", "new 2"}, true), 0);
  EXPECT_EQ(testsupport::readFile(dir.path() / "out.txt"), "new 1\nnew 2\n");
  EXPECT_FALSE(fs::exists(dir.path() / "out.txt.tmp"));

  // A folder can hold no file: opening fails, with a report.
  std::string missing = dir.file("no-folder/x.txt");
  // Both ways fail inside writeFileDirect, but the path in the report differs: the detour opens
  // the target's name with ".tmp" added.
  for (bool viaTemporary : {false, true}) {
    std::string err = stderrOf([&] { EXPECT_EQ(writeFile(missing, {}, viaTemporary), -1); });
    EXPECT_NE(err.find("[ERROR] writeFileDirect() cannot open " + missing + (viaTemporary ? ".tmp" : "") + ": " +
                       errorText(ENOENT)),
              std::string::npos)
        << err;
  }
}

TEST(WriteFile, TargetThatCannotBeReplacedKeepsTheTemporary) {
  TempDir dir;
  const std::string target = dir.file("target");
  fs::create_directories(fs::path(target) / "content");  // a non-empty folder cannot be replaced by a file
  int result = 0;
  std::string err = stderrOf([&] { result = writeFile(target, {"one", "two"}, true); });
  EXPECT_EQ(result, -1);
  // The new lines survive in the temporary file, so a failed replacement does not lose them.
  EXPECT_EQ(testsupport::readFile(target + ".tmp"), "one\ntwo\n");
  EXPECT_TRUE(fs::is_directory(fs::path(target) / "content"));
  // Only the start is compared; the system's reason for refusing the rename is left open.
  EXPECT_EQ(err.rfind("[ERROR] writeFile() cannot rename " + target + ".tmp to " + target + ": ", 0), 0u) << err;
}

TEST(WriteFile, WriteErrorIsReportedAndCountsMismatch) {
  // On Linux this device fails writes with ENOSPC, which simulates a full disk; systems without it
  // skip the test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string err;
  // The captures are nested because the two reports use different streams: the write error goes to
  // stderr, the line mismatch to stdout.
  std::string out = stdoutOf([&] { err = stderrOf([&] { EXPECT_EQ(writeFileDirect("/dev/full", {"a", "b"}), -1); }); });
  EXPECT_EQ(err, "[ERROR] writeFileDirect() error writing /dev/full: " + errorText(ENOSPC) + "\n");
  EXPECT_EQ(out, "[ERROR] writeFileDirect() number of lines mismatch while writing /dev/full\n");
}

// Seeded random bytes in chunks of given sizes, so that a chunk or step written at the wrong
// place or twice shows in the file.
class SizedChunks final : public ChunkedByteBuffer {
 public:
  explicit SizedChunks(const std::vector<size_t>& sizes) {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(20261228);
    for (size_t size : sizes) {
      // The reference is used only within this round; the next emplace_back may move the chunks.
      std::vector<uint8_t>& chunk = chunks_.emplace_back(size);
      for (uint8_t& b : chunk) b = static_cast<uint8_t>(random());
      all_.insert(all_.end(), chunk.begin(), chunk.end());
    }
  }
  // The expected file content, collected in chunk order independently of how the writer steps
  // through the chunks.
  std::string all() const { return std::string(all_.begin(), all_.end()); }

  void clear() override { chunks_.clear(); }
  // A buffer that holds only chunks of size 0 also counts as empty.
  bool isEmpty() const override {
    return std::all_of(chunks_.begin(), chunks_.end(), [](const auto& c) { return c.empty(); });
  }
  // The content is fixed at construction, so growing does nothing and the two calls below offer no
  // space to append.
  void reserve(uint64_t) override {}
  void grow(uint64_t) override {}
  uint8_t* getLastData() override { return nullptr; }
  uint64_t getLastCapacity() override { return 0; }
  size_t getChunkCount() const override { return chunks_.size(); }
  const uint8_t* getChunkData(size_t index) const override { return chunks_.at(index).data(); }
  size_t getChunkSize(size_t index) const override { return chunks_.at(index).size(); }

 private:
  std::vector<std::vector<uint8_t>> chunks_;
  std::vector<uint8_t> all_;
};

// The file is written in steps whose write to the disk starts as each is done: whatever the
// chunks' sizes next to the 8 MiB step, every byte lands once at its offset, and only the
// named file is left.
TEST(WriteFileBelow, ChunksOnAndAcrossWriteBackStepsComeBackWhole) {
  constexpr size_t kMiB = size_t{1} << 20;
  const struct {
    const char* name;
    // Steps end at multiples of 8 MiB. With 10 and 6 MiB the first step ends inside the first
    // chunk and the second exactly at the end of the second chunk, followed by an empty chunk and
    // 7 more bytes. With three chunks of 3 MiB the step ends inside the third.
    std::vector<size_t> sizes;
  } cases[] = {
      {"nothing", {}},
      {"one small chunk", {5}},
      {"one chunk of exactly one step", {8 * kMiB}},
      {"one chunk across two steps", {17 * kMiB + 3}},
      {"a download's block of 16 MiB in chunks of 10 MiB", {10 * kMiB, 6 * kMiB, 0, 7}},
      {"small chunks that add up past a step", {3 * kMiB, 3 * kMiB, 3 * kMiB, 1}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SizedChunks bytes(c.sizes);
    // The folders "set/data" are created on the way. The cases share one file name, so the last
    // one, 9 MiB and 1 byte, must also replace a longer file of 16 MiB and 7 bytes.
    ASSERT_TRUE(writeFileBelow(dir.str(), "set/data/block.qdt", bytes)) << errorText(errno);
    // Compared as a plain truth value, so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(testsupport::readFile(dir.path() / "set/data/block.qdt") == bytes.all());
    EXPECT_EQ(testsupport::treeOf(dir.path() / "set"), (std::set<std::string>{"data", "data/block.qdt"}));
  }
}

// Owns both ends of a pipe, index 0 for reading and 1 for writing. A test closes an end early only
// through closeEnd, whose -1 keeps TearDown from closing the same number again, which might belong
// to another file by then.
class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
  void TearDown() override {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  void closeEnd(int i) {
    ::close(fds_[i]);
    fds_[i] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(PipeTest, ReadFullyCollectsPiecesUntilCountOrEnd) {
  // More than a pipe holds, written in uneven pieces.
  std::string data(1 << 20, '\0');
  // The product alone repeats after 256 bytes; the slowly growing second term shifts the pattern,
  // so lost or swapped pieces show up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  std::thread writer([&] {
    size_t pos = 0, piece = 1;
    while (pos < data.size()) {
      size_t n = std::min(piece, data.size() - pos);
      ASSERT_EQ(::write(fds_[1], data.data() + pos, n), static_cast<ssize_t>(n));
      pos += n;
      // The sizes run 1, 4, 13, 40, 121 and so on, and stay between 1 and 9973.
      piece = piece * 3 % 9973 + 1;
    }
    // Closing the write end is what gives the reader its end of file; with it open, the request
    // for 200 bytes below would wait forever after the last 100.
    closeEnd(1);
  });
  std::string got(data.size() - 100, '\0');
  EXPECT_EQ(readFully(fds_[0], got.data(), got.size()), static_cast<ssize_t>(got.size()));
  char rest[200];
  EXPECT_EQ(readFully(fds_[0], rest, sizeof(rest)), 100);  // end of file comes first
  writer.join();
  EXPECT_EQ(got, data.substr(0, got.size()));
  EXPECT_EQ(std::string(rest, 100), data.substr(got.size()));
  EXPECT_EQ(readFully(fds_[0], rest, sizeof(rest)), 0);
  EXPECT_EQ(readFully(-1, rest, sizeof(rest)), -1);
}

TEST_F(PipeTest, WriteFullyWritesEverythingOrReportsTheFailure) {
  std::string data(1 << 20, 'w');
  std::string got;
  std::thread reader([&] {
    char buffer[777];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof(buffer))) > 0) got.append(buffer, static_cast<size_t>(n));
  });
  // The data exceeds the usual capacity of a pipe, so the call can finish only while the other
  // thread keeps reading.
  EXPECT_EQ(writeFully(fds_[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  closeEnd(1);
  reader.join();
  EXPECT_EQ(got, data);

  // The write end is closed already; this one must go too before pipe() overwrites both numbers,
  // or its descriptor would be lost.
  closeEnd(0);
  ASSERT_EQ(::pipe(fds_), 0);
  closeEnd(0);
  // By default, writing to a pipe without a reader ends the process with SIGPIPE; ignored, the
  // write fails with EPIPE and can be checked.
  auto previous = ::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(writeFully(fds_[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::signal(SIGPIPE, previous);
  EXPECT_EQ(writeFully(-1, "x", 1), -1);
  // Nothing to write is a success even on this pipe without a reader.
  EXPECT_EQ(writeFully(fds_[1], "", 0), 0);
}

TEST(CommandOutput, LinesWithAndWithoutEmptyOnes) {
  // The doubled backslashes reach the tool as the two characters "\n", and printf itself turns
  // them into line ends.
  const std::vector<std::string> command = {"printf", "a\\n\\nb\\n"};
  Lines lines = {"before"};
  // The last argument drops empty lines; the entries already in the list stay in front of the new
  // ones.
  int status = getCmdCallOutput(command, lines, true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lines, (Lines{"before", "a", "b"}));
  lines.clear();
  EXPECT_EQ(getCmdCallOutput(command, lines, false), 0);
  EXPECT_EQ(lines, (Lines{"a", "", "b"}));

  // A long line stays one line; a last line without end is kept.
  std::string longLine(1000, 'L');
  lines.clear();
  EXPECT_EQ(getCmdCallOutput({"printf", "%s\\nend", longLine}, lines, false), 0);
  EXPECT_EQ(lines, (Lines{longLine, "end"}));

  std::vector<char> raw = {'>'};
  // This overload appends the raw bytes, line ends and empty lines included.
  EXPECT_EQ(getCmdCallOutput(command, raw), 0);
  EXPECT_EQ(std::string(raw.begin(), raw.end()), ">a\n\nb\n");
}

TEST(CommandOutput, StatusAndFailures) {
  Lines lines;
  // The result is a wait status, not the exit code, so 3 has to be unpacked with the macros below.
  int status = getCmdCallOutput({"/bin/sh", "-c", "echo out; exit 3"}, lines, false);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(lines, (Lines{"out"}));

  errno = EINVAL;
  getCmdCallOutput({"true"}, lines, false);
  EXPECT_EQ(errno, 0);

  // A tool that cannot be started gives -1 and a report with the words of the command joined by
  // spaces, not the exit code 127 a shell would return.
  std::string err = stderrOf([&] { EXPECT_EQ(getCmdCallOutput({"krnx-no-such-tool", "x"}, lines, false), -1); });
  EXPECT_EQ(err, "[ERROR] getCmdCallOutput() popen failed for krnx-no-such-tool x: " + errorText(ENOENT) + "\n");
  std::vector<char> raw;
  EXPECT_EQ(stderrOf([&] { EXPECT_EQ(getCmdCallOutput(std::vector<std::string>{}, raw), -1); }).empty(), false);
}

TEST(CommandOutput, ArgumentsAreNotInterpretedByAShell) {
  TempDir dir;
  const std::string marker = dir.file("injected");
  Lines lines;
  // If a shell read this text, ";" or "$(...)" would create the marker file. As a single argument
  // it comes back from echo unchanged.
  std::string hostile = "x; touch " + marker + " $(touch " + marker + ") | cat";
  EXPECT_EQ(getCmdCallOutput({"echo", hostile}, lines, false), 0);
  EXPECT_EQ(lines, (Lines{hostile}));
  EXPECT_FALSE(fs::exists(marker));
}

TEST(CommandOutput, PrintsLabelledLines) {
  int status = -1;
  std::string out = stdoutOf([&] { status = printCmdCallOutput({"printf", "one\\n\\ntwo\\n"}, "tool", true); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "tool: one\ntool: two\n");
  // Without a label the command line itself, "echo hi", stands before each line.
  out = stdoutOf([&] { printCmdCallOutput({"echo", "hi"}, nullptr, false); });
  EXPECT_EQ(out, "echo hi: hi\n");
}

TEST(WriteStreamState, NamesTheBits) {
  using S = std::ios_base;
  // The names come in the fixed order bad, eof, fail, however the bits were combined, and "good"
  // stands for no bit at all.
  struct {
    S::iostate state;
    const char* text;
  } cases[] = {{S::goodbit, "( good )"},
               {S::badbit, "( bad )"},
               {S::eofbit | S::failbit, "( eof fail )"},
               {S::badbit | S::eofbit | S::failbit, "( bad eof fail )"}};
  for (auto& c : cases) {
    std::ostringstream out;
    writeStreamState(out, c.state);
    EXPECT_EQ(out.str(), c.text);
  }
  std::istringstream empty;
  int value;
  // Looking for a number in an empty stream meets the end at once, which sets both eofbit and
  // failbit.
  empty >> value;  // a failed read at the end
  std::ostringstream out;
  writeStreamState(out, empty.rdstate());
  EXPECT_EQ(out.str(), "( eof fail )");
}

}  // namespace

}  // namespace FileSystemTest
