#pragma once

#include "conversion/base/FormatInfo.h"
#include "conversion/base/IBusChannelNameTarget.h"
#include "mdf/mdf41/MDF_4_10_BusAndSignalBase.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class AnalogTraceMessage;
class CANExtTraceMessage;
class EthernetTraceMessage;
class FlexRayExtTraceMessage;
class GpioTraceMessage;
class LINTraceMessage;
class MessageBase;
class MIITraceMessage;

// The MDF 4.1 bus-logging file (format "MDF_BUS_LOG_4_10", ".mf4"): every CAN and CAN FD frame,
// LIN, FlexRay, Ethernet and MII frame and analog and digital input sample as a record of the
// bus-logging channel group of its kind, and the markers as events.
//
// Each logger channel gets a data-group manager, made with the channel's first message and
// named by addChannelName ("n/a" without a name); the managers are keyed by the message's
// channel key, so their groups appear in ascending key order. Analog and digital ports above
// 255 share a channel byte with a lower port; their managers are keyed apart by the port's high
// byte in bits 16-23 of the key (which channel keys leave zero), so each port keeps its group.
// A record of several ports is taken sample by sample, each by the manager of its own port.
//
// Ethernet records are stored only when captured in spy mode (kinds 5 and 8); Ethernet and MII
// frames shorter than an Ethernet header (14 bytes) are reported to the listeners as not
// writable. IDs the writer does not take are dropped silently.
class MDFBusLoggingFile_4_10 : public MDF_4_10_BusAndSignalBase, public ostrelin::IBusChannelNameTarget {
public:
  static constexpr std::size_t kMinimumFrameBytes = 14;

  static const FormatInfo& formatDescription();

  MDFBusLoggingFile_4_10();
  ~MDFBusLoggingFile_4_10() override;

  void write(const MessageBase& message) override;
  bool hasMessageData() const override { return true; }

  // The first name given for a key stays.
  void addChannelName(uint64_t channelKey, const std::string& name);
  void addBusChannelName(int64_t channelKey, const std::string& name) override {
    addChannelName(static_cast<uint64_t>(channelKey), name);
  }
  // The name of the key, "n/a" without one.
  std::string getChannelName(uint64_t channelKey) const;

  // The size of the data blocks the groups write while messages arrive (tests use small ones).
  void setDataBlockLimit(std::size_t bytes) { blockLimit_ = bytes; }

private:
  bool handleCanMessage(const CANExtTraceMessage& message, uint64_t time);
  bool handleAnalogMessage(const AnalogTraceMessage& message, uint64_t time);
  bool handleGpioMessage(const GpioTraceMessage& message, uint64_t time);
  bool handleLINMessage(const LINTraceMessage& message, uint64_t time);
  bool handleEthernetMessage(const EthernetTraceMessage& message, uint64_t time);
  bool handleMIIMessage(const MIITraceMessage& message, uint64_t time);
  bool handleFlexRayMessage(const FlexRayExtTraceMessage& message, uint64_t time);

  // The message as Message handed to handle; otherwise a cast error under the handler's name.
  template <class Message>
  bool handleAs(const MessageBase& message, uint64_t time,
                bool (MDFBusLoggingFile_4_10::*handle)(const Message&, uint64_t), const char* handler,
                const char* className);
  // The manager of the message's key, made on its first message; counts what it adds.
  template <class Message>
  bool addToManager(const Message& message, uint64_t key, uint64_t time);

  std::map<uint64_t, std::string> channelNames_;
  std::size_t blockLimit_;
};
