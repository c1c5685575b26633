#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "messages/system/MemoryDeviceTypes.h"
#include "protocol/QDPMessageRequest.h"

// One span of recorded data to delete: kind 0 is the trace-block range start..end, any other
// kind names an entry.
struct rmSpan_t {
  uint8_t kind = 0;
  uint64_t start = UINT64_MAX;
  uint64_t end = 0;
  std::string name;

  bool operator==(const rmSpan_t& other) const = default;
};

// Deletes recorded data on one memory device (QDPID_RMDATA): mode 0 everything, mode 1 the
// listed spans, mode 2 the filter data in the listed span.
//
// Payload:
//    0  1  mode
//    1  2  C, the number of spans
//    3  .  the C spans: kind (1), then for kind 0 start (8) and end (8), for any other kind a
//          name behind a one-byte length
//    .  1  device (memDev_t)
// Every mode carries the count, an empty span list included.
class QDPRequestRmData : public QDPMessageRequest {
 public:
  using span_t = rmSpan_t;

  // Spans one request can carry: the request and the router message around it must fit one
  // record (17 bytes a span, two router names of up to 255 bytes, the headers). A longer list
  // goes to the logger in several requests.
  static constexpr size_t kMaxSpansPerRequest = 3800;

  // More than 65535 spans or a name over 255 bytes throws std::length_error.
  QDPRequestRmData(uint8_t mode, const std::vector<rmSpan_t>& spans, memDev_t device);
  QDPRequestRmData(uint8_t mode, memDev_t device);
  QDPRequestRmData(const uint8_t* data, size_t length);
  QDPRequestRmData(const QDPRequestRmData& other);
  ~QDPRequestRmData() override;

  std::unique_ptr<MessageBase> clone() const override;
  std::ostream& print(std::ostream& os) const override;

  // Both encode the whole payload again; a span that cannot be encoded throws
  // std::length_error and changes nothing.
  void addSpan(const rmSpan_t& span);
  void clearSpans();

  memDev_t getDevice() const { return static_cast<memDev_t>(device_); }
  uint8_t getMode() const { return mode_; }
  const std::vector<rmSpan_t>& getSpans() const { return spans_; }

 private:
  void encode(const std::vector<rmSpan_t>& spans);
  void decode();

  uint8_t device_ = 0;
  uint8_t mode_ = 0;
  std::vector<rmSpan_t> spans_;
};
