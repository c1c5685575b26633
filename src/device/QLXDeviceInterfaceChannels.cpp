// Channel numbering of a cluster: the members' rows of the cluster table, the offsets of the
// cluster image's channels, and cluster start-up ids mapped back to the members' own ids.
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

#include "device/base/ChannelTypeCodes.h"
#include "device/KRNXDeviceImage.h"
#include "device/QLXDeviceInterface.h"
#include "device/QLXImage.h"
#include "device/QLXMember.h"
#include "device/QLXMemberList.h"
#include "messages/system/NgEventTypes.h"
#include "rdb/QLXRdbMerger.h"
#include "rdb/QLXRdbWrapper.h"
#include "rdb/QLXTbl.h"

namespace {

constexpr const char* kQLXDeviceInterfaceChannelsOffsets = "QLXDeviceInterface::calculateChannelOffsets";
constexpr const char* kQLXDeviceInterfaceChannelsStartIds = "QLXDeviceInterface::calculateSectionsStartIdOnQLXDevices";
constexpr std::string_view kQLXDeviceInterfaceChannelsFake = "|FAKE|";
constexpr std::string_view kQLXDeviceInterfaceChannelsOriginal = "OriginalStartupId:";
// Ethernet channels from this number on are the FPGA ports of the logger.
constexpr uint8_t kQLXDeviceInterfaceChannelsFirstFpgaEthernet = 99;

// A decimal number at the start of a text: blanks, an optional sign, then digits up to the
// first other character; a text without digits reads as 0. Empty when the digits overflow
// 64 bits.
struct QLXDeviceInterfaceChannelsNumber {
  bool negative = false;
  uint64_t magnitude = 0;
};

std::optional<QLXDeviceInterfaceChannelsNumber> qlxDeviceInterfaceChannelsReadNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  QLXDeviceInterfaceChannelsNumber number;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<uint64_t>(text[at] - '0');
    if (number.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    number.magnitude = number.magnitude * 10 + digit;
  }
  if (number.magnitude == 0) number.negative = false;
  return number;
}

// A mainboard number: any 32-bit signed value.
std::optional<int32_t> qlxDeviceInterfaceChannelsMainboardNumber(std::string_view text) {
  const auto n = qlxDeviceInterfaceChannelsReadNumber(text);
  if (!n) return std::nullopt;
  const uint64_t limit = n->negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (n->magnitude > limit) return std::nullopt;
  return n->negative ? static_cast<int32_t>(-static_cast<int64_t>(n->magnitude)) : static_cast<int32_t>(n->magnitude);
}

// A database id: never negative.
std::optional<uint64_t> qlxDeviceInterfaceChannelsId(std::string_view text) {
  const auto n = qlxDeviceInterfaceChannelsReadNumber(text);
  if (!n || n->negative) return std::nullopt;
  return n->magnitude;
}

// The row's offset for a channel of that type and physical number; empty for types that keep
// their offset (MOST, GPS, diagnosis, ECL, complex filters, undefined).
std::optional<int32_t> qlxDeviceInterfaceChannelsOffsetFor(const QLXTblEntry& row, int32_t chType, uint8_t index) {
  switch (chType) {
    case CH_CAN:
      return row.CANOffset;
    case CH_LIN:
      return row.LINOffset;
    case CH_SERIAL:
      return row.SerialOffset;
    case CH_ETHERNET:
      return index >= kQLXDeviceInterfaceChannelsFirstFpgaEthernet ? row.EthernetFPGAEOffset : row.EthernetOffset;
    case CH_FLEXRAY:
      return row.FlexRayOffset;
    case CH_ANALOG_IN:
      return row.AnalogOffset;
    case CH_DIGITAL_IN:
      return row.GpioOffset;
    case CH_CAMERA:
      return row.CameraOffset;
    case CH_CCPXCP:
      return row.CCPXCPOffset;
    case CH_TTY:
      return row.TTYOffset;
    case CH_MII:
      return row.MIIOffset;
    default:
      return std::nullopt;
  }
}

}  // namespace

QLXTblEntry QLXDeviceInterface::memberRow(QLXMember& member) {
  QLXTblEntry entry;
  if (KRNXDeviceImage* image = member.getDeviceImage()) {
    entry.Mainboardnumber = static_cast<int32_t>(image->getMainboardNumber());
    entry.Name = image->getLoggerName();
    const ChannelStartOffsets& offsets = image->getChannelStartOffsets();
    // A member without offsets of its own (only 0s and 1s) keeps 1 everywhere.
    if (offsets.hasOffsets()) {
      entry.setCANOffset(offsets.getCANOffset());
      entry.setLINOffset(offsets.getLINOffset());
      entry.setSerialOffset(offsets.getSerialOffset());
      entry.setEthernetOffset(offsets.getEthernetOffset());
      entry.setAnalogOffset(offsets.getAnalogOffset());
      entry.setGpioOffset(offsets.getGpioOffset());
      entry.setEthernetFPGAEOffset(offsets.getEthernetFPGAEOffset());
      entry.setCameraOffset(offsets.getCameraOffset());
      entry.setFlexRayOffset(offsets.getFlexRayOffset());
      entry.setCCPXCPOffset(offsets.getCCPXCPOffset());
      entry.setTTYOffset(offsets.getTTYOffset());
      entry.setMIIOffset(offsets.getMIIOffset());
    }
  }
  entry.IP = member.copyLoggerInfo().ipAddress;
  return entry;
}

void QLXDeviceInterface::addMemberToQLXTbl(QLXMember& member, bool addToMerger, QLXRdbMerger& merger, QLXTbl& table) {
  if (KRNXDeviceImage* image = member.getDeviceImage()) image->applyStartOffsetsToChannelMapping();
  const QLXTblEntry entry = memberRow(member);
  if (addToMerger) merger.addMember(entry, &member.getRdbWrapper());
  table.push_back(entry);
}

void QLXDeviceInterface::calculateChannelOffsets(QLXTbl table) {
  QLXImage& image = *image_;
  TesttoolsChannelList& tools = image.getTesttoolsChannelList();
  for (Channel& channel : image.getChannelList()) {
    TesttoolsChannel* twin = nullptr;
    for (TesttoolsChannel& tool : tools) {
      if (tool.matches(&channel)) {
        twin = &tool;
        break;
      }
    }
    const QLXTblEntry* row = nullptr;
    for (const QLXTblEntry& candidate : table) {
      if (candidate.Mainboardnumber == static_cast<int32_t>(channel.getMainboardNumber())) {
        row = &candidate;
        break;
      }
    }
    if (row == nullptr) {
      logInfo(kQLXDeviceInterfaceChannelsOffsets, "No entry found for " + std::to_string(channel.getMainboardNumber()));
      for (const QLXTblEntry& known : rdb_->copyQLXTbl()) {
        logInfo(kQLXDeviceInterfaceChannelsOffsets,
                "QLXTBLentry for " + std::to_string(known.Mainboardnumber) + " available");
      }
      continue;
    }
    const std::optional<int32_t> offset = qlxDeviceInterfaceChannelsOffsetFor(*row, channel.getChType(), channel.getIndex());
    if (!offset) continue;
    channel.setOffset(*offset);
    if (twin != nullptr) twin->channelValue().setOffset(*offset);
  }
}

bool QLXDeviceInterface::parseFakeEventComment(const std::string& comment, int32_t& mainboardNumber,
                                               uint64_t& startupId) {
  const std::string_view text(comment);
  const size_t fake = text.find(kQLXDeviceInterfaceChannelsFake);
  if (fake == std::string_view::npos || fake == 0) return false;
  // The member's own comment text may hold "|" too: the number is what follows the last one.
  const size_t bar = text.rfind('|', fake - 1);
  if (bar == std::string_view::npos) return false;
  const size_t original = text.find(kQLXDeviceInterfaceChannelsOriginal, fake);
  if (original == std::string_view::npos) return false;

  const std::optional<int32_t> number = qlxDeviceInterfaceChannelsMainboardNumber(text.substr(bar + 1, fake - bar - 1));
  const std::optional<uint64_t> id =
      qlxDeviceInterfaceChannelsId(text.substr(original + kQLXDeviceInterfaceChannelsOriginal.size()));
  if (!number || !id) return false;
  mainboardNumber = *number;
  startupId = *id;
  return true;
}

QLXDeviceInterface::MemberSpanLists QLXDeviceInterface::calculateSectionsStartIdOnQLXDevices(
    const std::vector<DataSpan>& spans) {
  MemberSpanLists found;
  if (members_ == nullptr) return found;
  for (const DataSpan& span : spans) {
    for (const RdbEvent& event : rdb_->getEventTblInIdRange(span.start, span.end)) {
      if (event.Type != EVENT_INFO || event.Comment.find(kQLXDeviceInterfaceChannelsOriginal) == std::string::npos)
        continue;
      int32_t mainboardNumber = 0;
      uint64_t startupId = 0;
      if (!parseFakeEventComment(event.Comment, mainboardNumber, startupId)) continue;
      QLXMember* member = members_->findByMainboardNumber(mainboardNumber);
      if (member == nullptr) {
        logError(kQLXDeviceInterfaceChannelsStartIds, "Found invalid mbnr" + std::to_string(mainboardNumber));
        continue;
      }
      DataSpan start;
      start.type = DataSpan::kIdRange;
      start.start = startupId;
      start.end = 0;
      auto entry = found.begin();
      while (entry != found.end() && entry->first != member) ++entry;
      if (entry == found.end()) {
        found.emplace_back(member, std::vector<DataSpan>{});
        entry = std::prev(found.end());
      }
      entry->second.push_back(start);
    }
  }
  // Members in list order, as every member walk of the cluster runs.
  MemberSpanLists ordered;
  for (const auto& member : *members_) {
    for (auto& entry : found) {
      if (entry.first == member.get()) ordered.push_back(std::move(entry));
    }
  }
  return ordered;
}
