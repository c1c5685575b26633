#pragma once

#include <cstdint>
#include <optional>

#include "busdb/model/MappedAbstractReferrableWithChilds.h"

namespace KRNXClientParser::Autosar {

// What every I-PDU has: its LENGTH and the header ids of its CONTAINED-I-PDU-PROPS, by which a
// container PDU (a CAN FD frame, a FlexRay frame) tells its contained PDUs apart.
class IPdu : public MappedAbstractReferrableWithChilds {
 public:
  ~IPdu() override;

  int64_t getLength() const { return length_; }
  void setLength(int64_t length) { length_ = length; }
  void setHeaderIdShortHeader(int64_t headerId) { headerIdShortHeader_ = headerId; }
  void setHeaderIdLongHeader(int64_t headerId) { headerIdLongHeader_ = headerId; }
  // The short header id when there is one, else the long one, else none.
  std::optional<int64_t> getHeaderId() const {
    return headerIdShortHeader_ ? headerIdShortHeader_ : headerIdLongHeader_;
  }
  bool hasHeaderId() const { return headerIdShortHeader_ || headerIdLongHeader_; }

 protected:
  explicit IPdu(int32_t typeId) : MappedAbstractReferrableWithChilds(typeId) {}

 private:
  int64_t length_ = 0;
  std::optional<int64_t> headerIdShortHeader_;
  std::optional<int64_t> headerIdLongHeader_;
};

}  // namespace KRNXClientParser::Autosar
