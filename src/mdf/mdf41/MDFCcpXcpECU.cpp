/*
 * Sorts the CCP or XCP traffic of one logger channel into MDF data groups and follows the commands
 * that give later answers their meaning. init merges the device from both files, keeps its own
 * transport and builds one group per key. A data message then finds its group by a key made from
 * its DAQ and ODT number, or by the key left by the pending poll. isWriteAllowed must see a
 * message before writeMessage does, because it keeps the poll key and ECU clock that the write
 * methods use. setNewXmlConfiguration compares new files with the held device and leaves a rebuild
 * to the caller.
 */
#include "mdf/mdf41/MDFCcpXcpECU.h"

#include <cmath>
#include <string>

#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "mdf/ccpxcp/MDFCcpXcpErrorText.h"
#include "mdf/ccpxcp/MDFCcpXcpKeys.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/core/MessageIds.h"

MDFCcpXcpECU::MDFCcpXcpECU(const LogInstance* parent, const MDFSignalLoggingFile_4_10_Access* fileAccess)
    : LogInstance(parent), mFileAccess(fileAccess) {}

MDFCcpXcpECU::~MDFCcpXcpECU() {
  // The groups use the transports: they go first.
  mDgBlocks.clear();
  mTransport.reset();
  mEarlierTransports.clear();
}

// The pointer is also kept, so that groups built later by initDGBlockMap start with the same
// output.
void MDFCcpXcpECU::setSink(std::ostream* sink) {
  mSink = sink;
  for (auto& [key, group] : mDgBlocks) group->setSink(sink);
}

// Both configurations exist as members and mIsCcp tells which one is in use, so
// getDeviceConfigType must have settled it before the result means anything.
const ccp_xcp::DeviceConfigBase& MDFCcpXcpECU::device() const {
  return mIsCcp ? static_cast<const ccp_xcp::DeviceConfigBase&>(mCcpConfig) : mXcpConfig;
}

const std::string& MDFCcpXcpECU::deviceName() const { return device().name; }

std::string MDFCcpXcpECU::channelText() const {
  return "channel=" + mChannel.getDisplayName() + ".";
}

// Gives false for any input, so that a caller can log, set the error text and leave in one
// statement. The text has to end in a separator, as the channel is appended to it directly.
bool MDFCcpXcpECU::fail(const char* method, const std::string& text) {
  mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kInitialization);
  logError(method, text + channelText());
  return false;
}

// Both files must know the device and agree on its protocol. mIsCcp is written last, so a refusal
// leaves the current kind in force; setNewXmlConfiguration relies on this when it goes on with the
// old device.
bool MDFCcpXcpECU::getDeviceConfigType(const CCPXCPMeasurement& measurement, const CCPXCPConfigFile& configuration) {
  const ccp_xcp::DeviceConfigBase* measured = measurement.getMeasureDevice(deviceId());
  const ccp_xcp::DeviceConfigBase* configured = configuration.getDevice(deviceId());
  if (measured == nullptr || configured == nullptr) {
    logError("MDFCcpXcpECU::getDeviceConfigType", "Invalid ECU ID.");
    return false;
  }
  if (measured->getDeviceType() != configured->getDeviceType()) {
    logError("MDFCcpXcpECU::getDeviceConfigType", "Different device configuration types.");
    return false;
  }
  mIsCcp = measured->getDeviceType() == ccp_xcp::DeviceConfigBase::CCP;
  return true;
}

// The combining function is chosen by mIsCcp, so getDeviceConfigType must have run for the same
// files. The caller owns the result. Null is logged here, and the caller turns it into an error
// text through fail.
std::unique_ptr<ccp_xcp::DeviceConfigBase> MDFCcpXcpECU::mergedDevice(const CCPXCPMeasurement& measurement,
                                                                      const CCPXCPConfigFile& configuration) {
  const ccp_xcp::DeviceConfigBase* measured = measurement.getMeasureDevice(deviceId());
  const ccp_xcp::DeviceConfigBase* configured = configuration.getDevice(deviceId());
  std::unique_ptr<ccp_xcp::DeviceConfigBase> merged;
  if (mIsCcp)
    merged = CCPXCPMeasurement::combineToNewCCPDevice(measured, configured);
  else
    merged = CCPXCPMeasurement::combineToNewXCPDevice(measured, configured);
  if (merged == nullptr)
    logError(mIsCcp ? "MDFCcpXcpECU::getCcpConfiguration" : "MDFCcpXcpECU::getXcpConfiguration",
             std::string(mIsCcp ? "pCcpDev == nullptr, " : "pXcpDev == nullptr, ") + channelText());
  return merged;
}

// The transport is looked up by the transportId of the merged device, so the merge has to come
// first. The configuration keeps its own object; the caller gets a separate copy, or null if there
// is no such transport or it cannot be copied.
std::unique_ptr<TransportBase> MDFCcpXcpECU::getTransportObject(const CCPXCPConfigFile& configuration,
                                                                const ccp_xcp::DeviceConfigBase& merged) {
  const TransportBase* transport = configuration.getTransport(merged.transportId);
  if (transport == nullptr) {
    logError("MDFCcpXcpECU::getTransportObject", "pTransport == nullptr.");
    return nullptr;
  }
  std::unique_ptr<TransportBase> copy = mdfccpxcp::copyTransport(*transport, mIsCcp);
  if (copy == nullptr)
    logError("MDFCcpXcpECU::getTransportObject", mIsCcp ? "pCcpTransport == nullptr." : "Unknown XCP transport class.");
  return copy;
}

bool MDFCcpXcpECU::init(const Channel& channel, const CCPXCPMeasurement& measurement,
                        const CCPXCPConfigFile& configuration) {
  constexpr const char* kMethod = "MDFCcpXcpECU::init";
  if (mInitialized) return fail(kMethod, "File is already initialized, ");
  // The id comes from the argument because mChannel is not set yet. A device missing from either
  // file leaves mInitialized false although the result is true, so a caller has to ask
  // isInitialized before it offers messages.
  const uint8_t id = channel.getIndex();
  if (measurement.getMeasureDevice(id) == nullptr || configuration.getDevice(id) == nullptr) {
    logWarning(kMethod, "Cannot find ECU ID = " + std::to_string(id) + " , ignore init.");
    return true;
  }
  // deviceId() and channelText() read mChannel, so it must be set before the device type and the
  // merged configuration are fetched.
  mChannel = channel;
  if (!getDeviceConfigType(measurement, configuration)) return fail(kMethod, "Can't get device type, ");
  const std::unique_ptr<ccp_xcp::DeviceConfigBase> merged = mergedDevice(measurement, configuration);
  if (merged == nullptr)
    return fail(kMethod, mIsCcp ? "Can't init CCP configuration, " : "Can't init XCP configuration, ");
  std::unique_ptr<TransportBase> transport = getTransportObject(configuration, *merged);
  if (transport == nullptr) return fail(kMethod, "Can't copy device transport object, ");
  // The configurations are overwritten in place: the groups hold the addresses of these two
  // members, which stay valid when init is repeated. The casts fit because mergedDevice chose the
  // type by the same mIsCcp.
  if (mIsCcp)
    mCcpConfig = static_cast<const ccp_xcp::CCPDeviceConfig&>(*merged);
  else
    mXcpConfig = static_cast<const ccp_xcp::XCPDeviceConfig&>(*merged);
  // Groups kept from a failed attempt still use the earlier copy.
  if (mTransport != nullptr) mEarlierTransports.push_back(std::move(mTransport));
  mTransport = std::move(transport);
  // If a group fails, mInitialized stays false and init may be called again; the groups already in
  // the map are kept and skipped then.
  if (!initDGBlockMap()) {
    logError(kMethod, "Can't initialize DG blocks, " + channelText());
    return false;
  }
  mInitialized = true;
  return true;
}

bool MDFCcpXcpECU::initDGBlockMap() {
  constexpr const char* kMethod = "MDFCcpXcpECU::initDGBlockMap";
  for (const auto& [number, signal] : device().signals) {
    const uint64_t key = mdfccpxcp::signalKey(signal);
    // Signals with the same key share one group, built for the first of them: five signals spread
    // over two ODTs give two groups. The test also passes over groups left from an earlier init
    // attempt.
    if (mDgBlocks.count(key) != 0) continue;
    auto group = std::make_unique<MDFCcpXcpMsgDGBlock_4_10>(mIsCcp, &mCcpConfig, &mXcpConfig, mTransport.get(), this,
                                                            mSink);
    const char* failure = nullptr;
    if (!group->initForSignal(signal, mTransport.get(), failure)) {
      mErrorText = group->getErrorText();
      logError(kMethod, failure + channelText());
      return false;
    }
    // A group enters the map only after its setup succeeded; a failed one is destroyed on return
    // and can be built anew.
    mDgBlocks.emplace(key, std::move(group));
  }
  return true;
}

bool MDFCcpXcpECU::setNewXmlConfiguration(const CCPXCPMeasurement& measurement, const CCPXCPConfigFile& configuration,
                                          bool& reinitRequired) {
  constexpr const char* kMethod = "MDFCcpXcpECU::setNewXmlConfiguration";
  reinitRequired = false;
  if (!mInitialized) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kInitialization);
    logError(kMethod, "File was not initialized, you have to call init() first.");
    return false;
  }
  // getDeviceConfigType overwrites mIsCcp, so the old kind has to be saved first.
  const bool wasCcp = mIsCcp;
  if (!getDeviceConfigType(measurement, configuration)) {
    // The ECU goes on with what it has.
    fail(kMethod, "Can't get device type, ");
    return true;
  }
  if (mIsCcp != wasCcp) {
    logInfo(kMethod, "Init new (isCcp), " + channelText());
    reinitRequired = true;
    return false;
  }
  const std::unique_ptr<ccp_xcp::DeviceConfigBase> merged = mergedDevice(measurement, configuration);
  if (merged == nullptr)
    return fail(kMethod, mIsCcp ? "Can't init CCP configuration, " : "Can't init XCP configuration, ");
  // The checks go from kind to merged configuration to transport. device() returns the held
  // configuration for the current mIsCcp, so it can be compared only once the kinds are known to
  // match.
  if (*merged != device()) {
    logInfo(kMethod, std::string(mIsCcp ? "Init new (ccpDev), " : "Init new (isXcp), ") + channelText());
    reinitRequired = true;
    return false;
  }
  // This copy serves the comparison alone and is dropped on return; the groups go on using
  // mTransport.
  const std::unique_ptr<TransportBase> fresh = getTransportObject(configuration, *merged);
  if (fresh == nullptr) return fail(kMethod, "Can't get transport object, ");
  if (*mTransport != *fresh) {
    logInfo(kMethod, "Init new (pTransport), " + channelText());
    reinitRequired = true;
    return false;
  }
  return true;
}

// Needs the channel's messages in the order they arrived, commands included: a command gives
// false, yet it changes what the next answer means. False without error means there is nothing to
// store; error is set here only while no device is bound.
bool MDFCcpXcpECU::isWriteAllowed(const MessageBase& message, bool& error) {
  constexpr const char* kMethod = "MDFCcpXcpECU::isWriteAllowed";
  if (!mInitialized) {
    logError(kMethod, "Can't find write messages: not initalized, " + channelText());
    error = true;
    return false;
  }
  switch (message.getMessageId()) {
    case MSGID_XCP:
      if (const auto* xcp = dynamic_cast<const XCP_Message*>(&message)) return isWriteXcpAllowed(*xcp);
      logError(kMethod, "isWriteAllowed failure");
      return false;
    case MSGID_CCP_CRO:
      if (const auto* cro = dynamic_cast<const CCP_CRO_Message*>(&message)) handleCcpCommand(*cro);
      return false;
    case MSGID_CCP_DTO:
      if (const auto* dto = dynamic_cast<const CCP_DTO_Message*>(&message)) return isWriteCcpAllowed(*dto);
      logError(kMethod, "isWriteAllowed failure");
      return false;
    default:
      return false;
  }
}

void MDFCcpXcpECU::handleCcpCommand(const CCP_CRO_Message& message) {
  if (!mIsCcp) return;
  // A SHORT_UP names its memory in bytes 2 to 7; a shorter frame names none.
  if (!mdfccpxcp::followCcpCommand(message, mCcpConfig.protocolByteOrderLE, mPendingPollKey))
    logError("MDFCcpXcpECU::createMapKey", "Not enough data bytes in SHORT_UP message, " + channelText());
}

bool MDFCcpXcpECU::isWriteCcpAllowed(const CCP_DTO_Message& message) {
  constexpr const char* kMethod = "MDFCcpXcpECU::isWriteCcpAllowed";
  if (!mIsCcp || message.getDlc() == 0) return false;
  const uint8_t kind = message.getPacketKind();
  // A CCP answer does not name the memory it was read from, so it can be matched only through the
  // key that the last SHORT_UP left.
  if (kind == CCP_DTO_Message::kPacketKindReturnOrEvent) return mdfccpxcp::isCcpPollAnswer(message, mPendingPollKey);
  if (kind != CCP_DTO_Message::kPacketKindDaq) return false;
  uint16_t daqNo = 0;
  uint8_t odtNo = 0;
  // Byte 0 of a CCP data message is its packet id, which the device configuration maps to a DAQ
  // list and ODT. This is why an empty frame is turned away first.
  if (!MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber(&mCcpConfig, message.getData()[0], daqNo, odtNo)) {
    logError(kMethod, "Can't get DAQ and ODT number, " + channelText());
    return false;
  }
  if (mDgBlocks.count(mdfccpxcp::daqKey(daqNo, odtNo)) == 0) {
    logError(kMethod, "Can't find corresponding DG block, " + channelText());
    return false;
  }
  return true;
}

bool MDFCcpXcpECU::isWriteXcpAllowed(const XCP_Message& message) {
  constexpr const char* kMethod = "MDFCcpXcpECU::isWriteXcpAllowed";
  if (mIsCcp) return false;
  const bool protocolLE = mXcpConfig.protocolByteOrderLE;
  // An XCP response does not name its command, so the last command has to be remembered to read
  // the response correctly.
  const mdfccpxcp::XcpCommandState commands{mLastXcpCommand, mPendingPollKey, mDaqClockTime, mTimestampCounter};
  switch (message.setPacketType()) {
    case xcp::packetType_t::CTO_CMD:
      if (!mdfccpxcp::followXcpCommand(message, protocolLE, commands))
        logError("MDFCcpXcpECU::createMapKey", "Not enough data bytes in SHORT_UPLOAD message, " + channelText());
      return false;
    case xcp::packetType_t::CTO_RES:
      switch (mdfccpxcp::followXcpResponse(message, static_cast<int>(mXcpConfig.timestampType), protocolLE, commands)) {
        case mdfccpxcp::XcpResponse::DaqClock:
          // The file's start may still be 0 here. The adjustment then does nothing, and the writer
          // can ask for it once the start is known.
          if (mFileAccess != nullptr) adjustTimestampToStart(mFileAccess->getStartTime());
          return false;
        case mdfccpxcp::XcpResponse::PollAnswer:
          return true;
        default:
          return false;
      }
    case xcp::packetType_t::DTO_DAQ: {
      uint16_t daqNo = 0;
      uint8_t odtNo = 0;
      if (!MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber(&message, daqNo, odtNo)) {
        logError(kMethod, "Can't get DAQ and ODT number, " + channelText());
        return false;
      }
      if (mDgBlocks.count(mdfccpxcp::daqKey(daqNo, odtNo)) == 0) {
        logError(kMethod, "Can't find corresponding DG block, " + channelText());
        return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// Expects a message that isWriteAllowed has accepted: the write methods tell DAQ data from a poll
// answer but do not check again that a poll was pending.
bool MDFCcpXcpECU::writeMessage(const MessageBase& message, const uint64_t& time, bool& error) {
  const bool written = mIsCcp ? writeCcpDtoMessage(message, time, error) : writeXcpMessage(message, time, error);
  if (written) mMessageWritten = true;
  return written;
}

bool MDFCcpXcpECU::writeCcpDtoMessage(const MessageBase& message, const uint64_t& time, bool& error) {
  constexpr const char* kMethod = "MDFCcpXcpECU::writeCcpDtoMessage";
  const auto* dto = dynamic_cast<const CCP_DTO_Message*>(&message);
  auto refuse = [&](const char* text) {
    logError(kMethod, text + channelText());
    error = true;
    return false;
  };
  if (dto == nullptr || dto->getDlc() == 0) return refuse("ccpMsg == nullptr, ");
  uint64_t key = 0;
  if (dto->getPacketKind() == CCP_DTO_Message::kPacketKindReturnOrEvent) {
    // The key is taken and cleared at once, so this answer uses it up even if the write is refused
    // further down.
    key = mPendingPollKey;
    mPendingPollKey = 0;
  } else {
    uint16_t daqNo = 0;
    uint8_t odtNo = 0;
    if (!MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber(&mCcpConfig, dto->getData()[0], daqNo, odtNo))
      return refuse("Can't get DAQ and ODT number, ");
    key = mdfccpxcp::daqKey(daqNo, odtNo);
  }
  const auto found = mDgBlocks.find(key);
  if (found == mDgBlocks.end()) return refuse("Can't find corresspondig CCP DG block, ");
  if (!found->second->addData(*dto, time)) return refuse("Can't add CCP data, ");
  mDataAdded = true;
  return true;
}

bool MDFCcpXcpECU::writeXcpMessage(const MessageBase& message, const uint64_t& time, bool& error) {
  constexpr const char* kMethod = "MDFCcpXcpECU::writeXcpMessage";
  const auto* xcp = dynamic_cast<const XCP_Message*>(&message);
  auto refuse = [&](const char* text) {
    logError(kMethod, text + channelText());
    error = true;
    return false;
  };
  if (xcp == nullptr) return refuse("pXcpMsg == nullptr, ");
  const bool daq = xcp->setPacketType() == xcp::packetType_t::DTO_DAQ;
  uint64_t key = 0;
  uint16_t daqNo = 0;
  uint8_t odtNo = 0;
  if (!daq) {
    key = mPendingPollKey;
    mPendingPollKey = 0;
  } else {
    if (!MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber(xcp, daqNo, odtNo))
      return refuse("Can't get DAQ and ODT number, ");
    key = mdfccpxcp::daqKey(daqNo, odtNo);
  }
  const auto found = mDgBlocks.find(key);
  if (found == mDgBlocks.end()) return refuse("Can't find corresspondig XCP DG block, ");
  uint64_t stamp = 0;
  // The first ODT of a sample carries the ECU's time stamp; the later ODTs of the list share it.
  if (daq && odtNo == 0 && found->second->getDtoTimestamp(xcp, stamp)) {
    // This has to happen before addData, so that the record of ODT 0 gets the stamp too. For DAQ
    // list 2 with ODTs 0 to 2, the stamp read from ODT 0 goes to all three groups, and ODTs 1 and
    // 2 find it there when they arrive.
    for (auto& [otherKey, group] : mDgBlocks)
      if (group->isDaqMode() && group->getDaqNo() == daqNo) group->setDtoTimestamp(stamp);
  }
  // With fixed ECU time stamps the group is handed the ECU clock value, otherwise the logger's
  // time in ns.
  const uint64_t handed = mXcpConfig.timestampFixed ? mTimestampCounter : time;
  if (!found->second->addData(*xcp, handed)) return refuse("Can't add XCP data, ");
  mDataAdded = true;
  return true;
}

// Divides the duration by the length of one tick, which is the unit's length times ticksPerUnit:
// 1000 µs with unit code 4 (10 µs) and 5 ticks give 1000 / 50 = 20. The table is not in rising
// order, as codes 10 to 12 (1, 10 and 100 ps) lie below code 0 (1 ns).
double MDFCcpXcpECU::toTimestampTicks(double durationUs, int unitCode, uint16_t ticksPerUnit) {
  static constexpr double kUnitUs[] = {0.001, 0.01, 0.1, 1, 10, 100, 1000, 10000, 100000, 1000000,
                                       0.000001, 0.00001, 0.0001};
  // No ticks per unit would divide by zero: such a device gets no shift, as an unknown unit.
  if (unitCode < 0 || unitCode > 12 || ticksPerUnit == 0) return 0;
  return durationUs / (kUnitUs[unitCode] * ticksPerUnit);
}

// Counts as the ECU counter does, wrapping at its width. With width 1 the modulus is 256: 250
// moved forward by 10 is 260 and wraps to 4, while 3 moved back by 10 is -7 and becomes 249.
// Widths other than 1, 2 and 4 return the counter unchanged.
uint64_t MDFCcpXcpECU::shiftedCounter(uint64_t counter, double ticks, bool forward, int width) {
  if (width != 1 && width != 2 && width != 4) return counter;
  const uint64_t modulus = uint64_t{1} << (8 * width);
  const double low = static_cast<double>(counter % modulus);
  // Drops the fraction of a tick: 10 + 2.7 gives 12, and 10 - 2.7 gives 7.
  const double shifted = std::trunc(forward ? low + ticks : low - ticks);
  const double m = static_cast<double>(modulus);
  // fmod keeps the sign of its first operand, so a negative result still needs one modulus added.
  double wrapped = std::fmod(shifted, m);
  if (wrapped < 0) wrapped += m;
  return static_cast<uint64_t>(wrapped);
}

// A time of 0 means not known yet, for the clock sample as for the start. mDaqClockTime is left as
// it is, so a further call for the same sample shifts the counter once more.
void MDFCcpXcpECU::adjustTimestampToStart(const uint64_t& startTime) {
  if (mIsCcp || !mXcpConfig.timestampFixed || mDaqClockTime == 0 || startTime == 0 || startTime == mDaqClockTime)
    return;
  // The smaller time is taken from the larger and the direction is kept apart, because an unsigned
  // difference would wrap. A start 500000 µs after the sample, with a tick of 1 ms, gives 500
  // ticks forward; a 2-byte counter at 65300 then goes to 65800 - 65536 = 264.
  const bool forward = startTime > mDaqClockTime;
  const double duration = static_cast<double>(forward ? startTime - mDaqClockTime : mDaqClockTime - startTime);
  const double ticks = toTimestampTicks(duration, static_cast<int>(mXcpConfig.timestampUnit), mXcpConfig.timestampTicks);
  mTimestampCounter = shiftedCounter(mTimestampCounter, ticks, forward, static_cast<int>(mXcpConfig.timestampType));
}

uint64_t MDFCcpXcpECU::getDataSize() const {
  uint64_t size = 0;
  for (const auto& [key, group] : mDgBlocks) size += group->getSize();
  return size;
}
