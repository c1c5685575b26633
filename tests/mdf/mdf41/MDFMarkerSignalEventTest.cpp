// Markers as MDF 4.10 events: names, comments with the marker time, positions and the chain of
// events, read back by the independent data reader.

#include "MDF41GroupBaseFixture.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include "mdf/mdf41/MDFMsgEVBlock.h"
#include "mdf/v4_10/HDBLOCK.h"
#include "mdf/v4_10/IDBLOCK.h"
#include "messages/system/MarkerMessage.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace mdf41test {

// Local time is the host's: the tests pin it to UTC.
class MarkerEvents : public ::testing::Test {
protected:
  void SetUp() override { tzset(); }
  void TearDown() override {
    tz_.reset();
    tzset();
  }
  std::unique_ptr<testsupport::ScopedEnv> tz_ = std::make_unique<testsupport::ScopedEnv>("TZ", std::string("UTC"));
};

TEST_F(MarkerEvents, CommentNamesTriggerAndSystemTime) {
  struct Case {
    uint16_t number;
    uint64_t timeUs;
    const char* systemTime;
  };
  const Case cases[] = {
      {7, 1700000000123456ull, "Tue Nov 14 22:13:20 2023\n"},
      {65535, 0, "Thu Jan  1 00:00:00 1970\n"},
  };
  for (const auto& c : cases) {
    const std::string n = std::to_string(c.number);
    EXPECT_EQ(mdf41::createMarkerComment(c.number, c.timeUs),
              "<EVcomment>\r\n<TX>Marker #" + n + " triggered</TX>\r\n<common_properties>\r\n"
              "<e name=\"Trigger\" type=\"integer\">" + n + "</e>\r\n"
              "<e name=\"SystemTime\" type=\"dateTime\">" + c.systemTime + "</e>\r\n"
              "</common_properties>\r\n</EVcomment>");
  }
}

// EV at 168 (96 bytes), name "Marker #7" at 264 (34 -> 40), comment at 304.
TEST_F(MarkerEvents, EventIsPlacedWithNameAndCommentAndChainsUnlessLast) {
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "last" : "not last");
    MDFMsgEVBlock marker(MarkerMessage(7, 1700000000123456ull), 5000);
    int64_t position = 168;
    marker.calcFilePositions(position, last);
    const std::string comment = mdf41::createMarkerComment(7, 1700000000123456ull);
    const uint64_t commentLength = 24 + comment.size() + 1;
    const uint64_t end = 304 + commentLength + mdf_v4_10::calcPadding(304 + commentLength);
    EXPECT_EQ(position, static_cast<int64_t>(end));
    EXPECT_EQ(marker.getTotalLength(), end - 168);
    std::ostringstream out;
    out << std::string(168, '\0') << marker;
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), end);
    EXPECT_EQ(blockId(bytes, 168), "##EV");
    EXPECT_EQ(linkAt(bytes, 168, 0), last ? 0u : end);
    EXPECT_EQ(linkAt(bytes, 168, 3), 264u);
    EXPECT_EQ(linkAt(bytes, 168, 4), 304u);
    EXPECT_EQ(bytes.substr(264 + 24, 10), std::string("Marker #7\0", 10));
    EXPECT_EQ(bytes.substr(304 + 24, comment.size()), comment);
  }
}

TEST_F(MarkerEvents, MarkersReadBackAsAChainOfEventsAtTheirTimes) {
  testsupport::TempDir dir;
  const std::string path = dir.file("markers.mf4");
  {
    mdf_v4_10::IDBLOCK id("KRNXTEST");
    mdf_v4_10::HDBLOCK hd(0, 0, 1700000000000000000ull, 0, 0);
    MDFMsgEVBlock first(MarkerMessage(1, 1700000000000000ull), 0);
    MDFMsgEVBlock second(MarkerMessage(2, 1700000001500000ull), 1500000000);
    int64_t position = static_cast<int64_t>(mdf_v4_10::placeBlock(hd, mdf_v4_10::placeBlock(id, 0)));
    hd.setFirstEventLink(position);
    first.calcFilePositions(position, false);
    second.calcFilePositions(position, true);
    std::ofstream file(path, std::ios::binary);
    mdf_v4_10::writeBlockPadded(file, id);
    mdf_v4_10::writeBlockPadded(file, hd);
    file << first << second;
  }
  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + KRNX_MDF4DATA_SCRIPT + "' '" + path + "'", &output);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output,
            "ev 0 type=6 sync=1 range=0 cause=2 name=Marker #1 base=0 factor=1e-09 scopes= attachments=\n"
            "ev 1 type=6 sync=1 range=0 cause=2 name=Marker #2 base=1500000000 factor=1e-09 scopes= attachments=\n");
}

} // namespace mdf41test
