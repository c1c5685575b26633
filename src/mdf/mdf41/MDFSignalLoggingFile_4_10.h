#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "busdb/DataBase.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/IChannelInterfacesTarget.h"
#include "device/base/Channel.h"
#include "mdf/ccpxcp/EcuLogSideFile.h"
#include "mdf/mdf41/MDFCcpXcpECU.h"
#include "mdf/mdf41/MDF_4_10_BusAndSignalBase.h"

class CanDBMessage;
class CANExtTraceMessage;
class CCPXCPConfigFile;
class CCPXCPMeasurement;
class EcuLogMessage;
class EthernetDBPdu;
class EthernetTraceMessage;
class FlexRayDBFrame;
class FlexRayExtTraceMessage;
class IClientProperties;
class MIITraceMessage;

// The MDF 4.1 signal-logging file (format "MDF_SIG_LOG_4_10", ".mf4"): the frames and PDUs that
// the bus databases of their channels describe, stored as signal values (one data group per
// database message and multiplexer value, one channel per signal), the CCP/XCP measurements of
// the conversion's ECUs (one MDFCcpXcpECU per CCP/XCP channel), and the markers as events. ECU
// log messages go to a side text file.
//
// Databases: CAN (2), FlexRay (6) and MII (23) channels take them; Ethernet frames use the one
// of the MII channel with the same index. A second file for a channel is kept beside the first:
// a message defined in both keeps the first file's definition (a warning names it), so neither
// the messages nor the data collected for them are lost.
//
// A frame without database entry, an Ethernet capture of another kind than 8, and a CAN FD
// frame whose database message is cut into PDUs but which yields none are reported to the
// listeners as not writable. A PDU of a frame that no signal of the database lies in adds no
// data group (a warning says so), nor does any group that would hold no signal. Records go to
// the output as they come (bounded memory).
//
// Time span (the first and last time stamps, which name the finished file): from the first
// message that reaches a handler to the last frame or PDU a database describes, written or not
// (a frame without PDUs is reported and still ends the span), as the MDF 3.3 signal file keeps it;
// markers and CCP/XCP measurements written end it too.
//
// Texts are UTF-8 in the file: a database name that is not is repaired (bytes that are not UTF-8
// read as Windows-1252, see MDFMsgDGBlockSignalLoggingBase_4_10), with one warning per signal when
// the database is added.
//
// CCP/XCP: the conversion adds the CCP/XCP channels (addChannel) and hands each logger's device
// files (setCcpXcpConfiguration); a later, different configuration retires the ECU (its data
// stay in the file, before the new ECU's) and starts a new one.
//
// Converting thread only.
class MDFSignalLoggingFile_4_10 : public MDF_4_10_BusAndSignalBase,
                                  public MDFSignalLoggingFile_4_10_Access,
                                  public ostrelin::IChannelInterfacesTarget {
 public:
  static const FormatInfo& formatDescription();

  MDFSignalLoggingFile_4_10();
  ~MDFSignalLoggingFile_4_10() override;

  bool open(const std::string& path) override;
  bool close() override;
  uint64_t getFileSize() const override;
  bool hasData() const override;
  void write(const MessageBase& message) override;
  void setTimeZone(const std::string& timeZone) override;
  bool addDatabase(int32_t channelType, int32_t channelIndex, const std::string& path) override;
  bool hasMessageData() const override { return hasWrittenData_; }
  uint64_t getStartTime() const override { return getFirstTimeStamp(); }

  void setOutputFolder(const std::string& folder) override { targetFolder_ = folder; }
  void setClientProperties(const IClientProperties* properties) override { clientProperties_ = properties; }

  // CCP/XCP set-up.
  void addChannel(const Channel& channel) override { addCcpXcpChannel(channel); }
  void addCcpXcpChannel(const Channel& channel);
  bool hasCcpXcpChannels() const { return !ecus_.empty(); }
  bool hasCcpXcpChannelOfLogger(uint32_t mainboardNumber) const;
  bool setCcpXcpConfiguration(uint32_t mainboardNumber, const CCPXCPMeasurement& measurement,
                              const CCPXCPConfigFile& configuration);
  std::string getCcpXcpConfigurationErrors() const;
  bool isCcpXcpConfigured(uint32_t mainboardNumber) const;

  // The size of the data blocks the groups write while messages arrive (tests use small ones).
  void setDataBlockLimit(std::size_t bytes) { blockLimit_ = bytes; }
  // The side file's current (temporary) path; empty while it is closed.
  const std::string& getEcuLogPath() const { return ecuLog_.path(); }

  static uint16_t createDatabaseKey(uint8_t index, uint32_t type) {
    return static_cast<uint16_t>((type << 8) | index);
  }

 protected:
  void writeDGBlocks() override;
  bool hasDataWriteFailed() const override;
  void onStartTimeSet() override;

 private:
  bool handleCanMessage(const CANExtTraceMessage& message, uint64_t time);
  bool handleFlexRayMessage(const FlexRayExtTraceMessage& message, uint64_t time);
  bool handleEthernetMessage(const EthernetTraceMessage& message, uint64_t time);
  bool handleMiiMessage(const MIITraceMessage& message, uint64_t time);
  // The PDUs cut from a frame, each to the manager of its key; their bytes.
  template <class DatabaseMessage>
  uint64_t addPdus(const std::vector<std::unique_ptr<PduDataMessage>>& pdus, uint8_t busCode, uint8_t channel,
                   const DatabaseMessage* databaseMessage, uint64_t time);
  template <class Message, class DatabaseMessage>
  uint64_t addToManager(const Message& message, uint64_t key, const DatabaseMessage* databaseMessage, uint64_t time);
  bool writeCcpXcpMessage(const MessageBase& message);
  void writeEcuLogMessage(const EcuLogMessage& message);
  // Names of the CCP/XCP channels: "<n>_<name>_" each (temporary name) or "_#<n>_<name>_" each.
  std::string channelNames(bool finalName) const;

  // Every manager of the file by its key, found in one or two probes: a file has a manager per
  // database message and channel, and so many keys evict each other from the base's cache of
  // recent keys, each time at the cost of a search of the map. Open addressing, at most half
  // full; the managers are the map's.
  class ManagerIndex {
   public:
    MDFMsgDGBlockManager_4_10* find(uint64_t key) const {
      if (slots_.empty()) return nullptr;
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t at = slotOf(key);; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.manager == nullptr || slot.key == key) return slot.manager;
      }
    }
    // key is new to the index.
    void insert(uint64_t key, MDFMsgDGBlockManager_4_10* manager);
    void clear();

   private:
    struct Slot {
      uint64_t key = 0;
      MDFMsgDGBlockManager_4_10* manager = nullptr;
    };
    // A multiplicative hash: the channel (top byte) and the identifier (low bits) both count.
    std::size_t slotOf(uint64_t key) const { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void place(const Slot& slot);

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    unsigned shift_ = 64;
  };

  // A warning for each signal of the database whose name is not UTF-8, as MDF 4 texts are.
  void warnAboutNamesNotUtf8(const DataBase& database, const std::string& path) const;
  const CanDBMessage* findCanDBMessage(uint32_t id, uint8_t channel) const;
  const FlexRayDBFrame* findFlexRayDBFrame(uint16_t frameId, uint8_t cycle, uint8_t channel) const;
  const EthernetDBPdu* findEthernetDBPdu(uint64_t pduId, uint8_t channel) const;

  // Every file of a key, in assignment order: the first definition of a message holds.
  std::map<uint16_t, std::vector<std::unique_ptr<DataBase>>> databases_;
  // Every manager this writer put into managers_; cleared when the base drops them at open.
  ManagerIndex managerIndex_;
  EcuLogSideFile ecuLog_{"mf4.txt"};
  const IClientProperties* clientProperties_ = nullptr;
  std::string targetFolder_;
  bool signalDataWritten_ = false;
  std::map<Channel, std::unique_ptr<MDFCcpXcpECU>> ecus_;
  std::vector<std::unique_ptr<MDFCcpXcpECU>> retiredEcus_;
  std::size_t blockLimit_;
};
