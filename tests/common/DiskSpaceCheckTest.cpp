/*
 * Runs checkAvailableDiskSpace against the real file system and checks three things: the return
 * value, the "enough" output and what the listener hears. A requirement far beyond a real disk
 * forces the short case, and a recording listener gives a preset answer and keeps its calls for
 * the assertions. The refusal text is shared state behind a setter, so the test that replaces it
 * puts the default back before it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/CommonFunc.h"
#include "common/DiskSpaceCheck.h"
#include "support/TempDir.h"

namespace {

// Records every call and answers onLowDiskSpace as told.
class FakeListener : public IDiskSpaceCheckListener {
 public:
  explicit FakeListener(int answer) : answer_(answer) {}
  int onLowDiskSpace(uint64_t freeBytes, uint64_t requiredBytes, const char* path, const char* text) override {
    // The path and text are copied into strings, so the record does not depend on how long the
    // caller's pointers stay valid.
    lowCalls.push_back({freeBytes, requiredBytes, path, text});
    return answer_;
  }
  void onStatusText(const char* text) override { statusTexts.emplace_back(text); }

  struct LowCall {
    uint64_t freeBytes, requiredBytes;
    std::string path, text;
  };
  std::vector<LowCall> lowCalls;
  std::vector<std::string> statusTexts;

 private:
  int answer_;
};

// Half of the 64-bit maximum, about 9.2e18 bytes: no test machine has that much free, and adding a
// margin smaller than this value still does not wrap.
constexpr uint64_t kTooMuch = std::numeric_limits<uint64_t>::max() / 2;

}  // namespace

TEST(DiskSpaceCheck, TableOfCases) {
  testsupport::TempDir dir;
  const std::string folder = dir.str();
  struct Case {
    const char* what;
    std::string path;
    uint64_t required;
    bool ask;
    int answer;  // -1: no listener
    // The two can differ: when the listener goes on despite a shortage, the call returns true
    // while enough is false.
    bool result, enough;
    size_t lowCalls, statusTexts;
  } cases[] = {
      {"nothing required", folder, 0, true, 0, true, true, 0, 0},
      {"enough room", folder + "/sub/file.bin", 1, true, 0, true, true, 0, 0},
      {"network share, slashes", "//server/share/x", kTooMuch, true, 0, true, true, 0, 0},
      {"network share, backslashes", "\\\\server\\share\\x", kTooMuch, true, 0, true, true, 0, 0},
      {"short, not asking", folder, kTooMuch, false, 1, false, false, 0, 0},
      {"short, listener goes on", folder, kTooMuch, true, 1, true, false, 1, 0},
      {"short, listener refuses", folder, kTooMuch, true, 0, false, false, 1, 1},
      {"short, nobody to ask", folder, kTooMuch, true, -1, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    FakeListener listener(c.answer);
    // Starts as the opposite of the expected value, so a call that never sets its output fails the
    // check below.
    bool enough = !c.enough;
    // With a negative answer a null listener is passed; the fake then records nothing, which
    // matches the zero counts of that case.
    EXPECT_EQ(checkAvailableDiskSpace(c.path, c.required, enough, "target", c.ask, c.answer < 0 ? nullptr : &listener),
              c.result)
        << c.what;
    EXPECT_EQ(enough, c.enough) << c.what;
    EXPECT_EQ(listener.lowCalls.size(), c.lowCalls) << c.what;
    EXPECT_EQ(listener.statusTexts.size(), c.statusTexts) << c.what;
    if (c.statusTexts) {
      EXPECT_EQ(listener.statusTexts[0], "Download aborted") << c.what;
    }
  }
}

TEST(DiskSpaceCheck, ListenerHearsTheMeasuredFolderAndTheText) {
  testsupport::TempDir dir;
  FakeListener listener(1);
  bool enough = true;
  // Missing folders below an existing one: the existing one is measured.
  EXPECT_TRUE(checkAvailableDiskSpace(dir.file("not/yet/made/file.qdt"), kTooMuch, enough, "Download to X", true,
                                      &listener));
  ASSERT_EQ(listener.lowCalls.size(), 1u);
  const auto& call = listener.lowCalls[0];
  // Of the path asked about only the temporary folder exists, and it is reported with a trailing
  // slash.
  EXPECT_EQ(call.path, dir.str() + "/");
  EXPECT_EQ(call.text, "Download to X");
  EXPECT_EQ(call.requiredBytes, kTooMuch);
  // Other tests write files meanwhile: the second query need only be close.
  const uint64_t now = static_cast<uint64_t>(CommonFunc::getFreeDiskSpace(dir.str()));
  // The values are unsigned, so the smaller is taken from the larger; a plain difference would
  // wrap if space had been freed in between.
  const uint64_t diff = call.freeBytes > now ? call.freeBytes - now : now - call.freeBytes;
  EXPECT_LT(diff, 256ull << 20);
}

TEST(DiskSpaceCheck, RelativePathsAreMeasuredFromTheCurrentFolder) {
  FakeListener listener(1);
  bool enough = true;
  // No part of this relative path exists, so the walk up ends at the current folder.
  EXPECT_TRUE(checkAvailableDiskSpace("krnx-missing-folder/file", kTooMuch, enough, "", true, &listener));
  EXPECT_FALSE(enough);
  ASSERT_EQ(listener.lowCalls.size(), 1u);
  EXPECT_EQ(listener.lowCalls[0].path, CommonFunc::getCurrentDirectory());
}

TEST(DiskSpaceCheck, RefusalTextComesFromTheInstalledFunction) {
  testsupport::TempDir dir;
  setDownloadAbortedTextFunction([] { return std::string("Download abgebrochen"); });
  FakeListener listener(0);
  bool enough = true;
  EXPECT_FALSE(checkAvailableDiskSpace(dir.str(), kTooMuch, enough, "", true, &listener));
  // Null brings back the default text. Without this reset, the table's check for "Download
  // aborted" would fail if it ran later in the same process.
  setDownloadAbortedTextFunction(nullptr);
  ASSERT_EQ(listener.statusTexts.size(), 1u);
  EXPECT_EQ(listener.statusTexts[0], "Download abgebrochen");
  EXPECT_EQ(downloadAbortedText(), "Download aborted");
}
