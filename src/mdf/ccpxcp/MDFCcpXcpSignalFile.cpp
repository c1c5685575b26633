/*
 * Collects the CCP or XCP signals of one ECU and composes them into an MDF 3.3 file, with one data
 * group per ODT or per polled signal. An init copies the device and transport and builds the
 * groups in mDGBlockMap, open hands them the spill for their records, and write filters each
 * message before passing it to its group's addData. The filter also follows commands, leaving
 * mShortUploadKey or mRouted for the writing step that comes right after. Header and blocks reach
 * the stream only in close, while ECU log messages go to a side file.
 */
#include "mdf/ccpxcp/MDFCcpXcpSignalFile.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <string>

#include "ccpxcp/CANTransport.h"
#include "ccpxcp/CCPTransport.h"
#include "ccpxcp/EthernetTransport.h"
#include "ccpxcp/files/CCPXCPConfigFile.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "client/base/ClientLanguage.h"
#include "client/base/IClientProperties.h"
#include "common/FileNameComponent.h"
#include "common/OutputNamingSettings.h"
#include "messages/core/QDException.h"
#include "common/TimeStampTexts.h"
#include "formats/text/QdASCIIFile.h"
#include "messages/ccpxcp/EcuLogMessage.h"
#include "device/base/ChannelTypeCodes.h"
#include "mdf/ccpxcp/MDFCcpXcpErrorText.h"
#include "mdf/ccpxcp/MDFCcpXcpKeys.h"
#include "mdf/mdf33/Mdf33FileStart.h"
#include "messages/ccpxcp/CCP_CRO_Message.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "messages/core/MessageIds.h"
#include "messages/system/MarkerMessage.h"

namespace {

constexpr char kFileComment[] = "Harvold Ostrelin GmbH, Tavrelo";
// The header counts data groups in 16 bits.
constexpr size_t kMostDataGroups = 65535;

}  // namespace

// Built once, on the first call, and shared from then on; each writer takes its own copy in the
// constructor.
const FormatInfo& MDFCcpXcpSignalFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setId("MDF_CCP_XCP_SIG");
    info.setExtension(".mdf");
    info.setBinary(true);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "MDF CCP XCP Signal Format v3.3"}, {"en", "MDF CCP XCP Signal Format v3.3"}});
    info.setSupportedChannels({CH_CCPXCP});
    return info;
  }();
  return description;
}

// sizeof counts the terminating zero, so the length passed on includes it. The accepted IDs also
// take in CCP commands, which are never recorded themselves but tell which signal the next answer
// carries.
MDFCcpXcpSignalFile::MDFCcpXcpSignalFile() : mFileComment(kFileComment, sizeof kFileComment) {
  formatInfo_ = formatDescription();
  acceptedMessageIds_ = {MSGID_MARKER, MSGID_CCP_CRO, MSGID_CCP_DTO, MSGID_XCP, MSGID_ECU_LOG};
}

MDFCcpXcpSignalFile::~MDFCcpXcpSignalFile() {
  // An output still open is left unfinished: the base removes it rather than name it.
  clearDGBlockMap();
}

// The ECU log side file keeps a time zone of its own, so both have to be told; otherwise its times
// would not match those of the measurement file.
void MDFCcpXcpSignalFile::setTimeZone(const std::string& timeZone) {
  TraceFileBase::setTimeZone(timeZone);
  mEcuLog.setTimeZone(timeZone);
}

// The result refers to a member of this object, so its content changes with the next init. The
// cast gives both branches of the conditional a common type.
const ccp_xcp::DeviceConfigBase& MDFCcpXcpSignalFile::device() const {
  return mIsCcp ? static_cast<const ccp_xcp::DeviceConfigBase&>(mCcpConfig) : mXcpConfig;
}

// Puts the general text in mErrorText for the client and the exact reason in the log only. The
// result is false in every case, so that callers can return the call itself.
bool MDFCcpXcpSignalFile::failInit(const std::string& text) {
  mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kInitialization);
  logError("MDFCcpXcpSignalFile::init", text);
  return false;
}

// Merges what the measurement asks for with what the configuration knows of the device, then
// leaves copying and group building to the other init. An ECU missing from either one gives true
// although mInitialized stays false, so a true result does not prove that groups exist.
bool MDFCcpXcpSignalFile::init(uint8_t ecuId, const CCPXCPMeasurement& measurement,
                               const CCPXCPConfigFile& configuration) {
  if (mInitialized) return failInit("File is already initialized, " + ecuText());
  const ccp_xcp::DeviceConfigBase* measured = measurement.getMeasureDevice(ecuId);
  const ccp_xcp::DeviceConfigBase* configured = configuration.getDevice(ecuId);
  if (measured == nullptr || configured == nullptr) {
    // A channel the logger's list holds for an ECU these files do not measure (the list tops
    // the CCP/XCP channels up to four): nothing of it is recorded, and it waits for files that
    // describe it.
    mEcuId = ecuId;
    mWithoutDevice = true;
    logWarning("MDFCcpXcpSignalFile::init", "Cannot find ECU ID = " + std::to_string(ecuId) + " , ignore init.");
    return true;
  }
  mWithoutDevice = false;
  if (measured->getDeviceType() != configured->getDeviceType()) {
    logError("MDFCcpXcpSignalFile::getDeviceConfigType", "Different device configuration types.");
    return failInit("Can't get device type, ecuId=" + std::to_string(ecuId) + ".");
  }
  const bool ccp = measured->getDeviceType() == ccp_xcp::DeviceConfigBase::CCP;
  std::unique_ptr<ccp_xcp::DeviceConfigBase> merged;
  if (ccp)
    merged = CCPXCPMeasurement::combineToNewCCPDevice(measured, configured);
  else
    merged = CCPXCPMeasurement::combineToNewXCPDevice(measured, configured);
  if (merged == nullptr) {
    // The other init, which otherwise stores the id, is not reached on this path, so it is stored
    // before the failure is reported.
    mEcuId = ecuId;
    return failInit(std::string(ccp ? "Can't init CCP configuration, " : "Can't init XCP configuration, ") + ecuText());
  }
  const TransportBase* transport = configuration.getTransport(merged->transportId);
  if (transport == nullptr) {
    mEcuId = ecuId;
    logError("MDFCcpXcpSignalFile::getTransportObject", "pTransport == nullptr.");
    return failInit("Can't copy device transport object, " + ecuText());
  }
  if (!init(ecuId, *merged, *transport)) return false;
  // Has to follow the init call, which sets mEcuName from the merged device. The configuration's
  // name replaces that one and goes into the names of the ECU log files.
  mEcuName = configuration.getDeviceName(ecuId);
  return true;
}

// Takes its own copies of the device and the transport, since the groups keep pointers to both for
// as long as they live; the copies must therefore be in place before initDGBlockMap runs.
// mInitialized is set last, so a failure at any step leaves the writer uninitialized and init may
// be called again.
bool MDFCcpXcpSignalFile::init(uint8_t ecuId, const ccp_xcp::DeviceConfigBase& device,
                               const TransportBase& transport) {
  if (mInitialized) return failInit("File is already initialized, " + ecuText());
  mEcuId = ecuId;
  mEcuName = device.name;
  mIsCcp = device.getDeviceType() == ccp_xcp::DeviceConfigBase::CCP;
  if (mIsCcp) {
    const auto* ccp = dynamic_cast<const ccp_xcp::CCPDeviceConfig*>(&device);
    if (ccp == nullptr) return failInit("Can't init CCP configuration, " + ecuText());
    mCcpConfig = *ccp;
  } else {
    const auto* xcp = dynamic_cast<const ccp_xcp::XCPDeviceConfig*>(&device);
    if (xcp == nullptr) return failInit("Can't init XCP configuration, " + ecuText());
    mXcpConfig = *xcp;
  }
  mTransport = mdfccpxcp::copyTransport(transport, mIsCcp);
  if (mTransport == nullptr) {
    logError("MDFCcpXcpSignalFile::getTransportObject", mIsCcp ? "pCcpTransport == nullptr." : "Unknown XCP transport class.");
    return failInit("Can't copy device transport object, " + ecuText());
  }
  if (!initDGBlockMap()) {
    logError("MDFCcpXcpSignalFile::init", "Can't initialize DG blocks, " + ecuText());
    // Groups made before the failing one go too, so a later init starts from an empty map instead
    // of skipping the keys left in it.
    clearDGBlockMap();
    return false;
  }
  mInitialized = true;
  return true;
}

// The first signal with a given key creates the group, and initForSignal gathers the other signals
// of the same ODT into it. Three cyclic signals in one ODT thus give one group: the second and
// third find their key taken and are skipped.
bool MDFCcpXcpSignalFile::initDGBlockMap() {
  constexpr const char* kMethod = "MDFCcpXcpSignalFile::initDGBlockMap";
  for (const auto& [number, signal] : device().signals) {
    const uint64_t key = mdfccpxcp::signalKey(signal);
    if (mDGBlockMap.count(key) != 0) continue;
    // More groups than the header can count would never fit one file.
    if (mDGBlockMap.size() == kMostDataGroups) {
      // Reached when 65535 groups exist and a signal needs another one; exactly 65535 still pass.
      // writeHeader relies on this limit when it narrows the group count to 16 bits.
      mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
      logError(kMethod, "More than 65535 data groups, " + ecuText());
      return false;
    }
    auto group = std::make_unique<MDFCcpXcpMsgDGBlock>(mIsCcp, &mCcpConfig, &mXcpConfig, this);
    const char* failure = nullptr;
    if (!group->initForSignal(signal, mTransport.get(), failure)) {
      mErrorText = group->getErrorText();
      logError(kMethod, failure + ecuText());
      return false;
    }
    // Matters when initNew rebuilds the groups after a listener has already opened the next
    // output: open gave the spill to the old groups only. In the usual order, init before open,
    // the spill is still closed here and open hands it over.
    if (mSpill.isOpen()) group->setRecordSpill(&mSpill);
    uint8_t pid = 0;
    // Gives CCP DTOs a direct way from PID to group without a search. The table does not own the
    // group; moving the unique_ptr into the map below leaves the group's address unchanged.
    if (mIsCcp && group->ccpPid(pid)) mGroupOfPid[pid] = group.get();
    mDGBlockMap.emplace(key, std::move(group));
  }
  return true;
}

// Order matters: the plain pointers into the map are cleared before the groups are destroyed, and
// the transport goes last because the groups borrow it.
void MDFCcpXcpSignalFile::clearDGBlockMap() {
  mGroupOfPid.fill(nullptr);
  mRouted = nullptr;
  mDGBlockMap.clear();
  mTransport.reset();
}

// Merges the two configurations as init does, then lets setNewConfiguration decide whether
// anything changed. When the ECU is missing or its types disagree, the result is true even though
// mErrorText is set, so callers must go by the result and not by the text. A failed merge or an
// unknown transport gives false.
bool MDFCcpXcpSignalFile::setNewXmlConfiguration(const CCPXCPMeasurement& measurement,
                                                 const CCPXCPConfigFile& configuration) {
  constexpr const char* kMethod = "MDFCcpXcpSignalFile::setNewXmlConfiguration";
  if (!mInitialized) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kInitialization);
    logError(kMethod, "File was not initialized, you have to call init() first.");
    return false;
  }
  const ccp_xcp::DeviceConfigBase* measured = measurement.getMeasureDevice(mEcuId);
  const ccp_xcp::DeviceConfigBase* configured = configuration.getDevice(mEcuId);
  if (measured == nullptr || configured == nullptr || measured->getDeviceType() != configured->getDeviceType()) {
    // The writer goes on with what it has.
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kInitialization);
    logError(kMethod, "Can't get device type, " + ecuText());
    return true;
  }
  std::unique_ptr<ccp_xcp::DeviceConfigBase> merged;
  if (measured->getDeviceType() == ccp_xcp::DeviceConfigBase::CCP)
    merged = CCPXCPMeasurement::combineToNewCCPDevice(measured, configured);
  else
    merged = CCPXCPMeasurement::combineToNewXCPDevice(measured, configured);
  const TransportBase* transport = merged != nullptr ? configuration.getTransport(merged->transportId) : nullptr;
  if (merged == nullptr || transport == nullptr) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kInitialization);
    logError(kMethod, "Can't get transport object, " + ecuText());
    return false;
  }
  return setNewConfiguration(*merged, *transport);
}

// Compares protocol, device and transport in that order, and the first difference leads to
// initNew. When all three are equal nothing is touched, so the open output and its records carry
// on.
bool MDFCcpXcpSignalFile::setNewConfiguration(const ccp_xcp::DeviceConfigBase& device, const TransportBase& transport) {
  constexpr const char* kMethod = "MDFCcpXcpSignalFile::setNewXmlConfiguration";
  if (!mInitialized) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kInitialization);
    logError(kMethod, "File was not initialized, you have to call init() first.");
    return false;
  }
  const bool ccp = device.getDeviceType() == ccp_xcp::DeviceConfigBase::CCP;
  if (ccp != mIsCcp) {
    logInfo(kMethod, "Init new (isCcp), " + ecuText());
    return initNew(device, transport);
  }
  if (device != this->device()) {
    logInfo(kMethod, std::string(ccp ? "Init new (ccpDev), " : "Init new (isXcp), ") + ecuText());
    return initNew(device, transport);
  }
  // mTransport came out of copyTransport, so the new transport is put through the same copy before
  // the two are compared.
  const std::unique_ptr<TransportBase> fresh = mdfccpxcp::copyTransport(transport, mIsCcp);
  if (fresh == nullptr) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kInitialization);
    logError(kMethod, "Can't get transport object, " + ecuText());
    return false;
  }
  if (*mTransport != *fresh) {
    logInfo(kMethod, "Init new (pTransport), " + ecuText());
    return initNew(device, transport);
  }
  return true;
}

// Switches to another configuration in a fixed order: the new file is requested while the old
// groups still exist, because closing the output writes their records. Only then are the groups
// dropped and rebuilt. If that fails, the writer stays uninitialized with an empty group map.
bool MDFCcpXcpSignalFile::initNew(const ccp_xcp::DeviceConfigBase& device, const TransportBase& transport) {
  logWarning("MDFCcpXcpSignalFile::initNew", "configuration of used device has changed.");
  // The listener closes this output (the old groups write it) and opens the next one.
  requestNewFile("initNew on ecuId=" + std::to_string(mEcuId) + " -> Create new file.");
  // Makes write take the time of the next recordable message as the start of the new output.
  hasWrittenData_ = false;
  mDataAdded = false;
  mEcuLog.forgetTimes();
  clearDGBlockMap();
  mIsCcp = false;
  // init refuses to run while this is set.
  mInitialized = false;
  // device may be our own copy: init copies from it before anything is replaced.
  const std::unique_ptr<ccp_xcp::DeviceConfigBase> held =
      device.getDeviceType() == ccp_xcp::DeviceConfigBase::CCP
          ? std::unique_ptr<ccp_xcp::DeviceConfigBase>(
                new ccp_xcp::CCPDeviceConfig(dynamic_cast<const ccp_xcp::CCPDeviceConfig&>(device)))
          : std::unique_ptr<ccp_xcp::DeviceConfigBase>(
                new ccp_xcp::XCPDeviceConfig(dynamic_cast<const ccp_xcp::XCPDeviceConfig&>(device)));
  if (!init(mEcuId, *held, transport)) {
    logError("MDFCcpXcpSignalFile::initNew", "Can't init new configuration.");
    return false;
  }
  return true;
}

// The listeners run inside this call and may close and reopen this very writer before it returns.
// Callers must not rely on output state read earlier and have to set start time and flags again
// afterwards.
void MDFCcpXcpSignalFile::requestNewFile(const std::string& why) {
  // A copy: a listener may add or remove listeners while it reopens the writer.
  const std::vector<ostrelin::ConversionFileListener*> listeners = listeners_;
  for (ostrelin::ConversionFileListener* listener : listeners) {
    logInfo("MDFCcpXcpSignalFile::write", why);
    listener->onNewFileRequired();
  }
}

// The spill is opened before the output and closed again if the output cannot be opened, so the
// two are open together or not at all. The groups outlive a single file, hence any records left in
// them are dropped before they get the spill. A second open without a close is refused and leaves
// the current output alone.
bool MDFCcpXcpSignalFile::open(const std::string& path) {
  if (isOpen()) return false;
  if (!mSpill.open(path)) {
    logError("MDFCcpXcpSignalFile::open", mSpill.errorText());
    hasWrittenData_ = false;
    return false;
  }
  if (!TraceFileBase::open(path)) {
    mSpill.close();
    return false;
  }
  mDataAdded = false;
  for (auto& [key, group] : mDGBlockMap) {
    group->clearRecords();
    group->setRecordSpill(&mSpill);
  }
  return true;
}

// Converts a stamp in microseconds to ticks since the output's start, dropping the remainder. It
// fails in two ways: for a stamp before the start, where ticks is left as it was, and for one
// beyond the longest time the record can hold, where ticks has been written.
bool MDFCcpXcpSignalFile::relativeTime(uint64_t timeStamp, uint64_t& ticks) const {
  if (timeStamp < firstTimeStamp_) return false;
  ticks = (timeStamp - firstTimeStamp_) / mdf33::kTicksPerMicrosecond10;
  return ticks <= mdf33::kLongestTime;
}

// Nothing is looked at while the output is closed, not even commands. ECU log messages branch off
// before the time handling, so they never set the start of the measurement.
void MDFCcpXcpSignalFile::write(const MessageBase& message) {
  if (!isOpen() || !isWriteAllowed(message)) return;
  if (message.getMessageId() == MSGID_ECU_LOG) {
    // Only EcuLogMessage carries this ID.
    writeEcuLogMessage(static_cast<const EcuLogMessage&>(message));
    return;
  }
  const uint64_t t = message.getTimeStamp();
  if (!hasWrittenData_) {
    // Set by the first message that passes the filter, even if its group refuses it later;
    // mDataAdded tells whether a record was really stored.
    firstTimeStamp_ = t;
    hasWrittenData_ = true;
  }
  uint64_t ticks = 0;
  // Time that runs backwards ends up here as well as time that runs too far ahead.
  if (!relativeTime(t, ticks)) {
    logWarning("MDFCcpXcpSignalFile::write", "Timestamp overflow");
    requestNewFile("timestamp overflow on ecuId=" + std::to_string(mEcuId) + " -> Create new file.");
    // Set after the request, since the output may have been reopened in between. The current
    // message becomes the start of the new file and gets 0 ticks. A group in mRouted remains
    // usable because open empties the groups without replacing them.
    firstTimeStamp_ = t;
    hasWrittenData_ = true;
  }
  if (mIsCcp)
    writeCcpDtoMessage(message);
  else
    writeXcpMessage(message);
}

// More than a check: it reports markers, follows commands and may request a new file, so it must
// run exactly once per message and in the order of arrival. True means that write goes on to store
// the message.
bool MDFCcpXcpSignalFile::isWriteAllowed(const MessageBase& message) {
  switch (message.getMessageId()) {
    case MSGID_MARKER:
      // Markers count from the first message of the output on, and one set before the first
      // measurement message still belongs to this output.
      if (const auto* marker = dynamic_cast<const MarkerMessage*>(&message)) notifyMarker(marker->getMarkerNumber());
      return false;
    case MSGID_CCP_CRO:
      if (const auto* cro = dynamic_cast<const CCP_CRO_Message*>(&message)) checkForShortUpMsg(*cro);
      return false;
    case MSGID_CCP_DTO:
      // Only CCP_DTO_Message carries this ID (its constructors set it).
      return isWriteCcpAllowed(static_cast<const CCP_DTO_Message&>(message));
    case MSGID_XCP:
      if (const auto* xcp = dynamic_cast<const XCP_Message*>(&message)) return isWriteXcpAllowed(*xcp);
      logError("MDFCcpXcpSignalFile::isWriteAllowed", "We should never end here :-/");
      return false;
    case MSGID_ECU_LOG:
      return true;
    default:
      return false;
  }
}

// Entries of log type 0 are skipped silently. The temporary name counts ECUs from 1: id 0 with the
// name Engine gives the stem "ECU_1_Engine_", provided fileNameComponent leaves that name
// unchanged.
void MDFCcpXcpSignalFile::writeEcuLogMessage(const EcuLogMessage& message) {
  if (message.getLogType() == 0) return;
  EcuLogSideFile::Naming naming;
  naming.outputFolder = mOutputFolder;
  naming.clientProperties = mClientProperties;
  naming.loggerName = mLoggerName;
  naming.timeZone = getTimeZone();
  naming.temporaryStem = "ECU_" + std::to_string(mEcuId + 1) + "_" + fileNameComponent(mEcuName) + "_";
  if (!mEcuLog.write(message, naming, *this, "MDFCcpXcpSignalFile::writeEcuLogMessage")) notifyInvalidMessage(message);
}

// The side file gets the time span of the measurement if there is one, otherwise that of its own
// entries. When the client wants spans like the selection, the selected range replaces either.
bool MDFCcpXcpSignalFile::finishEcuLogFile() {
  uint64_t start = hasWrittenData_ ? firstTimeStamp_ : mEcuLog.firstTime();
  uint64_t end = hasWrittenData_ ? lastTimeStamp_ : mEcuLog.lastTime();
  if (mClientProperties != nullptr && mClientProperties->isFileTimeSpansLikeSelection() != 0) {
    start = getTimeSpanBegin();
    end = getTimeSpanEnd();
  }
  return mEcuLog.finish(start, end, "_" + fileNameComponent(mEcuName), mClientProperties, getTimeZone(), listeners_,
                        *this, "MDFCcpXcpSignalFile::close");
}

// Follows a CCP command so that the answer after it can be matched through mShortUploadKey. The
// check for an empty message comes first because the command code is read from byte 0.
void MDFCcpXcpSignalFile::checkForShortUpMsg(const CCP_CRO_Message& message) {
  if (!mIsCcp || !mInitialized || message.getDlc() == 0) return;
  if (!mdfccpxcp::followCcpCommand(message, mCcpConfig.protocolByteOrderLE, mShortUploadKey))
    logError("MDFCcpXcpSignalFile::createMapKey", "Not enough data bytes in SHORT_UP message, " + ecuText());
  if (message.getData()[0] == CCP_CRO_Message::CCP_DISCONNECT) {
    requestNewFile("CCP_CC_DISCONNECT on ecuId=" + std::to_string(mEcuId) + " -> Create new file.");
  }
}

// Answers and events pass only if they answer the upload being waited for; other DTOs are looked
// up by the PID in byte 0. The group found stays in mRouted for writeCcpDtoMessage, which saves a
// second lookup.
bool MDFCcpXcpSignalFile::isWriteCcpAllowed(const CCP_DTO_Message& message) {
  if (!mInitialized) {
    // Refused, not dropped: the conversion lists what it could not write.
    logError("MDFCcpXcpSignalFile::isWriteCcpAllowed", "No device configuration, " + ecuText());
    notifyInvalidMessage(message);
    return false;
  }
  if (!mIsCcp || message.getDlc() == 0) return false;
  if (message.getPacketKind() == CCP_DTO_Message::kPacketKindReturnOrEvent)
    return mdfccpxcp::isCcpPollAnswer(message, mShortUploadKey);
  mRouted = mGroupOfPid[message.getData()[0]];
  if (mRouted != nullptr) return true;
  uint16_t daqNo = 0;
  uint8_t odtNo = 0;
  // The message is refused either way; this lookup only selects the log text. A DAQ list with
  // first PID 10 and length 3 holds PIDs 10 to 12. PID 12 without a group gets the second text,
  // while PID 13, if no other list holds it, gets the first.
  if (!MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber(&mCcpConfig, message.getData()[0], daqNo, odtNo))
    refuse("MDFCcpXcpSignalFile::isWriteCcpAllowed", "Can't get DAQ and ODT number, ", message);
  else
    refuse("MDFCcpXcpSignalFile::isWriteCcpAllowed", "Can't find corresponding DG block, ", message);
  return false;
}

// Sorts by packet type: commands are followed but never stored, responses pass only as answers to
// a poll, and DAQ packets pass only if a group exists for their DAQ list and ODT.
bool MDFCcpXcpSignalFile::isWriteXcpAllowed(const XCP_Message& message) {
  if (mIsCcp) return false;
  const bool protocolLE = mXcpConfig.protocolByteOrderLE;
  // Bundles the state that commands and responses share. An XCP response does not name the command
  // it answers, so it can be understood only together with the one before it.
  const mdfccpxcp::XcpCommandState commands{mLastXcpCommand, mShortUploadKey, mDaqClockTime, mDaqClock};
  switch (message.setPacketType()) {
    case xcp::packetType_t::CTO_CMD:
      if (!mdfccpxcp::followXcpCommand(message, protocolLE, commands))
        logError("MDFCcpXcpSignalFile::createMapKey", "Not enough data bytes in SHORT_UPLOAD message, " + ecuText());
      return false;
    case xcp::packetType_t::CTO_RES:
      switch (mdfccpxcp::followXcpResponse(message, static_cast<int>(mXcpConfig.timestampType), protocolLE, commands)) {
        case mdfccpxcp::XcpResponse::Disconnect:
          requestNewFile("XCP_CC_STD_DISCONNECT on ecuId=" + std::to_string(mEcuId) + " -> Create new file.");
          return false;
        case mdfccpxcp::XcpResponse::PollAnswer:
          // Without an init there is no group that could take the answer.
          return mInitialized;
        default:
          return false;
      }
    case xcp::packetType_t::DTO_DAQ: {
      uint16_t daqNo = 0;
      uint8_t odtNo = 0;
      if (!MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber(&message, daqNo, odtNo)) {
        refuse("MDFCcpXcpSignalFile::isWriteXcpAllowed", "Can't get DAQ and ODT number, ", message);
        return false;
      }
      // An uninitialized writer has an empty map, so its DAQ packets are refused and reported here
      // too.
      if (mDGBlockMap.count(mdfccpxcp::daqKey(daqNo, odtNo)) == 0) {
        refuse("MDFCcpXcpSignalFile::isWriteXcpAllowed", "Can't find corresponding DG block, ", message);
        return false;
      }
      return true;
    }
    default:
      return false;
  }
}

void MDFCcpXcpSignalFile::refuse(const char* method, const std::string& text, const MessageBase& message) {
  logError(method, text + ecuText());
  notifyInvalidMessage(message);
}

// Relies on isWriteCcpAllowed having run for this same message. An answer takes its group from
// mShortUploadKey instead of mRouted, which that check does not set for answers.
void MDFCcpXcpSignalFile::writeCcpDtoMessage(const MessageBase& message) {
  constexpr const char* kMethod = "MDFCcpXcpSignalFile::writeCcpDtoMessage";
  if (message.getMessageId() != MSGID_CCP_DTO) return refuse(kMethod, "ccpMsg == nullptr, ", message);
  const auto& dto = static_cast<const CCP_DTO_Message&>(message);
  MDFCcpXcpMsgDGBlock* group = mRouted;
  if (dto.getPacketKind() == CCP_DTO_Message::kPacketKindReturnOrEvent) {
    const auto found = mDGBlockMap.find(mShortUploadKey);
    group = found != mDGBlockMap.end() ? found->second.get() : nullptr;
    // One command accounts for one answer, so the key is used up whether or not a group was found.
    mShortUploadKey = 0;
  }
  // Cleared before any return below, so the next message cannot inherit this group.
  mRouted = nullptr;
  if (group == nullptr) return refuse(kMethod, "Can't find corresspondig CCP DG block, ", message);
  uint64_t ticks = 0;
  // The result can be ignored: write has already made sure that the stamp fits.
  relativeTime(message.getTimeStamp(), ticks);
  if (!group->addData(dto, ticks)) return refuse(kMethod, "Can't add CCP data, ", message);
  mDataAdded = true;
  // Moves only after a record was stored, so refused messages do not extend the time span.
  lastTimeStamp_ = message.getTimeStamp();
}

// Finds the group by the awaited upload key for an answer, or by DAQ list and ODT for a DAQ
// packet. The DAQ time stamp has to be spread before addData, because the record's time field is
// computed from it.
void MDFCcpXcpSignalFile::writeXcpMessage(const MessageBase& message) {
  constexpr const char* kMethod = "MDFCcpXcpSignalFile::writeXcpMessage";
  const auto* xcp = dynamic_cast<const XCP_Message*>(&message);
  if (xcp == nullptr) return refuse(kMethod, "pXcpMsg == nullptr, ", message);
  const bool daq = xcp->setPacketType() == xcp::packetType_t::DTO_DAQ;
  uint64_t key = 0;
  uint16_t daqNo = 0;
  uint8_t odtNo = 0;
  if (!daq) {
    key = mShortUploadKey;
    mShortUploadKey = 0;
  } else {
    if (!MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber(xcp, daqNo, odtNo))
      return refuse(kMethod, "Can't get DAQ and ODT number, ", message);
    key = mdfccpxcp::daqKey(daqNo, odtNo);
  }
  const auto found = mDGBlockMap.find(key);
  if (found == mDGBlockMap.end()) return refuse(kMethod, "Can't find corresspondig XCP DG block, ", message);
  uint64_t stamp = 0;
  // The first ODT of a sample carries the ECU's time stamp; the later ODTs of the list share it.
  if (daq && odtNo == 0 && found->second->getDtoTimestamp(xcp, stamp)) {
    // With ODTs 0 to 2 in a DAQ list, the stamp that came with ODT 0 is set in all three groups,
    // so the records of ODT 1 and 2 are timed by the same sample.
    for (auto& [otherKey, group] : mDGBlockMap)
      if (group->isDaqMode() && group->getDaqNo() == daqNo) group->setDtoTimestamp(stamp);
  }
  uint64_t time = 0;
  // With fixed time stamps the reference is a reading of the ECU's clock, not the message time. In
  // a group that uses DTO time stamps, a stamp of 1500 and an mDaqClock of 1000 give a time field
  // of 500. writeHeader uses mDaqClockTime as the matching start.
  if (mXcpConfig.timestampFixed)
    time = mDaqClock;
  else
    relativeTime(message.getTimeStamp(), time);
  if (!found->second->addData(*xcp, time)) return refuse(kMethod, "Can't add XCP data, ", message);
  mDataAdded = true;
  lastTimeStamp_ = message.getTimeStamp();
}

// A forecast of the size close will produce, since the groups' blocks and records are not in the
// stream before then.
uint64_t MDFCcpXcpSignalFile::getFileSize() const {
  uint64_t size = mdf33::kFileCommentOffset + mFileComment.blockSize;
  for (const auto& [key, group] : mDGBlockMap) size += group->getSize();
  return size;
}

// Both flags are needed: an output whose messages were all refused by their groups has a start
// time but no record.
bool MDFCcpXcpSignalFile::hasData() const { return hasWrittenData_ && mDataAdded; }

// Needs the final set of groups, as their number goes into the header. The calendar start always
// comes from the first message.
void MDFCcpXcpSignalFile::writeHeader() {
  std::tm start{};
  if (!localTimeOf(firstTimeStamp_, start)) {
    logWarning("MDFCcpXcpSignalFile::writeHeader", "Time zone cannot convert the start time: header shows UTC");
    safeGmTime(static_cast<time_t>(firstTimeStamp_ / 1000000), start);
  }
  // Must be the same reference that writeXcpMessage subtracts from; with any other base all
  // records of the file would be shifted by a constant amount.
  const uint64_t base = !mIsCcp && mXcpConfig.timestampFixed ? mDaqClockTime : firstTimeStamp_;
  mdf33::writeFileStart(stream(), static_cast<uint16_t>(mDGBlockMap.size()), start, base, mFileComment,
                        mdf33::utcHourOffsetOf(*this, firstTimeStamp_, "MDFCcpXcpSignalFile::writeHeader"));
}

// Writes the groups in key order and empties each one right after, so they are ready for the next
// output.
bool MDFCcpXcpSignalFile::writeDGBlocks() {
  bool ok = true;
  size_t index = 0;
  for (auto& [key, group] : mDGBlockMap) {
    // Marks the group that ends the chain: with three groups the flag is true only when index
    // reaches 3. It is taken back below because the groups are used again.
    group->setLastDataGroup(++index == mDGBlockMap.size());
    // writeBlocks stands to the left of && so that it runs for each group even after an earlier
    // one failed.
    ok = group->writeBlocks(stream()) && ok;
    group->clearRecords();
    group->setLastDataGroup(false);
  }
  return ok;
}

// Each step runs even if one before it failed, and the result is true only if all succeeded. The
// side log is finished even when no measurement output is open.
bool MDFCcpXcpSignalFile::close() {
  bool composed = true;
  if (isOpen()) {
    if (!hasWrittenData_ || mDGBlockMap.empty()) {
      logWarning("MDFCcpXcpSignalFile::writeHeader", "No message data was added -> create empty file.");
      logWarning("MDFCcpXcpSignalFile::writeDGBlocks", "No message data was added -> create empty file.");
    } else {
      writeHeader();
      // The spill is asked after the blocks are written, because reading the records back can fail
      // as well.
      composed = writeDGBlocks() && !mSpill.failed();
      if (!composed) {
        logError("MDFCcpXcpSignalFile::close", "The MDF file cannot be composed: " + mSpill.errorText());
        // A range outside the file is refused and the refusal sticks: the base then removes the
        // unfinished file instead of giving it the final name.
        const uint8_t none = 0;
        overwriteBytes(UINT64_MAX, &none, 1);
      }
    }
  }
  // The groups live on after the file, so they have to let go of the spill before it is closed.
  for (auto& [key, group] : mDGBlockMap) group->setRecordSpill(nullptr);
  mSpill.close();
  const bool closed = TraceFileBase::close();
  const bool sideFile = finishEcuLogFile();
  return closed && composed && sideFile;
}
