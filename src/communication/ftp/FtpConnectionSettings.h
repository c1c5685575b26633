#pragma once

#include <cstdint>
#include <string>

struct FtpAccount;
class LoggerConnectionInfo;

// The data of one FTP connection to a logger, held by value. Copies carry the cached URL.
// Nothing prints a record of it, so the password appears nowhere but in the login.
class FtpConnectionSettings {
 public:
  // No logger: empty texts, FTP port 21, SFP port 0.
  FtpConnectionSettings();
  FtpConnectionSettings(std::string host, std::string user, std::string password, uint32_t ftpPort,
                        std::string sfpAddress, uint16_t sfpPort);
  // The logger's built-in account (loggerFtpAccount), FTP port 21 and SFP port 5000.
  FtpConnectionSettings(std::string host, std::string sfpAddress);
  // A logger's record: its address, FTP port, SFP address and port, and the logger's account;
  // SFP is enabled exactly when the logger can serve it (LoggerConnectionInfo::supportsSfp).
  explicit FtpConnectionSettings(const LoggerConnectionInfo& info);

  const std::string& getHost() const { return host; }
  const std::string& getSfpAddress() const { return sfpAddress; }
  const std::string& getUser() const { return user; }
  const std::string& getPassword() const { return password; }
  uint32_t getFtpPort() const { return ftpPort; }
  uint16_t getSfpPort() const { return sfpPort; }
  // host ":" port, the key of the per-logger connection pools.
  const std::string& getHostAddress() const { return hostAddress; }
  bool isSfpEnabled() const { return sfpEnabled; }
  // "ftp://" host ":" port, built on first use and kept.
  std::string getUrl();

  std::string host;
  std::string sfpAddress;
  std::string user;
  std::string password;
  std::string url;
  std::string extraText;
  uint32_t ftpPort = 21;
  uint16_t sfpPort = 0;
  std::string hostAddress;
  bool sfpEnabled = false;

 private:
  FtpConnectionSettings(std::string host, const FtpAccount& account, std::string sfpAddress);
};
