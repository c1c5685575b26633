#pragma once

#include <string>

// The login of the FTP account that every logger has built in. It is a setting rather than
// part of the code paths that use it: the client may replace it at start-up (for loggers
// whose account was changed), and tests point it at their own server. The password is never
// written to a log line or a printed record.
struct FtpAccount {
  std::string user;
  std::string password;
};

// The account as delivered with the loggers.
FtpAccount defaultLoggerFtpAccount();
// The account in force: the default until setLoggerFtpAccount replaces it.
FtpAccount loggerFtpAccount();
void setLoggerFtpAccount(const FtpAccount& account);
// Back to the default.
void resetLoggerFtpAccount();
