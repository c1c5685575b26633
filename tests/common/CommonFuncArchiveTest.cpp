#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>

#include "common/CommonFunc.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Runs /usr/bin/python3 with the given arguments (already quoted); its output lands in `output`.
int runPython(const TempDir& dir, const std::string& args, std::string* output) {
  std::string outFile = dir.file("python.out");
  int rc = runCommand("/usr/bin/python3 " + args + " >'" + outFile + "' 2>&1");
  *output = readFile(outFile);
  fs::remove(outFile);
  return rc;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

// ---- zipFile

class ZipFile : public ::testing::Test {
 protected:
  // Python's reading of the zip: per entry its name, size, the seconds between its time stamp
  // and now, and an MD5 of its data.
  std::string pythonListing(const std::string& zip) {
    std::string script = dir_.file("list.py");
    writeFile(script,
              "import sys, zipfile, hashlib, time\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "assert z.testzip() is None\n"
              "for i in z.infolist():\n"
              "    age = abs(time.time() - time.mktime(i.date_time + (0, 0, -1)))\n"
              "    print(i.filename, i.file_size, int(age < 120), hashlib.md5(z.read(i)).hexdigest())\n");
    std::string output;
    EXPECT_EQ(runPython(dir_, "'" + script + "' '" + zip + "'", &output), 0) << output;
    fs::remove(script);
    return output;
  }

  std::string md5(const std::string& bytes) {
    std::string file = dir_.file("md5.in");
    writeFile(file, bytes);
    std::string output;
    runPython(dir_, "-c 'import sys,hashlib; print(hashlib.md5(open(sys.argv[1],\"rb\").read()).hexdigest())' '" +
                        file + "'",
              &output);
    fs::remove(file);
    return output.substr(0, 32);
  }

  TempDir dir_;
};

TEST_F(ZipFile, ZipsOneFileUnderItsNameReadableByUnzipAndPython) {
  std::string bytes(1 << 20, '\0');
  std::mt19937 rng(11);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 3 ? rng() : 'a');
  std::string file = dir_.file("logs/client.log.bak");
  writeFile(file, bytes);
  std::string zip = dir_.file("client.log.zip");

  ASSERT_TRUE(CommonFunc::zipFile(file, zip));
  EXPECT_EQ(runCommand("unzip -tq '" + zip + "' >/dev/null 2>&1"), 0);
  EXPECT_EQ(pythonListing(zip), "client.log.bak 1048576 1 " + md5(bytes) + "\n");
  EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"logs", "client.log.zip"}));
}

TEST_F(ZipFile, EmptyFileAndOddNames) {
  std::string empty = dir_.file("empty.txt");
  writeFile(empty, "");
  ASSERT_TRUE(CommonFunc::zipFile(empty, dir_.file("empty.zip")));
  EXPECT_EQ(pythonListing(dir_.file("empty.zip")), "empty.txt 0 1 d41d8cd98f00b204e9800998ecf8427e\n");

  // UTF-8 names stay UTF-8 inside the zip.
  std::string umlaut = dir_.file("Messfahrt_\xC3\xBC.txt");
  writeFile(umlaut, "abc");
  ASSERT_TRUE(CommonFunc::zipFile(umlaut, dir_.file("umlaut.zip")));
  EXPECT_EQ(pythonListing(dir_.file("umlaut.zip")), "Messfahrt_\xC3\xBC.txt 3 1 900150983cd24fb0d6963f7d28e17f72\n");
}

TEST_F(ZipFile, ReplacesAnExistingZip) {
  std::string file = dir_.file("a.txt");
  writeFile(file, "abc");
  std::string zip = dir_.file("a.zip");
  writeFile(zip, "an old zip");
  ASSERT_TRUE(CommonFunc::zipFile(file, zip));
  EXPECT_EQ(pythonListing(zip), "a.txt 3 1 900150983cd24fb0d6963f7d28e17f72\n");
}

// A missing or unreadable source, or a zip that cannot be written, is a failure and leaves
// no zip (not even an empty one) behind.
TEST_F(ZipFile, FailuresLeaveNoZip) {
  std::string zip = dir_.file("out.zip");
  EXPECT_FALSE(CommonFunc::zipFile(dir_.file("missing.txt"), zip));
  EXPECT_FALSE(CommonFunc::zipFile(dir_.path().string(), zip));  // a folder
  writeFile(dir_.file("a.txt"), "abc");
  EXPECT_FALSE(CommonFunc::zipFile(dir_.file("a.txt"), dir_.file("no/folder/out.zip")));
  EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"a.txt"});
}
