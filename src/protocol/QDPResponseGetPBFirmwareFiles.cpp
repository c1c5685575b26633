#include "protocol/QDPResponseGetPBFirmwareFiles.h"

#include <stdexcept>

#include "messages/core/ByteReader.h"
#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/ResponsePayloadBlock.h"

namespace {
// Six version bytes, the name length and at least one byte of name.
constexpr size_t kSmallestFileRecord = 9;
}  // namespace

QDPResponseGetPBFirmwareFiles::QDPResponseGetPBFirmwareFiles(uint8_t status, const uint8_t* data, size_t length)
    : QDPResponseGetPBVersionBase(QDPID_PBU_GET_FIRMWARE_FILES, status, data, length) {
  if (status != QDPSTATUS_OK) return;
  if (getPayloadSize() < 2) {
    setInvalid();
    return;
  }
  // Every read below is checked first, so the reader never throws.
  ByteReader in(getPayloadBytes().data(), getPayloadSize(), "power-backup firmware files");
  const size_t count = in.readUInt16BE();
  while (files_.size() < count && in.has(kSmallestFileRecord)) {
    PBFirmwareFile file;
    for (uint8_t& part : file.hwVersion.parts) part = in.readUInt8();
    for (uint8_t& part : file.swVersion.parts) part = in.readUInt8();
    const size_t nameLength = in.readUInt16BE();
    if (!in.has(nameLength)) break;
    file.fileName = in.readString(nameLength);
    files_.push_back(std::move(file));
  }
  if (files_.size() != count) setInvalid();
}

QDPResponseGetPBFirmwareFiles::QDPResponseGetPBFirmwareFiles(std::vector<PBFirmwareFile> files)
    : QDPResponseGetPBVersionBase(QDPID_PBU_GET_FIRMWARE_FILES, QDPSTATUS_OK, nullptr, 0), files_(std::move(files)) {
  encodeFiles();
}

QDPResponseGetPBFirmwareFiles::QDPResponseGetPBFirmwareFiles(const QDPResponseGetPBFirmwareFiles& other) = default;
QDPResponseGetPBFirmwareFiles::~QDPResponseGetPBFirmwareFiles() = default;

std::unique_ptr<MessageBase> QDPResponseGetPBFirmwareFiles::clone() const {
  return std::make_unique<QDPResponseGetPBFirmwareFiles>(*this);
}

std::ostream& QDPResponseGetPBFirmwareFiles::print(std::ostream& os) const { return os << *this; }

void QDPResponseGetPBFirmwareFiles::encodeFiles() {
  std::vector<uint8_t> block;
  appendCount16(block, files_.size());
  for (const PBFirmwareFile& file : files_) {
    if (file.fileName.empty()) {
      throw std::invalid_argument("power-backup firmware file without a name cannot be sent");
    }
    block.insert(block.end(), file.hwVersion.parts.begin(), file.hwVersion.parts.end());
    block.insert(block.end(), file.swVersion.parts.begin(), file.swVersion.parts.end());
    appendString16(block, file.fileName);
  }
  appendResponseBlock(payload(), block);
}

std::ostream& operator<<(std::ostream& os, const QDPResponseGetPBFirmwareFiles& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;
  if (response.getFiles().empty()) return os << "[]";
  for (const PBFirmwareFile& file : response.getFiles()) {
    os << "[" << file.fileName << ", HW=" << file.hwVersion << ", SW=" << file.swVersion << "] ";
  }
  return os;
}
