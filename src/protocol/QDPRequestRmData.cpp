/*
 * Builds, parses and prints the request that deletes recorded data. A change to the span list goes
 * through encode, which rebuilds the whole payload from mode, device and the new list, so that
 * fields and bytes stay in step. Decoding leaves the payload as received and fills the fields from
 * it. The device travels last, behind entries of varying length, so it can be found only after the
 * spans have been read.
 */
#include "protocol/QDPRequestRmData.h"

#include <stdexcept>
#include <utility>

#include "messages/core/TraceRecord.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPRequestTemplates.h"

// With 3800 spans the first sum is 3 + 64600 + 512 + 64 = 65179 bytes; a larger constant has to
// pass both limits at compile time.
static_assert(3 + 17 * QDPRequestRmData::kMaxSpansPerRequest + 2 * 256 + 64 <= kMaxRecordLength &&
                  3 + 17 * QDPRequestRmData::kMaxSpansPerRequest <= QDPMessageBase::kMaxRequestPayload,
              "a deletion request's spans fit one record");

QDPRequestRmData::QDPRequestRmData(uint8_t mode, const std::vector<rmSpan_t>& spans, memDev_t device)
    : QDPMessageRequest(QDPID_RMDATA), device_(static_cast<uint8_t>(device)), mode_(mode) {
  // Reads mode_ and device_, so both must be set before this call.
  encode(spans);
}

QDPRequestRmData::QDPRequestRmData(uint8_t mode, memDev_t device) : QDPRequestRmData(mode, {}, device) {}

QDPRequestRmData::QDPRequestRmData(const uint8_t* data, size_t length)
    : QDPMessageRequest(QDPID_RMDATA, data, length) {
  decode();
}

QDPRequestRmData::QDPRequestRmData(const QDPRequestRmData& other) = default;
QDPRequestRmData::~QDPRequestRmData() = default;

std::unique_ptr<MessageBase> QDPRequestRmData::clone() const { return std::make_unique<QDPRequestRmData>(*this); }

void QDPRequestRmData::addSpan(const rmSpan_t& span) {
  std::vector<rmSpan_t> spans = spans_;
  spans.push_back(span);
  encode(spans);
}

void QDPRequestRmData::clearSpans() { encode({}); }

void QDPRequestRmData::encode(const std::vector<rmSpan_t>& spans) {
  // Built aside, so that a refused span leaves the request as it was.
  size_t encodedSize = 4;  // mode, count, device
  // A range takes 17 bytes, a name its kind byte, length byte and text: one range and the name
  // "abc" give 4 + 17 + 5 = 26.
  for (const rmSpan_t& span : spans) encodedSize += span.kind == 0 ? 17 : 2 + span.name.size();
  std::vector<uint8_t> bytes;
  bytes.reserve(encodedSize < kMaxRequestPayload ? encodedSize : kMaxRequestPayload);
  appendUInt8(bytes, mode_);
  appendCount16(bytes, spans.size());
  for (const rmSpan_t& span : spans) {
    appendUInt8(bytes, span.kind);
    if (span.kind == 0) {
      appendUInt64(bytes, span.start);
      appendUInt64(bytes, span.end);
    } else {
      appendString(bytes, span.name);
    }
  }
  appendUInt8(bytes, device_);
  if (bytes.size() > kMaxRequestPayload) {
    throw std::length_error("QDP request payload of " + std::to_string(bytes.size()) +
                            " bytes exceeds the record's length word");
  }
  // This copy can still throw for lack of memory, so it comes before the payload is touched; the
  // two moves after it do not throw.
  std::vector<rmSpan_t> kept = spans;
  payload() = std::move(bytes);
  spans_ = std::move(kept);
}

void QDPRequestRmData::decode() {
  QDPPayloadCursor in(getPayloadBytes());
  uint16_t count = 0;
  if (!in.read(mode_) || !in.read(count)) {
    setInvalid();
    return;
  }
  while (spans_.size() < count) {
    rmSpan_t span;
    if (!in.read(span.kind)) break;
    if (span.kind == 0) {
      // Checked for both numbers at once, so the two reads below need no check of their own.
      if (!in.has(16)) break;
      in.read(span.start);
      in.read(span.end);
    } else if (!in.readPrefixedText<1>(span.name)) {
      break;
    }
    spans_.push_back(std::move(span));
  }
  // The device follows a complete span list only; a list cut short leaves it 0.
  if (spans_.size() != count || !in.read(device_)) setInvalid();
}

std::ostream& QDPRequestRmData::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os << "[device=";
    printMemoryDeviceType(os, device_);
    os << "]";
    // Mode 0 ends the line here: spans carried along with it are not printed.
    if (mode_ == 0) {
      os << "[mode=0] (remove all data and events)";
      return;
    }
    os << "[mode=" << static_cast<unsigned>(mode_) << "] [spans=" << spans_.size() << "]";
    for (const rmSpan_t& span : spans_) {
      os << " [" << static_cast<unsigned>(span.kind) << ",";
      if (span.kind == 0) {
        os << span.start << "," << span.end;
      } else {
        os << span.name;
      }
      os << "]";
    }
  });
}
