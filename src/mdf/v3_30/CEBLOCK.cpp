#include "mdf/v3_30/CEBLOCK.h"

#include <cstring>

#include "mdf/v3_30/Mdf3Bytes.h"

namespace mdf_v3_30 {

CEBLOCK::CEBLOCK(uint16_t extensionType) : extensionType(extensionType) {
  std::memcpy(id, "CE", 2);
  std::memset(&dim, 0, sizeof dim);
  std::memset(&can, 0, sizeof can);
}

CEBLOCK::CEBLOCK(std::istream& in) : CEBLOCK(0) {
  uint8_t b[kSize];
  if (!bytes::readExact(in, b, sizeof b)) return;
  std::memcpy(id, b, 2);
  blockSize = bytes::getU16(b + 2);
  extensionType = bytes::getU16(b + 4);
  if (extensionType == kDim) {
    dim.moduleNumber = bytes::getU16(b + 6);
    dim.address = bytes::getU32(b + 8);
    std::memcpy(dim.description, b + 12, 80);
    std::memcpy(dim.ecuIdentification, b + 92, 32);
  } else if (extensionType == kCan) {
    can.canId = bytes::getU32(b + 6);
    can.canChannel = bytes::getU32(b + 10);
    std::memcpy(can.messageName, b + 14, 36);
    std::memcpy(can.senderName, b + 50, 36);
  }
}

void CEBLOCK::setDIM(uint16_t moduleNumber, uint32_t address, const char* description,
                     const char* ecuIdentification) {
  std::memset(&can, 0, sizeof can);
  std::memset(&dim, 0, sizeof dim);
  extensionType = kDim;
  dim.moduleNumber = moduleNumber;
  dim.address = address;
  bytes::copyText(dim.description, sizeof dim.description, description, sizeof dim.description);
  bytes::copyText(dim.ecuIdentification, sizeof dim.ecuIdentification, ecuIdentification,
                  sizeof dim.ecuIdentification);
}

void CEBLOCK::setCAN(uint32_t canId, uint32_t canChannel, const char* messageName, const char* senderName) {
  std::memset(&dim, 0, sizeof dim);
  std::memset(&can, 0, sizeof can);
  extensionType = kCan;
  can.canId = canId;
  can.canChannel = canChannel;
  bytes::copyText(can.messageName, sizeof can.messageName, messageName, sizeof can.messageName);
  bytes::copyText(can.senderName, sizeof can.senderName, senderName, sizeof can.senderName);
}

std::ostream& operator<<(std::ostream& os, const CEBLOCK& block) {
  uint8_t b[CEBLOCK::kSize] = {};
  std::memcpy(b, block.id, 2);
  bytes::putU16(b + 2, block.blockSize);
  bytes::putU16(b + 4, block.extensionType);
  if (block.extensionType == CEBLOCK::kDim) {
    bytes::putU16(b + 6, block.dim.moduleNumber);
    bytes::putU32(b + 8, block.dim.address);
    std::memcpy(b + 12, block.dim.description, 80);
    std::memcpy(b + 92, block.dim.ecuIdentification, 32);
  } else if (block.extensionType == CEBLOCK::kCan) {
    bytes::putU32(b + 6, block.can.canId);
    bytes::putU32(b + 10, block.can.canChannel);
    std::memcpy(b + 14, block.can.messageName, 36);
    std::memcpy(b + 50, block.can.senderName, 36);
  }
  bytes::writeBytes(os, b, sizeof b);
  return os;
}

namespace ceblock_detail {
void writeUpToZero(std::ostream& os, const char* field, size_t width) {
  os.write(field, static_cast<std::streamsize>(::strnlen(field, width)));
}
}  // namespace ceblock_detail

void CEBLOCK::print(std::ostream& os) const {
  os << "[DEBUG] ==================== CEBLOCK ===================" << std::endl;
  os << "block type identifier = " << bytes::idNumber(id) << std::endl;
  os << "block size = " << blockSize << std::endl;
  os << "extension type = " << extensionType << std::endl;
  if (extensionType == kDim) {
    os << "module number = " << dim.moduleNumber << std::endl;
    os << "address = " << dim.address << std::endl;
    os << "description = ";
    ceblock_detail::writeUpToZero(os, dim.description, sizeof dim.description);
    os << std::endl;
    os << "ECU identification = ";
    ceblock_detail::writeUpToZero(os, dim.ecuIdentification, sizeof dim.ecuIdentification);
    os << std::endl;
  } else if (extensionType == kCan) {
    os << "message id = " << can.canId << std::endl;
    os << "CAN channel = " << can.canChannel << std::endl;
    os << "message name = ";
    ceblock_detail::writeUpToZero(os, can.messageName, sizeof can.messageName);
    os << std::endl;
  }
  os << "[DEBUG] ==================== End of CEBLOCK ===================" << std::endl;
}

}  // namespace mdf_v3_30
