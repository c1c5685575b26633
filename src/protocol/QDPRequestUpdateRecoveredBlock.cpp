#include "protocol/QDPRequestUpdateRecoveredBlock.h"

#include "protocol/PayloadValues.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPSystemFileRecord.h"

QDPRequestUpdateRecoveredBlock::QDPRequestUpdateRecoveredBlock(const std::string& path, uint64_t id,
                                                               const SystemFileMessage& systemFile)
    : Base(path), blockId_(id), systemFile_(systemFile) {
  appendUInt64(payload(), blockId_);
  appendSystemFileRecord(payload(), *systemFile_);
  checkEncodedPayloadSize();
}

QDPRequestUpdateRecoveredBlock::QDPRequestUpdateRecoveredBlock(const uint8_t* data, size_t length)
    : Base(data, length), systemFile_(emptySystemFileRecord()) {
  const size_t size = getPayloadSize();
  const size_t idOffset = size == 0 ? 1 : 1 + static_cast<size_t>(*getPayload(0));
  QDPPayloadCursor in(getPayloadBytes(), idOffset);
  if (size == 0 || size < idOffset || !in.read(blockId_)) {
    setInvalid();
    return;
  }
  const size_t countOffset = in.offset();
  uint16_t count = 0;
  if (!in.read(count) || !in.has(count) || !readSystemFileRecord(payload(), countOffset, systemFile_)) {
    setInvalid();
  }
}

QDPRequestUpdateRecoveredBlock::QDPRequestUpdateRecoveredBlock(const QDPRequestUpdateRecoveredBlock& other) = default;
QDPRequestUpdateRecoveredBlock::~QDPRequestUpdateRecoveredBlock() = default;

std::unique_ptr<MessageBase> QDPRequestUpdateRecoveredBlock::clone() const {
  return std::make_unique<QDPRequestUpdateRecoveredBlock>(*this);
}

std::ostream& QDPRequestUpdateRecoveredBlock::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os << "[" << getText() << "] [id=" << blockId_ << "] [";
    systemFile_->print(os);
    os << "]";
  });
}
