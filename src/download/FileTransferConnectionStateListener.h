#pragma once

#include <string>

// Told by a file transfer how its connection stands, and asked whether to go on. The download
// threads, the client and the block recovery implement it; a transfer asks its listeners in
// the order they were added.
class FileTransferConnectionStateListener {
 public:
  // The connection test failed. True: another attempt may follow; false: give up.
  virtual bool onFileTransferConnectionBroken(const std::string& /*address*/) { return true; }
  // A transfer ended on a working connection.
  virtual void onFileTransferConnectionStable(const std::string& /*address*/) {}
  // True: stop retrying now.
  virtual bool isDownloadCancelled() { return false; }

 protected:
  // Listeners are never deleted through this interface.
  ~FileTransferConnectionStateListener() = default;
};
