#include "mdf/mdf41/MDFStreamVLSDChannel.h"

#include <cstring>

namespace mdf41 {

MDFStreamVLSDChannel::MDFStreamVLSDChannel(std::ostream* sink, std::size_t blockLimit)
    : MDFChannel(false), data_("SD", sink, blockLimit) {}

void MDFStreamVLSDChannel::appendSignalData(const uint8_t* data, uint32_t length) {
  uint8_t* value = data_.startItem(std::size_t{4} + length);
  for (int i = 0; i < 4; ++i) {
    value[i] = static_cast<uint8_t>(length >> (8 * i));
  }
  if (length != 0) {
    std::memcpy(value + 4, data, length);
  }
}

void MDFStreamVLSDChannel::calcFilePositionsVLSD(int64_t& position) {
  calcPositions(position, 0);
  getCNBlock()->setDataLink(data_.place(position));
  getCNBlock()->setNextLink(getLastChannel() ? 0 : position);
}

uint64_t MDFStreamVLSDChannel::getTotalLength() const { return MDFChannel::getTotalLength() + data_.placedLength(); }

std::ostream& operator<<(std::ostream& out, const MDFStreamVLSDChannel& channel) {
  out << static_cast<const mdf_v4_10::MDFChannel&>(channel);
  channel.getSignalData().write(out);
  return out;
}

} // namespace mdf41
