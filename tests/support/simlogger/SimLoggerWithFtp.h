#pragma once

#include <memory>
#include <string>
#include <vector>

#include "simlogger/SimLoggerProcess.h"
#include "support/FtpTestServer.h"

namespace simlogger {

// A simulated logger and the FTP test server that serves its files, wired together: files
// that the script's requests prepare land in the server's tree, and a restart of the logger
// takes the server down with it. The FTP server starts first, so the logger can be told
// where its tree is.
class SimLoggerWithFtp {
 public:
  explicit SimLoggerWithFtp(const std::string& script, const std::string& address = "127.0.0.1",
                            testsupport::FtpTestAccount account = {});
  // On the FTP server's address, with its options, and on that bus port (0: a free one).
  SimLoggerWithFtp(const std::string& script, const testsupport::FtpServerOptions& ftp, uint16_t busPort);

  SimLoggerProcess& logger() { return *logger_; }
  testsupport::FtpTestServer& ftp() { return ftp_; }

  // Files below a folder of the logger, as paths on the logger, sorted: what a client has
  // uploaded. With the default, the firmware upload folders "/tmp/fwu<seconds>/" and their
  // files.
  std::vector<std::string> uploads(const std::string& under = "/tmp/") const;
  // The content of a file on the logger (empty when there is none).
  std::string fileContent(const std::string& remotePath) const;

 private:
  testsupport::FtpTestServer ftp_;
  std::unique_ptr<SimLoggerProcess> logger_;
};

}  // namespace simlogger
