#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

#include "messages/system/SystemFileMessage.h"
#include "protocol/QDPRequestTemplates.h"

// Hands the logger one trace summary of the reference database with its system file record
// (QDPID_UPDATE_SUMMARY).
//
// Payload:
//    0  8  id             28  8  file
//    8  8  dbId           36  8  data
//   16  8  start          44  2  N
//   24  4  valid          46  N  the system file record, a whole trace record without sync word
// Payloads of an older layout carry the record at 44 without N; decoding inserts N.
class QDPRequestUpdateSummary
    : public Simple3MessageRequest<QDPMessageBase::QDPID_UPDATE_SUMMARY, uint64_t, uint64_t, uint64_t> {
  using Base = Simple3MessageRequest<QDPMessageBase::QDPID_UPDATE_SUMMARY, uint64_t, uint64_t, uint64_t>;

 public:
  // A record that its length fields cannot state throws std::length_error.
  QDPRequestUpdateSummary(uint64_t id, uint64_t dbId, uint64_t start, uint32_t valid, uint64_t file, uint64_t data,
                          const SystemFileMessage& systemFile);
  QDPRequestUpdateSummary(const uint8_t* data, size_t length);
  QDPRequestUpdateSummary(const QDPRequestUpdateSummary& other);
  ~QDPRequestUpdateSummary() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // The summary's id field (getId names the protocol identifier).
  uint64_t getSummaryId() const { return getValue1(); }
  uint64_t getDbId() const { return getValue2(); }
  uint64_t getStart() const { return getValue3(); }
  uint32_t getValid() const { return valid_; }
  uint64_t getFile() const { return file_; }
  uint64_t getData() const { return data_; }
  const SystemFileMessage& getSystemFile() const { return *systemFile_; }

 private:
  uint32_t valid_ = 0;
  uint64_t file_ = 0;
  uint64_t data_ = 0;
  // Always holds a record (an empty one until decoded); optional so that decoding can
  // construct it in place.
  std::optional<SystemFileMessage> systemFile_;
};
