#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/ftp/FtpTimeouts.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"

// Base of the tests that fetch blocks from the simulated logger: its FTP server and its SFP
// service, short transfer timeouts for the test's life, and the connection settings that
// reach both.
class SimLoggerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAllMessageFactories();
    saved_ = ftpTimeouts();
    setFtpTimeouts(FtpTimeouts{2, 2, 2});
    sfpPort_ = rig_.logger().startSfp();
  }
  void TearDown() override { setFtpTimeouts(saved_); }

  FtpConnectionSettings settings() {
    return FtpConnectionSettings("127.0.0.1", testsupport::FtpTestServer::kUser, testsupport::FtpTestServer::kPassword,
                                 rig_.ftp().port(), "127.0.0.1", sfpPort_);
  }

  testsupport::TempDir dir_;
  FtpTimeouts saved_;
  simlogger::SimLoggerWithFtp rig_{""};
  uint16_t sfpPort_ = 0;
};
