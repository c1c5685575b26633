#pragma once

// The keys of the converter's columns that several kinds of record, or the default table-column
// file, share. A host matches a column by its key, so the texts are fixed for good. Keys that only
// one kind of record uses are written where that kind adds its columns.

#include <string_view>

namespace columnkeys {

inline constexpr std::string_view kMsgId = "MsgId";
inline constexpr std::string_view kMsgType = "MsgType";
inline constexpr std::string_view kTimeStamp = "TimeStamp";
inline constexpr std::string_view kChannelIndex = "ChannelIndex";
inline constexpr std::string_view kDirection = "Direction";
inline constexpr std::string_view kProtocol = "Protocol";
inline constexpr std::string_view kStatus = "Status";
inline constexpr std::string_view kData = "Data";
inline constexpr std::string_view kDlc = "DLC";
inline constexpr std::string_view kPayloadLength = "PayloadLength";
inline constexpr std::string_view kPayloadOffset = "PayloadOffset";
inline constexpr std::string_view kFilterId = "FilterId";
inline constexpr std::string_view kFrameType = "FrameType";
inline constexpr std::string_view kSlot = "Slot";
inline constexpr std::string_view kCycleCount = "CycleCount";
inline constexpr std::string_view kLinId = "LinId";
inline constexpr std::string_view kMostType = "MOSTType";
inline constexpr std::string_view kEcuId = "EcuId";
inline constexpr std::string_view kPacketType = "PacketType";
inline constexpr std::string_view kDaq = "DAQ";
inline constexpr std::string_view kOdt = "ODT";
inline constexpr std::string_view kCanId = "CanId";
inline constexpr std::string_view kCanPayloadLen = "CANPayloadLen";
inline constexpr std::string_view kEthSrcMac = "EthSrcMac";
inline constexpr std::string_view kEthDstMac = "EthDstMac";
inline constexpr std::string_view kEthSrcIp = "EthSrcIp";
inline constexpr std::string_view kEthDstIp = "EthDstIp";
inline constexpr std::string_view kEthSrcPort = "EthSrcPort";
inline constexpr std::string_view kEthDstPort = "EthDstPort";
inline constexpr std::string_view kEthIpProtocol = "EthIPProtocol";
inline constexpr std::string_view kVlanIdCTag = "VLanId/C-TAG";
inline constexpr std::string_view kSTag = "S-TAG";
// The shutdown and extended bus-load records put their whole description under an empty key.
inline constexpr std::string_view kNoKey = "";

}  // namespace columnkeys
