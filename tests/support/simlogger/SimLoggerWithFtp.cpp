/*
 * Starts an FTP test server and then a logger process that is given the server's root, address and
 * down switch, so both work on one file tree. The first constructor only fills in the server
 * options and leaves the bus port at 0. The two readers look at that tree on disk, without an FTP
 * transfer.
 */
#include "simlogger/SimLoggerWithFtp.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "support/TempDir.h"

namespace simlogger {

SimLoggerWithFtp::SimLoggerWithFtp(const std::string& script, const std::string& address,
                                   testsupport::FtpTestAccount account)
    : SimLoggerWithFtp(script, testsupport::FtpServerOptions{testsupport::FtpServing::OneLoop, address, 0, std::move(account)},
                       0) {}

SimLoggerWithFtp::SimLoggerWithFtp(const std::string& script, const testsupport::FtpServerOptions& ftp,
                                   uint16_t busPort)
    : ftp_(ftp) {
  SimLoggerOptions options;
  options.script = script;
  options.address = ftp.address;
  options.port = busPort;
  options.ftpRoot = ftp_.root();
  options.ftpDownSwitch = ftp_.downSwitch();
  logger_ = std::make_unique<SimLoggerProcess>(options);
}

// A missing folder sets ec at once and yields an empty list; an error on the way ends the walk
// with what was found so far.
std::vector<std::string> SimLoggerWithFtp::uploads(const std::string& under) const {
  std::vector<std::string> found;
  const std::filesystem::path root = ftp_.root();
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(ftp_.local(under), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    found.push_back("/" + std::filesystem::relative(it->path(), root).generic_string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string SimLoggerWithFtp::fileContent(const std::string& remotePath) const {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ftp_.local(remotePath), ec)) return {};
  return testsupport::readFile(ftp_.local(remotePath));
}

}  // namespace simlogger
