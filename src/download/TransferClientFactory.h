#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "communication/ftp/FtpConnectionSettings.h"
#include "communication/ftp/IFileTransferClient.h"

class LogInstance;

// Packet pacing of an SFP client, in the logger's delay unit (-1 as upper limit: none).
struct SfpDelays {
  int32_t start = 12;
  int32_t lower = 8;
  int32_t upper = -1;

  bool operator==(const SfpDelays&) const = default;
};

// Makes and connects the transfer clients of the download pipeline. The pipeline holds its
// clients as IFileTransferClient; only this class knows the concrete FTP and SFP types, so the
// download threads and both pools can be run against scripted clients in tests. The standard
// factory makes the real ones.
class TransferClientFactory {
 public:
  virtual ~TransferClientFactory() = default;

  // An FTP client of its own, which opens a new connection for every transfer; not connected.
  virtual std::unique_ptr<IFileTransferClient> createFtpClient(const LogInstance* identity);
  // An SFP client with packet-delay adjustment on; named for its log lines when `name` is not
  // empty.
  virtual std::unique_ptr<IFileTransferClient> createSfpClient(const LogInstance* identity, const std::string& name);
  // Connects a client made by createFtpClient (its connection test included).
  virtual bool connectFtp(IFileTransferClient& client, const FtpConnectionSettings& settings);
  // Tests the FTP link on a fresh connection of its own, with its own connect time-out. It
  // never touches a client in use, so another thread may call it while that client transfers.
  virtual bool checkFtpLink(const FtpConnectionSettings& settings, int64_t connectTimeoutSeconds);
  // Pacing of a client made by createSfpClient; set before connectSfp.
  virtual void setSfpDelays(IFileTransferClient& client, const SfpDelays& delays);
  // Opens a client made by createSfpClient towards the address. An empty address (a logger
  // without an SFP endpoint) opens nothing and answers true: the client stays unconnected.
  virtual bool connectSfp(IFileTransferClient& client, const std::string& address, int32_t port);

  // The factory of the real clients.
  static TransferClientFactory& standard();
};
