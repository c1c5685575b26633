#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/TransportBase.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "common/LogInstance.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/IMdfWriterSettings.h"
#include "conversion/base/TraceFileBase.h"
#include "mdf/ccpxcp/EcuLogSideFile.h"
#include "mdf/ccpxcp/MDFCcpXcpMsgDGBlock.h"
#include "conversion/base/RecordSpill.h"
#include "mdf/v3_30/TXBLOCK.h"

class CCPXCPConfigFile;
class EcuLogMessage;
class QdASCIIFile;
class CCPXCPMeasurement;
class CCP_CRO_Message;
class CCP_DTO_Message;
class XCP_Message;

// The writer of "MDF_CCP_XCP_SIG": the CCP or XCP measurement of one ECU (the writer's channel
// index is its device id) as one MDF 3.30 file, one data group per DAQ list ODT and per polled
// memory, the values with the device's computation methods.
//
// The traffic cannot be decoded without the device description the logger measured with: until
// init hands it over (from the configuration backup in the data), measurement messages are
// refused. DAQ frames go to their group by DAQ list and ODT; a poll answer to the group of the
// SHORT_UP / SHORT_UPLOAD request before it. Records wait in a scratch file beside the output
// (memory stays bounded); the file is composed at close.
//
// A new output is asked of the listeners when the device description changes, when a message
// lies more than 2^32 ticks of 10 µs after the first one (or before it), when the groups reach
// the format's 65535 data groups, and on DISCONNECT.
//
// ECU log messages of the channel go, in the ASCII text format, to a side file in the output's
// folder (and day folder): written under a temporary name, renamed at close to
// "ecuLogMessages_<start>_<end>_<ECU name>mdf.txt". The ECU name comes from the device file and
// is made one plain name component (no separators, "..", or control characters).
//
// Converting thread only.
class MDFCcpXcpSignalFile : public TraceFileBase, public ostrelin::IMdfWriterSettings, public LogInstance {
 public:
  static const FormatInfo& formatDescription();

  MDFCcpXcpSignalFile();
  ~MDFCcpXcpSignalFile() override;

  // Settings, before the first message.
  void setLoggerName(const std::string& loggerName) override { mLoggerName = loggerName; }
  void setOutputFolder(const std::string& folder) override { mOutputFolder = folder; }
  void setClientProperties(const IClientProperties* properties) override { mClientProperties = properties; }
  void setMainboardNumber(uint32_t mainboardNumber) override { mMainboardNumber = mainboardNumber; }
  uint32_t getMainboardNumber() const { return mMainboardNumber; }
  void setChannelNumber(int32_t channel) { mChannelNumber = channel; }
  int32_t getChannelNumber() const { return mChannelNumber; }
  bool isInitialized() const { return mInitialized; }
  // The text for the conversion's error list after a failed init or setNewXmlConfiguration.
  const std::string& getErrorText() const { return mErrorText; }

  // The device ecuId of both files, merged. False (error text set, logged) when it is of two
  // kinds, has no usable transport or a group cannot be set up. A device that one of the files
  // lacks is no fault of theirs (the channel is one the logger's list adds for an ECU not
  // measured): true with a warning, the writer stays uninitialised and hasNoDevice says so.
  bool init(uint8_t ecuId, const CCPXCPMeasurement& measurement, const CCPXCPConfigFile& configuration);
  // The last init found no device for the ECU: its output stays empty, as nothing of it exists.
  bool hasNoDevice() const { return mWithoutDevice && !mInitialized; }
  // A configuration met later in the data: true when it changes nothing for this ECU; a change
  // closes this output through the listeners and starts from the new one.
  bool setNewXmlConfiguration(const CCPXCPMeasurement& measurement, const CCPXCPConfigFile& configuration);
  // The same from a merged device and its transport (the device's kind decides CCP or XCP).
  bool init(uint8_t ecuId, const ccp_xcp::DeviceConfigBase& device, const TransportBase& transport);
  bool setNewConfiguration(const ccp_xcp::DeviceConfigBase& device, const TransportBase& transport);

  bool open(const std::string& path) override;
  // Composes the file; false (and nothing under the final name) when it cannot be written.
  bool close() override;
  uint64_t getFileSize() const override;
  bool hasData() const override;
  void write(const MessageBase& message) override;
  void setTimeZone(const std::string& timeZone) override;

  size_t getNumberOfDataGroups() const { return mDGBlockMap.size(); }
  // The side file's current (temporary) path; empty while it is closed.
  const std::string& getEcuLogPath() const { return mEcuLog.path(); }

 private:
  bool isWriteAllowed(const MessageBase& message);
  bool isWriteCcpAllowed(const CCP_DTO_Message& message);
  bool isWriteXcpAllowed(const XCP_Message& message);
  void checkForShortUpMsg(const CCP_CRO_Message& message);
  void writeCcpDtoMessage(const MessageBase& message);
  void writeXcpMessage(const MessageBase& message);
  bool initDGBlockMap();
  void clearDGBlockMap();
  bool initNew(const ccp_xcp::DeviceConfigBase& device, const TransportBase& transport);
  void requestNewFile(const std::string& why);
  void writeEcuLogMessage(const EcuLogMessage& message);
  // Closes the side file and gives it its final name; false when it cannot be named.
  bool finishEcuLogFile();
  void writeHeader();
  bool writeDGBlocks();
  // The relative time of a message in 10 µs since the first one; false when it does not fit
  // the 32-bit time field (or lies before the first message).
  bool relativeTime(uint64_t timeStamp, uint64_t& ticks) const;
  const ccp_xcp::DeviceConfigBase& device() const;
  bool failInit(const std::string& text);
  std::string ecuText() const { return "ecuId=" + std::to_string(mEcuId) + "."; }
  // Hands the message on as not written, after its error line.
  void refuse(const char* method, const std::string& text, const MessageBase& message);

  uint8_t mEcuId = 0;
  bool mIsCcp = false;
  ccp_xcp::CCPDeviceConfig mCcpConfig;
  ccp_xcp::XCPDeviceConfig mXcpConfig;
  std::unique_ptr<TransportBase> mTransport;
  bool mInitialized = false;
  bool mWithoutDevice = false;
  std::string mLoggerName;
  std::string mOutputFolder;
  const IClientProperties* mClientProperties = nullptr;
  uint32_t mMainboardNumber = 0;
  int32_t mChannelNumber = -1;
  std::map<uint64_t, std::unique_ptr<MDFCcpXcpMsgDGBlock>> mDGBlockMap;
  // CCP DTOs find their group by PID in one step; isWriteCcpAllowed leaves the group of the
  // DTO it passed in mRouted for the write that follows.
  std::array<MDFCcpXcpMsgDGBlock*, 256> mGroupOfPid{};
  MDFCcpXcpMsgDGBlock* mRouted = nullptr;
  uint64_t mShortUploadKey = 0;
  std::string mErrorText;
  bool mDataAdded = false;
  int32_t mLastXcpCommand = 0;
  uint64_t mDaqClock = 0;
  uint64_t mDaqClockTime = 0;
  std::string mEcuName;
  EcuLogSideFile mEcuLog{"mdf.txt"};
  mdf_v3_30::TXBLOCK mFileComment;
  RecordSpill mSpill;
};
