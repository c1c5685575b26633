#pragma once

#include <cstdint>
#include <string>

#include "communication/ftp/FileTransferError.h"

class MemoryCache;

// A client that moves files from and to one logger, whatever the protocol (FTP or SFP). The
// download pipeline and the offline data sets use it without knowing which one they hold.
class IFileTransferClient {
 public:
  // Callers that know no size pass this as the size hint.
  static constexpr uint32_t kNoSizeHint = 0xFFFFFFFF;

  virtual ~IFileTransferClient() = default;
  virtual bool isSFPClient() = 0;
  // True when the server answers: the FTP client connects and logs in, the SFP client sends a
  // version request and takes any status as an answer.
  virtual bool checkConnection() = 0;
  // Closes a standing connection.
  virtual void disconnect() = 0;
  // Remote file to a local file.
  virtual bool downloadFile(const std::string& remotePath, const std::string& localPath, uint32_t sizeHint) = 0;
  // Remote file into the cache: the FTP client appends it; the SFP client, which fetches by
  // file ID and needs the size, makes the cache hold exactly sizeHint bytes (callers pass it
  // empty).
  virtual bool downloadFileContent(const std::string& remotePath, MemoryCache& content, uint32_t sizeHint) = 0;
  // The code of the last failure. The FTP client resets it to FTP_NOERROR when it is read; the
  // SFP client keeps it until its next operation sets another (it may also be 22, a failed
  // thread of the client, which has no name).
  virtual FileTransferError getLastErrorCode() = 0;
  // The text of the last failure; the reference stays valid until the next call. The FTP
  // client hands it out once (it is emptied); the SFP client keeps it (set for code 22).
  virtual const std::string& getLastErrorText() = 0;
  virtual std::string getHost() = 0;
  virtual int32_t getPort() = 0;
  // Ends the transfer that runs now, on any thread, at once, and refuses every later one; each
  // fails with FTP_TRANSFER_USER_CANCELED. For an owner that transfers no more through this
  // client (a cancelled download), so that it need not wait for the running attempt's time-out.
  virtual void cancelTransfers() = 0;

  bool isConnected() { return checkConnection(); }
};
