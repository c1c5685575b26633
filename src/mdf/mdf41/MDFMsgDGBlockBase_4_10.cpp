/*
 * Builds one data group, collects its records and gives every block its file offset before
 * anything but streamed records is written. Set-up calls fill the source, the time channel and the
 * channel list; each record is then opened by a time stamp and grown by the append calls. At
 * close, calcFilePositions hands one running position from block to block and stores the offsets
 * as links. writeBaseBlocks repeats that order and the same presence tests, and
 * placeChannelsInOrder and writeChannels are paired alike, so a change in one needs the same
 * change in its partner.
 */
#include "mdf/mdf41/MDFMsgDGBlockBase_4_10.h"

#include "mdf/mdf41/MDFStreamVLSDChannel.h"
#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"

#include <string>

namespace mdf41 {
namespace dgbase {

// Places a block at position and moves position behind it and its padding.
template <typename Block>
int64_t placeAt(Block& block, int64_t& position) {
  // Saved before position is overwritten, because callers store the start as a link. A 64-byte DG
  // placed at 64 returns 64 and leaves position at 128.
  const int64_t at = position;
  position = static_cast<int64_t>(mdf_v4_10::placeBlock(block, static_cast<uint64_t>(position)));
  return at;
}

// CN channel type, sync type and data type of the time channel.
constexpr uint8_t kMasterChannel = 2;
constexpr uint8_t kSyncTime = 1;
constexpr uint8_t kUnsignedLE = 0;

// The source's text is its name as well: readers show a source by its name.
void nameSourceByItsText(mdf_v4_10::MDFChannelSource& source) {
  // Callers place the source first, so the path link is already set when it is copied.
  if (source.getSIBlock() != nullptr) {
    source.getSIBlock()->setNameLink(source.getSIBlock()->getPathLink());
  }
}

constexpr const char* kTimeComment = "<CNcomment>\r\n<TX>1s</TX>\r\n</CNcomment>";

} // namespace dgbase
} // namespace mdf41

MDFMsgDGBlockBase_4_10::MDFMsgDGBlockBase_4_10(const LogInstance* creator, std::ostream* sink,
                                               std::size_t blockLimit)
    : LogInstance(creator), dgBlock_(0, 0, 0, 0), records_("DT", sink, blockLimit), timeChannel_(false) {}

MDFMsgDGBlockBase_4_10::~MDFMsgDGBlockBase_4_10() = default;

void MDFMsgDGBlockBase_4_10::addChannel(std::unique_ptr<mdf_v4_10::MDFChannel> channel) {
  if (!channel) {
    return;
  }
  // The length is taken once, before the move empties the pointer; blocks attached to the channel
  // later are not counted in size_.
  size_ += channel->getTotalLength();
  channels_.push_back(std::move(channel));
}

void MDFMsgDGBlockBase_4_10::addTimeStamp(const uint8_t* bytes) {
  // Opening the item first puts the eight bytes into a new record instead of the previous one. The
  // cycle count does not change here; that is countRecord's part.
  records_.startItem();
  records_.append(bytes, 8);
}

void MDFMsgDGBlockBase_4_10::addTimeStamp(uint64_t nanoseconds) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) {
    // Shifting makes the order independent of the host: 1000 (0x3E8) becomes E8 03 followed by six
    // zero bytes.
    bytes[i] = static_cast<uint8_t>(nanoseconds >> (8 * i));
  }
  addTimeStamp(bytes);
}

std::size_t MDFMsgDGBlockBase_4_10::appendRecordBytes(const uint8_t* data, std::size_t count) {
  records_.append(data, count);
  return count;
}

void MDFMsgDGBlockBase_4_10::appendZeroBytes(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    records_.appendByte(0);
  }
}

// Only the records go; cycle count, size_ and channels keep their values.
void MDFMsgDGBlockBase_4_10::clearData() { records_.clear(); }

void MDFMsgDGBlockBase_4_10::setUpBusSource(std::string_view busName, uint8_t busType, uint8_t channel) {
  std::string name(busName);
  name += " #";
  // The test uses the zero-based number: 8 becomes "09", 9 becomes "10" and 255 becomes "256".
  if (channel < 9) {
    name += '0';
  }
  name += std::to_string(static_cast<unsigned>(channel) + 1);
  setUpBusSource(busType, name);
}

void MDFMsgDGBlockBase_4_10::setUpBusSource(uint8_t busType, const std::string& name) {
  // SI source type of a bus.
  constexpr uint8_t kSourceBus = 2;
  acquisitionSource_.setUp(kSourceBus, busType, name, "");
  addSize(acquisitionSource_.getTotalLength());
}

void MDFMsgDGBlockBase_4_10::createTimeChannel() {
  auto cn = std::make_unique<mdf_v4_10::CNBLOCK>(mdf41::dgbase::kMasterChannel, mdf41::dgbase::kSyncTime,
                                                 mdf41::dgbase::kUnsignedLE, 0, 0, 0);
  cn->setByteOffset(0);
  cn->setBitOffset(0);
  cn->setBitCount(64);
  timeChannel_.setCNBlock(std::move(cn));
  const std::string name = "time axis";
  timeChannel_.setNameBlock(std::make_unique<mdf_v4_10::TXBLOCK>(name.data(), name.size()));
  const std::string comment = mdf41::dgbase::kTimeComment;
  timeChannel_.setCommentBlock(std::make_unique<mdf_v4_10::MDBLOCK>(comment.data(), comment.size()));
  auto conversion = std::make_unique<mdf_v4_10::MDFChannelConversion>(mdf_v4_10::CCBLOCK::kLinear, "s");
  // Seconds are 0 + 1e-9 * raw, so 2500000000 reads as 2.5 s.
  conversion->getCCBlock().setLinear(0.0, 1e-9);
  timeChannel_.setConversion(std::move(conversion));
  // Measured last, so that name, comment and conversion are included.
  size_ += timeChannel_.getTotalLength();
}

void MDFMsgDGBlockBase_4_10::calcFilePositions(int64_t& position) {
  using mdf41::dgbase::placeAt;
  // The DG is placed before the blocks it points to; its links are filled in below as each offset
  // becomes known.
  placeAt(dgBlock_, position);
  dgBlock_.setRecordIdSize(0);
  dgBlock_.setDataLink(records_.place(position));
  dgBlock_.setFirstChannelGroupLink(placeAt(cgBlock_, position));
  cgBlock_.setNameLink(placeAt(acquisitionName_, position));
  if (acquisitionSource_.getSIBlock() != nullptr) {
    // Read before calcPositions advances position, as the SI block is the first one the source
    // places.
    cgBlock_.setSourceLink(position);
    acquisitionSource_.calcPositions(position);
    mdf41::dgbase::nameSourceByItsText(acquisitionSource_);
  } else {
    cgBlock_.setSourceLink(0);
  }
  cgBlock_.setCommentLink(placeAt(groupComment_, position));
  if (timeChannel_.getCNBlock() != nullptr) {
    cgBlock_.setFirstChannelLink(position);
    // The flag ends the channel chain here when no other channel follows. It is needed only during
    // placement and is cleared again below.
    timeChannel_.setLastChannel(channels_.empty());
    timeChannel_.calcPositions(position, 0);
    timeChannel_.setLastChannel(false);
  } else {
    cgBlock_.setFirstChannelLink(0);
  }
  calcChannelPositions(position);
  // position now stands behind the group's last block, so the following group has to be placed
  // exactly there, and setLastDGBlock must be called before this point.
  dgBlock_.setNextLink(lastGroup_ ? 0 : position);
  dgBlock_.setCommentLink(0);
}

void MDFMsgDGBlockBase_4_10::placeChannelsInOrder(int64_t& position) {
  if (channels_.empty()) {
    return;
  }
  channels_.back()->setLastChannel(true);
  for (auto& channel : channels_) {
    // The same tests in the same order as in writeChannels, so each channel is written in the form
    // it was placed in.
    if (auto* vlsd = dynamic_cast<mdf41::MDFStreamVLSDChannel*>(channel.get())) {
      vlsd->calcFilePositionsVLSD(position);
    } else if (auto* fixed = dynamic_cast<mdf_v4_10::MDFVLSDChannel*>(channel.get())) {
      fixed->calcPositionsWithData(position);
    } else {
      channel->calcPositions(position, 0);
    }
    if (channel->getSource() != nullptr) {
      mdf41::dgbase::nameSourceByItsText(*channel->getSource());
    }
  }
  channels_.back()->setLastChannel(false);
}

void MDFMsgDGBlockBase_4_10::writeChannels(std::ostream& out) const {
  for (const auto& channel : channels_) {
    // The overload of operator<< is picked by the static type, so without the casts every channel
    // would go to the one for plain MDFChannel.
    if (const auto* vlsd = dynamic_cast<const mdf41::MDFStreamVLSDChannel*>(channel.get())) {
      out << *vlsd;
    } else if (const auto* fixed = dynamic_cast<const mdf_v4_10::MDFVLSDChannel*>(channel.get())) {
      out << *fixed;
    } else {
      out << *channel;
    }
  }
}

void MDFMsgDGBlockBase_4_10::writeBaseBlocks(std::ostream& out) const {
  // The links go out as they stand, so calcFilePositions must have run, with the position out has
  // now.
  mdf_v4_10::writeBlockPadded(out, dgBlock_);
  records_.write(out);
  mdf_v4_10::writeBlockPadded(out, cgBlock_);
  mdf_v4_10::writeBlockPadded(out, acquisitionName_);
  if (acquisitionSource_.getSIBlock() != nullptr) {
    out << acquisitionSource_;
  }
  mdf_v4_10::writeBlockPadded(out, groupComment_);
  if (timeChannel_.getCNBlock() != nullptr) {
    out << timeChannel_;
  }
}

std::ostream& operator<<(std::ostream& out, const MDFMsgDGBlockBase_4_10& group) {
  group.writeBaseBlocks(out);
  return out;
}
