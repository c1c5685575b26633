#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "conversion/text/ColumnKeys.h"
#include "conversion/text/ColumnWriters.h"
#include "conversion/text/EnumTexts.h"
#include "conversion/text/MessageTextFormatter.h"
#include "conversion/text/MostKindTable.h"
#include "messages/most/MOST150TraceControlMessage.h"
#include "messages/most/MOST150TraceCutDataMessage.h"
#include "messages/most/MOST150TraceCutEthernetMessage.h"
#include "messages/most/MOST150TraceDataMessage.h"
#include "messages/most/MOST150TraceEthernetMessage.h"
#include "messages/most/MOST150TraceMessageBase.h"
#include "messages/most/MOST150TraceStatusMessage.h"
#include "messages/most/MOST150TraceSyncAllocMessage.h"
#include "messages/most/MOST150TraceSyncMessage.h"
#include "messages/most/MOST25TraceControlMessage.h"
#include "messages/most/MOST25TraceCutDataMessage.h"
#include "messages/most/MOST25TraceDataMessage.h"
#include "messages/most/MOST25TraceMessageBase.h"
#include "messages/most/MOST25TraceStatusMessage.h"
#include "messages/most/MostMessageType.h"

namespace textcolumns {

// Named, not anonymous: the library builds in unity mode beside the other kinds' files.
namespace mostcolumns {

constexpr std::string_view kFlags = "Flags";
constexpr std::string_view kPrio = "Prio";
constexpr std::string_view kSource = "Source";
constexpr std::string_view kTarget = "Target";
constexpr std::string_view kPreAck = "PreAck";
constexpr std::string_view kPacketNum = "PacketNum";
constexpr std::string_view kCrc = "CRC";
constexpr std::string_view kCack = "CACK";
constexpr std::string_view kDiscarded = "Number discarded bytes";
constexpr std::string_view kLight = "Light";
constexpr std::string_view kRing = "Ring";

std::string hex2(uint32_t value) { return fmt::format("{:02X}", value); }
std::string hex4(uint32_t value) { return fmt::format("{:04X}", value); }
std::string decimal(uint64_t value) { return fmt::format("{}", value); }

void addData(KeyValueList& list, const uint8_t* bytes, size_t count) {
  addColumn(list, columnkeys::kData, bytesToHexString(bytes, bytes + count, count));
}
void addData(KeyValueList& list, const std::vector<uint8_t>& bytes) {
  addColumn(list, columnkeys::kData, bytesToHexString(bytes));
}

// A packet that ended early on the bus has no CRC and CACK to show.
template <class M>
void addCrcAndCack(const M& message, KeyValueList& list) {
  if (message.isPreTerminated()) return;
  addColumn(list, kCrc, hex4(message.getCrc()));
  addColumn(list, kCack, hex2(message.getCack()));
}

bool columnizeMost150Control(const MOST150TraceControlMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "Control");
  addColumn(list, kPrio, hex2(message.getPriority()));
  addColumn(list, kSource, hex4(message.getSourceAddress()));
  addColumn(list, kTarget, hex4(message.getTargetAddress()));
  addColumn(list, kPreAck, hex2(message.getPreAck()));
  addColumn(list, kPacketNum, hex2(message.getPacketNumber()));
  addCrcAndCack(message, list);
  addData(list, message.getData());
  return true;
}

bool columnizeMost150Data(const MOST150TraceDataMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "MDP");
  addColumn(list, kSource, hex4(message.getSourceAddress()));
  addColumn(list, kTarget, hex4(message.getTargetAddress()));
  addColumn(list, kPreAck, hex2(message.getPreAck()));
  addColumn(list, kPacketNum, hex2(message.getPacketNumber()));
  addCrcAndCack(message, list);
  addData(list, message.getData());
  return true;
}

bool columnizeMost150Ethernet(const MOST150TraceEthernetMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "MEP");
  addColumn(list, kTarget, MessageTextFormatter::formatMacAddress(message.getTargetAddress()));
  addColumn(list, kPreAck, hex2(message.getPreAck()));
  addCrcAndCack(message, list);
  addData(list, message.getData());
  return true;
}

// "[Label: 101, Width: 4] [Label: 05, Width: 2]".
std::string allocatedChannels(const std::vector<MostStreamChannel>& channels) {
  std::string text;
  text.reserve(24 * channels.size());
  for (size_t i = 0; i < channels.size(); ++i) {
    if (i != 0) text.push_back(' ');
    fmt::format_to(std::back_inserter(text), "[Label: {:02X}, Width: {}]", channels[i].label, channels[i].width);
  }
  return text;
}

// A stream record without a channel carries nothing a host could place: it is not shown.
bool columnizeMost150Sync(const MOST150TraceSyncMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "STREAM");
  if (message.getChannels().empty()) return false;
  addColumn(list, "Allocated channels", allocatedChannels(message.getChannels()));
  addData(list, message.getData(), message.getDataLength());
  return true;
}

bool columnizeMost150CutData(const MOST150TraceCutDataMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "MDP cut message");
  addColumn(list, kSource, hex4(message.getSourceAddress()));
  addColumn(list, kTarget, hex4(message.getTargetAddress()));
  addColumn(list, kPreAck, hex2(message.getPreAck()));
  addColumn(list, kPacketNum, hex2(message.getPacketNumber()));
  if (message.isCrcPresent()) addColumn(list, kCrc, hex4(message.getCrc()));
  addData(list, message.getData());
  addColumn(list, kDiscarded, decimal(message.getNumCutBytes()));
  return true;
}

bool columnizeMost150CutEthernet(const MOST150TraceCutEthernetMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "MEP cut message");
  addColumn(list, kTarget, MessageTextFormatter::formatMacAddress(message.getTargetAddress()));
  if (message.isPreAckPresent()) addColumn(list, kPreAck, hex2(message.getPreAck()));
  if (message.isCrcPresent()) addColumn(list, kCrc, hex4(message.getCrc()));
  addData(list, message.getData());
  addColumn(list, kDiscarded, decimal(message.getNumCutBytes()));
  return true;
}

bool columnizeMost150SyncAlloc(const MOST150TraceSyncAllocMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "STREAM Alloc");
  addColumn(list, "AllocState", hex2(message.getAllocState()));
  addColumn(list, "freeBytes", hex2(message.getFreeBytes()));
  addColumn(list, "channelWidth", hex2(message.getChannelWidth()));
  addColumn(list, "channelLabel", hex2(message.getChannelLabel()));
  return true;
}

bool columnizeMost150Status(const MOST150TraceStatusMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "Status");
  addColumn(list, "MPR", hex4(message.getMpr()));
  addColumn(list, "MDC", hex4(message.getMdc()));
  addColumn(list, "status1", hex2(message.getStatus1()));
  addColumn(list, "status2", hex2(message.getStatus2()));
  addColumn(list, "nodePos", hex4(message.getNodePos()));
  addColumn(list, "ts", hex4(message.getTs()));
  addColumn(list, kLight, message.isLightOn() ? "On" : "Off");
  addColumn(list, kRing, message.isLocked() ? "Lock" : "Unlock");
  return true;
}

// A control frame of RType 0 opens with its function address (block, instance, function,
// operation type, AMS in the upper four bits) and its payload follows; bytes the frame lacks
// read as 0 and make the length negative.
bool columnizeMost25Control(const MOST25TraceControlMessage& message, KeyValueList& list) {
  addColumn(list, kSource, hex4(message.getSourceAddress()));
  addColumn(list, kTarget, hex4(message.getTargetAddress()));
  const uint8_t* data = message.getData();
  const size_t count = message.getDataLength();
  if (message.getRType() != 0) {
    addColumn(list, columnkeys::kMostType, decimal(message.getRType()));
    addData(list, data, count);
    return true;
  }
  const auto byteAt = [data, count](size_t index) -> unsigned { return index < count ? data[index] : 0U; };
  addColumn(list, columnkeys::kMostType, "Control");
  addColumn(list, "FktBlk", decimal(byteAt(0)));
  addColumn(list, "InstID", decimal(byteAt(1)));
  addColumn(list, "FktID", decimal(byteAt(2)));
  addColumn(list, "OptType", decimal(byteAt(3)));
  addColumn(list, "AMS", decimal(byteAt(4) >> 4));
  addColumn(list, columnkeys::kDlc, fmt::format("{}", static_cast<int64_t>(count) - 5));
  if (count > 5) {
    addData(list, data + 5, count - 5);
  } else {
    addColumn(list, columnkeys::kData, std::string());
  }
  return true;
}

bool columnizeMost25Data(const MOST25TraceDataMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "MDP");
  addColumn(list, kSource, hex4(message.getSourceAddress()));
  addColumn(list, kTarget, hex4(message.getTargetAddress()));
  addData(list, message.getDataBytes());
  return true;
}

bool columnizeMost25CutData(const MOST25TraceCutDataMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "MDP cut message");
  addColumn(list, kSource, hex4(message.getSourceAddress()));
  addColumn(list, kTarget, hex4(message.getTargetAddress()));
  addData(list, message.getDataBytes());
  addColumn(list, kDiscarded, decimal(message.getNumCutBytes()));
  return true;
}

// MOST25 keeps its status words in lower case.
bool columnizeMost25Status(const MOST25TraceStatusMessage& message, KeyValueList& list) {
  addColumn(list, columnkeys::kMostType, "Status");
  addColumn(list, kLight, message.isLightOn() ? "on" : "off");
  addColumn(list, kRing, message.isLocked() ? "lock" : "unlock");
  addColumn(list, "SBC", decimal(message.getSbc()));
  addColumn(list, "MPR", decimal(message.getMpr()));
  return true;
}

template <auto Columns>
constexpr auto most150 = &mostkinds::ifClass<MOST150TraceMessageBase, Columns>;
template <auto Columns>
constexpr auto most25 = &mostkinds::ifClass<MOST25TraceMessageBase, Columns>;

constexpr mostkinds::Kind<MOST150TraceMessageBase, KeyValueList> kMost150Kinds[] = {
    {MOSTMSG_CTRL, most150<&columnizeMost150Control>},
    {MOSTMSG_DATA, most150<&columnizeMost150Data>},
    {MOSTMSG_ETHERNET, most150<&columnizeMost150Ethernet>},
    {MOSTMSG_SYNC, most150<&columnizeMost150Sync>},
    {MOSTMSG_CUT_DATA, most150<&columnizeMost150CutData>},
    {MOSTMSG_CUT_ETHERNET, most150<&columnizeMost150CutEthernet>},
    {MOSTMSG_SYNC_ALLOC, most150<&columnizeMost150SyncAlloc>},
    {MOSTMSG_STATUS, most150<&columnizeMost150Status>},
};

constexpr mostkinds::Kind<MOST25TraceMessageBase, KeyValueList> kMost25Kinds[] = {
    {MOSTMSG_CTRL, most25<&columnizeMost25Control>},
    {MOSTMSG_DATA, most25<&columnizeMost25Data>},
    {MOSTMSG_CUT_DATA, most25<&columnizeMost25CutData>},
    {MOSTMSG_STATUS, most25<&columnizeMost25Status>},
};

bool most150Columns(const MOST150TraceMessageBase& message, KeyValueList& list) {
  // Only a packet that really ended early is flagged; the record's status byte is the ring's
  // lock and light, which a working ring has set on nearly every record.
  if (message.isPreTerminated()) addColumn(list, kFlags, "PRE-TERMINATED");
  const auto* kind = mostkinds::find(kMost150Kinds, message.getMostMessageType());
  return kind != nullptr && kind->handle(message, list);
}

bool most25Columns(const MOST25TraceMessageBase& message, KeyValueList& list) {
  const auto* kind = mostkinds::find(kMost25Kinds, message.getMostMessageType());
  return kind != nullptr && kind->handle(message, list);
}

}  // namespace mostcolumns

bool columnizeMost150(const ColumnContext& /*context*/, const MOST150TraceMessageBase& message, KeyValueList& list) {
  return mostcolumns::most150Columns(message, list);
}

bool columnizeMost25(const ColumnContext& /*context*/, const MOST25TraceMessageBase& message, KeyValueList& list) {
  return mostcolumns::most25Columns(message, list);
}

}  // namespace textcolumns
