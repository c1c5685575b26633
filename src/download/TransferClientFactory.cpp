#include "download/TransferClientFactory.h"

#include "common/LogInstance.h"
#include "communication/ftp/CurlFTP.h"

#if __has_include("download/sfp/SFPClient.h")
#include "download/sfp/SFPClient.h"
#define TRANSFER_CLIENT_FACTORY_HAS_SFP 1
#endif

namespace {

#ifndef TRANSFER_CLIENT_FACTORY_HAS_SFP

// Stands in for the SFP client until the pipeline is built with one: it opens nothing and
// fails every transfer as not connected.
class TransferClientFactoryNoSfp final : public IFileTransferClient {
 public:
  bool isSFPClient() override { return true; }
  bool checkConnection() override { return false; }
  void disconnect() override {}
  bool downloadFile(const std::string&, const std::string&, uint32_t) override { return fail(); }
  bool downloadFileContent(const std::string&, MemoryCache&, uint32_t) override { return fail(); }
  FileTransferError getLastErrorCode() override { return code_; }
  const std::string& getLastErrorText() override { return text_; }
  std::string getHost() override { return host_; }
  int32_t getPort() override { return port_; }
  void open(const std::string& host, int32_t port) {
    host_ = host;
    port_ = port;
  }

 private:
  bool fail() {
    code_ = FTP_NOT_CONNECTED;
    text_ = "SFP is not available";
    return false;
  }
  FileTransferError code_ = FTP_NOERROR;
  std::string text_;
  std::string host_;
  int32_t port_ = 0;
};

#endif

}  // namespace

std::unique_ptr<IFileTransferClient> TransferClientFactory::createFtpClient(const LogInstance* identity) {
  return std::make_unique<CurlFTP>(identity, true);
}

#ifdef TRANSFER_CLIENT_FACTORY_HAS_SFP
std::unique_ptr<IFileTransferClient> TransferClientFactory::createSfpClient(const LogInstance* identity,
                                                                             const std::string& name) {
  auto client = std::make_unique<SFPClient>(true, identity);
  if (!name.empty()) client->setClientName(name);
  return client;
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
#else
std::unique_ptr<IFileTransferClient> TransferClientFactory::createSfpClient(const LogInstance* /*identity*/,
                                                                             const std::string& /*name*/) {
  return std::make_unique<TransferClientFactoryNoSfp>();
}
#endif

bool TransferClientFactory::connectFtp(IFileTransferClient& client, const FtpConnectionSettings& settings) {
  return static_cast<CurlFTP&>(client).connect(settings);
}

bool TransferClientFactory::checkFtpLink(const FtpConnectionSettings& settings, int64_t connectTimeoutSeconds) {
  CurlFTP probe(nullptr, false);
  probe.setConnection(settings);
  return probe.checkConnection2(connectTimeoutSeconds);
}

#ifndef TRANSFER_CLIENT_FACTORY_HAS_SFP
void TransferClientFactory::setSfpDelays(IFileTransferClient& /*client*/, const SfpDelays& /*delays*/) {}

bool TransferClientFactory::connectSfp(IFileTransferClient& client, const std::string& address, int32_t port) {
  static_cast<TransferClientFactoryNoSfp&>(client).open(address, port);
  return true;
}
#endif

TransferClientFactory& TransferClientFactory::standard() {
  static TransferClientFactory factory;
  return factory;
}
