/*
 * Supplies what bus-logging groups share: the group's descriptive blocks, one frame channel over
 * the whole payload, and member channels for its fields. setupGroup has to run before the add
 * calls, because it restarts the size they add to and sets the groupName_ they use as name prefix.
 * frameChannel_ and dataBytesChannel_ are kept outside the base class's channel list, so placing
 * and writing handle them separately. Whichever of the three placement methods a subclass uses,
 * the order is frame channel, members, then the variable-length channel if there is one, and
 * writeBlocks relies on that order.
 */
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingBase_4_10.h"

#include "mdf/mdf41/MDF41Texts.h"
#include "mdf/v4_10/CCBLOCK.h"
#include "mdf/v4_10/CNBLOCK.h"
#include "mdf/v4_10/MDBLOCK.h"
#include "mdf/v4_10/TXBLOCK.h"
#include "messages/core/MessageBase.h"

#include <sstream>

namespace mdf41 {
namespace buslogging {

// CN channel types and data types of the members.
constexpr uint8_t kFixedLength = 0;
constexpr uint8_t kVariableLength = 1;
constexpr uint8_t kMaximumLength = 5;
constexpr uint8_t kUnsignedLE = 0;
constexpr uint8_t kByteArray = 10;
// CG path separator ".".
constexpr uint16_t kPathSeparator = 46;
// Lengths of the DG and CG blocks, where every group's size starts.
constexpr uint64_t kGroupBlocks = 64 + 104;

std::unique_ptr<mdf_v4_10::TXBLOCK> text(std::string_view value) {
  return std::make_unique<mdf_v4_10::TXBLOCK>(value.data(), value.size());
}

std::unique_ptr<mdf_v4_10::MDBLOCK> comment(const std::string& xml) {
  return std::make_unique<mdf_v4_10::MDBLOCK>(xml.data(), xml.size());
}

// Settles only the type and the flags; each caller sets byte offset, bit offset and bit count
// itself.
std::unique_ptr<mdf_v4_10::CNBLOCK> memberBlock(uint8_t channelType, uint8_t dataType) {
  auto cn = std::make_unique<mdf_v4_10::CNBLOCK>(channelType, 0, dataType, 0, 0, 0);
  cn->setBusEventFlag(true);
  cn->setDiscreteFlag(true);
  return cn;
}

} // namespace buslogging

std::string createBusLoggingGroupComment(std::string_view networkName, uint8_t channel) {
  std::string xml = "<CGcomment>\r\n<TX/>\r\n<common_properties>\r\n<e name=\"Name\" type=\"string\">";
  // The network name is free text; an unescaped "&" or "<" in it would make the XML malformed.
  xml += escapeXml(networkName);
  xml += "</e>\r\n<e name=\"Channel\" type=\"integer\">";
  // Counted from 1 in the comment: channel 0 is written as 1, and 255 as 256 without wrapping.
  xml += std::to_string(static_cast<unsigned>(channel) + 1);
  xml += "</e>\r\n</common_properties>\r\n</CGcomment>";
  return xml;
}

} // namespace mdf41

MDFMsgDGBlockBusLoggingBase_4_10::MDFMsgDGBlockBusLoggingBase_4_10(const LogInstance* creator,
                                                                   std::string networkName, std::ostream* sink,
                                                                   std::size_t blockLimit)
    : MDFMsgDGBlockBase_4_10(creator, sink, blockLimit),
      frameChannel_(true),
      networkName_(std::move(networkName)),
      sink_(sink),
      blockLimit_(blockLimit) {
  // Created here because setupGroup uses the CN block without a null test. Byte offset 8 skips the
  // time stamp; the bit count has to wait until setupGroup knows the record length.
  auto cn = std::make_unique<mdf_v4_10::CNBLOCK>(mdf41::buslogging::kFixedLength, 0, mdf41::buslogging::kByteArray,
                                                 0, 0, 0);
  cn->setByteOffset(8);
  cn->setBitOffset(0);
  cn->setBusEventFlag(true);
  frameChannel_.setCNBlock(std::move(cn));
}

MDFMsgDGBlockBusLoggingBase_4_10::~MDFMsgDGBlockBusLoggingBase_4_10() = default;

void MDFMsgDGBlockBusLoggingBase_4_10::setSinks(std::ostream* sink) {
  // Remembered as well as passed on, since addVLSDDataChannel may create its stream later and
  // takes the sink from here.
  sink_ = sink;
  setSink(sink);
  if (dataBytesChannel_) {
    dataBytesChannel_->getSignalData().setSink(sink);
  }
}

bool MDFMsgDGBlockBusLoggingBase_4_10::hasDataWriteFailed() const {
  // Records and signal data are separate streams that can fail independently; the pointer is
  // tested first because many groups need no variable-length channel.
  return hasWriteFailed() || (dataBytesChannel_ && dataBytesChannel_->getSignalData().failed());
}

void MDFMsgDGBlockBusLoggingBase_4_10::setupGroup(std::string_view busName, std::string_view groupName,
                                                  uint32_t dataBytes, uint8_t busType, uint8_t channel) {
  using namespace mdf41::buslogging;
  groupName_ = std::string(groupName);
  setChannel(channel);
  // A default that a subclass may replace after this call when the 8-bit channel is too narrow to
  // tell its groups apart.
  setIdentifier(channel);
  setLastDGBlock(false);
  // Restarts the total at 64 + 104 = 168, so it must stand before everything below that adds to
  // the size.
  setSize(kGroupBlocks);

  mdf_v4_10::CGBLOCK& cg = getCGBlock();
  cg.setDataBytes(dataBytes);
  cg.setRecordId(1);
  cg.setCycleCount(0);
  cg.setBusEventFlag(true);
  cg.setPlainBusEventFlag(true);
  cg.setPathSeparator(kPathSeparator);

  const std::string groupComment = mdf41::createBusLoggingGroupComment(networkName_, channel);
  getGroupComment().setText(groupComment);
  addSize(getGroupComment().calcLength());

  createTimeChannel();

  // The acquisition name uses the zero-based channel, while the source name counts from 1: channel
  // 0 of "ANALOG_IN" gives "ANALOG_IN0" here and "ANALOG_IN #01" for the source.
  const std::string acquisitionName = std::string(busName) + std::to_string(channel);
  getAcquisitionName().setText(acquisitionName);
  addSize(getAcquisitionName().calcLength());

  setUpBusSource(busName, busType, channel);

  // dataBytes includes the 8 time-stamp bytes, hence the minus 64: a 16-byte record leaves 8 * 16
  // - 64 = 64 bits. The arithmetic is unsigned, so dataBytes must be at least 8.
  frameChannel_.getCNBlock()->setBitCount(8 * dataBytes - 64);
  frameChannel_.setNameBlock(text(groupName_));
  frameChannel_.setCommentBlock(comment(mdf41::createChannelComment(groupName_, "")));
}

void MDFMsgDGBlockBusLoggingBase_4_10::addByteChannel(uint32_t& byteOffset, std::string_view shortName,
                                                      uint32_t byteCount, std::string_view description,
                                                      std::unique_ptr<mdf_v4_10::MDFChannelConversion> conversion,
                                                      ByteMember kind) {
  using namespace mdf41::buslogging;
  // A payload declares its maximum length here and takes the actual one from another member. That
  // length member has to be added directly before it, and the group placed with
  // calcMemberPositionsWithLengthLinks.
  const bool isPayload = kind == ByteMember::Payload;
  auto channel = std::make_unique<mdf_v4_10::MDFChannel>(false);
  auto cn =
      memberBlock(isPayload ? kMaximumLength : kFixedLength, kind == ByteMember::Number ? kUnsignedLE : kByteArray);
  cn->setByteOffset(byteOffset);
  cn->setBitOffset(0);
  cn->setBitCount(8 * byteCount);
  channel->setCNBlock(std::move(cn));
  // The group name is the prefix, as in "Analog_DataFrame.Unit".
  channel->setNameBlock(text(groupName_ + "." + std::string(shortName)));
  channel->setCommentBlock(comment(mdf41::createChannelComment(description, shortName)));
  channel->setConversion(std::move(conversion));
  channel->setLinksPreviousChannel(isPayload);
  // Comes last because addChannel measures the channel and takes it over; a caller that still
  // wants to adjust it reaches it through getChannels().back().
  addChannel(std::move(channel));
  // Moves the caller's offset behind this field, so calls made in record order need no offsets of
  // their own.
  byteOffset += byteCount;
}

void MDFMsgDGBlockBusLoggingBase_4_10::addBitChannel(uint32_t byteOffset, uint8_t& bitOffset,
                                                     std::string_view shortName, uint8_t bitCount,
                                                     std::string_view description,
                                                     std::unique_ptr<mdf_v4_10::MDFChannelConversion> conversion) {
  using namespace mdf41::buslogging;
  auto channel = std::make_unique<mdf_v4_10::MDFChannel>(false);
  auto cn = memberBlock(kFixedLength, kUnsignedLE);
  // byteOffset is passed by value and stays put, so several calls can describe bits of the same
  // byte.
  cn->setByteOffset(byteOffset);
  cn->setBitOffset(bitOffset);
  cn->setBitCount(bitCount);
  channel->setCNBlock(std::move(cn));
  channel->setNameBlock(text(groupName_ + "." + std::string(shortName)));
  channel->setCommentBlock(comment(mdf41::createChannelComment(description, shortName)));
  channel->setConversion(std::move(conversion));
  addChannel(std::move(channel));
  // Bit offset 3 with 2 bits leaves 5 for the next call. Nothing carries over into the byte
  // offset; the caller moves to a new byte and resets the bits itself.
  bitOffset = static_cast<uint8_t>(bitOffset + bitCount);
}

void MDFMsgDGBlockBusLoggingBase_4_10::addVLSDDataChannel(uint32_t& byteOffset, std::string_view shortName,
                                                          uint32_t byteCount, std::string_view description) {
  using namespace mdf41::buslogging;
  // Held in its own member instead of the channel list, so a group has at most one; a second call
  // would replace the first channel.
  dataBytesChannel_ = std::make_unique<mdf41::MDFStreamVLSDChannel>(sink_, blockLimit_);
  auto cn = memberBlock(kVariableLength, kByteArray);
  cn->setByteOffset(byteOffset);
  cn->setBitOffset(0);
  // byteCount is the width of the field inside the record. For a variable-length channel that
  // field holds the offset of the value in the signal data, not the value itself.
  cn->setBitCount(8 * byteCount);
  dataBytesChannel_->setCNBlock(std::move(cn));
  dataBytesChannel_->setNameBlock(text(groupName_ + "." + std::string(shortName)));
  dataBytesChannel_->setCommentBlock(comment(mdf41::createChannelComment(description, shortName)));
  addSize(dataBytesChannel_->getTotalLength());
  byteOffset += byteCount;
}

std::unique_ptr<mdf_v4_10::MDFChannelConversion> MDFMsgDGBlockBusLoggingBase_4_10::makeValueTable(
    std::string_view unit, std::initializer_list<std::pair<double, std::string_view>> entries, double rangeMax) {
  auto conversion = std::make_unique<mdf_v4_10::MDFChannelConversion>(mdf_v4_10::CCBLOCK::kValueToText,
                                                                      std::string(unit));
  for (const auto& [value, label] : entries) {
    conversion->addValueText(value, std::string(label));
  }
  conversion->getCCBlock().setPhysicalRangeValid(true);
  // Suits codes that count up from 0; a caller whose table has negative keys must lower the
  // minimum afterwards.
  conversion->getCCBlock().setPhysicalRangeMin(0.0);
  conversion->getCCBlock().setPhysicalRangeMax(rangeMax);
  return conversion;
}

void MDFMsgDGBlockBusLoggingBase_4_10::calcMemberPositions(int64_t& position) {
  frameChannel_.calcPositions(position, 0);
  const auto& members = getChannels();
  if (members.empty()) {
    return;
  }
  // Marks the end of the chain for the placement only; back() needs the test for an empty list
  // above.
  members.back()->setLastChannel(true);
  for (const auto& member : members) {
    member->calcPositions(position, 0);
  }
  members.back()->setLastChannel(false);
}

void MDFMsgDGBlockBusLoggingBase_4_10::calcMemberPositionsWithLengthLinks(int64_t& position) {
  frameChannel_.calcPositions(position, 0);
  const auto& members = getChannels();
  if (members.empty()) {
    return;
  }
  members.back()->setLastChannel(true);
  // A payload's length is the member placed just before it.
  int64_t lengthMember = 0;
  for (const auto& member : members) {
    if (member->getLinksPreviousChannel()) {
      member->calcPositions(position, lengthMember);
    } else {
      // Taken before calcPositions moves position on. With a length member placed at 1000, the
      // payload after it is given 1000 as its link; a payload with no length member before it
      // would get 0.
      lengthMember = position;
      member->calcPositions(position, 0);
    }
  }
  members.back()->setLastChannel(false);
}

void MDFMsgDGBlockBusLoggingBase_4_10::calcMemberPositionsWithVLSD(int64_t& position) {
  frameChannel_.calcPositions(position, 0);
  // No member is marked as last, because the chain continues to dataBytesChannel_. This variant is
  // therefore for groups on which addVLSDDataChannel was called.
  for (const auto& member : getChannels()) {
    member->calcPositions(position, 0);
  }
  if (dataBytesChannel_) {
    dataBytesChannel_->setLastChannel(true);
    // Places the signal data along with the channel, so position ends behind both.
    dataBytesChannel_->calcFilePositionsVLSD(position);
    dataBytesChannel_->setLastChannel(false);
  }
}

void MDFMsgDGBlockBusLoggingBase_4_10::writeBlocks(std::ostream& out) {
  writeBaseBlocks(out);
  // Follows directly on the time channel, where each placement method put it.
  out << frameChannel_;
  for (const auto& member : getChannels()) {
    out << *member;
  }
  if (dataBytesChannel_) {
    out << *dataBytesChannel_;
  }
}

void MDFMsgDGBlockBusLoggingBase_4_10::writeMessageToStream(std::ostream& out, const MessageBase& message) {
  message.print(out);
}

// Only logs, with the message's own printed form in the text; the caller decides how to go on.
void MDFMsgDGBlockBusLoggingBase_4_10::logCannotCast(std::string_view method, const MessageBase& message) const {
  std::ostringstream line;
  line << "cannot cast message ";
  writeMessageToStream(line, message);
  logError(method, line.str());
}
