// The client's archive extraction as a host reaches it: the items below the target folder, and
// the questions about existing files and passwords answered by the host's listeners.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "support/ArchiveFixtures.h"
#include "support/TempDir.h"

namespace ClientArchiveTest {
namespace {

namespace fs = std::filesystem;
using clienttest::ClientHandle;
using clienttest::Host;

class ClientArchive : public clienttest::ClientTest {
 protected:
  std::string target() const { return dir.str() + "/target"; }
};

// A refused item is skipped and the items after it are still extracted; the result says that
// not everything was.
TEST_F(ClientArchive, ItemsAfterARefusedOneAreExtracted) {
  ClientHandle client;
  Host host(*client);
  const std::string hostile =
      membertest::makeZip(dir, dir.file("hostile.zip"), {"../outside.txt:=X", "after.txt:=after"});
  EXPECT_EQ(client.functions().extractArchive(hostile.c_str(), target().c_str()), 0);
  EXPECT_EQ(testsupport::readFile(target() + "/after.txt"), "after");
  EXPECT_FALSE(fs::exists(dir.str() + "/outside.txt"));
}

// The host's answer to an existing file: keep it (the other files are still extracted), or
// cancel (nothing after it is).
TEST_F(ClientArchive, ExistingFilesAreKeptOrTheExtractionCancelledAsTheHostAnswers) {
  struct Case {
    const char* answer;
    bool laterExtracted;
  };
  const Case cases[] = {{"-1", true}, {"0", false}};
  const std::string zip = membertest::makeZip(dir, dir.file("two.zip"), {"a.txt:=A", "b.txt:=B"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ClientHandle client;
    Host host(*client);
    host.answer("onFileExists", c.answer);
    fs::remove_all(target());
    testsupport::writeFile(target() + "/a.txt", "old");
    EXPECT_EQ(client.functions().extractArchive(zip.c_str(), target().c_str()), 0);
    EXPECT_EQ(testsupport::readFile(target() + "/a.txt"), "old");
    EXPECT_EQ(fs::exists(target() + "/b.txt"), c.laterExtracted);
  }
}

// A wrong password asks the host again; a host that has only that one is asked once more, and
// the extraction ends as aborted.
TEST_F(ClientArchive, AWrongPasswordAsksTheHostAgain) {
  const std::string locked = dir.file("locked.zip");
  ASSERT_TRUE(testsupport::writeArchiveWithLibarchive(locked, "zip", "s3cret", {{"c.txt", "C"}, {"d.txt", "D"}}));
  struct Case {
    const char* what;
    std::vector<std::string> answers;  // in turn; the last one repeats
    int32_t result;
  };
  const Case cases[] = {{"wrong, then right", {"wrong", "s3cret"}, 1}, {"always wrong", {"wrong"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientHandle client;
    Host host(*client);
    size_t asked = 0;
    host.listener.during = [&](const std::string& operation) {
      if (operation == "onPasswordRequest")
        host.answer(operation, c.answers.at(std::min(asked++, c.answers.size() - 1)));
    };
    fs::remove_all(target());
    EXPECT_EQ(client.functions().extractArchive(locked.c_str(), target().c_str()), c.result);
    EXPECT_EQ(host.heard("onPasswordRequest", false),
              (std::vector<std::string>{"onPasswordRequest 1", "onPasswordRequest 1"}));
    EXPECT_EQ(testsupport::readFile(target() + "/d.txt"), c.result == 1 ? "D" : "");
  }
}

}  // namespace
}  // namespace ClientArchiveTest
