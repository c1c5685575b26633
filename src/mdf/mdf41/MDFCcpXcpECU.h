#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/TransportBase.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "common/LogInstance.h"
#include "device/base/Channel.h"
#include "mdf/mdf41/MDFCcpXcpMsgDGBlock_4_10.h"

class CCPXCPConfigFile;
class CCPXCPMeasurement;
class CCP_CRO_Message;
class CCP_DTO_Message;
class MessageBase;
class XCP_Message;

// What an ECU asks of the signal-logging writer that owns it: the file's start time, in µs
// since 1970 (0 while no message has set it).
class MDFSignalLoggingFile_4_10_Access {
 public:
  virtual ~MDFSignalLoggingFile_4_10_Access() = default;
  virtual uint64_t getStartTime() const = 0;
};

// The CCP/XCP measurement of one ECU (one logger channel) inside a signal-logging file: the
// device of the channel's id from both device files, merged, with a private copy of its
// transport, and one MDF 4.10 data group per DAQ list ODT and per polled memory.
//
// Messages of the channel come in pairs of calls: isWriteAllowed tells whether a message
// carries data (and follows the commands the data depends on: SHORT_UP/SHORT_UPLOAD requests,
// whose answers go to the group of the polled memory, and GET_DAQ_CLOCK, which gives the ECU
// clock at the file's start), then writeMessage hands it to its group. Refusals that the
// writer must report set the error flag; the flag is never cleared here.
//
// The groups borrow the configurations and the transport of this object, which outlives them.
// Converting thread only.
class MDFCcpXcpECU : public LogInstance {
 public:
  using GroupMap = std::map<uint64_t, std::unique_ptr<MDFCcpXcpMsgDGBlock_4_10>>;

  MDFCcpXcpECU(const LogInstance* parent, const MDFSignalLoggingFile_4_10_Access* fileAccess);
  ~MDFCcpXcpECU();
  MDFCcpXcpECU(const MDFCcpXcpECU&) = delete;
  MDFCcpXcpECU& operator=(const MDFCcpXcpECU&) = delete;

  // The groups' records go to sink from now on (see MDFDataStream); null keeps them in memory.
  void setSink(std::ostream* sink);

  // Binds the ECU to the device of the channel's index. True without binding (a warning) when
  // a file lacks the device; false (errorText set) when it cannot be set up.
  bool init(const Channel& channel, const CCPXCPMeasurement& measurement, const CCPXCPConfigFile& configuration);
  // True when the files describe the device as held; false with reinitRequired when they
  // describe another one (the writer replaces this ECU), false alone on failure.
  bool setNewXmlConfiguration(const CCPXCPMeasurement& measurement, const CCPXCPConfigFile& configuration,
                              bool& reinitRequired);
  bool isInitialized() const { return mInitialized; }

  bool isWriteAllowed(const MessageBase& message, bool& error);
  // time: ns since the file's start.
  bool writeMessage(const MessageBase& message, const uint64_t& time, bool& error);
  // Moves the ECU clock sampled by GET_DAQ_CLOCK to the file's start (µs since 1970).
  void adjustTimestampToStart(const uint64_t& startTime);

  bool hasData() const { return mMessageWritten && mDataAdded; }
  uint64_t getDataSize() const;
  size_t getNumDGBlocks() const { return mDgBlocks.size(); }
  std::string getErrorText() const { return mErrorText; }
  const GroupMap& dgBlocks() const { return mDgBlocks; }
  const Channel& channel() const { return mChannel; }
  bool isCcp() const { return mIsCcp; }
  // The device's name (empty before init).
  const std::string& deviceName() const;
  uint64_t getTimestampCounter() const { return mTimestampCounter; }
  uint64_t getPendingPollKey() const { return mPendingPollKey; }

  // The ECU clock shifted by a duration in µs, in the device's time-stamp width.
  static uint64_t shiftedCounter(uint64_t counter, double ticks, bool forward, int width);
  // A duration in µs as ECU time-stamp ticks of the unit code and ticks; 0 for an unknown
  // code or 0 ticks.
  static double toTimestampTicks(double durationUs, int unitCode, uint16_t ticksPerUnit);

 private:
  const ccp_xcp::DeviceConfigBase& device() const;
  bool getDeviceConfigType(const CCPXCPMeasurement& measurement, const CCPXCPConfigFile& configuration);
  std::unique_ptr<ccp_xcp::DeviceConfigBase> mergedDevice(const CCPXCPMeasurement& measurement,
                                                          const CCPXCPConfigFile& configuration);
  std::unique_ptr<TransportBase> getTransportObject(const CCPXCPConfigFile& configuration,
                                                    const ccp_xcp::DeviceConfigBase& merged);
  bool initDGBlockMap();
  bool isWriteCcpAllowed(const CCP_DTO_Message& message);
  bool isWriteXcpAllowed(const XCP_Message& message);
  void handleCcpCommand(const CCP_CRO_Message& message);
  bool writeCcpDtoMessage(const MessageBase& message, const uint64_t& time, bool& error);
  bool writeXcpMessage(const MessageBase& message, const uint64_t& time, bool& error);
  uint8_t deviceId() const { return mChannel.getIndex(); }
  std::string channelText() const;
  bool fail(const char* method, const std::string& text);

  const MDFSignalLoggingFile_4_10_Access* mFileAccess;
  Channel mChannel{0, 0, 0, ""};
  bool mIsCcp = false;
  ccp_xcp::CCPDeviceConfig mCcpConfig;
  ccp_xcp::XCPDeviceConfig mXcpConfig;
  std::unique_ptr<TransportBase> mTransport;
  // Transports of earlier init attempts whose groups are still held.
  std::vector<std::unique_ptr<TransportBase>> mEarlierTransports;
  GroupMap mDgBlocks;
  uint64_t mPendingPollKey = 0;
  int32_t mLastXcpCommand = 0;
  uint64_t mTimestampCounter = 0;
  uint64_t mDaqClockTime = 0;
  bool mInitialized = false;
  std::string mErrorText;
  bool mMessageWritten = false;
  bool mDataAdded = false;
  std::ostream* mSink = nullptr;
};
