#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ClientLogHandler.h"
#include "common/LogInstance.h"
#include "communication/ftp/CurlFTP.h"
#include "communication/ftp/FtpTimeouts.h"
#include "platform/Clock.h"
#include "support/CapturedLines.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"

namespace ftptest {

inline testsupport::CapturedLines& logLines() {
  static testsupport::CapturedLines lines;
  return lines;
}

inline void collectLine(const char* line) { logLines().add(line); }

// A real server, a client on it with short time-outs, the client log captured, and a scratch
// folder. The client watches its response and low-speed time-outs on the injectable clock (see
// fastTimeOuts); libcurl's own, in real seconds, stay behind them.
class FtpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTimeouts_ = ftpTimeouts();
    setFtpTimeouts(FtpTimeouts{2, 1, 1});
    logLines().take();
    ClientLogHandler::addLogListener(&collectLine);
    server_ = std::make_unique<testsupport::FtpTestServer>();
    owner_.setLogNames("logger7", "ftp");
  }

  void TearDown() override {
    ClientLogHandler::removeLogListener(&collectLine);
    server_.reset();
    setFtpTimeouts(savedTimeouts_);
    scopedClock_.reset();
    fastClock_.reset();
  }

  // For a test that waits for a time-out: the client's time-outs run on a clock four times
  // faster than real time (1 s becomes 250 ms). Only for those: a normal transfer would risk a
  // time-out of its own on a busy machine.
  void fastTimeOuts() {
    fastClock_ = std::make_unique<platform::FastClock>(4);
    scopedClock_ = std::make_unique<platform::ScopedClock>(*fastClock_);
  }

  testsupport::FtpTestServer& server() { return *server_; }
  void stopServer() { server_.reset(); }

  FtpConnectionSettings settings(const std::string& password = testsupport::FtpTestServer::kPassword) const {
    return FtpConnectionSettings("127.0.0.1", testsupport::FtpTestServer::kUser, password, server_->port(), "", 0);
  }

  // A client with the test server as its connection (not checked).
  std::unique_ptr<CurlFTP> client(bool keepHandle = false) {
    auto ftp = std::make_unique<CurlFTP>(&owner_, keepHandle);
    ftp->setConnection(settings());
    return ftp;
  }

  // Log lines captured since the last call.
  static std::vector<std::string> takeLog() { return logLines().take(); }

  // Whether one of the lines holds the text.
  static bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // Puts a file into the served tree.
  void serve(const std::string& remotePath, const std::string& content) {
    testsupport::writeFile(server_->local(remotePath), content);
  }

  LogInstance owner_;
  testsupport::TempDir scratch_;

 private:
  FtpTimeouts savedTimeouts_;
  std::unique_ptr<testsupport::FtpTestServer> server_;
  std::unique_ptr<platform::FastClock> fastClock_;
  std::unique_ptr<platform::ScopedClock> scopedClock_;
};

}  // namespace ftptest
