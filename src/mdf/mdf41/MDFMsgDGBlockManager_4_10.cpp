/*
 * Routes the messages of one source to MDF data groups and keeps a running byte size of them. A
 * bus-logging manager holds one group per record kind, a signal-logging manager one per
 * multiplexer value, and both make further groups when a message first needs one. The constructors
 * store the source and make the first group; addData checks that a message belongs to the source,
 * finds or makes its group and returns the bytes added. dgBlocks_ owns the groups, while the other
 * tables hold plain pointers into it. File positions are calculated and blocks written in the
 * map's key order.
 */
#include "mdf/mdf41/MDFMsgDGBlockManager_4_10.h"

#include "mdf/mdf41/MDFMsgDGBlockBusLoggingAnalog_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingCan_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingDigital_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingEthernet_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingFlexRay_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockBusLoggingLin_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingCAN_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingFlexRay_4_10.h"
#include "mdf/mdf41/MDFMsgDGBlockSignalLoggingPDU_4_10.h"
#include "mdf/mdf41/MDF41MessageCast.h"
#include "busdb/CanDBMessage.h"
#include "busdb/DBSignal.h"
#include "busdb/FlexRayDBFrame.h"
#include "busdb/IDBMessage.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"

#include <cstdio>
#include <sstream>

namespace mdf41 {
namespace dgmanager {

constexpr const char* kSetup = "MDFMsgDGBlockManager_4_10::setup";
constexpr const char* kAddData = "MDFMsgDGBlockManager_4_10::addData";

// FlexRay frame kinds: below 6 the symbols, 18 an invalid frame.
constexpr uint8_t kFlexRayFirstFrameKind = 6;
constexpr uint8_t kFlexRayInvalid = 18;
// The indicator bit set for a frame that carries data.
constexpr uint8_t kFlexRayDataIndicator = 4;

// Bus keys are negative, so the conversion wraps them to the top of the unsigned range: -1 becomes
// 2^64 - 1. createBusGroup stores its groups under these converted keys.
uint64_t keyOf(int64_t key) { return static_cast<uint64_t>(key); }

// The group keys by record kind, for messages whose class is known already.
int64_t canKey(const CANExtTraceMessage& can) {
  switch (can.getCanMessageType()) {
    case CAN_FRAME_RX:
    case CAN_FRAME_TX:
    case CAN_FRAME_TXRQ:
      // Received frames, sent frames and transmit requests share a group; only the FD property
      // separates them, since classic and FD frames have different group classes.
      return can.isFdFrame() ? MDFMsgDGBlockManager_4_10::kCanFdFrames : MDFMsgDGBlockManager_4_10::kCanDataFrames;
    case CAN_FRAME_ERROR:
      return MDFMsgDGBlockManager_4_10::kCanErrorFrames;
    default:
      // Key 0 stands for no group. Callers test for it and report the message as an unsupported
      // frame type.
      return 0;
  }
}

// Channels of any LIN version: a frame fits the classic or the enhanced checksum.
int64_t linKey(const LINTraceMessage& lin) {
  switch (lin.getFrameKind(false)) {
    case LINTraceMessage::FrameKind::WakeUp:
      return MDFMsgDGBlockManager_4_10::kLinWakeUps;
    case LINTraceMessage::FrameKind::ReceptionError:
      return MDFMsgDGBlockManager_4_10::kLinReceiveErrors;
    case LINTraceMessage::FrameKind::NoResponse:
      return MDFMsgDGBlockManager_4_10::kLinTransmissionErrors;
    case LINTraceMessage::FrameKind::ChecksumError:
      return MDFMsgDGBlockManager_4_10::kLinChecksumErrors;
    case LINTraceMessage::FrameKind::Frame:
      // A frame leaves the switch for the return below, which also gives any value outside the
      // listed kinds a valid key.
      break;
  }
  return MDFMsgDGBlockManager_4_10::kLinFrames;
}

int64_t flexRayKey(const FlexRayExtTraceMessage& flexRay) {
  const uint8_t kind = flexRay.getFrameType();
  // The frame kind is tested before the indicators, so a symbol or an invalid frame never lands in
  // the data or null group whatever its indicator bits say. Kind 3 is a symbol and kind 18 an
  // error frame; kind 10 is a data frame with indicators 0x04 and a null frame with 0x03.
  if (kind < kFlexRayFirstFrameKind) return MDFMsgDGBlockManager_4_10::kFlexRaySymbols;
  if (kind == kFlexRayInvalid) return MDFMsgDGBlockManager_4_10::kFlexRayErrorFrames;
  return (flexRay.getIndicators() & kFlexRayDataIndicator) != 0 ? MDFMsgDGBlockManager_4_10::kFlexRayFrames
                                                                : MDFMsgDGBlockManager_4_10::kFlexRayNullFrames;
}

// The record kind as the set-up error line names it.
std::string kindText(const MessageBase& message) {
  std::ostringstream text;
  // The CAN test uses the base class, so it also names CAN messages that are not
  // CANExtTraceMessage. A message of none of the three buses is named by its numeric message id.
  if (const auto* can = dynamic_cast<const CANTraceMessageBase*>(&message)) {
    printCanMessageType(text, can->getCanMessageType());
  } else if (const auto* flexRay = mdf41::messageAs<FlexRayExtTraceMessage>(message)) {
    text << static_cast<qdpFlexRayHeader_t::msgType_t>(flexRay->getFrameType());
  } else if (const auto* lin = mdf41::messageAs<LINTraceMessage>(message)) {
    text << lin->getLinMessageType();
  } else {
    text << message.getMessageId();
  }
  return text.str();
}

} // namespace dgmanager
} // namespace mdf41

// The other constructors delegate here for the shared options and then set up their source. No
// group is made at this point.
MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const LogInstance* parent, bool signalLogging,
                                                     std::ostream* sink, std::size_t blockLimit)
    : LogInstance(parent), isSignalLogging_(signalLogging), sink_(sink), blockLimit_(blockLimit) {}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const AnalogTraceMessage& message,
                                                     const std::string& channelName, const LogInstance* parent,
                                                     std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, false, sink, blockLimit) {
  // The whole port becomes the source id and its low 8 bits the channel: port 300 gives source 300
  // and channel 44. addData checks both.
  const uint16_t port = message.getPortNumber(0);
  setupBusLogging(message, channelName, static_cast<uint8_t>(port), port, kAnalog);
}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const CANExtTraceMessage& message,
                                                     const std::string& channelName, const LogInstance* parent,
                                                     std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, false, sink, blockLimit) {
  // The key is 0 for a CAN message type without a group. The manager then starts empty, but a
  // later message of a supported kind on this channel still gets its group through addToKindGroup.
  setupBusLogging(message, channelName, message.getChannel(), message.getChannel(), getDefaultDGKey(message));
}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const EthernetTraceMessage& message,
                                                     const std::string& channelName, const LogInstance* parent,
                                                     std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, false, sink, blockLimit) {
  // Ethernet and MII messages use the same key, so both kinds go to one group class and addData
  // finds either under kEthernetFrames.
  setupBusLogging(message, channelName, message.getChannel(), message.getChannel(), kEthernetFrames);
}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const FlexRayExtTraceMessage& message,
                                                     const std::string& channelName, const LogInstance* parent,
                                                     std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, false, sink, blockLimit) {
  setupBusLogging(message, channelName, message.getChannel(), message.getChannel(), getDefaultDGKey(message));
}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const GpioTraceMessage& message, const std::string& channelName,
                                                     const LogInstance* parent, std::ostream* sink,
                                                     std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, false, sink, blockLimit) {
  const uint16_t port = message.getPortNumber(0);
  setupBusLogging(message, channelName, static_cast<uint8_t>(port), port, kDigital);
}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const LINTraceMessage& message, const std::string& channelName,
                                                     const LogInstance* parent, std::ostream* sink,
                                                     std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, false, sink, blockLimit) {
  setupBusLogging(message, channelName, message.getChannel(), message.getChannel(), getDefaultDGKey(message));
}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const MIITraceMessage& message, const std::string& channelName,
                                                     const LogInstance* parent, std::ostream* sink,
                                                     std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, false, sink, blockLimit) {
  setupBusLogging(message, channelName, message.getChannel(), message.getChannel(), kEthernetFrames);
}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const CANExtTraceMessage& message,
                                                     const CanDBMessage* databaseMessage, const LogInstance* parent,
                                                     std::ostream* sink, std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, true, sink, blockLimit) {
  // The source has to be stored before setupSignalLogging, because making the first group may
  // already use the id in a warning.
  channel_ = message.getChannel();
  sourceId_ = message.getId();
  setupSignalLogging(message, databaseMessage, SignalSource::Can, "canDatabaseMessage nullptr");
}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const FlexRayExtTraceMessage& message,
                                                     const FlexRayDBFrame* databaseMessage,
                                                     const LogInstance* parent, std::ostream* sink,
                                                     std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, true, sink, blockLimit) {
  // A FlexRay signal source is identified by its frame id alone; addData compares nothing else for
  // it.
  sourceId_ = message.getFrame().getFrameId();
  setupSignalLogging(message, databaseMessage, SignalSource::FlexRay, "flexRayDBFrame nullptr");
}

MDFMsgDGBlockManager_4_10::MDFMsgDGBlockManager_4_10(const PduDataMessage& message, const IDBMessage* databaseMessage,
                                                     const LogInstance* parent, std::ostream* sink,
                                                     std::size_t blockLimit)
    : MDFMsgDGBlockManager_4_10(parent, true, sink, blockLimit) {
  // The identifier is cut to 32 bits here and in addData in the same way, so the two stay
  // comparable.
  sourceId_ = static_cast<uint32_t>(message.getIdentifier());
  channel_ = message.getChannel();
  // The PDU's bus kinds are the MDF bus types of CAN, FlexRay and Ethernet.
  pduBusType_ = static_cast<uint8_t>(message.getBusKind());
  // Identifier, channel and bus type must all be set by now, since the PDU group's constructor
  // receives them from the members and not from the message.
  setupSignalLogging(message, databaseMessage, SignalSource::Pdu, "databaseMessage nullptr");
}

// Shared end of the signal-logging constructors. It stores what createSignalGroup reads, so the
// members must be filled before the call. Without a database message it logs the given text and
// makes no group.
void MDFMsgDGBlockManager_4_10::setupSignalLogging(const MessageBase& message, const IDBMessage* databaseMessage,
                                                   SignalSource source, const char* missingText) {
  if (databaseMessage == nullptr) {
    logError(mdf41::dgmanager::kSetup, missingText);
    return;
  }
  signalSource_ = source;
  databaseMessage_ = databaseMessage;
  multiplexerSignal_ = databaseMessage->getMultiplexerSignal();
  hasMultiplexer_ = multiplexerSignal_ != nullptr;
  // A decoder is prepared only for a plain multiplexer switch. For other multiplexer signals it
  // stays invalid, and signalGroupFor then asks the signal itself for the value.
  if (hasMultiplexer_ && multiplexerSignal_->getMultiplexType() == DBSignal::kMultiplexerSwitch) {
    multiplexerDecoder_ = multiplexerSignal_->prepareDecoder();
  }
  // The group for multiplexer value 0 is made at once, whatever value the first message carries;
  // groups for other values follow when their frames arrive. Without a multiplexer this is the
  // only group.
  if (MDFMsgDGBlockBase_4_10* group = createSignalGroup(0, message)) {
    size_ = static_cast<int64_t>(group->getSize());
  }
}

// Makes the group for one multiplexer value and enters it in the lookup tables. Returns null if no
// signal source is set or if the group would hold no signals; the second case is remembered in
// signallessKeys_.
MDFMsgDGBlockBase_4_10* MDFMsgDGBlockManager_4_10::createSignalGroup(uint64_t key, const MessageBase& message) {
  // The group's multiplexer value is the switch value's low 32 bits; the key keeps all 64.
  const auto multiplexer = static_cast<uint32_t>(key);
  std::unique_ptr<MDFMsgDGBlockBase_4_10> group;
  switch (signalSource_) {
    case SignalSource::Can:
      group = std::make_unique<MDFMsgDGBlockSignalLoggingCAN_4_10>(message, databaseMessage_, multiplexer, this,
                                                                   sink_, blockLimit_);
      break;
    case SignalSource::FlexRay:
      group = std::make_unique<MDFMsgDGBlockSignalLoggingFlexRay_4_10>(message, databaseMessage_, multiplexer, this,
                                                                       sink_, blockLimit_);
      break;
    case SignalSource::Pdu:
      group = std::make_unique<MDFMsgDGBlockSignalLoggingPDU_4_10>(databaseMessage_, sourceId_, pduBusType_, channel_,
                                                                   multiplexer, this, sink_, blockLimit_);
      break;
    default:
      return nullptr;
  }
  // A group of the time channel alone holds nothing of its frames: none is written, and its
  // frames add nothing.
  if (!static_cast<const MDFMsgDGBlockSignalLoggingBase_4_10&>(*group).hasSignals()) {
    // Remembering the key lets signalGroupFor drop later frames of this value quietly, so the
    // group is not built again and the warning appears once per value.
    signallessKeys_.insert(key);
    // A 32-bit id takes at most 8 hex digits and the terminator, which fits in the buffer.
    char id[16];
    std::snprintf(id, sizeof id, "%x", static_cast<unsigned>(sourceId_));
    logWarning(mdf41::dgmanager::kAddData, "No signal of " + databaseMessage_->getName() + " lies in the " +
                                               (signalSource_ == SignalSource::Pdu ? "PDU" : "frame") + " 0x" + id +
                                               " at multiplexer value " + std::to_string(key) +
                                               ": no data group for it");
    return nullptr;
  }
  // The pointer is taken before the move, which leaves group empty. The map owns the object from
  // then on, so removing its entry would leave the pointers in the other tables dangling.
  MDFMsgDGBlockBase_4_10* made = group.get();
  dgBlocks_[key] = std::move(group);
  if (key == 0) {
    firstSignalGroup_ = made;
  }
  // Small switch values also get a direct slot, which spares signalGroupFor the map search. The
  // limit bounds the vector's size, and larger values are found through dgBlocks_.
  if (hasMultiplexer_ && key < kIndexedSwitchValues) {
    if (signalGroupsByValue_.size() <= key) {
      // Slots between the old end and the new key are filled with null, meaning no group yet: with
      // only value 0 present, key 5 grows the vector to 6 slots and leaves 1 to 4 null.
      signalGroupsByValue_.resize(key + 1, nullptr);
    }
    signalGroupsByValue_[key] = made;
  }
  return made;
}

// Defined here, where the group classes are complete types, as destroying them through their
// unique_ptr requires.
MDFMsgDGBlockManager_4_10::~MDFMsgDGBlockManager_4_10() = default;

// Shared end of the bus-logging constructors. The source and name are stored before the key is
// tested, so that even a manager whose first message had no supported kind can check later
// messages and name the groups made for them.
void MDFMsgDGBlockManager_4_10::setupBusLogging(const MessageBase& message, const std::string& channelName,
                                                uint8_t channel, uint32_t sourceId, int64_t firstKey) {
  channel_ = channel;
  sourceId_ = sourceId;
  networkName_ = channelName;
  if (firstKey == 0) {
    logError(mdf41::dgmanager::kSetup, "Unsupported frame type: " + mdf41::dgmanager::kindText(message));
    return;
  }
  if (MDFMsgDGBlockBase_4_10* group = createBusGroup(firstKey, message)) {
    // The size starts with that of the empty group; addData then adds the records and any further
    // groups.
    size_ = static_cast<int64_t>(group->getSize());
  }
}

// Makes the group for a bus key, which fixes its class and record kind, and lets it set itself up
// from the message. The message must therefore be of the class the key stands for. An unknown key
// gives null and changes nothing.
MDFMsgDGBlockBase_4_10* MDFMsgDGBlockManager_4_10::createBusGroup(int64_t key, const MessageBase& message) {
  std::unique_ptr<MDFMsgDGBlockBase_4_10> group;
  switch (key) {
    case kCanDataFrames:
      group = std::make_unique<MDFMsgDGBlockBusLoggingCan_4_10>(
          message, networkName_, MDFMsgDGBlockBusLoggingCan_4_10::kDataFrames, this, sink_, blockLimit_);
      break;
    case kCanFdFrames:
      group = std::make_unique<MDFMsgDGBlockBusLoggingCanFD_4_10>(message, networkName_, this, sink_, blockLimit_);
      break;
    case kCanErrorFrames:
      group = std::make_unique<MDFMsgDGBlockBusLoggingCan_4_10>(
          message, networkName_, MDFMsgDGBlockBusLoggingCan_4_10::kErrorFrames, this, sink_, blockLimit_);
      break;
    case kAnalog:
      group = std::make_unique<MDFMsgDGBlockBusLoggingAnalog_4_10>(message, networkName_, this, sink_, blockLimit_);
      break;
    case kDigital:
      group = std::make_unique<MDFMsgDGBlockBusLoggingDigital_4_10>(message, networkName_, this, sink_, blockLimit_);
      break;
    case kLinFrames:
    case kLinWakeUps:
    case kLinReceiveErrors:
    case kLinChecksumErrors:
    case kLinTransmissionErrors:
      // The five LIN keys share a class and differ only in the group kind passed on. The last
      // branch needs no test, since the case labels admit no other key.
      group = std::make_unique<MDFMsgDGBlockBusLoggingLin_4_10>(
          message, networkName_,
          key == kLinFrames              ? MDFMsgDGBlockBusLoggingLin_4_10::kFrames
          : key == kLinWakeUps           ? MDFMsgDGBlockBusLoggingLin_4_10::kWakeUps
          : key == kLinReceiveErrors     ? MDFMsgDGBlockBusLoggingLin_4_10::kReceiveErrors
          : key == kLinChecksumErrors    ? MDFMsgDGBlockBusLoggingLin_4_10::kChecksumErrors
                                         : MDFMsgDGBlockBusLoggingLin_4_10::kTransmissionErrors,
          this, sink_, blockLimit_);
      break;
    case kEthernetFrames:
      group = std::make_unique<MDFMsgDGBlockBusLoggingEthernet_4_10>(message, networkName_, this, sink_, blockLimit_);
      break;
    case kFlexRayFrames:
    case kFlexRayNullFrames:
    case kFlexRayErrorFrames:
    case kFlexRaySymbols:
      group = std::make_unique<MDFMsgDGBlockBusLoggingFlexRay_4_10>(
          message, networkName_,
          key == kFlexRayFrames       ? MDFMsgDGBlockBusLoggingFlexRay_4_10::kFrames
          : key == kFlexRayNullFrames ? MDFMsgDGBlockBusLoggingFlexRay_4_10::kNullFrames
          : key == kFlexRayErrorFrames ? MDFMsgDGBlockBusLoggingFlexRay_4_10::kErrorFrames
                                       : MDFMsgDGBlockBusLoggingFlexRay_4_10::kSymbols,
          this, sink_, blockLimit_);
      break;
    default:
      return nullptr;
  }
  MDFMsgDGBlockBase_4_10* made = group.get();
  dgBlocks_[mdf41::dgmanager::keyOf(key)] = std::move(group);
  // Bus keys are negative, so -key is a small array index: key -3 goes to slot 3. A new key
  // therefore needs an array large enough for its slot.
  busGroups_[static_cast<std::size_t>(-key)] = made;
  return made;
}

// The message id selects the expected class and messageAs confirms it. An id whose object is of
// another class gives 0, just like an unknown id, so the key functions see only messages of their
// own type.
int64_t MDFMsgDGBlockManager_4_10::getDefaultDGKey(const MessageBase& message) {
  switch (message.getMessageId()) {
    case MSGID_CAN_EXT: {
      const auto* can = mdf41::messageAs<CANExtTraceMessage>(message);
      return can == nullptr ? 0 : mdf41::dgmanager::canKey(*can);
    }
    case MSGID_ANALOG:
      return mdf41::messageAs<AnalogTraceMessage>(message) != nullptr ? kAnalog : 0;
    case MSGID_GPIO:
      return mdf41::messageAs<GpioTraceMessage>(message) != nullptr ? kDigital : 0;
    case MSGID_LIN: {
      const auto* lin = mdf41::messageAs<LINTraceMessage>(message);
      return lin == nullptr ? 0 : mdf41::dgmanager::linKey(*lin);
    }
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      return mdf41::messageAs<EthernetTraceMessage>(message) != nullptr ? kEthernetFrames : 0;
    case MSGID_MII:
      return mdf41::messageAs<MIITraceMessage>(message) != nullptr ? kEthernetFrames : 0;
    case MSGID_FLEXRAY_EXT: {
      const auto* flexRay = mdf41::messageAs<FlexRayExtTraceMessage>(message);
      return flexRay == nullptr ? 0 : mdf41::dgmanager::flexRayKey(*flexRay);
    }
    default:
      return 0;
  }
}

uint64_t MDFMsgDGBlockManager_4_10::createManagerKey(uint8_t busType, uint8_t channel, uint32_t identifier) {
  // The channel fills bits 56 to 63, the bus type bits 48 to 55 and the identifier bits 0 to 31,
  // so different sources cannot collide. Channel 2, bus type 5 and identifier 0x123 give
  // 0x0205000000000123. The operands are widened first because a shift by 48 or 56 exceeds a
  // 32-bit int.
  return (static_cast<uint64_t>(channel) << 56) | (static_cast<uint64_t>(busType) << 48) | identifier;
}

void MDFMsgDGBlockManager_4_10::logWrongMessage() const {
  logError(mdf41::dgmanager::kAddData, "Wrong trace message");
}

void MDFMsgDGBlockManager_4_10::logUnsupportedKind(const char* method, const MessageBase& message) const {
  logError(method, "Unsupported frame type: " + mdf41::dgmanager::kindText(message));
}

// For sources with a single record kind, whose group the constructor has made. A missing group is
// logged and not made here, unlike in addToKindGroup.
int64_t MDFMsgDGBlockManager_4_10::addToFixedGroup(int64_t key, const MessageBase& message, uint64_t time) {
  MDFMsgDGBlockBase_4_10* group = busGroup(key);
  if (group == nullptr) {
    logError(mdf41::dgmanager::kAddData, "No default DG block");
    return 0;
  }
  const int64_t added = static_cast<int64_t>(group->addData(message, time));
  size_ += added;
  return added;
}

// For buses whose messages fall into several kinds. The group of a kind is made with its first
// message, so kinds that never occur leave no empty group in the file.
int64_t MDFMsgDGBlockManager_4_10::addToKindGroup(int64_t key, const MessageBase& message, uint64_t time) {
  if (key == 0) {
    logUnsupportedKind(mdf41::dgmanager::kAddData, message);
    return 0;
  }
  int64_t added = 0;
  MDFMsgDGBlockBase_4_10* group = busGroup(key);
  if (group == nullptr) {
    group = createBusGroup(key, message);
    if (group == nullptr) {
      return 0;
    }
    // A new group's own size counts towards the result. The first LIN wake-up returns that size
    // plus 9 for the record, and each later one returns 9.
    added = static_cast<int64_t>(group->getSize());
  }
  added += static_cast<int64_t>(group->addData(message, time));
  size_ += added;
  return added;
}

// A port's messages belong when their first port is the source's port. The channel byte holds
// only the port's low 8 bits, so it is compared with those: comparing it with the whole port
// would refuse every message of a port above 255, even those of the manager's own port.
int64_t MDFMsgDGBlockManager_4_10::addData(const AnalogTraceMessage& message, uint64_t time) {
  const uint16_t port = message.getPortNumber(0);
  if (port != sourceId_ || static_cast<uint8_t>(port) != channel_) {
    logWrongMessage();
    return 0;
  }
  return addToFixedGroup(kAnalog, message, time);
}

int64_t MDFMsgDGBlockManager_4_10::addData(const GpioTraceMessage& message, uint64_t time) {
  const uint16_t port = message.getPortNumber(0);
  if (port != sourceId_ || static_cast<uint8_t>(port) != channel_) {
    logWrongMessage();
    return 0;
  }
  return addToFixedGroup(kDigital, message, time);
}

int64_t MDFMsgDGBlockManager_4_10::addData(const CANExtTraceMessage& message, uint64_t time) {
  // A signal manager is bound to one CAN identifier on one channel, so both must match. The bus
  // branch further down accepts every identifier of its channel.
  if (isSignalLogging_) {
    if (message.getId() != sourceId_ || message.getChannel() != channel_) {
      logWrongMessage();
      return 0;
    }
    int64_t added = 0;
    // signalGroupFor may make a group and then puts its size into added, so the record's bytes are
    // added to it and not assigned.
    MDFMsgDGBlockBase_4_10* group = signalGroupFor(message, message.getData(), message.getDlc(), added);
    if (group == nullptr) {
      return 0;
    }
    // A CAN source's groups are CAN groups (createSignalGroup).
    added += static_cast<int64_t>(signalSource_ == SignalSource::Can
                                      ? static_cast<MDFMsgDGBlockSignalLoggingCAN_4_10*>(group)->addFrame(message, time)
                                      : group->addData(message, time));
    size_ += added;
    return added;
  }
  if (message.getChannel() != sourceId_ || message.getChannel() != channel_) {
    logWrongMessage();
    return 0;
  }
  return addToKindGroup(mdf41::dgmanager::canKey(message), message, time);
}

// Short way for a CAN frame whose group already exists. It returns -1, without logging or changing
// anything, for a signal manager, another channel or a kind without a group; addData covers those
// cases, including making the group. A result of 0 or more means that the group was given the
// frame.
int64_t MDFMsgDGBlockManager_4_10::addCanFrame(const CANExtTraceMessage& message, uint64_t time) {
  if (isSignalLogging_ || message.getChannel() != channel_ || message.getChannel() != sourceId_) {
    return -1;
  }
  const int64_t key = mdf41::dgmanager::canKey(message);
  MDFMsgDGBlockBase_4_10* group = busGroup(key);
  if (group == nullptr) {
    return -1;
  }
  // The keys' classes, as createBusGroup makes them.
  const uint64_t added = key == kCanFdFrames
                             ? static_cast<MDFMsgDGBlockBusLoggingCanFD_4_10*>(group)->addFrame(message, time)
                             : static_cast<MDFMsgDGBlockBusLoggingCan_4_10*>(group)->addFrame(message, time);
  size_ += static_cast<int64_t>(added);
  return static_cast<int64_t>(added);
}

int64_t MDFMsgDGBlockManager_4_10::addData(const EthernetTraceMessage& message, uint64_t time) {
  const ethernetproto_t kind = message.getProtocol();
  // Only these two protocols are recorded; an Ethernet message of another protocol is refused even
  // on the right channel.
  if ((kind != ETHPROTO_SPYMODE && kind != ETHPROTO_MII) || message.getChannel() != sourceId_ ||
      message.getChannel() != channel_) {
    logWrongMessage();
    return 0;
  }
  return addToFixedGroup(kEthernetFrames, message, time);
}

int64_t MDFMsgDGBlockManager_4_10::addData(const MIITraceMessage& message, uint64_t time) {
  if (message.getChannel() != sourceId_ || message.getChannel() != channel_) {
    logWrongMessage();
    return 0;
  }
  return addToFixedGroup(kEthernetFrames, message, time);
}

int64_t MDFMsgDGBlockManager_4_10::addData(const LINTraceMessage& message, uint64_t time) {
  if (message.getChannel() != sourceId_ || message.getChannel() != channel_) {
    logWrongMessage();
    return 0;
  }
  // The kind is worked out anew for each message, so frames, wake-ups and errors of one channel
  // spread over their own groups.
  return addToKindGroup(mdf41::dgmanager::linKey(message), message, time);
}

int64_t MDFMsgDGBlockManager_4_10::addData(const FlexRayExtTraceMessage& message, uint64_t time) {
  if (isSignalLogging_) {
    // In signal logging the frame id is the source, while in bus logging sourceId_ holds the
    // channel byte. The same member is thus compared with different values in the two branches.
    if (message.getFrame().getFrameId() != sourceId_) {
      logWrongMessage();
      return 0;
    }
    const std::vector<uint8_t>& payload = message.getFrame().getPayloadBytes();
    return addToSignalGroup(message, payload.data(), payload.size(), time);
  }
  // The channel byte (FlexRay channel A/B in bit 0) is the source.
  if (message.getChannel() != sourceId_) {
    logWrongMessage();
    return 0;
  }
  return addToKindGroup(mdf41::dgmanager::flexRayKey(message), message, time);
}

int64_t MDFMsgDGBlockManager_4_10::addData(const PduDataMessage& message, uint64_t time) {
  // PDU messages have no bus-logging group, so a bus-logging manager refuses them all.
  if (!isSignalLogging_ || static_cast<uint32_t>(message.getIdentifier()) != sourceId_ ||
      message.getChannel() != channel_) {
    logWrongMessage();
    return 0;
  }
  // The local vector has to outlive the call below, which receives only a pointer into it.
  const std::vector<uint8_t> payload = message.getPayload();
  return addToSignalGroup(message, payload.data(), payload.size(), time);
}

// Finds the group for a message's multiplexer value and makes it if needed, adding the new group's
// size to added. Null means that the message is not recorded: quietly for a value known to have no
// signals, with an error if the value cannot be read or an unmultiplexed source has no group.
MDFMsgDGBlockBase_4_10* MDFMsgDGBlockManager_4_10::signalGroupFor(const MessageBase& message, const uint8_t* payload,
                                                                  std::size_t count, int64_t& added) {
  // Without a multiplexer the payload need not be read, as the first group takes every message.
  if (!hasMultiplexer_ && firstSignalGroup_ != nullptr) {
    return firstSignalGroup_;
  }
  if (!hasMultiplexer_ && signallessKeys_.count(0) != 0) {
    return nullptr;
  }
  uint64_t key = 0;
  // The whole payload is handed over: a PDU may be longer than 255 bytes.
  if (hasMultiplexer_) {
    // The prepared decoder is used when there is one. Both ways put the value into key and report
    // failure, for which no group can be chosen; falling back to key 0 would file the record under
    // the wrong value.
    const bool read = multiplexerDecoder_.isValid() ? multiplexerDecoder_.raw(payload, count, key)
                                                    : multiplexerSignal_->getMultiplexerValue(key, payload, count);
    if (!read) {
      logError(mdf41::dgmanager::kAddData, "Failed to read multiplexer value");
      return nullptr;
    }
  }
  // The bounds test must come first. An empty slot does not settle the matter, since the value may
  // be new or known to have no signals, so the search goes on.
  if (key < signalGroupsByValue_.size() && signalGroupsByValue_[key] != nullptr) {
    return signalGroupsByValue_[key];
  }
  // This has to precede the making of a group, or each frame of such a value would build and
  // reject one again.
  if (signallessKeys_.count(key) != 0) {
    return nullptr;
  }
  MDFMsgDGBlockBase_4_10* group = nullptr;
  // Values of kIndexedSwitchValues and above have no slot and are found here.
  const auto found = dgBlocks_.find(key);
  if (found != dgBlocks_.end()) {
    group = found->second.get();
  } else if (hasMultiplexer_) {
    group = createSignalGroup(key, message);
    if (group == nullptr) {
      return nullptr;
    }
    // Only a newly made group adds its size; for one found above, added keeps the caller's value.
    added += static_cast<int64_t>(group->getSize());
  } else {
    logError(mdf41::dgmanager::kAddData, "No default DG block");
    return nullptr;
  }
  return group;
}

// Shared by FlexRay and PDU signal logging. The payload serves only to choose the group, which
// then reads its data from the message itself.
int64_t MDFMsgDGBlockManager_4_10::addToSignalGroup(const MessageBase& message, const uint8_t* payload,
                                                    std::size_t count, uint64_t time) {
  int64_t added = 0;
  MDFMsgDGBlockBase_4_10* group = signalGroupFor(message, payload, count, added);
  if (group == nullptr) {
    return 0;
  }
  added += static_cast<int64_t>(group->addData(message, time));
  size_ += added;
  return added;
}

// Marks the group with the greatest key, which is the last one that calcFilePositions and
// writeBlocks reach. A group made afterwards with a greater key would follow the marked one, so
// this belongs after the last message. Without groups it does nothing.
void MDFMsgDGBlockManager_4_10::setLastDGBlock(bool last) {
  if (!dgBlocks_.empty()) {
    dgBlocks_.rbegin()->second->setLastDGBlock(last);
  }
}

// Each group moves position past its own blocks, so the next starts where it ended. This must run
// before writeBlocks, and no group may be added in between, or the calculated positions would no
// longer match the bytes written.
void MDFMsgDGBlockManager_4_10::calcFilePositions(int64_t& position) {
  for (auto& [key, group] : dgBlocks_) {
    group->calcFilePositions(position);
  }
}

// Writes in the same key order in which the positions were calculated.
void MDFMsgDGBlockManager_4_10::writeBlocks(std::ostream& out) {
  for (auto& [key, group] : dgBlocks_) {
    group->writeBlocks(out);
  }
}

// The groups themselves stay in the map, so the pointers in the lookup tables remain valid.
void MDFMsgDGBlockManager_4_10::clearData() {
  for (auto& [key, group] : dgBlocks_) {
    group->clearData();
  }
}

// Bus groups report through hasDataWriteFailed and the remaining ones through hasWriteFailed, so
// the cast picks the right question for each. The first failure ends the search, and a manager
// without groups reports none.
bool MDFMsgDGBlockManager_4_10::hasDataWriteFailed() const {
  for (const auto& [key, group] : dgBlocks_) {
    if (const auto* bus = dynamic_cast<const MDFMsgDGBlockBusLoggingBase_4_10*>(group.get())) {
      if (bus->hasDataWriteFailed()) return true;
    } else if (group->hasWriteFailed()) {
      return true;
    }
  }
  return false;
}
