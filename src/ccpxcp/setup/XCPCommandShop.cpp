// The XCP command shop's common part and the DAQ set-up of a login: information
// queries, clearing, dynamic allocation, ODT entries and list modes.

#include "ccpxcp/setup/XCPCommandShop.h"

#include <functional>
#include <utility>

#include "ccpxcp/CTO.h"
#include "ccpxcp/setup/CCPCommandShop.h"
#include "ccpxcp/setup/SetupLog.h"
#include "common/ClientLogHandler.h"

using ccp_xcp::XcpDaqList;
using ccp_xcp::XCPDeviceConfig;
using ccp_xcp::XCPSequence;
using xcp::cmdCode_t;
using xcp::daqConfigType_t;

using namespace ccpxcp_setup;

namespace {

// SET_DAQ_LIST_MODE bits.
constexpr uint8_t kModeAlternating = 0x01;
constexpr uint8_t kModeTimestamp = 0x10;
constexpr uint8_t kModePidOff = 0x20;

} // namespace

void XCPCommandShop::appendCto(XCPSequence &sequence, cmdCode_t pid,
                               std::vector<uint8_t> data) {
  ccp_xcp::CTO cto;
  cto.number = static_cast<uint16_t>(sequence.ctos.size());
  cto.pid = pid;
  cto.data = std::move(data);
  sequence.ctos[cto.number] = std::move(cto);
}

void XCPCommandShop::appendWord(const XCPDeviceConfig &config,
                                std::vector<uint8_t> &data, uint16_t value) {
  CCPCommandShop::addValueToVector(value, 2, data, config.protocolByteOrderLE);
}

void XCPCommandShop::appendDword(const XCPDeviceConfig &config,
                                 std::vector<uint8_t> &data, uint32_t value) {
  CCPCommandShop::addValueToVector(value, 4, data, config.protocolByteOrderLE);
}

bool XCPCommandShop::optionalCommandUsed(const XCPDeviceConfig &config,
                                         cmdCode_t code, const char *forcedText,
                                         const char *unsupportedText,
                                         const char *method) const {
  if (config.isOptCmdSupported(static_cast<uint8_t>(code)))
    return true;
  ClientLogHandler::log(LogLevel::Warning, method,
                        forceFlag ? forcedText : unsupportedText);
  return forceFlag;
}

bool XCPCommandShop::addDAQInitCTOs(const XCPDeviceConfig &config,
                                    XCPSequence &sequence) const {
  constexpr const char *kMethod = "XCPCommandShop::addDAQInitCTOs";
  if (config.daqLists.empty())
    return true;
  using Step =
      bool (XCPCommandShop::*)(const XCPDeviceConfig &, XCPSequence &) const;
  const std::pair<Step, const char *> steps[] = {
      {&XCPCommandShop::addDAQCommonInfoCTOs,
       "Can't add DAQ common info CTOs."},
      {&XCPCommandShop::addDAQSpecificInfoCTOs,
       "Can't add DAQ specific info CTOs."},
      {&XCPCommandShop::addDAQEventInfoCTOs, "Can't add DAQ event info CTOs."},
      {&XCPCommandShop::addDAQClearCTOs, "Can't add DAQ clear CTOs."},
      {&XCPCommandShop::addDynamicDAQAllocCTOs, "Can't add DAQ alloc CTOs."},
      {&XCPCommandShop::addOdtEntryInitCTOs, "Can't add ODT entry init CTOs."},
      {&XCPCommandShop::addDAQModeCTOs, "Can't add DAQ mode CTOs."},
  };
  for (const auto &[step, failure] : steps) {
    if (!(this->*step)(config, sequence)) {
      logError(kMethod, failure);
      return false;
    }
  }
  return true;
}

bool XCPCommandShop::addDAQCommonInfoCTOs(const XCPDeviceConfig &config,
                                          XCPSequence &sequence) const {
  constexpr const char *kMethod = "XCPCommandShop::addDAQCommonInfoCTOs";
  if (optionalCommandUsed(
          config, cmdCode_t::GET_DAQ_PROCESSOR_INFO,
          "GET_DAQ_PROCESSOR_INFO isn't supported, but force flag == true.",
          "GET_DAQ_PROCESSOR_INFO isn't supported.", kMethod))
    appendCto(sequence, cmdCode_t::GET_DAQ_PROCESSOR_INFO, {});
  if (optionalCommandUsed(
          config, cmdCode_t::GET_DAQ_RESOLUTION_INFO,
          "GET_DAQ_RESOLUTION_INFO isn't supported, but force flag == true.",
          "GET_DAQ_RESOLUTION_INFO isn't supported.", kMethod))
    appendCto(sequence, cmdCode_t::GET_DAQ_RESOLUTION_INFO, {});
  return true;
}

bool XCPCommandShop::addDAQSpecificInfoCTOs(const XCPDeviceConfig &config,
                                            XCPSequence &sequence) const {
  constexpr const char *kMethod = "XCPCommandShop::addDAQSpecificInfoCTOs";
  // Without predefined lists there is nothing to ask about.
  if (config.minDaq == 0 && isDynamic(config))
    return true;
  if (!optionalCommandUsed(
          config, cmdCode_t::GET_DAQ_LIST_INFO,
          "GET_DAQ_LIST_INFO isn't supported, but force flag == true.",
          "GET_DAQ_LIST_INFO isn't supported.", kMethod))
    return true;
  for (const auto &[key, list] : config.daqLists) {
    const auto *xcpList = dynamic_cast<const XcpDaqList *>(list.get());
    if (xcpList == nullptr) {
      logError(kMethod, "xcpDaq == nullptr, daqNo=" + number(key));
      return false;
    }
    if (!isDynamic(config) || xcpList->predefined) {
      std::vector<uint8_t> data{0x00};
      appendWord(config, data, xcpList->daqNo);
      appendCto(sequence, cmdCode_t::GET_DAQ_LIST_INFO, std::move(data));
    }
  }
  return true;
}

bool XCPCommandShop::addDAQEventInfoCTOs(const XCPDeviceConfig &config,
                                         XCPSequence &sequence) const {
  constexpr const char *kMethod = "XCPCommandShop::addDAQEventInfoCTOs";
  if (!optionalCommandUsed(
          config, cmdCode_t::GET_DAQ_EVENT_INFO,
          "DAQ_GET_DAQ_EVENT_INFO isn't supported, but force flag == true.",
          "GET_DAQ_EVENT_INFO isn't supported.", kMethod))
    return true;
  // The master reads the channel names with UPLOAD; without it the information
  // is of no use.
  if (!optionalCommandUsed(config, cmdCode_t::UPLOAD,
                           "UPLOAD isn't supported, but force flag == true.",
                           "UPLOAD isn't supported.", kMethod))
    return true;
  for (const auto &[channelNo, channel] : config.eventChannels) {
    std::vector<uint8_t> data{0x00};
    appendWord(config, data, channel->channelNo);
    appendCto(sequence, cmdCode_t::GET_DAQ_EVENT_INFO, std::move(data));
  }
  return true;
}

bool XCPCommandShop::addDAQClearCTOs(const XCPDeviceConfig &config,
                                     XCPSequence &sequence) const {
  constexpr const char *kMethod = "XCPCommandShop::addDAQClearCTOs";
  if (config.minDaq != 0 || !isDynamic(config)) {
    for (const auto &[key, list] : config.daqLists) {
      const auto *xcpList = dynamic_cast<const XcpDaqList *>(list.get());
      if (xcpList == nullptr) {
        logError(kMethod, "xcpDaq == nullptr, daqNo=" + number(key));
        return false;
      }
      if (isDynamic(config) && !xcpList->predefined)
        continue;
      std::vector<uint8_t> data{0x00};
      appendWord(config, data, xcpList->daqNo);
      appendCto(sequence, cmdCode_t::CLEAR_DAQ_LIST, std::move(data));
    }
  }
  if (isDynamic(config))
    appendCto(sequence, cmdCode_t::FREE_DAQ, {});
  return true;
}

bool XCPCommandShop::addDynamicDAQAllocCTOs(const XCPDeviceConfig &config,
                                            XCPSequence &sequence) const {
  constexpr const char *kMethod = "XCPCommandShop::addDynamicDAQAllocCTOs";
  if (!addAllocDaqCTO(config, sequence)) {
    logError(kMethod, "Can't add CTO to allocate DAQ memory.");
    return false;
  }
  if (!addAllocOdtCTOs(config, sequence)) {
    logError(kMethod, "Can't add CTOs to allocate ODT memory.");
    return false;
  }
  if (!addAllocOdtEntryCTOs(config, sequence)) {
    logError(kMethod, "Can't add CTOs to allocate ODT entry memory.");
    return false;
  }
  return true;
}

bool XCPCommandShop::addAllocDaqCTO(const XCPDeviceConfig &config,
                                    XCPSequence &sequence) const {
  DaqLists lists;
  if (!getDAQListsPointer(config, lists, false, false)) {
    logError("XCPCommandShop::addAllocDaqCTO", "Can't get DAQ lists.");
    return false;
  }
  const auto count = static_cast<uint16_t>(lists.size());
  if (count == 0)
    return true;
  std::vector<uint8_t> data{0x00};
  appendWord(config, data, count);
  appendCto(sequence, cmdCode_t::ALLOC_DAQ, std::move(data));
  return true;
}

bool XCPCommandShop::forEachAllocatedList(
    const XCPDeviceConfig &config, const char *method,
    const std::function<bool(const XcpDaqList &, uint8_t)> &visit) const {
  DaqLists lists;
  if (!getDAQListsPointer(config, lists, false, false)) {
    logError(method, "Can't get DAQ lists.");
    return false;
  }
  for (const XcpDaqList *list : lists) {
    uint8_t odtCount = 0;
    if (!getOdtCount(list->daqNo, odtCount)) {
      logError(method,
               "Can't get ODT count, daqNo=" + number(list->daqNo) + ".");
      return false;
    }
    if (!visit(*list, odtCount))
      return false;
  }
  return true;
}

bool XCPCommandShop::addAllocOdtCTOs(const XCPDeviceConfig &config,
                                     XCPSequence &sequence) const {
  return forEachAllocatedList(config, "XCPCommandShop::addAllocOdtCTOs",
                              [&](const XcpDaqList &list, uint8_t odtCount) {
                                std::vector<uint8_t> data{0x00};
                                appendWord(config, data, list.daqNo);
                                data.push_back(odtCount);
                                appendCto(sequence, cmdCode_t::ALLOC_ODT,
                                          std::move(data));
                                return true;
                              });
}

bool XCPCommandShop::addAllocOdtEntryCTOs(const XCPDeviceConfig &config,
                                          XCPSequence &sequence) const {
  constexpr const char *kMethod = "XCPCommandShop::addAllocOdtEntryCTOs";
  return forEachAllocatedList(
      config, kMethod, [&](const XcpDaqList &list, uint8_t odtCount) {
        for (unsigned odt = 0; odt < odtCount; ++odt) {
          uint8_t entryCount = 0;
          if (!getOdtEntriesCount(list.daqNo, static_cast<uint8_t>(odt),
                                  entryCount)) {
            logError(kMethod, "Can't get ODT entries count, daqNo=" +
                                  number(list.daqNo) +
                                  ", odtNumber=" + number(odt) + ".");
            return false;
          }
          std::vector<uint8_t> data{0x00};
          appendWord(config, data, list.daqNo);
          data.push_back(static_cast<uint8_t>(odt));
          data.push_back(entryCount);
          appendCto(sequence, cmdCode_t::ALLOC_ODT_ENTRY, std::move(data));
        }
        return true;
      });
}

bool XCPCommandShop::addOdtEntryInitCTOs(const XCPDeviceConfig &config,
                                         XCPSequence &sequence) const {
  constexpr const char *kMethod = "XCPCommandShop::addOdtEntryInitCTOs";
  DaqLists lists;
  if (!getDAQListsPointer(config, lists, !isDynamic(config), false)) {
    logError(kMethod, "Can't get DAQ lists.");
    return false;
  }
  for (const XcpDaqList *list : lists) {
    const MeasureSignalSorter::OdtMap *odts =
        signalSorter->getOdtMap(list->daqNo);
    if (odts == nullptr) {
      if (!isDynamic(config))
        continue;
      logError(kMethod, "Can't get ODT map (dynamic), daqNo=" +
                            number(list->daqNo) + ".");
      return false;
    }
    // Looked up as 0, 1, 2 ...: a gap in the placement shows as a missing
    // number.
    for (size_t odt = 0; odt < odts->size(); ++odt) {
      const auto entries = odts->find(static_cast<uint16_t>(odt));
      const std::string where =
          "daqNo=" + number(list->daqNo) + ", odtNumber=" + number(odt);
      if (entries == odts->end() || odt > 0xFF) {
        logError(kMethod, "Can't get ODT element map, " + where + ".");
        return false;
      }
      for (size_t entry = 0; entry < entries->second.size(); ++entry) {
        const auto found = entries->second.find(static_cast<uint16_t>(entry));
        if (found == entries->second.end() || entry > 0xFF) {
          logError(kMethod, "Can't get ODT element iterator, " + where +
                                ", odtEntryNumber=" + number(entry) + ".");
          return false;
        }
        const ccp_xcp::MeasureSignal &signal = *found->second;
        std::vector<uint8_t> pointer{0x00};
        appendWord(config, pointer, list->daqNo);
        pointer.push_back(static_cast<uint8_t>(odt));
        pointer.push_back(static_cast<uint8_t>(entry));
        appendCto(sequence, cmdCode_t::SET_DAQ_PTR, std::move(pointer));
        std::vector<uint8_t> write{signal.bitOffset, signal.getDataTypeSize(),
                                   signal.address.addressExt};
        appendDword(config, write, signal.address.address);
        appendCto(sequence, cmdCode_t::WRITE_DAQ, std::move(write));
      }
    }
  }
  return true;
}

bool XCPCommandShop::addDAQModeCTOs(const XCPDeviceConfig &config,
                                    XCPSequence &sequence) const {
  DaqLists lists;
  if (!getDAQListsPointer(config, lists, !isDynamic(config), true)) {
    logError("XCPCommandShop::addDAQModeCTOs", "Can't get DAQ lists.");
    return false;
  }
  for (const XcpDaqList *list : lists) {
    if (!isDynamic(config) && signalSorter->getOdtMap(list->daqNo) == nullptr)
      continue;
    // DIRECTION stays 0: the mode lists hold no STIM list.
    uint8_t mode = 0;
    if (list->enableAlternatingMode)
      mode |= kModeAlternating;
    if (list->enableTimestamp)
      mode |= kModeTimestamp;
    if (list->switchPidOff)
      mode |= kModePidOff;
    std::vector<uint8_t> data{mode};
    appendWord(config, data, list->daqNo);
    appendWord(config, data, list->eventChNo);
    data.push_back(list->prescaler);
    data.push_back(list->priority);
    appendCto(sequence, cmdCode_t::SET_DAQ_LIST_MODE, std::move(data));
  }
  return true;
}

bool XCPCommandShop::getDAQListsPointer(const XCPDeviceConfig &config,
                                        DaqLists &lists, bool staticDaq,
                                        bool withPredefined) const {
  lists.clear();
  for (const auto &[key, list] : config.daqLists) {
    const auto *xcpList = dynamic_cast<const XcpDaqList *>(list.get());
    if (xcpList == nullptr) {
      logError("XCPCommandShop::getDAQListsPointer",
               "xcpDaq == nullptr, daqNo=" + number(key));
      return false;
    }
    if (xcpList->cfgDirection == xcp::daqDirection_t::STIM)
      continue;
    if (xcpList->predefined) {
      if (withPredefined)
        lists.push_back(xcpList);
    } else if (isDynamic(config) != staticDaq) {
      lists.push_back(xcpList);
    }
  }
  return true;
}

bool XCPCommandShop::getOdtCount(uint16_t daqNo, uint8_t &count) const {
  constexpr const char *kMethod = "XCPCommandShop::getOdtCount";
  const MeasureSignalSorter::OdtMap *odts = signalSorter->getOdtMap(daqNo);
  if (odts == nullptr) {
    logError(kMethod, "Can't get ODT map, daqNo=" + number(daqNo) + ".");
    return false;
  }
  // The count is one byte in ALLOC_ODT: more would be allocated as fewer.
  if (odts->size() > 0xFF) {
    logError(kMethod, "More than 255 ODTs, daqNo=" + number(daqNo) + ".");
    return false;
  }
  count = static_cast<uint8_t>(odts->size());
  return true;
}

bool XCPCommandShop::getOdtEntriesCount(uint16_t daqNo, uint8_t odtNo,
                                        uint8_t &count) const {
  constexpr const char *kMethod = "XCPCommandShop::getOdtEntriesCount";
  const std::string where =
      "daqNo=" + number(daqNo) + ", odtNumber=" + number(odtNo) + ".";
  const MeasureSignalSorter::OdtMap *odts = signalSorter->getOdtMap(daqNo);
  if (odts == nullptr) {
    logError(kMethod, "Can't get ODT map, " + where);
    return false;
  }
  const auto entries = odts->find(odtNo);
  if (entries == odts->end()) {
    logError(kMethod, "Can't get ODT element map, " + where);
    return false;
  }
  if (entries->second.size() > 0xFF) {
    logError(kMethod, "More than 255 ODT entries, " + where);
    return false;
  }
  count = static_cast<uint8_t>(entries->second.size());
  return true;
}
