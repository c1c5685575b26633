#include "communication/ftp/FtpAccount.h"

#include <mutex>

namespace {

std::mutex& accountMutex() {
  static std::mutex m;
  return m;
}

FtpAccount& accountInForce() {
  static FtpAccount account = defaultLoggerFtpAccount();
  return account;
}

}  // namespace

FtpAccount defaultLoggerFtpAccount() { return FtpAccount{"krnx", "tz4629ux"}; }

FtpAccount loggerFtpAccount() {
  std::lock_guard<std::mutex> lock(accountMutex());
  return accountInForce();
}

void setLoggerFtpAccount(const FtpAccount& account) {
  std::lock_guard<std::mutex> lock(accountMutex());
  accountInForce() = account;
}

void resetLoggerFtpAccount() { setLoggerFtpAccount(defaultLoggerFtpAccount()); }
