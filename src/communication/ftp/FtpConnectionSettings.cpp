#include "communication/ftp/FtpConnectionSettings.h"

#include <utility>

#include "client/base/LoggerConnectionInfo.h"
#include "communication/ftp/FtpAccount.h"

FtpConnectionSettings::FtpConnectionSettings() : hostAddress(":21") {}

FtpConnectionSettings::FtpConnectionSettings(std::string host_, std::string user_, std::string password_,
                                             uint32_t ftpPort_, std::string sfpAddress_, uint16_t sfpPort_)
    : host(std::move(host_)),
      sfpAddress(std::move(sfpAddress_)),
      user(std::move(user_)),
      password(std::move(password_)),
      ftpPort(ftpPort_),
      sfpPort(sfpPort_),
      hostAddress(host + ":" + std::to_string(ftpPort)),
      sfpEnabled(!sfpAddress.empty()) {}

FtpConnectionSettings::FtpConnectionSettings(std::string host_, std::string sfpAddress_)
    : FtpConnectionSettings(std::move(host_), loggerFtpAccount(), std::move(sfpAddress_)) {}

FtpConnectionSettings::FtpConnectionSettings(std::string host_, const FtpAccount& account, std::string sfpAddress_)
    : FtpConnectionSettings(std::move(host_), account.user, account.password, 21, std::move(sfpAddress_), 5000) {}

FtpConnectionSettings::FtpConnectionSettings(const LoggerConnectionInfo& info)
    : FtpConnectionSettings(info.ipAddress, info.sfpAddress) {
  ftpPort = info.ftpPort;
  sfpPort = info.sfpPort;
  hostAddress = host + ":" + std::to_string(ftpPort);
  // Whether the logger can serve SFP, also while its SFP address is not yet known: the client
  // then asks for the address and reports a logger that has none.
  sfpEnabled = info.supportsSfp();
}

std::string FtpConnectionSettings::getUrl() {
  if (url.empty()) url = "ftp://" + host + ":" + std::to_string(ftpPort);
  return url;
}
