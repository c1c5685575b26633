// The XCP command shop's checks of a device's set-up before its login: device-wide limits, event
// channels, DAQ lists and the placement of the signals into ODTs and ODT entries. Each check
// reports the first rule it finds broken; warnings name what the master does not support yet
// but let the check pass.

#include <string>

#include "ccpxcp/XcpEventChannel.h"
#include "ccpxcp/setup/XCPCommandShop.h"
#include "ccpxcp/setup/SetupLog.h"
#include "common/ClientLogHandler.h"

using ccp_xcp::XCPDeviceConfig;
using ccp_xcp::XcpDaqList;
using ccp_xcp::XcpEventChannel;
using xcp::daqConfigType_t;
using xcp::daqDirection_t;
using xcp::identificationType_t;

using namespace ccpxcp_setup;

namespace {

// Both answer false, so that a rule reads "if (broken) return fail(...)".
bool fail(const char* method, const std::string& text) {
  ClientLogHandler::log(LogLevel::Error, method, text);
  return false;
}
void warn(const char* method, const std::string& text) { ClientLogHandler::log(LogLevel::Warning, method, text); }

std::string daqText(uint64_t daqNo) { return "daqNo=" + number(daqNo) + "."; }
std::string odtText(uint64_t daqNo, uint64_t odtNo) {
  return "daqNo=" + number(daqNo) + ", odtNumber=" + number(odtNo) + ".";
}
std::string entryText(uint64_t daqNo, uint64_t odtNo, uint64_t entry) {
  return "daqNo=" + number(daqNo) + ", odtNumber=" + number(odtNo) + ", odtEntryNumber=" + number(entry) + ".";
}
std::string channelText(uint64_t channelNo) { return "evChNo=" + number(channelNo) + "."; }

int32_t value(auto enumeration) { return static_cast<int32_t>(enumeration); }

}  // namespace

bool XCPCommandShop::checkDeviceConfiguration(const XCPDeviceConfig& config, const TransportBase& transport) const {
  constexpr const char* kMethod = "XCPCommandShop::checkDeviceConfiguration";
  const std::string device = "deviceId=" + number(config.deviceId) + ".";
  if (!checkDeviceLevel(config, transport))
    return fail(kMethod, "At least one device specific parameter is invalid, " + device);
  if (!checkEventChannelLevel(config))
    return fail(kMethod, "At least on event channel specific parameter is invalid, " + device);
  if (!checkDaqLevel(config)) return fail(kMethod, "At least one DAQ list specific parameter is invalid, " + device);
  if (!checkSignalLevel(config))
    return fail(kMethod, "At least one measure signal specific parameter is invalid, " + device);
  return true;
}

bool XCPCommandShop::checkDeviceLevel(const XCPDeviceConfig& config, const TransportBase& transport) const {
  constexpr const char* kMethod = "XCPCommandShop::checkDeviceLevel";
  const int32_t ag = value(config.ag);
  const int32_t granularity = value(config.odtEntrySizeGranularity);
  if (config.maxCto < 8) return fail(kMethod, "maxCto < 8.");
  if (config.mMaxDto < 8) return fail(kMethod, "maxDto < 8.");
  switch (transport.getTransportType()) {
    case ccp_xcp::TK_CAN:
      if (config.maxCto != 8) return fail(kMethod, "maxCto != 8.");
      if (config.mMaxDto != 8) return fail(kMethod, "maxDto != 8.");
      break;
    case ccp_xcp::TK_CAN_FD:
      if (config.maxCto > 64) return fail(kMethod, "maxCto > 64 (can fd).");
      if (config.mMaxDto > 64) return fail(kMethod, "maxDto > 64 (can fd).");
      break;
    default: break;
  }
  // AG is 1, 2 or 4 as the reader stores it; anything else could not divide what follows.
  if (ag <= 0) return fail(kMethod, "Invalid AG.");
  if (granularity < ag) return fail(kMethod, "GRANULARITY_ODT_ENTRY_SIZE_x < AG.");
  if (granularity % ag != 0) return fail(kMethod, "GRANULARITY_ODT_ENTRY_SIZE_x mod AG != 0.");
  if (config.maxOdtEntrySizeDaq % ag != 0) return fail(kMethod, "MAX_ODT_NTRY_SIZE_x mod AG != 0.");
  if (config.pidOffSupported && config.identFieldType != identificationType_t::ABSOLUTE_ODT_NUMBER)
    return fail(kMethod, "PID_OFF is supported but Identification Field Type is incompatible.");
  if (config.timestampFixed && config.daqAlternatingSupported)
    return fail(kMethod, "TIMESTAMP_FIXED and DAQ_ALTERNATING_SUPPORTED is not allowed simultaneously.");
  if (config.storeDaqSupported) warn(kMethod, "Store DAQ lists is currently not supported.");
  if (config.pidOffSupported) warn(kMethod, "PID_OFF is currently not supported.");
  if (config.resumeSupported) warn(kMethod, "Resume is currently not supported.");
  if (config.daqAlternatingSupported) warn(kMethod, "Alternating mode is currently not supported.");
  if (config.overloadIndicationType != xcp::overloadIndication_t::NO)
    warn(kMethod, "Overload indication is currently not supported.");
  if (ag != 1) warn(kMethod, "Used AG type was never tested before, not sure if evertything works fine.");
  if (granularity != 1)
    warn(kMethod, "Used GRANULARITY_ODT_ENTRY_SIZE_x type was never tested before,  not sure if evertything works fine.");
  if (config.odtOptimisationType != xcp::optimisationType_t::DEFAULT)
    warn(kMethod, "Used ODT optimisation types is not supported, not sure if evertything works fine.");
  return true;
}

bool XCPCommandShop::checkEventChannelLevel(const XCPDeviceConfig& config) const {
  constexpr const char* kMethod = "XCPCommandShop::checkEventChannelLevel";
  if (config.maxEventChannels != 0 && config.maxEventChannels < config.eventChannels.size())
    warn(kMethod, "Device has too many event channels, MAX_EVENT_CHANNEL = " + number(config.maxEventChannels) +
                      " but " + number(config.eventChannels.size()) + " are available.");
  for (const auto& [key, channel] : config.eventChannels) {
    const auto* xcpChannel = dynamic_cast<const XcpEventChannel*>(channel.get());
    if (xcpChannel == nullptr) return fail(kMethod, "pXcpEvCh == nullptr, " + channelText(key));
    const uint16_t channelNo = xcpChannel->channelNo;
    if (channelNo == 0xFFFF) return fail(kMethod, "Event channel number == 0xffff is forbidden, " + channelText(channelNo));
    if (!checkEventChannelMaxDaqNumber(config, channelNo))
      return fail(kMethod, "Event channel is used for too many DAQ lists, " + channelText(channelNo));
    if (xcpChannel->direction == daqDirection_t::STIM)
      warn(kMethod, "Event channel direction == STIM is currently not supported, " + channelText(channelNo));
    else if (xcpChannel->direction == daqDirection_t::BOTH)
      warn(kMethod, "Event channel direction == BOTH, but STIM is currently not supported, " + channelText(channelNo));
  }
  return true;
}

bool XCPCommandShop::checkEventChannelMaxDaqNumber(const XCPDeviceConfig& config, uint16_t evChNo) const {
  constexpr const char* kMethod = "XCPCommandShop::checkEventChannelMaxDaqNumber";
  const ccp_xcp::EventChannelBase* channel = config.getEventChannel(evChNo);
  if (channel == nullptr) return fail(kMethod, "Invalid event channel number, " + channelText(evChNo));
  const auto* xcpChannel = dynamic_cast<const XcpEventChannel*>(channel);
  if (xcpChannel == nullptr) return fail(kMethod, "pXcpEvCh == nullptr, " + channelText(evChNo));
  size_t users = 0;
  for (const auto& [key, list] : config.daqLists)
    if (list != nullptr && list->eventChNo == evChNo) ++users;
  if (xcpChannel->maxDaqNo == 255) return true;
  if (xcpChannel->maxDaqNo == 0 && users > 0)
    return fail(kMethod,
                "Event channel must not used, but at least one DAQ list use it anyway, " + channelText(evChNo));
  if (users > xcpChannel->maxDaqNo)
    return fail(kMethod, "Too many DAQ lists use this event channel, " + channelText(evChNo));
  return true;
}

bool XCPCommandShop::checkEventChannelDirection(const XCPDeviceConfig& config, uint16_t evChNo,
                                                daqDirection_t daqDirection) const {
  constexpr const char* kMethod = "XCPCommandShop::checkEventChannelDirection";
  const ccp_xcp::EventChannelBase* channel = config.getEventChannel(evChNo);
  if (channel == nullptr) return fail(kMethod, "Invalid event channel number, " + channelText(evChNo));
  const auto* xcpChannel = dynamic_cast<const XcpEventChannel*>(channel);
  if (xcpChannel == nullptr) return fail(kMethod, "pXcpEvCh == nullptr, " + channelText(evChNo));
  return xcpChannel->direction == daqDirection_t::BOTH || xcpChannel->direction == daqDirection;
}

bool XCPCommandShop::checkDaqLevel(const XCPDeviceConfig& config) const {
  constexpr const char* kMethod = "XCPCommandShop::checkDaqLevel";
  if (config.daqLists.empty()) return true;
  if (config.daqLists.rbegin()->first != config.daqLists.size() - 1)
    return fail(kMethod, "DAQ numbers are not continuously.");
  uint8_t predefined = 0;
  uint16_t others = 0;
  for (const auto& [key, list] : config.daqLists) {
    const auto* daq = dynamic_cast<const XcpDaqList*>(list.get());
    if (daq == nullptr) return fail(kMethod, "xcpDaq == nullptr, " + daqText(key));
    const std::string at = daqText(daq->daqNo);
    if (daq->predefined)
      ++predefined;
    else
      ++others;
    if (daq->daqNo == 0xFFFF) return fail(kMethod, "DAQ number == 0xffff is forbidden, " + at);
    if (config.identFieldType == identificationType_t::RELATIVE_ODT_ABSOLUTE_DAQ_BYTE && daq->daqNo > 255)
      return fail(kMethod, "DAQ number > 0xff is forbidden for IFT_RELATIVE_ODT_ABSOLUTE_DAQ_BYTE, " + at);
    if (daq->cfgDirection == daqDirection_t::BOTH) return fail(kMethod, "Configured direction can't be BOTH, " + at);
    if (daq->cfgDirection == daqDirection_t::STIM && daq->maxOdt > 0xC0)
      return fail(kMethod, "maxOdt > 0xc0 is forbidden (STIM only), " + at);
    if (daq->cfgDirection == daqDirection_t::DAQ && daq->maxOdt > 0xFC)
      return fail(kMethod, "maxOdt > 0xfc is forbidden (DAQ only), " + at);
    if (daq->supDirection == daqDirection_t::DAQ && daq->cfgDirection == daqDirection_t::STIM)
      return fail(kMethod, "Supported direction is DAQ and configured direction is STIM, " + at);
    if (daq->supDirection == daqDirection_t::STIM && daq->cfgDirection == daqDirection_t::DAQ)
      return fail(kMethod, "Supported direction is STIM and configured direction is DAQ, " + at);
    if (config.timestampFixed && !daq->enableTimestamp)
      return fail(kMethod, "Timestamp is fixed but Timestamp is not enabled, " + at);
    if (daq->enableAlternatingMode && daq->enableTimestamp)
      return fail(kMethod, "It's not allowed to enable alternating mode and timestamp simultaneously, " + at);
    if (daq->enableAlternatingMode && daq->cfgDirection == daqDirection_t::STIM)
      return fail(kMethod, "Alternating mode is only allowed for direction = DAQ, " + at);
    if (daq->switchPidOff && !config.pidOffSupported) return fail(kMethod, "PID_OFF is enabled but not supported, " + at);
    if (daq->prescaler == 0) return fail(kMethod, "Prescaler == 0, " + at);
    if (daq->prescaler != 1 && daq->cfgDirection == daqDirection_t::STIM)
      return fail(kMethod, "Prescaler is only allowed for direction = DAQ, " + at);
    if (daq->prescaler != 1 && !config.prescalerSupported)
      return fail(kMethod, "Prescaler != 1 but not supported, " + at);
    if (!checkEventChannelDirection(config, daq->eventChNo, daq->cfgDirection))
      return fail(kMethod, "Event channel don't support direction of DAQ list, " + at);
    if (daq->startSynchronously) warn(kMethod, "Start synchronously is currently not supported, " + at);
    if (daq->cfgDirection == daqDirection_t::STIM) warn(kMethod, "Direction STIM is currently not supported, " + at);
    if (daq->enableAlternatingMode) return fail(kMethod, "Enable alternating mode is currently not supported, " + at);
  }
  if (predefined != config.minDaq) return fail(kMethod, "Number of predefined DAQ lists is wrong.");
  if (config.daqLists.size() != size_t{predefined} + others) return fail(kMethod, "Number of DAQ lists is wrong.");
  if (config.daqLists.size() > config.maxDaq) return fail(kMethod, "Number of DAQ lists > maxDaq.");
  return true;
}

bool XCPCommandShop::checkSignalLevel(const XCPDeviceConfig& config) const {
  constexpr const char* kMethod = "XCPCommandShop::checkSignalLevel";
  const bool absolute = config.identFieldType == identificationType_t::ABSOLUTE_ODT_NUMBER;
  size_t odtSum = 0;
  for (const auto& [key, list] : config.daqLists) {
    const auto* daq = dynamic_cast<const XcpDaqList*>(list.get());
    if (daq == nullptr) return fail(kMethod, "xcpDaq == nullptr, " + daqText(key));
    const uint16_t daqNo = daq->daqNo;
    if (!checkDaqAddressExtensionType(config, daqNo))
      return fail(kMethod, "At least one signal is not conform to address extension type, " + daqText(daqNo));
    const MeasureSignalSorter::OdtMap* odts = signalSorter->getOdtMap(daqNo);
    if (odts == nullptr) {
      if (!isDynamic(config)) continue;
      return fail(kMethod, "Can't get ODT map, " + daqText(daqNo));
    }
    const size_t n = odts->size();
    if (n == 0 && !daq->predefined && isDynamic(config))
      return fail(kMethod, "DAQ list has no ODTs (dynamic only), " + daqText(daqNo));
    if (isDynamic(config)) {
      if (daq->maxOdt != 0) return fail(kMethod, "maxOdt != 0 (dynamic DAQ only), " + daqText(daqNo));
    } else if (n > daq->maxOdt) {
      return fail(kMethod, "Number of ODTs > maxOdt (static DAQ only), " + daqText(daqNo));
    }
    if (absolute) odtSum += n;
    if (n > 0 && odts->rbegin()->first != n - 1)
      return fail(kMethod, "ODT numbers are not continuously, " + daqText(daqNo));
    for (size_t o = 0; o < n; ++o) {
      const auto odt = odts->find(static_cast<uint16_t>(o));
      if (odt == odts->end()) return fail(kMethod, "Can't get ODT element map, " + odtText(daqNo, o));
      const MeasureSignalSorter::OdtElementMap& entries = odt->second;
      if (!checkOdt(config, daqNo, static_cast<uint16_t>(o), entries))
        return fail(kMethod, "ODT check failed, " + odtText(daqNo, o));
      const size_t m = entries.size();
      if (m > 0 && entries.rbegin()->first != m - 1)
        return fail(kMethod, "ODT entry numbers are not continuously, " + odtText(daqNo, o));
      uint32_t dtoSize = 0;
      for (size_t e = 0; e < m; ++e) {
        const auto entry = entries.find(static_cast<uint16_t>(e));
        if (entry == entries.end()) return fail(kMethod, "Can't get ODT element iterator, " + entryText(daqNo, o, e));
        dtoSize += entry->second->getDataTypeSize();
        if (!checkOdtEntry(config, *entry->second))
          return fail(kMethod, "ODT entry check failed, " + entryText(daqNo, o, e));
      }
      if (absolute && odtSum > 0xFC)
        return fail(kMethod, "odtSum > 0xfc (IFT_ABSOLUTE_ODT_NUMBER only), " + odtText(daqNo, o));
      if (!checkOdtDtoSize(config, daqNo, dtoSize, static_cast<uint16_t>(o)))
        return fail(kMethod, "checkOdtDtoSize() failed, " + odtText(daqNo, o));
    }
  }
  return true;
}

bool XCPCommandShop::checkDaqAddressExtensionType(const XCPDeviceConfig& config, uint16_t daqNo) const {
  constexpr const char* kMethod = "XCPCommandShop::checkDaqAddressExtensionType";
  if (config.daqAddressExtension == xcp::addressExtension_t::FREE) return true;
  const MeasureSignalSorter::OdtMap* odts = signalSorter->getOdtMap(daqNo);
  if (odts == nullptr) {
    if (!isDynamic(config)) return true;
    return fail(kMethod, "Can't get ODT map (dynamic), " + daqText(daqNo));
  }
  bool referenceSet = false;
  uint8_t reference = 0;
  for (size_t o = 0; o < odts->size(); ++o) {
    const auto odt = odts->find(static_cast<uint16_t>(o));
    if (odt == odts->end()) return fail(kMethod, "Can't get ODT element map, " + odtText(daqNo, o));
    for (size_t e = 0; e < odt->second.size(); ++e) {
      const auto entry = odt->second.find(static_cast<uint16_t>(e));
      if (entry == odt->second.end())
        return fail(kMethod, "Can't get ODT element iterator, " + entryText(daqNo, o, e));
      const uint8_t extension = entry->second->address.addressExt;
      if (!referenceSet) {
        reference = extension;
        referenceSet = true;
      }
      if (extension != reference)
        return fail(kMethod, "At least one signal is not conform, " + entryText(daqNo, o, e));
    }
    if (config.daqAddressExtension == xcp::addressExtension_t::ODT) referenceSet = false;
  }
  return true;
}

bool XCPCommandShop::checkOdt(const XCPDeviceConfig& config, uint16_t daqNo, uint16_t odtNo,
                              const MeasureSignalSorter::OdtElementMap& entries) const {
  constexpr const char* kMethod = "XCPCommandShop::checkOdt";
  const auto* daq = dynamic_cast<const XcpDaqList*>(config.getDaqList(daqNo));
  if (daq == nullptr) return fail(kMethod, "Invalid DAQ number, " + daqText(daqNo));
  if (daq->cfgDirection == daqDirection_t::STIM && odtNo > 0xBF)
    return fail(kMethod, "ODT number > 0xbf is forbidden (STIM only).");
  if (daq->cfgDirection == daqDirection_t::DAQ && odtNo > 0xFB)
    return fail(kMethod, "ODT number > 0xfb is forbidden (DAQ only).");
  if (entries.empty() && !daq->predefined && isDynamic(config))
    return fail(kMethod, "ODT has no entries (dynmaic only).");
  if (isDynamic(config)) {
    if (daq->maxOdtEntry != 0) return fail(kMethod, "maxOdtEntry != 0 (dynamic DAQ only).");
    return true;
  }
  if (entries.size() > daq->maxOdtEntry) return fail(kMethod, "Number of ODT entries > maxOdtEntry (static DAQ only).");
  return true;
}

bool XCPCommandShop::checkOdtEntry(const XCPDeviceConfig& config, const ccp_xcp::MeasureSignal& signal) const {
  constexpr const char* kMethod = "XCPCommandShop::checkOdtEntry";
  const uint32_t size = signal.getDataTypeSize();
  const int32_t ag = value(config.ag);
  const int32_t granularityBytes = value(config.odtEntrySizeGranularity);
  // The device level has made sure that the granularity is a multiple of AG; a division by zero
  // is refused all the same.
  const int32_t granularity = ag > 0 ? granularityBytes / ag : 0;
  if (signal.mOdtElementNo == 0xFF) return fail(kMethod, "ODT entry number == 0xff is forbidden.");
  if (ag <= 0 || size % static_cast<uint32_t>(ag) != 0) return fail(kMethod, "Signal size mod AG != 0.");
  if (size > config.maxOdtEntrySizeDaq) return fail(kMethod, "Signal size > maxOdtEntrySizeDaq.");
  if (granularity <= 0 || size % static_cast<uint32_t>(granularity) != 0)
    return fail(kMethod, "Signal size[AG] mod (GRANULARITY_ODT_ENTRY_SIZE_x[BYTE]/AG[BYTE]) != 0.");
  if (signal.address.address % static_cast<uint32_t>(granularity) != 0)
    return fail(kMethod, "Signal address[AG] mod (GRANULARITY_ODT_ENTRY_SIZE_x[BYTE]/AG[BYTE]) != 0.");
  if (signal.bitOffset <= 0x1F && size != static_cast<uint32_t>(granularityBytes))
    return fail(kMethod, "Bit offset is 0x00 to 0x1f and signal size != odtEntrySizeGranularity.");
  if (signal.bitOffset != ccp_xcp::MeasureSignal::kNoBitOffset)
    return fail(kMethod, "Bit offset != 0xff is currently not supported.");
  return true;
}

bool XCPCommandShop::checkOdtDtoSize(const XCPDeviceConfig& config, uint16_t daqNo, uint32_t dtoSize,
                                     uint16_t odtNo) const {
  constexpr const char* kMethod = "XCPCommandShop::checkOdtDtoSize";
  const auto* daq = dynamic_cast<const XcpDaqList*>(config.getDaqList(daqNo));
  if (daq == nullptr) return fail(kMethod, "Invalid DAQ number, " + daqText(daqNo));
  int64_t size = dtoSize;
  switch (config.identFieldType) {
    case identificationType_t::ABSOLUTE_ODT_NUMBER: size += 1; break;
    case identificationType_t::RELATIVE_ODT_ABSOLUTE_DAQ_BYTE: size += 2; break;
    case identificationType_t::RELATIVE_ODT_ABSOLUTE_DAQ_WORD: size += 3; break;
    case identificationType_t::RELATIVE_ODT_ABSOLUTE_DAQ_ALIGNED: size += 4; break;
    default: return fail(kMethod, "Invalid Identification Field Type.");
  }
  if (odtNo == 0 && daq->enableTimestamp) size += value(config.timestampType);
  if (daq->switchPidOff) size -= 1;
  if (size > config.mMaxDto) return fail(kMethod, "DTO size of ODT > maxDto.");
  return true;
}
