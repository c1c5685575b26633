#include "mdf/mdf41/MDFBusLoggingFile_4_10.h"

#include "device/base/ChannelTypeCodes.h"
#include "mdf/mdf41/MDF41MessageCast.h"
#include "messages/can/CANExtTraceMessage.h"
#include "messages/core/BusTypeNames.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"
#include "messages/inputs/AnalogTraceMessage.h"
#include "messages/inputs/GpioTraceMessage.h"
#include "messages/lin/LINTraceMessage.h"
#include "messages/system/MarkerMessage.h"

#include <memory>
#include <typeinfo>

namespace mdf41 {
namespace buslogfile {

constexpr const char* kWrite = "MDFBusLoggingFile_4_10::write";

// The key of a port's manager: its channel key, and for a single port above 255 the port's high
// byte in bits 16-23, which channel keys leave zero (bus code times 256 stays below 2^16).
uint64_t portManagerKey(int64_t channelKey, std::size_t portCount, uint16_t port) {
  uint64_t key = static_cast<uint64_t>(channelKey);
  if (portCount == 1) key |= static_cast<uint64_t>(port >> 8) << 16;
  return key;
}

} // namespace buslogfile
} // namespace mdf41

const FormatInfo& MDFBusLoggingFile_4_10::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("MDF_BUS_LOG_4_10");
    info.setExtension(".mf4");
    info.setBinary(true);
    info.setMultipleChannelSupport(true);
    info.setDescriptionNames({{"de", "MDF Bus Logging Format v4.1"}, {"en", "MDF Bus Logging Format v4.1"}});
    info.setSupportedChannels({CH_ANALOG_IN, CH_CAN, CH_LIN, CH_DIGITAL_IN, CH_FLEXRAY, CH_ETHERNET, CH_MII});
    return info;
  }();
  return description;
}

MDFBusLoggingFile_4_10::MDFBusLoggingFile_4_10() : blockLimit_(mdf41::MDFDataStream::kDefaultBlockLimit) {
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_CAN_EXT, MSGID_MARKER,     MSGID_ANALOG,      MSGID_LIN,        MSGID_FLEXRAY_EXT,
                         MSGID_MII,     MSGID_GPIO,       MSGID_ETHERNET_RX, MSGID_ETHERNET_TX};
}

MDFBusLoggingFile_4_10::~MDFBusLoggingFile_4_10() = default;

void MDFBusLoggingFile_4_10::addChannelName(uint64_t channelKey, const std::string& name) {
  channelNames_.emplace(channelKey, name);
}

std::string MDFBusLoggingFile_4_10::getChannelName(uint64_t channelKey) const {
  const auto found = channelNames_.find(channelKey);
  return found == channelNames_.end() ? std::string("n/a") : found->second;
}

void MDFBusLoggingFile_4_10::write(const MessageBase& message) {
  const uint16_t id = message.getMessageId();
  // isAcceptedMessage, without the call: this runs once per record.
  if (!acceptedMessageIds_.contains(id)) {
    return;
  }
  // Nearly every record: a CAN frame of a channel and kind seen before goes straight to its
  // group. The rest, and whatever this path does not take, goes the full way below. The type
  // is compared by address first, which holds for every frame made in this library, so that
  // the comparison of names is left to frames made elsewhere.
  const std::type_info& type = typeid(message);
  if (id == MSGID_CAN_EXT && hasWrittenData_ &&
      (&type == &typeid(CANExtTraceMessage) || type == typeid(CANExtTraceMessage))) {
    const auto& can = static_cast<const CANExtTraceMessage&>(message);
    // The frame's channel key (CANTraceMessageBase::getChannelKey), made here without the call.
    const int64_t channelKey = makeChannelKey(BUSID_CAN, can.getChannel(), can.getModuleIndex());
    if (MDFMsgDGBlockManager_4_10* manager = findManager(static_cast<uint64_t>(channelKey))) {
      const int64_t added = manager->addCanFrame(can, getRelativeTime(can.getTimeStamp()));
      if (added >= 0) {
        fileSize_ += static_cast<uint64_t>(added);
        lastTimeStamp_ = can.getTimeStamp();
        return;
      }
    }
  }
  if (id == MSGID_MARKER) {
    if (const auto* marker = mdf41::messageAs<MarkerMessage>(message)) {
      addMarker(*marker);
    } else {
      logError(mdf41::buslogfile::kWrite, "Static cast error");
    }
    return;
  }
  // The first message fixes the file's start, whether or not it is written.
  const uint64_t time = getRelativeTime(message.getTimeStamp());
  bool written = false;
  // The IDs guarantee the classes of the messages that the readers make; a message of another
  // class under one of them is refused rather than misread.
  switch (id) {
    case MSGID_CAN_EXT:
      written = handleAs(message, time, &MDFBusLoggingFile_4_10::handleCanMessage, "handleCanMessage",
                         "CANExtTraceMessage");
      break;
    case MSGID_ANALOG:
      written = handleAs(message, time, &MDFBusLoggingFile_4_10::handleAnalogMessage, "handleAnalogMessage",
                         "AnalogTraceMessage");
      break;
    case MSGID_GPIO:
      written = handleAs(message, time, &MDFBusLoggingFile_4_10::handleGpioMessage, "handleGpioMessage",
                         "GpioTraceMessage");
      break;
    case MSGID_LIN:
      written = handleAs(message, time, &MDFBusLoggingFile_4_10::handleLINMessage, "handleLINMessage",
                         "LINTraceMessage");
      break;
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      written = handleAs(message, time, &MDFBusLoggingFile_4_10::handleEthernetMessage, "handleEthernetMessage",
                         "EthernetTraceMessage");
      break;
    case MSGID_MII:
      written = handleAs(message, time, &MDFBusLoggingFile_4_10::handleMIIMessage, "handleMIIMessage",
                         "MIITraceMessage");
      break;
    case MSGID_FLEXRAY_EXT:
      written = handleAs(message, time, &MDFBusLoggingFile_4_10::handleFlexRayMessage, "handleFlexRayMessage",
                         "FlexRayExtTraceMessage");
      break;
    default:
      logError(mdf41::buslogfile::kWrite, "Static cast error");
      return;
  }
  if (written) {
    lastTimeStamp_ = message.getTimeStamp();
  } else {
    logError(mdf41::buslogfile::kWrite, "Failed to write");
  }
}

template <class Message>
bool MDFBusLoggingFile_4_10::handleAs(const MessageBase& message, uint64_t time,
                                      bool (MDFBusLoggingFile_4_10::*handle)(const Message&, uint64_t),
                                      const char* handler, const char* className) {
  if (const auto* typed = mdf41::messageAs<Message>(message)) {
    return (this->*handle)(*typed, time);
  }
  logError(std::string("MDFBusLoggingFile_4_10::") + handler, std::string("Static cast error: ") + className);
  return false;
}

template <class Message>
bool MDFBusLoggingFile_4_10::addToManager(const Message& message, uint64_t key, uint64_t time) {
  MDFMsgDGBlockManager_4_10* found = findManager(key);
  if (found == nullptr) {
    const std::string name = getChannelName(static_cast<uint64_t>(message.getChannelKey()));
    auto manager = std::make_unique<MDFMsgDGBlockManager_4_10>(message, name, this, &blockStream(), blockLimit_);
    fileSize_ += static_cast<uint64_t>(manager->getSize());
    found = manager.get();
    managers_.emplace(key, std::move(manager));
  }
  const int64_t added = found->addData(message, time);
  if (added > 0) {
    fileSize_ += static_cast<uint64_t>(added);
  }
  return true;
}

bool MDFBusLoggingFile_4_10::handleCanMessage(const CANExtTraceMessage& message, uint64_t time) {
  return addToManager(message, static_cast<uint64_t>(message.getChannelKey()), time);
}

bool MDFBusLoggingFile_4_10::handleAnalogMessage(const AnalogTraceMessage& message, uint64_t time) {
  if (message.getPortCount() > 1) {
    // A group records one port, so each sample goes on as a message of its own to its port's group.
    for (const AnalogTraceMessage::portDescriptor_t& port : message.getPorts()) {
      AnalogTraceMessage sample(message.getTimeStamp());
      sample.setModuleIndex(message.getModuleIndex());
      sample.addPort(port);
      handleAnalogMessage(sample, time);
    }
    return true;
  }
  const uint64_t key =
      mdf41::buslogfile::portManagerKey(message.getChannelKey(), message.getPortCount(), message.getPortNumber(0));
  return addToManager(message, key, time);
}

bool MDFBusLoggingFile_4_10::handleGpioMessage(const GpioTraceMessage& message, uint64_t time) {
  if (message.getNumPorts() > 1) {
    for (const GpioPortEntry& port : message.getPorts()) {
      GpioTraceMessage state(message.getTimeStamp());
      state.setModuleIndex(message.getModuleIndex());
      state.addPort(port);
      handleGpioMessage(state, time);
    }
    return true;
  }
  const uint64_t key =
      mdf41::buslogfile::portManagerKey(message.getChannelKey(), message.getNumPorts(), message.getPortNumber(0));
  return addToManager(message, key, time);
}

bool MDFBusLoggingFile_4_10::handleLINMessage(const LINTraceMessage& message, uint64_t time) {
  return addToManager(message, static_cast<uint64_t>(message.getChannelKey()), time);
}

bool MDFBusLoggingFile_4_10::handleEthernetMessage(const EthernetTraceMessage& message, uint64_t time) {
  const ethernetproto_t kind = message.getProtocol();
  if ((kind != ETHPROTO_SPYMODE && kind != ETHPROTO_MII) || message.getFrame().size() < kMinimumFrameBytes) {
    notifyInvalidMessage(message);
    return false;
  }
  return addToManager(message, static_cast<uint64_t>(message.getChannelKey()), time);
}

bool MDFBusLoggingFile_4_10::handleMIIMessage(const MIITraceMessage& message, uint64_t time) {
  if (message.getFrame().size() < kMinimumFrameBytes) {
    notifyInvalidMessage(message);
    return false;
  }
  return addToManager(message, static_cast<uint64_t>(message.getChannelKey()), time);
}

bool MDFBusLoggingFile_4_10::handleFlexRayMessage(const FlexRayExtTraceMessage& message, uint64_t time) {
  return addToManager(message, static_cast<uint64_t>(message.getChannelKey()), time);
}
