#include "device/base/LoggerReplyDecoder.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "messages/core/BigEndian.h"
#include "messages/core/InvalidMessageException.h"
#include "messages/system/LoggerIdentificationMessage.h"
#include "messages/core/MessageIds.h"

namespace {

// Two leading bytes, length word, message ID.
constexpr size_t kLoggerReplyMinimum = 2 + 4;

uint8_t loggerReplyDeviceType(int32_t deviceType) {
  return deviceType >= 0 && deviceType <= 9 ? static_cast<uint8_t>(deviceType) : uint8_t{255};
}

std::string loggerReplyWithoutQuotes(std::string text) {
  std::erase(text, '"');
  return text;
}

bool loggerReplyAccepted(const std::string& reported, const std::string& sender,
                         const LoggerReplyDecoder::Context& context) {
  for (const LocalInterface& adapter : context.interfaces)
    if (LocalInterface::contains(adapter, reported)) return true;
  // Anyone can announce himself on the gateway port, so a gateway is believed for its own
  // address only: it must not list other remote addresses, nor move a known logger to one.
  return context.isGatewayAddress && !sender.empty() && reported == sender && context.isGatewayAddress(sender);
}

}  // namespace

int32_t LoggerReplyDecoder::networkIdFromMainboardNumber(const std::string& mainboardNumber) {
  uint64_t value = 0;
  for (char c : mainboardNumber) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return 0;
  }
  if (value == std::numeric_limits<uint32_t>::max()) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

bool LoggerReplyDecoder::isQlxMember(const LoggerConnectionInfo& entry) {
  return entry.qlxNetworkId != -1 && entry.qlxNetworkId != 0;
}

int32_t LoggerReplyDecoder::memberPosition(const LoggerConnectionInfo& entry) {
  return static_cast<int8_t>(entry.qlxMemberId);
}

const char* LoggerReplyDecoder::resultText(Result result) {
  switch (result) {
    case Result::Accepted:
      return "accepted";
    case Result::TooShort:
      return "datagram too short for a record";
    case Result::NotIdentification:
      return "not an identification record";
    case Result::Undecodable:
      return "identification record does not decode";
    case Result::OutsideSubnets:
      return "logger address outside the local subnets";
  }
  return "unknown";
}

LoggerReplyDecoder::Result LoggerReplyDecoder::decode(const uint8_t* datagram, size_t size,
                                                      const std::string& senderAddress, const Context& context,
                                                      std::vector<LoggerConnectionInfo>& entries) {
  if (datagram == nullptr || size < kLoggerReplyMinimum) return Result::TooShort;
  const uint8_t* record = datagram + 2;
  const size_t recordSize = size - 2;
  if (readUInt16BE(record + 2) != MSGID_LOGGER_IDENTIFICATION) return Result::NotIdentification;
  std::unique_ptr<MessageBase> message;
  try {
    message = LoggerIdentificationMessage::create(record, recordSize);
  } catch (const InvalidMessageException&) {
    return Result::Undecodable;
  }
  const auto* reply = dynamic_cast<const LoggerIdentificationMessage*>(message.get());
  if (reply == nullptr) return Result::Undecodable;
  if (!loggerReplyAccepted(reply->getIPAddress(), senderAddress, context)) return Result::OutsideSubnets;

  LoggerConnectionInfo entry;
  entry.ipAddress = reply->getIPAddress();
  entry.name = reply->getLoggerName();
  entry.mainboardNumber = std::to_string(reply->getMainboardNumber());
  entry.serialNumber = reply->getSerialNumber();
  entry.connectionState = reply->isOccupied() ? 1 : (reply->isTempConf() ? 2 : 0);
  entry.connectedWith = reply->getCurrentUser();
  entry.status = reply->getLoggerState();
  entry.isWlan = reply->getInterfaceType() == 3;
  entry.deviceType = loggerReplyDeviceType(reply->getDeviceType());
  entry.firmwareVersion = reply->getFWVersion();
  entry.sfpAddress = reply->getLogicIp();
  if (entry.name == "NoName") {
    const char* typeName = LoggerIdentificationMessage::deviceTypeName(reply->getDeviceType());
    entry.name += std::string(" (") + (typeName ? typeName : "") + ", SN " + entry.serialNumber + ")";
  }
  const int32_t kind = reply->getKind();
  if (kind == LoggerIdentificationMessage::QLX || kind == LoggerIdentificationMessage::WLAN_QLX) {
    // The cluster kind carries no neighbour addresses; its entries keep "no neighbour".
    if (!reply->getEth0IP().empty()) entry.eth0Address = reply->getEth0IP();
    if (!reply->getEth1IP().empty()) entry.eth1Address = reply->getEth1IP();
    entry.qlxName = loggerReplyWithoutQuotes(reply->getQlxName());
  }
  if (entry.ipAddress.empty()) return Result::Accepted;
  if (kind != LoggerIdentificationMessage::WLAN_QLX) {
    entries.push_back(std::move(entry));
    return Result::Accepted;
  }
  entry.isWlan = true;
  entry.qlxNetworkId = networkIdFromMainboardNumber(entry.mainboardNumber);
  entry.qlxMemberId = 0;
  uint32_t position = 0;
  for (const LoggerIdentificationMessage::Neighbor& neighbor : reply->getNeighbors()) {
    // 255 reads as "no position"; a list that long cannot be a real cluster.
    if (++position >= 255) break;
    LoggerConnectionInfo member = entry;
    member.name = neighbor.name;
    member.serialNumber = neighbor.serialNumber;
    member.mainboardNumber = neighbor.mainboardNumber;
    member.deviceType = loggerReplyDeviceType(neighbor.deviceType);
    member.tcpPort = neighbor.tcpPort;
    member.ftpPort = neighbor.ftpPort;
    member.udpPort = neighbor.udpPort;
    member.sfpPort = neighbor.sfpPort;
    member.status = neighbor.loggerState;
    member.qlxMemberId = static_cast<uint8_t>(position);
    // Such members are reached through the answering device.
    if (neighbor.deviceType == 7) member.sfpAddress = entry.ipAddress;
    entries.push_back(std::move(member));
  }
  return Result::Accepted;
}
