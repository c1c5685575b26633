// The column file as the first converters of a process write it. Each test needs a process in
// which no converter was made yet, so each runs as a ctest entry of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "client/base/LibraryTempFolder.h"
#include "conversion/converter/QDTMessageConverter.h"
#include "conversion/converter/StreamingTableColumns.h"
#include "support/TempDir.h"

namespace firstconverter_test {
namespace {

using testsupport::TempDir;

TEST(FirstConverter, TwoFirstConvertersAtOnceWriteTheFileOnceAndNoLaterOneTouchesIt) {
  if (streamingtablecolumns::streamingTableColumnsWritten()) GTEST_SKIP() << "needs a process without a converter";
  TempDir dir;
  LibraryTempFolder::set(dir.str());
  const auto file = dir.path() / "streamingTableColumns.ini";

  std::latch start(2);
  std::unique_ptr<QDTMessageConverter> made[2];
  std::thread other([&] {
    start.arrive_and_wait();
    made[1] = std::make_unique<QDTMessageConverter>();
  });
  start.arrive_and_wait();
  made[0] = std::make_unique<QDTMessageConverter>();
  other.join();

  TempDir reference;
  streamingtablecolumns::writeInto(reference.str() + "/");
  EXPECT_EQ(testsupport::treeOf(dir.path()), std::set<std::string>{"streamingTableColumns.ini"});
  EXPECT_EQ(testsupport::readFile(file), testsupport::readFile(reference.path() / "streamingTableColumns.ini"));

  // A host's changes stay until the next process; a deleted file is not made again.
  testsupport::writeFile(file, "changed by a host");
  QDTMessageConverter third;
  EXPECT_EQ(testsupport::readFile(file), "changed by a host");
  std::filesystem::remove(file);
  QDTMessageConverter fourth;
  EXPECT_FALSE(std::filesystem::exists(file));
  LibraryTempFolder::set("");
}

TEST(FirstConverter, ConstructsWithoutATemporaryFolder) {
  if (streamingtablecolumns::streamingTableColumnsWritten()) GTEST_SKIP() << "needs a process without a converter";
  TempDir dir;
  LibraryTempFolder::set(dir.file("missing"));
  auto converter = std::make_unique<QDTMessageConverter>();
  EXPECT_TRUE(streamingtablecolumns::streamingTableColumnsWritten());
  EXPECT_EQ(testsupport::treeOf(dir.path()), std::set<std::string>{});
  EXPECT_STREQ(converter->convertMessage(nullptr, "ASCII"), "");

  // The attempt counts: a later converter with a usable folder writes nothing either.
  LibraryTempFolder::set(dir.str());
  QDTMessageConverter later;
  EXPECT_EQ(testsupport::treeOf(dir.path()), std::set<std::string>{});
  LibraryTempFolder::set("");
}

}  // namespace
}  // namespace firstconverter_test
