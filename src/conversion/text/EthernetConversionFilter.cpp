#include "conversion/text/EthernetConversionFilter.h"

#include <string_view>

#include "client/base/KeyValueList.h"
#include "conversion/text/ColumnKeys.h"
#include "conversion/text/ColumnWriters.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"

// Named, not anonymous: the library builds in unity mode beside the other files.
namespace ethernetfilter {

// A..Z only, whatever the host's locale: the frame's columns are plain ASCII.
std::string asciiLowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The first column of that key; a key may occur more than once in a list.
const std::string* firstValue(const KeyValueList& list, std::string_view key) {
  for (const auto& pair : list) {
    if (pair.first == key) return &pair.second;
  }
  return nullptr;
}

bool listed(const KeyValueList& columns, std::string_view key, const std::set<std::string>& entries) {
  if (entries.empty()) return false;
  const std::string* value = firstValue(columns, key);
  return value != nullptr && entries.count(*value) != 0;
}

}  // namespace ethernetfilter

void EthernetConversionFilter::addSourceIp(const std::string& address) { sourceIps_.insert(address); }

void EthernetConversionFilter::addDestinationIp(const std::string& address) { destinationIps_.insert(address); }

void EthernetConversionFilter::addSourceMac(const std::string& address) {
  sourceMacs_.insert(ethernetfilter::asciiLowerCase(address));
}

void EthernetConversionFilter::addDestinationMac(const std::string& address) {
  destinationMacs_.insert(ethernetfilter::asciiLowerCase(address));
}

void EthernetConversionFilter::addVlanId(const std::string& vlanId) { vlanIds_.insert(vlanId); }

void EthernetConversionFilter::clear() {
  sourceIps_.clear();
  destinationIps_.clear();
  sourceMacs_.clear();
  destinationMacs_.clear();
  vlanIds_.clear();
}

bool EthernetConversionFilter::isActive() const {
  return !sourceIps_.empty() || !destinationIps_.empty() || !sourceMacs_.empty() || !destinationMacs_.empty() ||
         !vlanIds_.empty();
}

bool EthernetConversionFilter::accepts(const MessageBase& message) const {
  if (!isActive()) return true;
  switch (message.getMessageId()) {
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX: {
      const auto* ethernet = dynamic_cast<const EthernetTraceMessage*>(&message);
      // An object of another class under this ID (made by hand, never decoded) has no frame
      // that could match.
      if (ethernet == nullptr) return false;
      const int32_t protocol = ethernet->getProtocol();
      // Other protocols carry no whole frames: there is nothing to match them by.
      if (protocol != ETHPROTO_SPYMODE && protocol != ETHPROTO_MII) return true;
      return acceptsFrame(ethernet->getFrame().data(), ethernet->getFrame().size());
    }
    case MSGID_MII: {
      const auto* spy = dynamic_cast<const MIITraceMessage*>(&message);
      if (spy == nullptr) return false;
      return acceptsFrame(spy->getFrame().data(), spy->getFrame().size());
    }
    default:
      return true;
  }
}

bool EthernetConversionFilter::acceptsFrame(const uint8_t* frame, size_t length) const {
  // The frame's header columns, as far as the frame holds them; the answer of the decoder does
  // not matter, only which columns it gave.
  KeyValueList columns;
  textcolumns::columnizeEthernetFrame(frame, length, columns);
  using ethernetfilter::listed;
  return listed(columns, columnkeys::kEthSrcIp, sourceIps_) ||
         listed(columns, columnkeys::kEthDstIp, destinationIps_) ||
         listed(columns, columnkeys::kEthSrcMac, sourceMacs_) ||
         listed(columns, columnkeys::kEthDstMac, destinationMacs_) ||
         listed(columns, columnkeys::kVlanIdCTag, vlanIds_);
}
