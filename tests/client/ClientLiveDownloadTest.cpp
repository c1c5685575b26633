// The client's live download member: what it refuses before anything starts.
#include <gtest/gtest.h>

#include <string>

#include "ClientTestSupport.h"
#include "support/TempDir.h"

namespace ClientLiveDownloadTest {

// Without an online device: error 29 and nothing created; a target beyond the path limit that
// no listener shortens: error 26 with the target as given. Neither changes the last path.
TEST(ClientLiveDownload, NothingStartsWithoutADeviceOrWithATooLongTarget) {
  testsupport::TempDir dir;
  clienttest::ClientHandle client;
  const std::string target = dir.file("live");
  EXPECT_EQ(client->startLiveDownload(0, target.c_str()), 0);
  EXPECT_EQ(client.client().getLastError().code, 29);
  EXPECT_FALSE(std::filesystem::exists(target));

  const std::string tooLong = dir.file(std::string(300, 'a') + ".zip");
  EXPECT_EQ(client->startLiveDownload(0, tooLong.c_str()), 0);
  const ErrorInfo error = client.client().getLastError();
  EXPECT_EQ(error.code, 26);
  EXPECT_NE(std::string(error.text).find(tooLong), std::string::npos) << error.text;
  EXPECT_STREQ(client.functions().getLastDownloadedOfflinePath(), "");
}

}  // namespace ClientLiveDownloadTest
