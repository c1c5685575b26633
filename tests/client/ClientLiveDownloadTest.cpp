// The client's live download member: what it refuses before anything starts, how it names the
// blocks it fetches and what an exception during the download leaves as the last error.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "BugReportAndFirmwareUpdateClient.h"
#include "ClientTestSupport.h"
#include "client/ClientLiveDownloadHost.h"
#include "client/base/KRNXClientException.h"
#include "platform/StructuredExceptionWrapper.h"
#include "rdb/RdbTraceBlock.h"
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

class ClientLiveDownloadOnline : public clienttest::ConnectedLoggers {
 protected:
  ClientLiveDownload::Host liveHost() {
    ClientSession& session = object().session();
    return ClientLiveDownload::Host(object(), session, *session.deviceInterface(), *session.members());
  }
};

// A block of the logger is stored under its name with the local times of its data and their
// offsets from UTC, as the client's other downloads store it; other names stay as they are.
TEST_F(ClientLiveDownloadOnline, BlocksAreStoredUnderTheirLocalTimeNames) {
  ASSERT_NO_FATAL_FAILURE(start({{"1201", ""}}));
  struct Case {
    const char* fileName;
    const char* module;
    const char* expected;
  };
  const Case cases[] = {
      {"can0_Block00001_20130917_125813_20130917_125815.qdt", "can0Logger0",
       "can0_Block00001_20130917_145813_20130917_145815_[-078-078].qdt"},
      {"cf0_Block00002_-20130917_125813_20130917_125815.qdt", "complexFilter0",
       "cf0_Block00002_-20130917_145813_20130917_145815_[-078-078].qdt"},
      {"backup.bin", "can0Logger0", "backup.bin"},
  };
  ClientLiveDownload::Host host = liveHost();
  for (const Case& c : cases) {
    RdbTraceBlock block;
    block.FileName = c.fileName;
    block.LoggerModuleName = c.module;
    block.DataStartTimeUTC = 1379422693000000;
    block.DataEndTimeUTC = 1379422695000000;
    block.TimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
    EXPECT_EQ(host.blockFileName(block), c.expected) << c.fileName;
  }
}

// An exception raised during the download (here by a listener hearing the first progress
// text) ends it with 0: a client exception keeps its own code and text, a structured one
// gives 101, any other standard one 51 with its text.
TEST_F(ClientLiveDownloadOnline, ExceptionsDuringTheDownloadKeepTheirCodes) {
  ASSERT_NO_FATAL_FAILURE(start({{"1201", ""}}));
  object().session().setInitState(1);
  struct Case {
    const char* name;
    std::function<void()> raise;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"client", [] { throw KRNXClientException(77, "logger refused"); }, 77, "logger refused"},
      {"structured", [] { throw StructuredExceptionWrapper(0xC0000005u); }, 101, nullptr},
      {"standard", [] { throw std::runtime_error("broken"); }, 51, "exception occurred! - broken"},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host().listener.during = [&c](const std::string& operation) {
      if (operation == "onProgressText") c.raise();
    };
    EXPECT_EQ(object().startLiveDownload(0, dir.file("live").c_str()), 0);
    host().listener.during = nullptr;
    const ErrorInfo error = client().getLastError();
    EXPECT_EQ(error.code, c.code);
    // The client's text of the code, then the details.
    if (c.text != nullptr) {
      EXPECT_NE(std::string(error.text).find(std::string("\n") + c.text), std::string::npos) << error.text;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("live")));
  }
}

}  // namespace ClientLiveDownloadTest
