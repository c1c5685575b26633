#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/blf/BlfLibrary.h"
#include "support/TempDir.h"

namespace blflibrarytest {

using testsupport::TempDir;

blf::SystemTime startTime() {
  blf::SystemTime t;
  t.year = 2024;
  t.month = 3;
  t.dayOfWeek = 5;
  t.day = 15;
  t.hour = 10;
  t.minute = 20;
  t.second = 30;
  t.milliseconds = 0;
  return t;
}
// 2024-03-15 10:20:30 UTC in µs since 1970.
constexpr int64_t kStartUs = 1710498030LL * 1000000;

std::vector<std::string> pythonCanLines(const TempDir& dir, const std::string& file) {
  std::string out;
  const std::string script = KRNX_BLFCANREAD_SCRIPT;
  const int rc = testsupport::runPython(dir, "'" + script + "' '" + file + "'", &out);
  EXPECT_EQ(rc, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(BlfLibrary, ClassicCanFramesReadBackByPythonCan) {
  TempDir dir;
  const std::string path = dir.file("can.blf");
  blf::Handle h = blf::BLCreateFile(path.c_str(), blf::kGenericWrite);
  ASSERT_NE(h, blf::invalidHandle()) << blf::lastError();
  ASSERT_TRUE(blf::BLSetApplication(h, 0, 1, 0, 0));
  ASSERT_TRUE(blf::BLSetWriteOptions(h, 6, 0));
  const blf::SystemTime start = startTime();
  ASSERT_TRUE(blf::BLSetMeasurementStartTime(h, &start));
  blf::CanMessage m{};
  blf::initObject(m, blf::kCanMessage);
  m.header.timeStamp = 12345;  // 123.45 ms
  m.channel = 2;
  m.dlc = 3;
  m.id = 0x123;
  m.data[0] = 0xA1;
  m.data[1] = 0xB2;
  m.data[2] = 0xC3;
  ASSERT_TRUE(blf::BLWriteObject(h, &m.header.base)) << blf::lastError();
  ASSERT_TRUE(blf::BLCloseHandle(h)) << blf::lastError();
  const auto lines = pythonCanLines(dir, path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "frame " + std::to_string(kStartUs + 123450) + " 1 123 0 0 0 0 0 0 1 3 a1b2c3");
}

}  // namespace blflibrarytest
