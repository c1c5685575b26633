#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/QDPResponseGetPBVersionBase.h"

// One power-backup firmware file the logger holds.
struct PBFirmwareFile {
  PBVersion2 hwVersion;
  PBVersion4 swVersion;
  std::string fileName;
  bool operator==(const PBFirmwareFile& other) const = default;
};

// Answer to QDPID_PBU_GET_FIRMWARE_FILES: the power-backup firmware files on the logger.
//
// Payload of status OK (big-endian), the file record Count times:
//   2  Count
//   2  hwVersion   4  swVersion   2  L, name length   L  fileName
//
// Only status OK is decoded; fewer than 2 bytes make it invalid. A file is read only while at
// least 9 bytes remain (a name has at least one byte); a name longer than the bytes behind it
// drops the file. Fewer files than Count make the response invalid; the files read stay.
class QDPResponseGetPBFirmwareFiles : public QDPResponseGetPBVersionBase {
 public:
  using fwFile_t = PBFirmwareFile;

  QDPResponseGetPBFirmwareFiles(uint8_t status, const uint8_t* data, size_t length);
  // Status OK with the encoded files as payload; throws as encodeFiles does.
  explicit QDPResponseGetPBFirmwareFiles(std::vector<PBFirmwareFile> files);
  QDPResponseGetPBFirmwareFiles(const QDPResponseGetPBFirmwareFiles& other);
  ~QDPResponseGetPBFirmwareFiles() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  const std::vector<PBFirmwareFile>& getFiles() const { return files_; }

  // Appends Count and every file in the layout above to the stored payload. More than 65535
  // files, a name over 65535 bytes or a payload too long for the record throw
  // std::length_error; a file with an empty name throws std::invalid_argument (its record would
  // not be read back when it is the last). Nothing is appended then.
  void encodeFiles();

 private:
  std::vector<PBFirmwareFile> files_;
};

// Common response line, then for status OK "[]" or per file "[name, HW=1.2, SW=0.0.0.5] ".
std::ostream& operator<<(std::ostream& os, const QDPResponseGetPBFirmwareFiles& response);
