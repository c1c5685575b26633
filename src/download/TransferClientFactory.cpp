#include "download/TransferClientFactory.h"

#include "common/LogInstance.h"
#include "communication/ftp/CurlFTP.h"
#include "download/sfp/SFPClient.h"

std::unique_ptr<IFileTransferClient> TransferClientFactory::createFtpClient(const LogInstance* identity) {
  // A new connection for every file. On a kept control connection a server that answers with
  // Nagle's algorithm on (our FTP test server does) holds each file's closing reply until the
  // client's delayed acknowledgement, up to 200 ms per file; a login costs far less than that
  // next to a trace block.
  return std::make_unique<CurlFTP>(identity, false);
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
  return static_cast<SFPClient&>(client).connect(address, port);
}

TransferClientFactory& TransferClientFactory::standard() {
  static TransferClientFactory factory;
  return factory;
}
