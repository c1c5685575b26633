#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "protocol/QDPMessageResponse.h"

// The answer to a script-package compile (0x63) or run-log (0x66) request: the logger's log text
// and the file of the compiled package on the logger.
//
// Payload, every status alike (a failed compile sends its log the same way):
//    0      2   L1: length of the log text, big-endian
//    2      L1  log text
//    2+L1   2   L2: length of the package-file text (may be missing)
//    4+L1   L2  package-file text
//
// The payload is kept as received and the texts are read from it as far as it reaches: a
// missing or cut first text leaves both texts empty, a missing or cut second text leaves that
// one empty. The response is never marked invalid (the compile request takes whatever log
// there is). The setters replace the payload by the encoding of both texts.
class QDPResponseQRZLogBase : public QDPMessageResponse {
 public:
  QDPResponseQRZLogBase(qdpMsgID_t requestId, uint8_t status, const uint8_t* data, size_t length);
  QDPResponseQRZLogBase(const QDPResponseQRZLogBase& other);
  ~QDPResponseQRZLogBase() override;

  std::unique_ptr<MessageBase> clone() const override;
  // Header, "  QDPResponse | [", identifiers and status, "] [", log, "] \"", package file, "\"";
  // no payload bytes.
  std::ostream& print(std::ostream& os) const override;

  const std::string& getLog() const { return log_; }
  const std::string& getPackageFile() const { return packageFile_; }
  // The package file under the name the request states read it by.
  const std::string& getFilePath() const { return packageFile_; }

  // Replace one text and encode the payload from both. A text over 65535 bytes, or a payload
  // the record's length word cannot state, throws std::length_error and changes nothing.
  void setLog(const std::string& log);
  void setPackageFile(const std::string& packageFile);
  void setFilePath(const std::string& packageFile) { setPackageFile(packageFile); }

 private:
  void encode(const std::string& log, const std::string& packageFile);

  std::string log_;
  std::string packageFile_;
};
