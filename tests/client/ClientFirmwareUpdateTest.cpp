// The client's firmware and power-backup updates and the reset of every logger's marker
// counter, against the simulated loggers (one, and a cluster of three on 127.0.0.2-4). The
// loggers refuse the update itself, so that the request shows whether each suppressed its own
// restart without a restart being waited for.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "BugReportAndFirmwareUpdateClient.h"
#include "device/QLXFirmwareUpdateStatusMap.h"
#include "device/base/PasswordHandler.h"

namespace ClientFirmwareUpdateTest {
namespace {

using clienttest::lastError;
using clienttest::loggersWith;

const char kRefusedUpdate[] = "request 0x0e ok\nrequest 0x06 error 9 flash busy\n";

class ClientFirmwareUpdate : public clienttest::ConnectedLoggers {
 protected:
  std::string package() {
    const std::string path = dir.file("pkg.bin");
    std::ofstream(path, std::ios::binary) << std::string(5000, 'p');
    return path;
  }
  // The restart byte of every update request the i-th logger got ("1" suppressed).
  std::string restartBytes(size_t i) {
    std::string bytes;
    for (const auto& r : requests(i, 0x06)) bytes += std::to_string(r.payload().at(3));
    return bytes;
  }
};

TEST_F(ClientFirmwareUpdate, LoggerSuppressesItsRestartByItsFirmwareAndTheClusterSize) {
  const struct Case {
    const char* firmware;
    size_t loggers;
    std::string restartByte;
  } cases[] = {
      {"2.4.6.12", 1, "1"},
      {"3.0.0.1", 1, "0"},
      {"3.1.0.1", 3, "1"},
      {"3.0.5", 3, "0"},
  };
  const std::string path = package();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.firmware) + " with " + std::to_string(c.loggers) + " loggers");
    start(loggersWith({}, kRefusedUpdate, c.loggers, c.firmware));
    const size_t target = c.loggers - 1;
    const std::string number = std::to_string(101 + target);
    const FirmwareUpdateRequest request{number.c_str(), path.c_str()};
    EXPECT_EQ(object().updateFirmware(&request, 1), 0);
    // The logger's refusal is the client's last error, and no member is left waiting for a
    // joint restart.
    const std::string error = lastError(client());
    EXPECT_EQ(error.rfind("19 ", 0), 0u) << error;
    EXPECT_NE(error.find("flash busy"), std::string::npos) << error;
    EXPECT_EQ(restartBytes(target), c.restartByte);
    EXPECT_EQ(reached(0x06), c.loggers == 1 ? "1" : "001");
    EXPECT_FALSE(QLXFirmwareUpdateStatusMap::getInstance()->isInClusterUpdate(&member(target)));
  }
}

// A request that names no logger, or no number at all, touches none.
TEST_F(ClientFirmwareUpdate, RequestNamingNoLoggerTouchesNone) {
  start(loggersWith({}, kRefusedUpdate + std::string("request 0x9d error 9 no backup\n")));
  const std::string path = package();
  for (const char* number : {"104", "abc", "", "101x", " 101"}) {
    SCOPED_TRACE(std::string("\"") + number + "\"");
    const FirmwareUpdateRequest request{number, path.c_str()};
    EXPECT_EQ(object().updateFirmware(&request, 0), 0);
    EXPECT_EQ(object().updatePBFirmware(&request, 0), 0);
    EXPECT_EQ(client().getLastError().code, 0);
  }
  EXPECT_EQ(object().updateFirmware(nullptr, 0), 0);
  EXPECT_EQ(client().getLastError().code, 59);
  EXPECT_EQ(reached(0x06), "000");
  EXPECT_EQ(reached(0x0e), "000");
}

TEST_F(ClientFirmwareUpdate, PowerBackupFailureIsTheClientsLastError) {
  start(loggersWith({}, "request 0x9d error 9 backup busy\n", 1));
  const std::string path = package();
  const FirmwareUpdateRequest request{"101", path.c_str()};
  EXPECT_EQ(object().updatePBFirmware(&request, 1), 0);
  EXPECT_EQ(lastError(client()), "58 Firmware update failed\nbackup busy");
}

// ---- marker counters ----------------------------------------------------------------------------

// The event request that resets a logger's marker counter.
size_t markerResets(const std::vector<simlogger::ReceivedRecord>& events) {
  size_t n = 0;
  for (const auto& r : events) n += !r.payload().empty() && r.payload().at(0) == 4 ? 1 : 0;
  return n;
}

TEST_F(ClientFirmwareUpdate, MarkerCountersAreResetInOrderUntilTheFirstFailure) {
  const std::string refused = "request 0x0a error 9 counter locked\n";
  const struct Case {
    const char* name;
    std::vector<std::string> own;
    int32_t result;
    std::string reset;
    std::string error;
  } cases[] = {
      {"all reset", {}, 1, "111", "0 "},
      {"second fails: the first keeps its reset", {"", refused}, 0, "110",
       clienttest::requestFailedOn(102, "counter locked")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(loggersWith(c.own, "request 0x0a ok\n"));
    EXPECT_EQ(object().resetMarkerCounter(), c.result);
    std::string reset;
    for (size_t i = 0; i < 3; ++i) reset += markerResets(requests(i, 0x0a)) > 0 ? '1' : '0';
    EXPECT_EQ(reset, c.reset);
    EXPECT_EQ(lastError(client()), c.error);
  }
}

TEST_F(ClientFirmwareUpdate, ProtectedLoggerWithoutTheRightStopsEveryReset) {
  const std::string file = membertest::pwXml(
      true, "adm1n", membertest::userXml("alice", "wonder land", "00ff10", {"rm_data"}));
  testsupport::writeFile(dir.file("pw.xml"), file);
  const std::string protectedRules =
      membertest::passwordFileAt(dir.file("pw.xml"), static_cast<uint32_t>(file.size()));
  start(loggersWith({"", protectedRules}, "request 0x0a ok\n"));
  host().answer("onCredentialsRequest", "alice/wonder land");
  host().listener.during = [this](const std::string& operation) {
    if (operation != "onUserRightMissing") return;
    host().listener.answers.erase("onCredentialsRequest");
    listenertest::FunctionHost<1>::answers().erase("onCredentialsRequest");
  };
  EXPECT_EQ(object().resetMarkerCounter(), 0);
  EXPECT_EQ(reached(0x0a), "000");
  EXPECT_EQ(client().getLastError().code, 65);
}

}  // namespace
}  // namespace ClientFirmwareUpdateTest
