/*
 * Lays out and writes a channel followed by its signal data; positions must be calculated before
 * writing, because that sets the block's links.
 */
#include "mdf/mdf41/MDFStreamVLSDChannel.h"

namespace mdf41 {

MDFStreamVLSDChannel::MDFStreamVLSDChannel(std::ostream* sink, std::size_t blockLimit)
    : MDFChannel(false), data_("SD", sink, blockLimit) {}

void MDFStreamVLSDChannel::calcFilePositionsVLSD(int64_t& position) {
  calcPositions(position, 0);
  getCNBlock()->setDataLink(data_.place(position));
  // Read position only after the data is placed; 0 ends the channel list.
  getCNBlock()->setNextLink(getLastChannel() ? 0 : position);
}

uint64_t MDFStreamVLSDChannel::getTotalLength() const { return MDFChannel::getTotalLength() + data_.placedLength(); }

std::ostream& operator<<(std::ostream& out, const MDFStreamVLSDChannel& channel) {
  out << static_cast<const mdf_v4_10::MDFChannel&>(channel);
  // Same order as in calcFilePositionsVLSD, or the data link would point elsewhere.
  channel.getSignalData().write(out);
  return out;
}

} // namespace mdf41
