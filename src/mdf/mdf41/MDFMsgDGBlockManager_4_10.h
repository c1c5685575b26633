#pragma once

#include "busdb/DBSignal.h"
#include "common/LogInstance.h"
#include "mdf/mdf41/MDFDataStream.h"
#include "mdf/mdf41/MDFMsgDGBlockBase_4_10.h"

#include <cstddef>
#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

class AnalogTraceMessage;
class CanDBMessage;
class CANExtTraceMessage;
class FlexRayDBFrame;
class IDBMessage;
class PduDataMessage;
class EthernetTraceMessage;
class FlexRayExtTraceMessage;
class GpioTraceMessage;
class LINTraceMessage;
class MessageBase;
class MIITraceMessage;

// The data groups that one message source contributes to an MDF 4.1 file: it creates them,
// routes each message of the source to the right one and counts the bytes they add.
//
// Bus logging: the source is one logger channel of one bus family. Each kind of record on the
// channel gets its own group, made when the first record of that kind arrives, under a negative
// key read as an unsigned number (getDefaultDGKey), so the groups of a channel are laid out from
// -15 up to -1: for CAN the error frames, the CAN FD frames, then the classic frames; for LIN
// transmission errors, checksum errors, receive errors, wake-ups, frames; for FlexRay symbols,
// error frames, null frames, frames.
//
// The groups' records and payload values go to the sink (the output file, borrowed) as they
// come, in bounded data blocks; without a sink they stay in memory.
//
// Calling order (the owning writer's): constructor once per source, then getSize; addData for
// every message of the source, the first one included; at close setLastDGBlock(true) on the
// writer's last manager that holds groups, then per manager calcFilePositions, writeBlocks and
// clearData; then setLastDGBlock(false). Converting thread only; no locks.
class MDFMsgDGBlockManager_4_10 : public LogInstance {
public:
  // Bus logging: the source of the message, its data groups named for the channel's name.
  // parent: the creating writer's log identity. sink and blockLimit go to every group made.
  MDFMsgDGBlockManager_4_10(const AnalogTraceMessage& message, const std::string& channelName,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  MDFMsgDGBlockManager_4_10(const CANExtTraceMessage& message, const std::string& channelName,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  MDFMsgDGBlockManager_4_10(const EthernetTraceMessage& message, const std::string& channelName,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  MDFMsgDGBlockManager_4_10(const FlexRayExtTraceMessage& message, const std::string& channelName,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  MDFMsgDGBlockManager_4_10(const GpioTraceMessage& message, const std::string& channelName,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  MDFMsgDGBlockManager_4_10(const LINTraceMessage& message, const std::string& channelName,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  MDFMsgDGBlockManager_4_10(const MIITraceMessage& message, const std::string& channelName,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  // Signal logging: the source is one frame (a CAN message, a FlexRay frame) or one PDU of a
  // bus database, described by databaseMessage (borrowed from the database, which outlives the
  // manager). One group per value of the frame's multiplexer switch, made when the value first
  // occurs, under the switch value as key; the group of value 0 is made at once. A frame without
  // switch has that one group. A null description is logged and leaves a manager without groups.
  // A group that would hold no signal (a PDU no signal of the description lies in) is not made,
  // with a warning: its frames add nothing.
  // CAN: the message's identifier and channel are the source.
  MDFMsgDGBlockManager_4_10(const CANExtTraceMessage& message, const CanDBMessage* databaseMessage,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  // FlexRay: the frame id is the source; the groups keep to the channel byte of the message.
  MDFMsgDGBlockManager_4_10(const FlexRayExtTraceMessage& message, const FlexRayDBFrame* databaseMessage,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);
  // PDU: the PDU identifier and channel are the source; the groups' bus type is that of the
  // frames the PDU is cut from.
  MDFMsgDGBlockManager_4_10(const PduDataMessage& message, const IDBMessage* databaseMessage,
                            const LogInstance* parent, std::ostream* sink = nullptr,
                            std::size_t blockLimit = mdf41::MDFDataStream::kDefaultBlockLimit);

  ~MDFMsgDGBlockManager_4_10();
  MDFMsgDGBlockManager_4_10(const MDFMsgDGBlockManager_4_10&) = delete;
  MDFMsgDGBlockManager_4_10& operator=(const MDFMsgDGBlockManager_4_10&) = delete;

  // One message of the source as one record; the bytes this adds to the file (a group made for
  // it included), 0 when the message is refused (logged).
  int64_t addData(const AnalogTraceMessage& message, uint64_t time);
  int64_t addData(const CANExtTraceMessage& message, uint64_t time);
  int64_t addData(const EthernetTraceMessage& message, uint64_t time);
  int64_t addData(const FlexRayExtTraceMessage& message, uint64_t time);
  int64_t addData(const GpioTraceMessage& message, uint64_t time);
  int64_t addData(const LINTraceMessage& message, uint64_t time);
  int64_t addData(const MIITraceMessage& message, uint64_t time);
  int64_t addData(const PduDataMessage& message, uint64_t time);
  // The path of nearly every record of a bus-logging file: a CAN frame of the manager's channel
  // whose group exists already, as addData would take it; -1 when addData must take it (the
  // first frame of its kind, another channel, signal logging).
  int64_t addCanFrame(const CANExtTraceMessage& message, uint64_t time);

  // Bytes the groups add to the file.
  int64_t getSize() const { return size_; }
  bool hasDataGroups() const { return !dgBlocks_.empty(); }
  // Marks (or unmarks) the group with the greatest key as the file's last data group.
  void setLastDGBlock(bool last);
  // Places every group in key order from position (a multiple of 8), advancing it.
  void calcFilePositions(int64_t& position);
  void writeBlocks(std::ostream& out);
  // Releases the groups' record data.
  void clearData();
  // A group failed to write its records or payloads to the sink.
  bool hasDataWriteFailed() const;

  bool isSignalLogging() const { return isSignalLogging_; }
  uint8_t getChannel() const { return channel_; }
  uint32_t getSourceId() const { return sourceId_; }
  const std::string& getNetworkName() const { return networkName_; }
  const std::map<uint64_t, std::unique_ptr<MDFMsgDGBlockBase_4_10>>& getDataGroups() const { return dgBlocks_; }

  // A signal-logging manager's key in its writer's map: bits 56-63 the channel, 48-55 the low 8
  // bits of the bus type, 32-47 zero, 0-31 the frame or PDU identifier.
  static uint64_t createManagerKey(uint8_t busType, uint8_t channel, uint32_t identifier);
  // The bus-logging group key of a message (-1 to -15), 0 for a record kind no group takes.
  static int64_t getDefaultDGKey(const MessageBase& message);

  // Bus-logging group keys.
  static constexpr int64_t kCanDataFrames = -1;
  static constexpr int64_t kCanFdFrames = -2;
  static constexpr int64_t kCanErrorFrames = -3;
  static constexpr int64_t kAnalog = -4;
  static constexpr int64_t kDigital = -5;
  static constexpr int64_t kLinFrames = -6;
  static constexpr int64_t kLinWakeUps = -7;
  static constexpr int64_t kLinReceiveErrors = -8;
  static constexpr int64_t kEthernetFrames = -9;
  static constexpr int64_t kFlexRayFrames = -10;
  static constexpr int64_t kFlexRayNullFrames = -11;
  static constexpr int64_t kFlexRayErrorFrames = -12;
  static constexpr int64_t kFlexRaySymbols = -13;
  static constexpr int64_t kLinChecksumErrors = -14;
  static constexpr int64_t kLinTransmissionErrors = -15;
  static constexpr int64_t kLastBusKey = kLinTransmissionErrors;

private:
  MDFMsgDGBlockManager_4_10(const LogInstance* parent, bool signalLogging, std::ostream* sink,
                            std::size_t blockLimit);

  // Bus-logging set-up: channel and source from the message, then the group of firstKey.
  void setupBusLogging(const MessageBase& message, const std::string& channelName, uint8_t channel,
                       uint32_t sourceId, int64_t firstKey);
  // The bus-logging group of key for the message, inserted; null when the key takes no group.
  MDFMsgDGBlockBase_4_10* createBusGroup(int64_t key, const MessageBase& message);
  // The bus-logging group of key, null while there is none.
  MDFMsgDGBlockBase_4_10* busGroup(int64_t key) const {
    return key < 0 && key >= kLastBusKey ? busGroups_[static_cast<std::size_t>(-key)] : nullptr;
  }
  // A fixed-key family (analog, digital, Ethernet, MII): the group of the key takes it.
  int64_t addToFixedGroup(int64_t key, const MessageBase& message, uint64_t time);
  // A family whose record kind picks the group (CAN, LIN, FlexRay): the group of key (the
  // message's getDefaultDGKey), made on first use.
  int64_t addToKindGroup(int64_t key, const MessageBase& message, uint64_t time);
  // "Unsupported frame type: " and the message's record kind, under method.
  void logUnsupportedKind(const char* method, const MessageBase& message) const;
  void logWrongMessage() const;

  // Signal logging.
  enum class SignalSource : uint8_t { None, Can, FlexRay, Pdu };
  // Source and description, then the group of multiplexer value 0 made from the message.
  void setupSignalLogging(const MessageBase& message, const IDBMessage* databaseMessage, SignalSource source,
                          const char* missingText);
  // The group of the multiplexer value, made from the message and inserted under key.
  MDFMsgDGBlockBase_4_10* createSignalGroup(uint64_t key, const MessageBase& message);
  // The group of the frame's switch value (made on first use, its size added to added), or of
  // key 0 without a switch; null (logged) when there is none.
  MDFMsgDGBlockBase_4_10* signalGroupFor(const MessageBase& message, const uint8_t* payload, std::size_t count,
                                         int64_t& added);
  // The message as a record of the group signalGroupFor picks.
  int64_t addToSignalGroup(const MessageBase& message, const uint8_t* payload, std::size_t count, uint64_t time);

  // What a record needs of its manager comes first, in one cache line: a file of many
  // database messages has as many managers, visited in turn.
  bool isSignalLogging_;
  uint8_t channel_ = 0;
  SignalSource signalSource_ = SignalSource::None;
  bool hasMultiplexer_ = false;
  uint32_t sourceId_ = 0;
  int64_t size_ = 0;
  // The signal group of switch value 0: the only one of a frame without switch.
  MDFMsgDGBlockBase_4_10* firstSignalGroup_ = nullptr;
  std::string networkName_;
  std::map<uint64_t, std::unique_ptr<MDFMsgDGBlockBase_4_10>> dgBlocks_;
  // The bus-logging groups of dgBlocks_ by their key negated, so that a record finds its group
  // without a look-up in the map.
  std::array<MDFMsgDGBlockBase_4_10*, 1 - kLastBusKey> busGroups_{};
  std::ostream* sink_;
  std::size_t blockLimit_;
  const IDBMessage* databaseMessage_ = nullptr;
  const DBSignal* multiplexerSignal_ = nullptr;
  // The switch's bits located once, not per frame; invalid when its coding has no decoder (the
  // switch is then read through the signal).
  DBSignal::Decoder multiplexerDecoder_;
  // With a switch: the signal groups of the values below kIndexedSwitchValues (every group of
  // nearly every message) by value, so that a frame finds its group without a search of
  // dgBlocks_.
  static constexpr uint64_t kIndexedSwitchValues = 256;
  std::vector<MDFMsgDGBlockBase_4_10*> signalGroupsByValue_;
  // Switch values whose group would hold no signal: it was not made, and its frames add nothing.
  std::set<uint64_t> signallessKeys_;
  uint8_t pduBusType_ = 0;
};
