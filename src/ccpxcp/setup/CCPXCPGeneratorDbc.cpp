// The DBC makers of the generator: per device its command frame and the data frames of its DAQ
// lists. Every data frame carries the packet identifier as multiplexer and, multiplexed under
// each ODT's identifier, the ODT's values one after another behind it.

#include <algorithm>
#include <bit>
#include <cctype>
#include <iterator>
#include <utility>

#include "busdb/DBCGenerator.h"
#include "ccpxcp/CCPDAQTransport.h"
#include "ccpxcp/CCPTransport.h"
#include "ccpxcp/CcpDaqList.h"
#include "ccpxcp/TabCompuMethod.h"
#include "ccpxcp/VerbalCompuTab.h"
#include "ccpxcp/VerbalRangeCompuTab.h"
#include "ccpxcp/XcpDaqList.h"
#include "ccpxcp/setup/CCPXCPGenerator.h"
#include "ccpxcp/setup/SetupLog.h"
#include "common/FileNameComponent.h"
#include "messages/ccpxcp/XcpEnumTexts.h"

using ccp_xcp::CCPDeviceConfig;
using ccp_xcp::DeviceConfigBase;
using ccp_xcp::MeasureSignal;
using ccp_xcp::XCPDeviceConfig;
using namespace ccpxcp_setup;

namespace {

constexpr uint8_t kFrameBits = 64;  // classic CAN, 8 data bytes
constexpr size_t kMaxFileNameBytes = 255;

// A name longer than a DBC identifier keeps 28 characters and ends in "_XXX"; a comment longer
// than 255 characters keeps 251 and ends in " XXX".
std::string cutName(const std::string& name) { return name.size() <= 32 ? name : name.substr(0, 28) + "_XXX"; }
std::string cutComment(const std::string& text) { return text.size() <= 255 ? text : text.substr(0, 251) + " XXX"; }

DBCCanMessage makeFrame(const std::string& name, const std::string& comment, uint32_t id) {
  DBCCanMessage frame;
  frame.setName(name);
  frame.setComment(comment);
  frame.setDlc(8);
  frame.setId(id);
  return frame;
}

// One byte of a command frame at its bit position.
DBCCanSignal byteSignal(const std::string& name, const char* comment, uint8_t position, bool littleEndian) {
  DBCCanSignal signal;
  signal.setName(name);
  signal.setComment(comment);
  signal.setLength(8);
  signal.setValueType(DBCCanSignal::UNSIGNED);
  signal.setMultiplexType(DBCCanSignal::PLAIN);
  signal.setByteOrder(littleEndian);
  CCPXCPGenerator::setSignalStartBit(signal, position, littleEndian);
  return signal;
}

DBCCanSignal pidSignal(const char* name, const char* comment, bool littleEndian) {
  DBCCanSignal signal = byteSignal(name, comment, 0, littleEndian);
  signal.setMultiplexType(DBCCanSignal::MULTIPLEXER);
  return signal;
}

const char* timestampUnit(xcp::timestampUnit_t unit) {
  static constexpr const char* kUnits[] = {"ns", "10ns", "100ns", "us", "10us", "100us", "ms",
                                           "10ms", "100ms", "s", "ps", "10ps", "100ps"};
  const auto code = static_cast<int32_t>(unit);
  return code >= 0 && code < 13 ? kUnits[code] : "";
}

// A device name inside a frame name: what a DBC identifier cannot hold (blanks, punctuation,
// bytes beyond ASCII) becomes "_", so that a name such as "Front ECU" still gives valid frames.
std::string identifierPart(const std::string& name, size_t length) {
  std::string part = name.substr(0, length);
  for (char& c : part) {
    const auto u = static_cast<unsigned char>(c);
    if (!(u < 0x80 && (std::isalnum(u) || c == '_'))) c = '_';
  }
  return part;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Enters a signal the DBC file describes incompletely or leaves out in the client's list, and
// names it in a warning, so that the loss shows in the log as well as to the host that reads
// the list. what: how the file treats it and why.
void reportFalseSignal(FalseMeasureSignalList& falseSignals, const DeviceConfigBase& device,
                       const MeasureSignal& signal, int32_t reason, const char* method, const std::string& what) {
  falseSignals.emplace_back(device.deviceId, signal.signalNo, reason);
  logWarning(method, "Signal " + signal.shortName + " (signalNo " + number(signal.signalNo) + ") of deviceId=" +
                         number(device.deviceId) + " " + what + ".");
}

// Calls add(list, its first and last placement, its number of ODTs) for every DAQ list of the
// device, in ascending number, whose DAQ transport is the frame's identifier and that has
// signals; false after an error line for a list of the other protocol or without a CAN DAQ
// transport.
template <class List, class Add>
bool forEachListOfFrame(const DeviceConfigBase& device, const MeasureSignalSorter::Placements& placements,
                        uint32_t canId, const char* method, Add add) {
  for (const auto& [daqNo, list] : device.daqLists) {
    const auto* typed = dynamic_cast<const List*>(list.get());
    if (typed == nullptr) {
      logError(method, "CCP DAQ list cast error 2.");
      return false;
    }
    const auto* transport = dynamic_cast<const ccp_xcp::CCPDAQTransport*>(device.getDaqTransport(list->transportId));
    if (transport == nullptr) {
      logError(method, "CCP DAQ transport cast error 2, deviceId=" + number(device.deviceId) + ".");
      return false;
    }
    if (transport->getCanIdCoded() != canId) continue;
    const auto [first, last] = MeasureSignalSorter::placementsOfList(placements, list->daqNo);
    if (first == last) continue;
    size_t odts = 1;
    for (auto p = std::next(first); p != last; ++p) odts += p->odtNo != std::prev(p)->odtNo;
    if (!add(*typed, first, last, odts)) return false;
  }
  return true;
}

// How many signals the DAQ lists of the frame's identifier place, counted as forEachListOfFrame
// walks them (up to a list it would refuse): room for the frame's signals is made once instead
// of growing list by list, which moves every signal appended before.
size_t placedOnFrame(const DeviceConfigBase& device, const MeasureSignalSorter::Placements& placements,
                     uint32_t canId) {
  size_t placed = 0;
  for (const auto& [daqNo, list] : device.daqLists) {
    if (list == nullptr) break;
    const auto* transport = dynamic_cast<const ccp_xcp::CCPDAQTransport*>(device.getDaqTransport(list->transportId));
    if (transport == nullptr) break;
    if (transport->getCanIdCoded() != canId) continue;
    const auto [first, last] = MeasureSignalSorter::placementsOfList(placements, list->daqNo);
    placed += static_cast<size_t>(std::distance(first, last));
  }
  return placed;
}

}  // namespace

void CCPXCPGenerator::setSignalStartBit(DBCCanSignal& signal, uint8_t bitPosition, bool littleEndian) {
  // Motorola numbers a field by its most significant bit: the bit within its byte is mirrored.
  signal.setStartBit(littleEndian ? bitPosition : static_cast<uint8_t>(8 * (bitPosition / 8) + 7 - bitPosition % 8));
}

std::string CCPXCPGenerator::dbcFileName(const DeviceConfigBase& device) {
  const char* prefix = device.getDeviceType() == DeviceConfigBase::CCP ? "CCP___ID" : "XCP___ID";
  std::string name = prefix + number(device.deviceId + 1u) + "_" + fileNameComponent(device.name) + ".dbc";
  // The limit leaves room for a "." and ".pending" around the name, as it always has.
  return name.size() + 9 > kMaxFileNameBytes ? std::string() : name;
}

// ---- command frames

namespace {

// A command frame: its leading signals (each with the text logged when the frame refuses it),
// then the DATA signals from firstData onwards to the end of the 8 bytes.
struct LeadingSignal {
  DBCCanSignal signal;
  const char* refused;
};

std::optional<DBCCanMessage> commandFrame(DBCCanMessage frame, const std::vector<LeadingSignal>& leading,
                                          uint8_t firstData, bool littleEndian, const char* dataRefused,
                                          const char* method, uint8_t deviceId) {
  for (const LeadingSignal& s : leading) {
    if (!frame.appendSignal(s.signal)) {
      logError(method, s.refused + number(deviceId) + ".");
      return std::nullopt;
    }
  }
  for (uint8_t i = 0; firstData + 8 * i < 64; ++i) {
    if (!frame.appendSignal(byteSignal("DATA" + number(i), "command related parameter and data",
                                       static_cast<uint8_t>(firstData + 8 * i), littleEndian))) {
      logError(method, dataRefused + number(deviceId) + ".");
      return std::nullopt;
    }
  }
  return frame;
}

}  // namespace

std::optional<DBCCanMessage> CCPXCPGenerator::createCROMessage(const CCPDeviceConfig& device) const {
  constexpr const char* kMethod = "CCPXCPGenerator::createCROMessage";
  const auto* transport = dynamic_cast<const ccp_xcp::CCPTransport*>(configFile->getTransport(device.transportId));
  if (transport == nullptr) {
    logError(kMethod, "CAN transport cast error, deviceId=" + number(device.deviceId));
    return std::nullopt;
  }
  const bool le = device.protocolByteOrderLE;
  return commandFrame(makeFrame("CRO_" + identifierPart(device.name, 28), "Command Receive Object",
                                transport->getIdMasterCoded()),
                      {{byteSignal("CMD", "command code", 0, le), "Can't add CMD signal to CRO message, deviceId="},
                       {byteSignal("CTR", "command counter", 8, le), "Can't add CTR signal to CRO message, deviceId="}},
                      16, le, "Can't add DATA signal to CRO message, deviceId=", kMethod, device.deviceId);
}

std::optional<DBCCanMessage> CCPXCPGenerator::createMasterToSlaveMessage(const XCPDeviceConfig& device) const {
  constexpr const char* kMethod = "CCPXCPGenerator::createMasterToSlaveMessage";
  const auto* transport = dynamic_cast<const ccp_xcp::CCPTransport*>(configFile->getTransport(device.transportId));
  if (transport == nullptr) {
    logError(kMethod, "CAN transport cast error, deviceId=" + number(device.deviceId));
    return std::nullopt;
  }
  const bool le = device.protocolByteOrderLE;
  DBCCanSignal pid = byteSignal("TX_PID", "packet identifier", 0, le);
  // Every command code of the standard, 0xC7 to 0xFF, under the standard's names. The trace
  // texts keep two older spellings, which the database does not take over.
  for (uint32_t code = 0xC7; code <= 0xFF; ++code) {
    const char* name = code == 0xCC ? "PROGRAM_PREPARE"
                       : code == 0xE9 ? "GET_PAG_PROCESSOR_INFO"
                                      : xcp::commandCodeName(code, true);
    if (name != nullptr) pid.setValueDescription(code, name);
  }
  return commandFrame(makeFrame("CMD_CTO_" + identifierPart(device.name, 24),
                                "Command Packet Transfer Object (Logger to ECU)", transport->getIdMasterCoded()),
                      {{pid, "Can't add PID signal to CTO message, deviceId="}}, 8, le,
                      "Can't add DATA signal to CTO message, deviceId=", kMethod, device.deviceId);
}

// ---- data frames

bool CCPXCPGenerator::determineCanIds(const DeviceConfigBase& device, DtoFrameMap& frames) const {
  constexpr const char* kMethod = "CCPXCPGenerator::determineCanIds";
  const std::string id = number(device.deviceId) + ".";
  for (const auto& [daqNo, list] : device.daqLists) {
    if (list == nullptr) {
      logError(kMethod, "DAQ list cast error, deviceId=" + id);
      return false;
    }
    const auto* transport = dynamic_cast<const ccp_xcp::CCPDAQTransport*>(device.getDaqTransport(list->transportId));
    if (transport == nullptr) {
      logError(kMethod, "CCP DAQ transport cast error, deviceId=" + id);
      return false;
    }
    const std::string n = number(list->daqNo);
    auto [entry, added] = frames.try_emplace(transport->getCanIdCoded());
    if (added) {
      entry->second.nameSuffix = "_DAQ_" + n;
      entry->second.description = "Data Transmission Object of DAQ #" + n + " (" + list->name + ")";
    } else {
      entry->second.nameSuffix += "_" + n;
      entry->second.description += ", DAQ #" + n + " (" + list->name + ")";
    }
  }
  return true;
}

bool CCPXCPGenerator::addMeasuredValues(DBCCanMessage& frame, const DeviceConfigBase& device,
                                        MeasureSignalSorter::Placements::const_iterator first,
                                        MeasureSignalSorter::Placements::const_iterator last, uint32_t pidBase,
                                        uint32_t timestampBits, const char* method,
                                        FalseMeasureSignalList& falseSignals) const {
  frame.reserveSignals(static_cast<size_t>(std::distance(first, last)));
  // Most signals name no method; the look-up of the empty name is made once.
  const ccp_xcp::CompuMethodBase* unnamedMethod = device.getCompuMethod(std::string());
  for (auto element = first; element != last;) {
    const uint16_t odtNo = element->odtNo;
    uint32_t position = 0;
    uint32_t size = 8 + (odtNo == 0 ? timestampBits : 0);
    const uint32_t pid = pidBase + odtNo;
    for (; element != last && element->odtNo == odtNo; ++element) {
      const MeasureSignal& m = *element->signal;
      position += size;
      size = 8u * m.getDataTypeSize();
      auto reject = [&](int32_t reason, const std::string& why) {
        reportFalseSignal(falseSignals, device, m, reason, method, "is left out of the DBC file: " + why);
      };
      // A value past the frame's data bytes, or under a packet identifier the PID byte cannot
      // hold, would be described at a place where it is not.
      if (position + size > kFrameBits) {
        reject(kOutsideFrame, "its bytes " + number(position / 8) + " to " + number((position + size) / 8 - 1) +
                                  " in the frame of ODT " + number(odtNo) + " reach past its 8 data bytes");
        continue;
      }
      if (pid > 255) {
        reject(kOutsideFrame, "the packet identifier " + number(pid) + " of its ODT " + number(odtNo) +
                                  " lies above 255");
        continue;
      }
      const ccp_xcp::BitMask& mask = m.mBitMask;
      uint32_t lo = 0;
      uint32_t hi = 0;
      if (mask.mask != 0) {
        if (mask.signExtend || mask.shiftNo != -1 || !mask.shiftRight) {
          reject(kMaskNotSupported, "its bit mask asks for sign extension or a shift");
          continue;
        }
        lo = static_cast<uint32_t>(std::countr_zero(mask.mask));
        hi = 63u - static_cast<uint32_t>(std::countl_zero(mask.mask));
        if (hi >= size) {
          reject(kMaskTooWide, "its bit mask reaches past its data type");
          continue;
        }
      }
      DBCCanSignal signal;
      signal.setName(m.shortName);
      if (m.comment.find('"') == std::string::npos) {
        signal.setComment(m.comment);
      } else {
        std::string comment = m.comment;
        // A double quote would end the DBC comment string early (CCP and XCP alike).
        std::replace(comment.begin(), comment.end(), '"', ' ');
        signal.setComment(comment);
      }
      signal.setValueType(m.getSignalValueType());
      signal.setMultiplexType(DBCCanSignal::MULTIPLEXED);
      signal.setMultiplexValue(pid);
      // The signal's method, looked up once for its value texts and, when the signal names one,
      // its factor and offset (1 and 0 without a linear one) and its unit (where the signal has
      // none of its own).
      const ccp_xcp::CompuMethodBase* tableMethod =
          m.mCompuMethodRef.empty() ? unnamedMethod : device.getCompuMethod(m.mCompuMethodRef);
      const ccp_xcp::CompuMethodBase* compuMethod = m.mCompuMethodRef.empty() ? nullptr : tableMethod;
      double factor = 1.0, offset = 0.0;
      DeviceConfigBase::linearConversion(compuMethod, factor, offset);
      signal.setFactor(factor);
      signal.setOffset(offset);
      signal.setMinimum(m.minValue);
      signal.setMaximum(m.maxValue);
      static const std::string kNoUnit;
      signal.setUnit(m.mCompuMethodRef.empty() || !m.physUnit.empty() ? m.physUnit
                     : compuMethod != nullptr                         ? compuMethod->unit
                                                                      : kNoUnit);
      const bool le = device.commonByteOrderLE;
      signal.setByteOrder(le);
      if (mask.mask == 0) {
        signal.setLength(static_cast<uint8_t>(size));
        setSignalStartBit(signal, static_cast<uint8_t>(position), le);
      } else {
        signal.setLength(static_cast<uint8_t>(hi - lo + 1));
        const uint32_t q = position + size - 1 - hi;  // the masked field's most significant bit, big endian
        signal.setStartBit(static_cast<uint8_t>(le ? position + lo : 8 * (q / 8) + 7 - q % 8));
      }
      addValueDescriptions(signal, m, tableMethod, device, falseSignals);
      if (!frame.appendSignal(std::move(signal))) {
        logError(method, "Can't add multiplex DAQ signal to DTO message, deviceId=" + number(device.deviceId) + ".");
        return false;
      }
    }
  }
  return true;
}

void CCPXCPGenerator::addValueDescriptions(DBCCanSignal& signal, const MeasureSignal& measureSignal,
                                           const ccp_xcp::CompuMethodBase* method, const DeviceConfigBase& device,
                                           FalseMeasureSignalList& falseSignals) const {
  const auto* tab = dynamic_cast<const ccp_xcp::TabCompuMethod*>(method);
  if (tab == nullptr) return;
  const ccp_xcp::CompuTabBase* table = device.getCompuTab(tab->compuTabRef);
  if (table == nullptr) return;
  auto reject = [&](int32_t reason, const char* why) {
    reportFalseSignal(falseSignals, device, measureSignal, reason, "CCPXCPGenerator::addValueDescriptions",
                      std::string("has no value descriptions in the DBC file: its conversion table ") + why);
  };
  switch (table->getType()) {
    case ccp_xcp::CompuTabBase::NUMERICAL:
      reject(kNumericTable, "is numeric");
      break;
    case ccp_xcp::CompuTabBase::VERBAL:
      if (const auto* verbal = dynamic_cast<const ccp_xcp::VerbalCompuTab*>(table)) {
        if (!verbal->hasOnlyUInt32InValues()) {
          reject(kNoUInt32Table, "holds a value that is no whole number from 0 to 4294967295");
          break;
        }
        for (const auto& row : verbal->rows) signal.setValueDescription(static_cast<uint32_t>(row.inValue), row.outValue);
      }
      break;
    case ccp_xcp::CompuTabBase::VERBAL_RANGE:
      if (const auto* range = dynamic_cast<const ccp_xcp::VerbalRangeCompuTab*>(table)) {
        if (!range->hasOnlySingleUInt32Ranges()) {
          reject(kNoUInt32Table, "holds a range that is no single whole number from 0 to 4294967295");
          break;
        }
        for (const auto& row : range->rows)
          signal.setValueDescription(static_cast<uint32_t>(row.inValueMin), row.outValue);
      }
      break;
    default:
      break;
  }
}

std::optional<CCPXCPGenerator::DbcMessages> CCPXCPGenerator::createDTOMessages(
    const CCPDeviceConfig& device, FalseMeasureSignalList& falseSignals) const {
  constexpr const char* kMethod = "CCPXCPGenerator::createDTOMessages";
  const std::string id = number(device.deviceId) + ".";
  if (dynamic_cast<const ccp_xcp::CCPTransport*>(configFile->getTransport(device.transportId)) == nullptr) {
    logError(kMethod, "CCP transport cast error, deviceId=" + id);
    return std::nullopt;
  }
  DtoFrameMap ids;
  if (!determineCanIds(device, ids)) return std::nullopt;
  DbcMessages frames;
  for (const auto& [canId, info] : ids) {
    DBCCanMessage frame = makeFrame(cutName("DTO_" + identifierPart(device.name, 7) + info.nameSuffix),
                                    cutComment(info.description), canId);
    frame.reserveSignals(1 + placedOnFrame(device, dbcPlacements, canId));
    if (!frame.appendSignal(pidSignal("PID", "packet indentifier", device.protocolByteOrderLE))) {
      logError(kMethod, "Can't add PID signal to DTO message, deviceId=" + id);
      return std::nullopt;
    }
    const bool listed = forEachListOfFrame<ccp_xcp::CcpDaqList>(
        device, dbcPlacements, canId, kMethod,
        [&](const ccp_xcp::CcpDaqList& list, MeasureSignalSorter::Placements::const_iterator from,
            MeasureSignalSorter::Placements::const_iterator to, size_t) {
          return addMeasuredValues(frame, device, from, to, list.firstPid, 0, kMethod, falseSignals);
        });
    if (!listed) return std::nullopt;
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::optional<CCPXCPGenerator::DbcMessages> CCPXCPGenerator::createSlaveToMasterMessages(
    const XCPDeviceConfig& device, FalseMeasureSignalList& falseSignals) const {
  constexpr const char* kMethod = "CCPXCPGenerator::createSlaveToMasterMessages";
  const std::string id = number(device.deviceId) + ".";
  const auto* deviceTransport =
      dynamic_cast<const ccp_xcp::CCPTransport*>(configFile->getTransport(device.transportId));
  if (deviceTransport == nullptr) {
    logError(kMethod, "XCP transport cast error, deviceId=" + id);
    return std::nullopt;
  }
  DtoFrameMap ids;
  if (!determineCanIds(device, ids)) return std::nullopt;
  const bool le = device.protocolByteOrderLE;
  // No time stamp size means no time stamp field, whatever a list asks for.
  const uint32_t timestampBits = 8u * static_cast<uint32_t>(device.timestampType);
  DbcMessages frames;
  for (const auto& [canId, info] : ids) {
    DBCCanMessage frame;
    DBCCanSignal pid;
    if (deviceTransport->getIdSlaveCoded() == canId) {
      frame = makeFrame(cutName("Slave_CTO_or_DTO_" + identifierPart(device.name, 11) + info.nameSuffix),
                        cutComment(info.description +
                                   "Response-, Error-, Event-, Service Request - Command Transfer Object "
                                   "(ECU to Logger) or Data Transfer Object "),
                        canId);
      pid = pidSignal("RX_PID", "packet identifier", le);
      pid.setValueDescription(255, "RES");
      pid.setValueDescription(254, "ERR");
      pid.setValueDescription(253, "EV");
      pid.setValueDescription(252, "SERV");
      for (uint32_t value = 0; value <= 251; ++value) pid.setValueDescription(value, "DAQ");
    } else {
      frame = makeFrame(cutName("DTO_" + identifierPart(device.name, 7) + info.nameSuffix), cutComment(info.description),
                        canId);
      pid = pidSignal("RX_PID", "packet indentifier", le);
      pid.setValueDescription(0, "DAQ");
    }
    // The PID, a time stamp per list at most, and the values.
    frame.reserveSignals(1 + device.daqLists.size() + placedOnFrame(device, dbcPlacements, canId));
    if (!frame.appendSignal(std::move(pid))) {
      logError(kMethod, "Can't add PID signal to DTO message, deviceId=" + id);
      return std::nullopt;
    }
    uint8_t dynamicPid = 0;
    const bool listed = forEachListOfFrame<ccp_xcp::XcpDaqList>(
        device, dbcPlacements, canId, kMethod,
        [&](const ccp_xcp::XcpDaqList& list, MeasureSignalSorter::Placements::const_iterator from,
            MeasureSignalSorter::Placements::const_iterator to, size_t odts) {
          const bool dynamicList = contains(list.name, "Dyn_DAQ");
          const uint32_t base = dynamicList ? dynamicPid : list.firstPid;
          const bool withTimestamp = list.enableTimestamp && timestampBits != 0;
          if (withTimestamp) {
            DBCCanSignal stamp = byteSignal("RX_TimeStamp", "TimeStamp field", 8, le);
            stamp.setLength(static_cast<uint8_t>(timestampBits));
            setSignalStartBit(stamp, 8, le);
            stamp.setMultiplexType(DBCCanSignal::MULTIPLEXED);
            stamp.setMultiplexValue(base);
            stamp.setUnit(timestampUnit(device.timestampUnit));
            if (!frame.appendSignal(std::move(stamp))) {
              logError(kMethod, "Can't add TimeStamo signal to DTO message, deviceId=" + id);
              return false;
            }
          }
          if (!addMeasuredValues(frame, device, from, to, base, withTimestamp ? timestampBits : 0, kMethod, falseSignals))
            return false;
          if (dynamicList) dynamicPid = static_cast<uint8_t>(dynamicPid + odts);
          return true;
        });
    if (!listed) return std::nullopt;
    frames.push_back(std::move(frame));
  }
  return frames;
}

// ---- files

bool CCPXCPGenerator::writeDbcFile(const DeviceConfigBase& device, DbcMessages frames, const char* method) {
  const std::string name = dbcFileName(device);
  const std::string folder = dbcDirectory.empty() || dbcDirectory.back() == '/' ? dbcDirectory : dbcDirectory + "/";
  if (name.empty()) {
    logError(method, "Device name too long for a file name, deviceId=" + number(device.deviceId) + ".");
    return false;
  }
  // The writer ignores a frame whose identifier or name is taken; the frame is then missing.
  DBCGenerator writer;
  for (DBCCanMessage& frame : frames) writer.addMessage(std::move(frame));
  const std::string target = folder + name;
  // The writer's complete temporary file takes the target's name once every device succeeded:
  // one rename per file.
  std::string pending;
  if (!writer.createUncommittedFile(target, pending)) {
    logError(method, "Can't create dbc file, deviceId=" + number(device.deviceId) + ", path=" + target + ".");
    return false;
  }
  pendingFiles.emplace_back(pending, target);
  return true;
}

bool CCPXCPGenerator::makeDbcFrames(const DeviceConfigBase& device, FalseMeasureSignalList& falseSignals,
                                    DbcMessages& frames) {
  const auto* ccp = dynamic_cast<const CCPDeviceConfig*>(&device);
  const auto* xcp = dynamic_cast<const XCPDeviceConfig*>(&device);
  const char* method =
      ccp != nullptr ? "CCPXCPGenerator::createDbcFileForCcpDevice" : "CCPXCPGenerator::createDbcFileForXcpDevice";
  const std::string id = number(device.deviceId) + ".";
  if (ccp == nullptr && xcp == nullptr) return false;
  if (xcp != nullptr && xcp->identFieldType != xcp::identificationType_t::ABSOLUTE_ODT_NUMBER) {
    const char* type = xcp::identificationTypeName(static_cast<int32_t>(xcp->identFieldType));
    logError(method, std::string("Identificationfieldtype ") + (type != nullptr ? type : "invalid type") +
                         " not supported for dbc generation, deviceId=" + id);
    return false;
  }
  // The frames read the DAQ placement only.
  if (!MeasureSignalSorter::placeDeviceSignals(device, dbcPlacements)) {
    logError(method, "Can't sort signals, deviceId=" + id);
    return false;
  }
  std::optional<DBCCanMessage> command = ccp != nullptr ? createCROMessage(*ccp) : createMasterToSlaveMessage(*xcp);
  if (!command) {
    logError(method, "Can't create CRO message, deviceId=" + id);
    return false;
  }
  std::optional<DbcMessages> data =
      ccp != nullptr ? createDTOMessages(*ccp, falseSignals) : createSlaveToMasterMessages(*xcp, falseSignals);
  if (!data) {
    logError(method, "Can't create DTO message, deviceId=" + id);
    return false;
  }
  frames.push_back(std::move(*command));
  for (DBCCanMessage& frame : *data) frames.push_back(std::move(frame));
  return true;
}

bool CCPXCPGenerator::createDbcFileForCcpDevice(const CCPDeviceConfig& device, FalseMeasureSignalList& falseSignals) {
  if (!device.active) return true;
  DbcMessages frames;
  return makeDbcFrames(device, falseSignals, frames) &&
         writeDbcFile(device, std::move(frames), "CCPXCPGenerator::createDbcFileForCcpDevice");
}

bool CCPXCPGenerator::createDbcFileForXcpDevice(const XCPDeviceConfig& device, FalseMeasureSignalList& falseSignals) {
  if (!device.active) return true;
  DbcMessages frames;
  return makeDbcFrames(device, falseSignals, frames) &&
         writeDbcFile(device, std::move(frames), "CCPXCPGenerator::createDbcFileForXcpDevice");
}
