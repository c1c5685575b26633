#include "mdf/v3_30/CNBLOCK.h"

#include <cstring>

#include "mdf/v3_30/Mdf3Bytes.h"

namespace mdf_v3_30 {

CNBLOCK::CNBLOCK() {
  std::memcpy(id, "CN", 2);
  std::memset(shortName, 0, sizeof shortName);
  std::memset(description, 0, sizeof description);
}

CNBLOCK::CNBLOCK(uint32_t nextChannel, uint32_t conversion, uint32_t sourceExtension, uint16_t channelType,
                 const char* shortName, uint16_t startOffset, uint16_t numberOfBits, uint16_t signalDataType)
    : CNBLOCK() {
  setValues(nextChannel, conversion, sourceExtension, channelType, shortName, startOffset, numberOfBits,
            signalDataType);
}

CNBLOCK::CNBLOCK(std::istream& in) : CNBLOCK() {
  uint8_t b[kSize];
  if (!bytes::readExact(in, b, sizeof b)) return;
  std::memcpy(id, b, 2);
  blockSize = bytes::getU16(b + 2);
  nextChannel = bytes::getU32(b + 4);
  conversion = bytes::getU32(b + 8);
  sourceExtension = bytes::getU32(b + 12);
  dependency = bytes::getU32(b + 16);
  comment = bytes::getU32(b + 20);
  channelType = bytes::getU16(b + 24);
  std::memcpy(shortName, b + 26, 32);
  std::memcpy(description, b + 58, 128);
  startOffset = bytes::getU16(b + 186);
  numberOfBits = bytes::getU16(b + 188);
  signalDataType = bytes::getU16(b + 190);
  valueRangeValid = bytes::getU16(b + 192);
  minimum = bytes::getF64(b + 194);
  maximum = bytes::getF64(b + 202);
  samplingRate = bytes::getF64(b + 210);
  longName = bytes::getU32(b + 218);
  displayName = bytes::getU32(b + 222);
  additionalByteOffset = bytes::getU16(b + 226);
}

void CNBLOCK::setValues(uint32_t nextChannel, uint32_t conversion, uint32_t sourceExtension, uint16_t channelType,
                        const char* shortName, uint16_t startOffset, uint16_t numberOfBits,
                        uint16_t signalDataType) {
  this->nextChannel = nextChannel;
  this->conversion = conversion;
  this->sourceExtension = sourceExtension;
  this->channelType = channelType;
  bytes::copyText(this->shortName, sizeof this->shortName, shortName, kShortNameLength);
  this->startOffset = startOffset;
  this->numberOfBits = numberOfBits;
  this->signalDataType = signalDataType;
}

void CNBLOCK::setDescription(const char* text) {
  bytes::copyText(description, sizeof description, text, sizeof description);
}

std::ostream& operator<<(std::ostream& os, const CNBLOCK& block) {
  uint8_t b[CNBLOCK::kSize];
  std::memcpy(b, block.id, 2);
  bytes::putU16(b + 2, block.blockSize);
  bytes::putU32(b + 4, block.nextChannel);
  bytes::putU32(b + 8, block.conversion);
  bytes::putU32(b + 12, block.sourceExtension);
  bytes::putU32(b + 16, block.dependency);
  bytes::putU32(b + 20, block.comment);
  bytes::putU16(b + 24, block.channelType);
  std::memcpy(b + 26, block.shortName, 32);
  std::memcpy(b + 58, block.description, 128);
  bytes::putU16(b + 186, block.startOffset);
  bytes::putU16(b + 188, block.numberOfBits);
  bytes::putU16(b + 190, block.signalDataType);
  bytes::putU16(b + 192, block.valueRangeValid);
  bytes::putF64(b + 194, block.minimum);
  bytes::putF64(b + 202, block.maximum);
  bytes::putF64(b + 210, block.samplingRate);
  bytes::putU32(b + 218, block.longName);
  bytes::putU32(b + 222, block.displayName);
  bytes::putU16(b + 226, block.additionalByteOffset);
  bytes::writeBytes(os, b, sizeof b);
  return os;
}

void CNBLOCK::print(std::ostream& os) const {
  os << "[DEBUG] ==================== CNBLOCK ===================" << std::endl;
  os << "block type identifier = " << bytes::idNumber(id) << std::endl;
  os << "block size = " << blockSize << std::endl;
  os << "next channel block = " << nextChannel << std::endl;
  os << "channel conversion block = " << conversion << std::endl;
  os << "channel extension block = " << sourceExtension << std::endl;
  os << "channel dependency block = " << dependency << std::endl;
  os << "comment block = " << comment << std::endl;
  os << "channel type = " << channelType << std::endl;
  os << "short signal name = ";
  os.write(shortName, sizeof shortName) << std::endl;
  os << "signal description = ";
  os.write(description, sizeof description) << std::endl;
  os << "start offset in bits = " << startOffset << std::endl;
  os << "number of bits = " << numberOfBits << std::endl;
  os << "signal data type = " << signalDataType << std::endl;
  os << "value range valid flag = " << (valueRangeValid != 0 ? 1 : 0) << std::endl;
  os << "minimum signal value = " << minimum << std::endl;
  os << "maximal signal value = " << maximum << std::endl;
  os << "sampling rate = " << samplingRate << std::endl;
  os << "long signal name = " << longName << std::endl;
  os << "display name = " << displayName << std::endl;
  os << "byte offset = " << additionalByteOffset << std::endl;
  os << "[DEBUG] ==================== End of CNBLOCK ===================" << std::endl;
}

}  // namespace mdf_v3_30
