#include "protocol/QDPRequestUpdateSummary.h"

#include "protocol/PayloadValues.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPSystemFileRecord.h"

namespace {
constexpr size_t kCountOffset = 44;
}

QDPRequestUpdateSummary::QDPRequestUpdateSummary(uint64_t id, uint64_t dbId, uint64_t start, uint32_t valid,
                                                 uint64_t file, uint64_t data, const SystemFileMessage& systemFile)
    : Base(id, dbId, start), valid_(valid), file_(file), data_(data), systemFile_(systemFile) {
  appendUInt32(payload(), valid_);
  appendUInt64(payload(), file_);
  appendUInt64(payload(), data_);
  appendSystemFileRecord(payload(), *systemFile_);
  checkEncodedPayloadSize();
}

QDPRequestUpdateSummary::QDPRequestUpdateSummary(const uint8_t* data, size_t length)
    : Base(data, length), systemFile_(emptySystemFileRecord()) {
  QDPPayloadCursor in(getPayloadBytes(), 24);
  if (getPayloadSize() < kCountOffset) {
    setInvalid();
    return;
  }
  in.read(valid_);
  in.read(file_);
  in.read(data_);
  uint16_t count = 0;
  if (!in.read(count) || !in.has(count) || !readSystemFileRecord(payload(), kCountOffset, systemFile_)) {
    setInvalid();
  }
}

QDPRequestUpdateSummary::QDPRequestUpdateSummary(const QDPRequestUpdateSummary& other) = default;
QDPRequestUpdateSummary::~QDPRequestUpdateSummary() = default;

std::unique_ptr<MessageBase> QDPRequestUpdateSummary::clone() const {
  return std::make_unique<QDPRequestUpdateSummary>(*this);
}

std::ostream& QDPRequestUpdateSummary::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os << "[id=" << getSummaryId() << ", dbId=" << getDbId() << ", start=" << getStart() << ", valid=" << valid_
       << ", file=" << file_ << ", data=" << data_ << "] [";
    systemFile_->print(os);
    os << "]";
  });
}
