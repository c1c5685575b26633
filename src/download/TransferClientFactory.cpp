#include "download/TransferClientFactory.h"

#include "common/LogInstance.h"
#include "communication/ftp/CurlFTP.h"
#include "download/sfp/SFPClient.h"

std::unique_ptr<IFileTransferClient> TransferClientFactory::createFtpClient(const LogInstance* identity) {
  // One kept control connection and login for all files of the thread: a login per file
  // costs a few round trips next to each trace block. The client runs its transfers without
  // libcurl's idle pause before the data connection, which used to make reuse slow.
  return std::make_unique<CurlFTP>(identity, true);
}

std::unique_ptr<IFileTransferClient> TransferClientFactory::createSfpClient(const LogInstance* identity,
                                                                             const std::string& name) {
  auto client = std::make_unique<SFPClient>(true, identity);
  if (!name.empty()) client->setClientName(name);
  return client;
}

bool TransferClientFactory::connectFtp(IFileTransferClient& client, const FtpConnectionSettings& settings) {
  return static_cast<CurlFTP&>(client).connect(settings);
}

bool TransferClientFactory::checkFtpLink(const FtpConnectionSettings& settings, int64_t connectTimeoutSeconds) {
  CurlFTP probe(nullptr, false);
  probe.setConnection(settings);
  return probe.checkConnection2(connectTimeoutSeconds);
}

void TransferClientFactory::setSfpDelays(IFileTransferClient& client, const SfpDelays& delays) {
  auto& sfp = static_cast<SFPClient&>(client);
  sfp.setStartDelay(delays.start);
  sfp.setLowerDelayLimit(delays.lower);
  sfp.setUpperDelayLimit(delays.upper);
}

bool TransferClientFactory::connectSfp(IFileTransferClient& client, const std::string& address, int32_t port) {
  // A logger without an SFP endpoint: nothing to open. A client bound to no address would send
  // its delay settings (and any request) to nowhere; unconnected, a transfer through it fails
  // as not connected.
  if (address.empty()) return true;
  return static_cast<SFPClient&>(client).connect(address, port);
}

TransferClientFactory& TransferClientFactory::standard() {
  static TransferClientFactory factory;
  return factory;
}
