#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {

// Faults the test server shows; see tests/support/ftpserver.py for their exact meaning.
struct FtpFaults {
  struct DataFault {
    std::string command;  // "RETR", "LIST", "NLST", "STOR"
    std::string mode;     // "drop", "stall" or "throttle"
    int64_t after = 0;    // bytes sent normally first
    int64_t rate = 1;     // throttle: bytes per second afterwards
  };

  // {command, path}: answered with 550 ("*" for any path).
  std::vector<std::pair<std::string, std::string>> fail550;
  // Commands the server never answers.
  std::vector<std::string> stall;
  // Connections are accepted but never greeted.
  bool stallGreeting = false;
  // Every answer, the greeting included, goes out this late.
  std::chrono::milliseconds replyDelay{0};
  std::vector<DataFault> dataFaults;  // at most one is used: the first
  // Folder -> raw LIST (or NLST) text sent in place of the real listing.
  std::map<std::string, std::string> listings;
  std::map<std::string, std::string> nameListings;
  // The first `times` attempts of a command ("MKD", "STOR"), over all connections, are
  // answered with the code ("550", "451"); later attempts normally.
  struct FailFirst {
    std::string command;
    int times = 1;
    std::string code = "550";
  };
  std::vector<FailFirst> failFirst;
};

// The server's down mode: a logger that restarts or has gone away.
enum class FtpDown {
  Up,
  // Connections are accepted and never answered: clients run into their time-out (the FTP
  // client reports FTP_SERVER_NOT_FOUND, its code for every time-out).
  Silent,
  // Connections are accepted and closed at once: clients see the connection lost.
  Close,
};

// How the server runs its connections.
enum class FtpServing {
  // One event loop for all connections: commands of different connections are handled in
  // the strict order they arrive, which the fault tests rely on.
  OneLoop,
  // A thread per connection, so that parallel transfers run side by side (benchmarks).
  ThreadPerConnection,
};

// The one account a test server accepts: the test account unless a test says otherwise.
inline constexpr const char* kTestFtpUser = "tester";
inline constexpr const char* kTestFtpPassword = "s3cret-pw";
struct FtpTestAccount {
  std::string user = kTestFtpUser;
  std::string password = kTestFtpPassword;
};

// How the server is started.
struct FtpServerOptions {
  FtpServing serving = FtpServing::OneLoop;
  std::string address = "127.0.0.1";
  uint16_t port = 0;  // 0: a free one
  FtpTestAccount account;
};

// A real FTP server (python3-pyftpdlib under /usr/bin/python3) on a free loopback port, with
// one account and a served tree below a temporary folder that holds the logger's folders
// (/var/opt/ostrelin/data/, /var/opt/ostrelin/etc/, /opt/ostrelin/etc/). Faults can be
// switched while it runs. The server is stopped and its folder removed on destruction.
class FtpTestServer {
 public:
  static constexpr const char* kUser = kTestFtpUser;
  static constexpr const char* kPassword = kTestFtpPassword;

  // Starts the server and waits until it listens; throws std::runtime_error when it cannot.
  // Listens on that loopback address (several simulated loggers on 127.0.0.x each have one).
  // The account is the test account unless a test of the library as a host sees it needs the
  // account the library logs in with by default.
  explicit FtpTestServer(FtpServing serving = FtpServing::OneLoop, const std::string& address = "127.0.0.1",
                         FtpTestAccount account = {});
  explicit FtpTestServer(const FtpServerOptions& options);
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  uint16_t port() const { return port_; }
  // The local folder served as "/".
  std::string root() const { return state_.file("root"); }
  // The local path of a remote path ("/var/x" -> root() + "/var/x").
  std::string local(const std::string& remotePath) const { return root() + remotePath; }

  // Replaces the faults in force (none: FtpFaults{}); the fail-first counts start again.
  void setFaults(const FtpFaults& faults);
  // Switches the down mode; it also holds for connections already open, at their next command.
  void setDown(FtpDown mode);
  // The file that switches the down mode ("silent", "close"; absent: up), for a simulated
  // logger that takes the server down while it restarts.
  std::string downSwitch() const { return state_.file("down"); }
  // Commands received so far, in order, over all connections ("PASS ****" for passwords).
  std::vector<std::string> commands() const;
  void clearCommands();
  // Number of logins attempted (USER commands) so far.
  size_t loginCount() const;
  // Waits until a command beginning with the prefix has been received (true), at most the
  // time-out. The server reports only through its command log, which is looked at every 10 ms.
  bool waitForCommand(const std::string& prefix,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void stop();
  void writeControl(const FtpFaults& faults);

  TempDir state_;
  FtpTestAccount account_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testsupport
