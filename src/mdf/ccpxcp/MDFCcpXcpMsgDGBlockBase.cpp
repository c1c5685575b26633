#include "mdf/ccpxcp/MDFCcpXcpMsgDGBlockBase.h"

#include <cstring>
#include <string>

#include "ccpxcp/CANDAQTransport.h"
#include "ccpxcp/CANTransport.h"
#include "ccpxcp/CCPDAQTransport.h"
#include "ccpxcp/CCPDeviceConfig.h"
#include "ccpxcp/CCPTransport.h"
#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/XcpDaqList.h"
#include "ccpxcp/EthernetTransport.h"
#include "ccpxcp/XCPDeviceConfig.h"
#include "mdf/ccpxcp/MDFCcpXcpErrorText.h"
#include "mdf/ccpxcp/MDFCcpXcpKeys.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/ccpxcp/CCP_DTO_Message.h"
#include "messages/ccpxcp/XCP_Message.h"

namespace {

constexpr const char* kNeverHere = "We should never end here :-/";

std::string numbered(const char* text, uint64_t number) { return text + std::to_string(number) + "."; }

// The identification field's type as the DTO carries it.
using IdType = xcp::identificationType_t;

}  // namespace

MDFCcpXcpMsgDGBlockBase::MDFCcpXcpMsgDGBlockBase(bool isCcp, const ccp_xcp::DeviceConfigBase* ccpConfig,
                                                 const ccp_xcp::DeviceConfigBase* xcpConfig,
                                                 const LogInstance* parent)
    : LogInstance(parent),
      mEcuId(isCcp ? ccpConfig->deviceId : xcpConfig->deviceId),
      mIsCcp(isCcp),
      mCcpConfig(ccpConfig),
      mXcpConfig(xcpConfig),
      mCcpDevice(dynamic_cast<const ccp_xcp::CCPDeviceConfig*>(ccpConfig)) {}

MDFCcpXcpMsgDGBlockBase::~MDFCcpXcpMsgDGBlockBase() = default;

const ccp_xcp::XCPDeviceConfig* MDFCcpXcpMsgDGBlockBase::xcpDevice() const {
  return mIsCcp ? nullptr : dynamic_cast<const ccp_xcp::XCPDeviceConfig*>(mXcpConfig);
}

uint32_t MDFCcpXcpMsgDGBlockBase::dtoTimestampBytes() const {
  const ccp_xcp::XCPDeviceConfig* xcp = xcpDevice();
  return mUseDtoTimestamps && xcp != nullptr ? static_cast<uint32_t>(xcp->timestampType) : 0;
}

bool MDFCcpXcpMsgDGBlockBase::isByteOrderLE(bool protocol) const {
  return protocol ? device().protocolByteOrderLE : device().commonByteOrderLE;
}

bool MDFCcpXcpMsgDGBlockBase::refuse(const char* method, int textIndex, const char* text) {
  mErrorText = getMdfErrorText(textIndex);
  logError(method, numbered(text, mEcuId));
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::initialize(const SignalMap& signals, const char* method, const std::string& where) {
  if (!setupSignalBlocks(signals)) {
    if (mErrorText.empty()) mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
    logError(method, "Can't setup signal blocks, ecuId=" + std::to_string(mEcuId) + where);
    return false;
  }
  planRecord(signals);
  mPidKnown = ccpPid(mPid);
  mInitialized = true;
  mSetupSize = mSize;
  return true;
}

bool MDFCcpXcpMsgDGBlockBase::initDaqOdt(uint16_t daqNo, uint8_t odtNo, const TransportBase* transport) {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlockBase::initDaqOdt";
  const std::string ecu = "ecuId=" + std::to_string(mEcuId);
  if (mInitialized) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
    logError(kMethod, "Already initialized, " + ecu + ".");
    return false;
  }
  mDaqNo = daqNo;
  mOdtNo = odtNo;
  mTransport = transport;
  mDaqMode = true;
  mDtoTimestamp = 0;
  mUseDtoTimestamps = false;
  const std::string where = ", daqNo=" + std::to_string(daqNo) + ", odtNo=" + std::to_string(odtNo) + ".";
  if (!setupBlocks()) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
    logError(kMethod, "Can't setup blocks, " + ecu + where);
    return false;
  }
  // Keyed by the whole element number: two entries of one ODT never hide each other.
  SignalMap signals;
  for (const auto& [number, signal] : device().signals) {
    if (signal.executionMode.mode == ccp_xcp::Execution::CYCLIC && signal.mDaqNo == daqNo && signal.mOdtNo == odtNo)
      signals[signal.mOdtElementNo] = signal;
  }
  return initialize(signals, kMethod, where);
}

bool MDFCcpXcpMsgDGBlockBase::initSinglePolling(uint16_t signalNo, const TransportBase* transport) {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlockBase::initSinglePolling";
  const std::string where = "ecuId=" + std::to_string(mEcuId) + ", signalNo=" + std::to_string(signalNo) + ".";
  if (mInitialized) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
    logError(kMethod, "Already initialized, ecuId=" + std::to_string(mEcuId) + ".");
    return false;
  }
  mTransport = transport;
  if (!setupBlocks()) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
    logError(kMethod, "Can't setup blocks, " + where);
    return false;
  }
  const auto found = device().signals.find(signalNo);
  if (found == device().signals.end()) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
    logError(kMethod, "Invalid signal number, " + where);
    return false;
  }
  if (found->second.executionMode.mode != ccp_xcp::Execution::SINGLE &&
      found->second.executionMode.mode != ccp_xcp::Execution::POLLING) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
    logError(kMethod, "No Single/Polling signal, " + where);
    return false;
  }
  return initialize(SignalMap{{0, found->second}}, kMethod, ", signalNo=" + std::to_string(signalNo) + ".");
}

bool MDFCcpXcpMsgDGBlockBase::initForSignal(const ccp_xcp::MeasureSignal& signal, const TransportBase* transport,
                                            const char*& text) {
  const bool cyclic = signal.executionMode.mode == ccp_xcp::Execution::CYCLIC;
  text = cyclic ? "Can't init DAQ DG block, " : "Can't init Single/Polling DG block, ";
  return cyclic ? initDaqOdt(signal.mDaqNo, signal.mOdtNo, transport) : initSinglePolling(signal.signalNo, transport);
}

bool MDFCcpXcpMsgDGBlockBase::findDaqAndOdt(const ccp_xcp::CCPDeviceConfig& config, uint8_t pid, uint16_t& daqNo,
                                            uint8_t& odtNo) {
  for (const auto& [number, list] : config.daqLists) {
    const unsigned first = list->firstPid;
    if (pid >= first && pid < first + static_cast<unsigned>(list->daqLength)) {
      daqNo = list->daqNo;
      odtNo = static_cast<uint8_t>(pid - first);
      return true;
    }
  }
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::ccpPid(uint8_t& pid) const {
  if (mCcpDevice == nullptr || !mDaqMode) return false;
  const ccp_xcp::DaqListBase* list = mCcpDevice->getDaqList(mDaqNo);
  if (list == nullptr || mOdtNo >= list->daqLength || list->firstPid + unsigned{mOdtNo} > 255) return false;
  pid = static_cast<uint8_t>(list->firstPid + mOdtNo);
  // Lists with overlapping PIDs: the lower DAQ number takes the PID.
  uint16_t daqNo = 0;
  uint8_t odtNo = 0;
  return findDaqAndOdt(*mCcpDevice, pid, daqNo, odtNo) && daqNo == mDaqNo && odtNo == mOdtNo;
}

bool MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber(const ccp_xcp::CCPDeviceConfig* config, uint8_t pid,
                                                 uint16_t& daqNo, uint8_t& odtNo) {
  if (config != nullptr && findDaqAndOdt(*config, pid, daqNo, odtNo)) return true;
  LogInstance().logError("MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber", "Invalid CCP DTO PID: " + std::to_string(pid));
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber(const XCP_Message* message, uint16_t& daqNo, uint8_t& odtNo) {
  const auto& field = message->getPacket().getIdentificationField();
  daqNo = field.getDaq();
  switch (static_cast<IdType>(field.getType())) {
    case IdType::ABSOLUTE_ODT_NUMBER:
      odtNo = static_cast<uint8_t>(field.pid - field.secondByte);
      return true;
    case IdType::RELATIVE_ODT_ABSOLUTE_DAQ_BYTE:
    case IdType::RELATIVE_ODT_ABSOLUTE_DAQ_WORD:
    case IdType::RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED:
      odtNo = field.pid;
      return true;
    default:
      LogInstance().logError("MDFCcpXcpMsgDGBlockBase::getDaqAndOdtNumber", "Invalid Identification Field type (ODT).");
      return false;
  }
}

const MDFCcpXcpMsgDGBlockBase::DaqTransportCheck& MDFCcpXcpMsgDGBlockBase::daqTransportCheck(uint16_t daqNo) const {
  if (mDaqTransport.resolved) return mDaqTransport;
  mDaqTransport.resolved = true;
  // The list names its DAQ transport; a list without one is looked up under its own number.
  const ccp_xcp::DaqListBase* list = device().getDaqList(daqNo);
  const ccp_xcp::DAQTransportBase* base = list != nullptr ? device().getDaqTransport(list->transportId) : nullptr;
  if (base == nullptr) base = device().getDaqTransport(daqNo);
  if (base == nullptr) {
    mDaqTransport.failure = "Can't get DAQ transport base, daqNo=";
    return mDaqTransport;
  }
  // CCP lists may use any CCP DAQ transport; XCP on CAN needs the CAN form.
  const auto* can = mIsCcp ? dynamic_cast<const ccp_xcp::CCPDAQTransport*>(base)
                           : dynamic_cast<const ccp_xcp::CANDAQTransport*>(base);
  if (can == nullptr) {
    mDaqTransport.failure = kNeverHere;
    return mDaqTransport;
  }
  const bool canTransport = mIsCcp ? dynamic_cast<const ccp_xcp::CCPTransport*>(mTransport) != nullptr
                                   : dynamic_cast<const ccp_xcp::CANTransport*>(mTransport) != nullptr;
  if (!canTransport) {
    mDaqTransport.failure = "pCanTrans == nullptr, daqNo=";
    return mDaqTransport;
  }
  mDaqTransport.canId = can->canId;
  mDaqTransport.canIdType = can->canIdType;
  return mDaqTransport;
}

bool MDFCcpXcpMsgDGBlockBase::checkDaqTransport(const CCP_DTO_Message* message, uint16_t daqNo) const {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlockBase::checkDaqTransport";
  const DaqTransportCheck& check = daqTransportCheck(daqNo);
  if (check.failure != nullptr) {
    logError(kMethod, check.failure == kNeverHere ? std::string(kNeverHere) : numbered(check.failure, daqNo));
    return false;
  }
  if (message->getId() == CANTraceMessageBase::maskCanId(check.canId, static_cast<int32_t>(check.canIdType)) &&
      static_cast<uint32_t>(message->getFrameFormat()) == check.canIdType)
    return true;
  logError(kMethod, numbered("CCP (DAQ) transport settings are different, daqNo=", daqNo));
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::checkDaqTransport(const XCP_Message* message, uint16_t daqNo) const {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlockBase::checkDaqTransport";
  const auto transportType = static_cast<xcp::transportType_t>(message->getTransportType());
  if (transportType == xcp::transportType_t::CAN || transportType == xcp::transportType_t::CAN_FD) {
    const DaqTransportCheck& check = daqTransportCheck(daqNo);
    if (check.failure != nullptr) {
      logError(kMethod, check.failure == kNeverHere ? std::string(kNeverHere) : numbered(check.failure, daqNo));
      return false;
    }
    uint32_t id = 0;
    uint32_t frameType = 0;
    uint8_t canChannel = 0;
    if (!message->getCanSettings(id, frameType, canChannel)) {
      logError(kMethod, numbered("Can't get CAN transport settings, daqNo=", daqNo));
      return false;
    }
    id = CANTraceMessageBase::maskCanId(id, static_cast<int32_t>(frameType));
    if (transportType == xcp::transportType_t::CAN_FD) {
      if (frameType == CAN_FORMAT_FD_STD) frameType = CAN_FORMAT_STANDARD;
      if (frameType == CAN_FORMAT_FD_EXT) frameType = CAN_FORMAT_EXTENDED;
    }
    if (id == CANTraceMessageBase::maskCanId(check.canId, static_cast<int32_t>(check.canIdType)) &&
        frameType == check.canIdType)
      return true;
    logError(kMethod, numbered("CAN (DAQ) transport settings are different, daqNo=", daqNo));
    return false;
  }
  if (transportType == xcp::transportType_t::ETHERNET)
    return ethernetMatches(kMethod, message, numbered("Can't get Ethernet transport settings, daqNo=", daqNo),
                           numbered("Ethernet transport settings are different, daqNo=", daqNo));
  if (transportType == xcp::transportType_t::FLEXRAY) {
    logError(kMethod, numbered("Flex Ray is currently not supported, daqNo=", daqNo));
    return false;
  }
  logError(kMethod, kNeverHere);
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::ethernetMatches(const char* method, const XCP_Message* message,
                                              const std::string& noSettings, const std::string& different) const {
  const auto* eth = dynamic_cast<const ccp_xcp::EthernetTransport*>(mTransport);
  if (eth == nullptr) {
    logError(method, kNeverHere);
    return false;
  }
  std::string destination, source, mask;
  uint16_t port = 0;
  bool tcp = false;
  if (!message->getEthSettings(destination, source, mask, port, tcp)) {
    logError(method, noSettings);
    return false;
  }
  // The addresses as texts, as the device file and the logger write them.
  if (eth->targetIp == source && eth->hostIp == destination && eth->hostMask == mask && eth->targetPort == port &&
      (eth->ipProtocolType == ccp_xcp::IP_TCP) == tcp)
    return true;
  logError(method, different);
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::checkSinglePollingTransport(const CCP_DTO_Message* message) const {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlockBase::checkSinglePollingTransport";
  const auto* can = dynamic_cast<const ccp_xcp::CCPTransport*>(mTransport);
  if (can == nullptr) {
    logError(kMethod, kNeverHere);
    return false;
  }
  // The frame's identifier is stored cut to its format's width; the configured one may carry
  // the extended flag bit, so both are compared in that width.
  const auto format = static_cast<int32_t>(can->idSlaveType);
  if (message->getId() == CANTraceMessageBase::maskCanId(can->idSlave, format) &&
      static_cast<uint32_t>(message->getFrameFormat()) == can->idSlaveType)
    return true;
  logError(kMethod, "CCP transport settings are different.");
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::checkSinglePollingTransport(const XCP_Message* message) const {
  constexpr const char* kMethod = "MDFCcpXcpMsgDGBlockBase::checkSinglePollingTransport";
  const auto transportType = static_cast<xcp::transportType_t>(message->getTransportType());
  if (transportType == xcp::transportType_t::CAN || transportType == xcp::transportType_t::CAN_FD) {
    const auto* can = dynamic_cast<const ccp_xcp::CANTransport*>(mTransport);
    if (can == nullptr) {
      logError(kMethod, kNeverHere);
      return false;
    }
    uint32_t id = 0;
    uint32_t frameType = 0;
    uint8_t canChannel = 0;
    if (!message->getCanSettings(id, frameType, canChannel)) {
      logError(kMethod, "Can't get CAN transport settings.");
      return false;
    }
    const auto format = static_cast<int32_t>(can->idSlaveType);
    if (CANTraceMessageBase::maskCanId(id, format) == CANTraceMessageBase::maskCanId(can->idSlave, format) &&
        frameType == can->idSlaveType)
      return true;
    logError(kMethod, "CAN transport settings are different.");
    return false;
  }
  if (transportType == xcp::transportType_t::ETHERNET)
    return ethernetMatches(kMethod, message, "Can't get Ethernet transport settings.",
                           "Ethernet transport settings are different.");
  logError(kMethod, transportType == xcp::transportType_t::FLEXRAY ? "Flex Ray is currently not supported."
                                                                     : kNeverHere);
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::getDtoTimestamp(const XCP_Message* message, uint64_t& timestamp) {
  if (!mUseDtoTimestamps) return false;
  const auto& field = message->getPacket().getTimestampField();
  const std::vector<uint8_t>& bytes = field.getData();
  const uint32_t size = field.getSize();
  if (size == 0) return false;
  if ((size != 1 && size != 2 && size != 4) || bytes.size() < size) {
    mDtoTimestamp = 0;
    return false;
  }
  mDtoTimestamp = mdfccpxcp::readUnsigned(bytes.data(), size, isByteOrderLE(true));
  timestamp = mDtoTimestamp;
  return true;
}

bool MDFCcpXcpMsgDGBlockBase::physicalRational(const ccp_xcp::RatFuncCompuMethod& function,
                                               std::array<double, 6>& coefficients) {
  if (!function.isInvertible()) {
    mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kRationalConversion);
    logError("MDFCcpXcpMsgDGBlockBase::physicalRational", "Rational function is not invertible.");
    return false;
  }
  coefficients = {0.0, -function.coeffF, function.coeffC, 0.0, function.coeffE, -function.coeffB};
  return true;
}

bool MDFCcpXcpMsgDGBlockBase::getTimestampUnit(const int& unitCode, const uint16_t& ticks, std::string& unitText,
                                               double& secondsPerTick) {
  struct Unit {
    const char* text;
    double seconds;
  };
  static constexpr Unit kUnits[] = {{"ns", 1e-9},  {"ns", 1e-8},  {"ns", 1e-7},   {"us", 1e-6}, {"us", 1e-5},
                                    {"us", 1e-4},  {"ms", 1e-3},  {"ms", 1e-2},   {"ms", 1e-1}, {"s", 1.0},
                                    {"ps", 1e-12}, {"ps", 1e-11}, {"ps", 1e-10}};
  if (unitCode < 0 || unitCode > 12) return false;
  unitText = kUnits[unitCode].text;
  secondsPerTick = kUnits[unitCode].seconds * ticks;
  return true;
}

void MDFCcpXcpMsgDGBlockBase::planRecord(const SignalMap& signals) {
  mPlannedSignals = signals;
  mPlan.clear();
  mPlanBytes = 0;
  for (const auto& [key, signal] : mPlannedSignals) {
    const uint32_t size = signal.getDataTypeSize();
    const ccp_xcp::BitMask* mask = signal.mBitMask.mask != 0 ? &signal.mBitMask : nullptr;
    // Unmasked neighbours lie side by side in the data and in the record alike: one copy.
    if (mask == nullptr && !mPlan.empty() && mPlan.back().mask == nullptr) {
      mPlan.back().size += size;
    } else {
      mPlan.push_back({size, mask});
    }
    mPlanBytes += size;
  }
  mDataLE = isByteOrderLE(false);
}

bool MDFCcpXcpMsgDGBlockBase::composeRecord(uint64_t time, uint64_t timeBytes, const uint8_t* data,
                                            uint64_t length) {
  if (mPlanBytes > length) return false;
  mRecord.resize(recordSize(timeBytes));
  return composeRecordAt(mRecord.data(), time, timeBytes, data, length);
}

bool MDFCcpXcpMsgDGBlockBase::composeRecordAt(uint8_t* out, uint64_t time, uint64_t timeBytes, const uint8_t* data,
                                              uint64_t length) {
  if (mPlanBytes > length) return false;
  uint64_t value = time;
  if (mUseDtoTimestamps) {
    value = mDtoTimestamp - time;
    timeBytes = dtoTimestampBytes();
  }
  if (timeBytes == 4) {
    // The MDF 3.30 time field, the common case: one little-endian store.
    const uint8_t field[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    std::memcpy(out, field, 4);
    out += 4;
  } else {
    for (uint64_t i = 0; i < timeBytes; ++i) *out++ = static_cast<uint8_t>(value >> (8 * i));
  }
  mSize += timeBytes;
  for (const RecordField& field : mPlan) {
    const size_t n = field.size;
    if (field.mask == nullptr) {
      // Unmasked values keep their bytes and their byte order.
      std::memcpy(out, data, n);
    } else {
      const uint64_t v = field.mask->apply(mdfccpxcp::readUnsigned(data, n, mDataLE));
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (mDataLE ? i : n - 1 - i)));
    }
    out += n;
    data += n;
  }
  return true;
}

bool MDFCcpXcpMsgDGBlockBase::calcStartOffset(const SignalMap& signals, uint16_t signalNo, uint16_t& bitOffset) {
  for (const auto& [key, signal] : signals) {
    if (signal.signalNo == signalNo) return true;
    bitOffset = static_cast<uint16_t>(bitOffset + 8 * signal.getDataTypeSize());
  }
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::acceptMessage(const XCP_Message& message, const char* method, const uint8_t*& data,
                                            uint64_t& length) {
  if (mIsCcp) return refuse(method, MDFCcpXcpErrorText::kDataGroup, "Can't add XCP message to CCP block, ecuId=");
  const auto type = message.setPacketType();
  if (mDaqMode && type == xcp::packetType_t::DTO_DAQ) {
    uint16_t daqNo = 0;
    uint8_t odtNo = 0;
    if (!getDaqAndOdtNumber(&message, daqNo, odtNo))
      return refuse(method, MDFCcpXcpErrorText::kSettings, "Can't get DAQ and ODT number, ecuId=");
    if (daqNo != mDaqNo || odtNo != mOdtNo)
      return refuse(method, MDFCcpXcpErrorText::kSettings, "Invalid DAQ or ODT number, ecuId=");
    if (!checkDaqTransport(&message, daqNo))
      return refuse(method, MDFCcpXcpErrorText::kSettings, "Invalid DAQ transport settings, ecuId=");
  } else if (mDaqMode || type != xcp::packetType_t::CTO_RES) {
    return refuse(method, MDFCcpXcpErrorText::kDataGroup, "Wrong packet type, ecuId=");
  } else if (!checkSinglePollingTransport(&message)) {
    return refuse(method, MDFCcpXcpErrorText::kSettings, "Invalid Single/Polling transport settings, ecuId=");
  }
  const std::vector<uint8_t>& bytes = message.getPacket().getDataField().getData();
  if (bytes.size() < mPlanBytes) return refuse(method, MDFCcpXcpErrorText::kDataGroup, "Wrong data size, ecuId=");
  data = bytes.data();
  length = mPlanBytes;
  return true;
}

bool MDFCcpXcpMsgDGBlockBase::acceptMessage(const CCP_DTO_Message& message, const char* method, const uint8_t*& data,
                                            uint64_t& length) {
  if (!mIsCcp) return refuse(method, MDFCcpXcpErrorText::kDataGroup, "Can't add CCP message to XCP block, ecuId=");
  const uint8_t* bytes = message.getData();
  const uint64_t dlc = message.getDlc();
  const bool daqPacket = dlc > 0 && message.getPacketKind() == CCP_DTO_Message::kPacketKindDaq;
  if (mDaqMode && daqPacket) {
    if (!mPidKnown || bytes[0] != mPid) {
      uint16_t daqNo = 0;
      uint8_t odtNo = 0;
      if (!getDaqAndOdtNumber(ccpDevice(), bytes[0], daqNo, odtNo))
        return refuse(method, MDFCcpXcpErrorText::kSettings, "Can't get DAQ and ODT number, ecuId=");
      return refuse(method, MDFCcpXcpErrorText::kSettings, "Invalid DAQ or ODT number, ecuId=");
    }
    if (!checkDaqTransport(&message, mDaqNo))
      return refuse(method, MDFCcpXcpErrorText::kSettings, "Invalid DAQ transport settings, ecuId=");
    if (dlc < 1 + mPlanBytes) return refuse(method, MDFCcpXcpErrorText::kDataGroup, "Wrong data size (DAQ), ecuId=");
    data = bytes + 1;
    length = dlc - 1;
    return true;
  }
  if (mDaqMode || dlc == 0 || daqPacket) return refuse(method, MDFCcpXcpErrorText::kDataGroup, "Wrong packet type, ecuId=");
  if (!checkSinglePollingTransport(&message))
    return refuse(method, MDFCcpXcpErrorText::kSettings, "Invalid Single/Polling transport settings, ecuId=");
  if (dlc < 3 + mPlanBytes)
    return refuse(method, MDFCcpXcpErrorText::kDataGroup, "Wrong data size (single/polling), ecuId=");
  data = bytes + 3;
  length = dlc - 3;
  return true;
}

const ccp_xcp::DaqListBase* MDFCcpXcpMsgDGBlockBase::groupDaqList(const char* method) const {
  const ccp_xcp::DaqListBase* list = device().getDaqList(mDaqNo);
  const bool fits = mIsCcp ? dynamic_cast<const ccp_xcp::CcpDaqList*>(list) != nullptr
                           : dynamic_cast<const ccp_xcp::XcpDaqList*>(list) != nullptr;
  if (fits) return list;
  logError(method, std::string(mIsCcp ? "Invalid CCP" : "Invalid XCP") + " DAQ list number, ecuId=" +
                       std::to_string(mEcuId) + "; daqNo=" + std::to_string(mDaqNo) + ".");
  return nullptr;
}

std::string MDFCcpXcpMsgDGBlockBase::ecuDescription() const {
  return "ECU_ID=" + std::to_string(mEcuId) + "; ECU_TYPE=" + (mIsCcp ? "CCP" : "XCP") + "; ECU_NAME=" + device().name;
}

std::string MDFCcpXcpMsgDGBlockBase::measurementDescription(const ccp_xcp::DaqListBase* list) const {
  if (list == nullptr) return "MSG_TYPE=SINGLE/POLLING";
  return "MSG_TYPE=DAQ; DAQ_NAME=" + list->name + "; DAQ_NO=" + std::to_string(mDaqNo) +
         "; ODT_NO=" + std::to_string(mOdtNo);
}

bool MDFCcpXcpMsgDGBlockBase::takeDtoTimestamps(const ccp_xcp::DaqListBase* list) {
  const ccp_xcp::XCPDeviceConfig* xcp = xcpDevice();
  const auto* xcpList = dynamic_cast<const ccp_xcp::XcpDaqList*>(list);
  mUseDtoTimestamps = mDaqMode && xcp != nullptr && xcp->timestampSupported && xcpList != nullptr &&
                      xcpList->enableTimestamp && static_cast<int>(xcp->timestampType) > 0;
  return mUseDtoTimestamps;
}

bool MDFCcpXcpMsgDGBlockBase::composeRecordOrRefuse(const char* method, uint64_t time, uint64_t timeBytes,
                                                    const uint8_t* data, uint64_t length) {
  return composeRecord(time, timeBytes, data, length) || refuseShortRecord(method);
}

bool MDFCcpXcpMsgDGBlockBase::refuseShortRecord(const char* method) {
  mErrorText = getMdfErrorText(MDFCcpXcpErrorText::kDataGroup);
  logError(method, "Record shorter than its signals, ecuId=" + std::to_string(mEcuId) + ".");
  return false;
}

bool MDFCcpXcpMsgDGBlockBase::addData(const XCP_Message& message, uint64_t time) {
  const uint8_t* data = nullptr;
  uint64_t length = 0;
  return acceptMessage(message, addDataMethod(), data, length) && addRecord(time, data, length);
}

bool MDFCcpXcpMsgDGBlockBase::addData(const CCP_DTO_Message& message, uint64_t time) {
  const uint8_t* data = nullptr;
  uint64_t length = 0;
  return acceptMessage(message, addDataMethod(), data, length) && addRecord(time, data, length);
}
