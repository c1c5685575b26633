#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "messages/system/SystemFileMessage.h"
#include "protocol/QDPRequestTemplates.h"

// Tells the logger that a corrupt trace block was recovered (QDPID_UPDATE_RECOVERED_BLOCK).
//
// Payload:
//    0     1  L
//    1     L  name of the recovered block file on the logger
//    1+L   8  id of the block
//    9+L   2  N
//   11+L   N  the system file record of the block, a whole trace record without sync word
// Payloads of an older layout carry the record at 9+L without N; decoding inserts N.
class QDPRequestUpdateRecoveredBlock
    : public StringMessageRequest<QDPMessageBase::QDPID_UPDATE_RECOVERED_BLOCK, 1> {
  using Base = StringMessageRequest<QDPMessageBase::QDPID_UPDATE_RECOVERED_BLOCK, 1>;

 public:
  // A name over 255 bytes, or a record that its length fields cannot state, throws
  // std::length_error.
  QDPRequestUpdateRecoveredBlock(const std::string& path, uint64_t id, const SystemFileMessage& systemFile);
  QDPRequestUpdateRecoveredBlock(const uint8_t* data, size_t length);
  QDPRequestUpdateRecoveredBlock(const QDPRequestUpdateRecoveredBlock& other);
  ~QDPRequestUpdateRecoveredBlock() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // The block's id field (getId names the protocol identifier).
  uint64_t getBlockId() const { return blockId_; }
  const SystemFileMessage& getSystemFile() const { return *systemFile_; }

 private:
  uint64_t blockId_ = 0;
  // Always holds a record (an empty one until decoded); optional so that decoding can
  // construct it in place.
  std::optional<SystemFileMessage> systemFile_;
};
