/*
 * Finds loggers by pinging over UDP and keeps a table of those that answered, telling listeners
 * what appears, changes and disappears. A detection cycle pings broadcast, gateway and silent WLAN
 * addresses, collects replies for a limited time, asks silent WLAN loggers once more and then
 * matches the replies against the table. Matching goes by host identity, not by address alone, and
 * needs the replies free of duplicates and numbered along their chains first. The direct queries
 * for single addresses share the socket and the receive code but leave the table alone. Without an
 * open socket, cycles do nothing and queries come back empty.
 */
#include "device/base/LoggerDetector.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "device/base/LoggerReplyDecoder.h"
#include "device/base/UdpSocket.h"
#include "messages/system/LoggerIdentificationMessage.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "messages/system/PingMessage.h"
#include "platform/Clock.h"

namespace {

constexpr const char* kLoggerDetectorNoNeighbour = "0.0.0.0";
constexpr const char* kLoggerDetectorInternalBroadcast = "10.1.255.255";

std::mutex& loggerDetectorDefaultsMutex() {
  static std::mutex mutex;
  return mutex;
}

DiscoverySettings& loggerDetectorDefaults() {
  static DiscoverySettings settings;
  return settings;
}

// An adapter with one of these addresses makes detectionTargets() use the internal network's ports
// for the internal broadcast address; other targets keep the usual ports.
bool loggerDetectorOnInternalNetwork(const std::string& address) {
  static const std::set<std::string> kOwnAddresses{"10.1.255.250", "10.1.255.251", "10.1.255.252", "10.1.255.253",
                                                   "10.1.255.254"};
  return kOwnAddresses.count(address) != 0;
}

bool loggerDetectorIsChainEnd(const LoggerConnectionInfo& entry) {
  return (entry.eth0Address == kLoggerDetectorNoNeighbour) != (entry.eth1Address == kLoggerDetectorNoNeighbour);
}

std::string loggerDetectorQuoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// Takes effect for detectors created afterwards; create() and createSecondary() fetch a copy of
// the defaults under the same mutex.
void LoggerDetector::setDefaultSettings(const DiscoverySettings& settings) {
  std::lock_guard<std::mutex> lock(loggerDetectorDefaultsMutex());
  loggerDetectorDefaults() = settings;
}

DiscoverySettings LoggerDetector::defaultSettings() {
  std::lock_guard<std::mutex> lock(loggerDetectorDefaultsMutex());
  return loggerDetectorDefaults();
}

std::unique_ptr<LoggerDetector> LoggerDetector::create(const LogInstance* logParent, bool logging) {
  auto detector = std::make_unique<LoggerDetector>(defaultSettings(), logParent);
  detector->setLogging(logging);
  detector->setReceiveTime(100);
  // Local port 0 lets the system choose a free port, so several detectors can exist side by side.
  // The detector is returned even when this fails, and then finds nothing.
  detector->init(detector->settings_.primaryPort, 0);
  detector->startThread();
  return detector;
}

std::unique_ptr<LoggerDetector> LoggerDetector::createSecondary(const LogInstance* logParent, bool logging) {
  auto detector = std::make_unique<LoggerDetector>(defaultSettings(), logParent);
  detector->setLogging(logging);
  detector->setReceiveTime(100);
  detector->init(detector->settings_.secondaryPort, 0);
  detector->startThread();
  return detector;
}

LoggerDetector::LoggerDetector(const DiscoverySettings& settings, const LogInstance* logParent)
    : LogInstance(logParent), settings_(settings), gateway_(settings.gatewayPort, logParent) {}

LoggerDetector::~LoggerDetector() {
  close();
  gateway_.stop();
}

// A second call while the socket exists returns true and changes nothing, the ports included. The
// socket is stored only once it is open, so a non-null socket_ is what the other methods test for.
// A fresh start also empties the table.
bool LoggerDetector::init(const std::vector<uint16_t>& ownPorts, uint16_t localPort) {
  if (socket_) return true;
  ownPorts_ = ownPorts;
  auto socket = std::make_unique<UdpSocket>("", localPort);
  if (!socket->isOpen()) {
    logError("LoggerDetector::init", "Could not create DatagramSocket");
    return false;
  }
  hosts_.clear();
  registerMessageFactory(MSGID_LOGGER_IDENTIFICATION, &LoggerIdentificationMessage::create);
  socket_ = std::move(socket);
  return true;
}

void LoggerDetector::close() { socket_.reset(); }

uint16_t LoggerDetector::localPort() const { return socket_ ? socket_->localPort() : 0; }

void LoggerDetector::addListener(LoggerDetectorListener* listener) {
  if (listener == nullptr) return;
  listeners_.push_back(listener);
  // A listener added late is told about the loggers already in the table, so it need not wait for
  // a change to learn of them. The pointer is kept as it is and must stay valid while the detector
  // may call it.
  for (LoggerConnectionInfo& entry : hosts_) listener->onLoggerDetected(entry);
}

// The key for duplicates, table look-ups and miss counters. A logger with a mainboard number keeps
// its identity when its address changes; one with an empty number or "0" is known by its address
// and counts as a new logger when that changes.
std::string LoggerDetector::hostId(const LoggerConnectionInfo& entry) {
  if (!entry.mainboardNumber.empty() && entry.mainboardNumber != "0") return entry.mainboardNumber;
  return entry.ipAddress;
}

void LoggerDetector::sendDetectionPing(const std::string& address, uint16_t port) {
  if (!socket_) return;
  // Serialised on the first call and reused: every detection ping has the same bytes.
  static const std::vector<uint8_t> ping = [] {
    std::vector<uint8_t> bytes;
    PingMessage(PingMessage::PING_STANDARD, 0).serialize(bytes, true, false);
    return bytes;
  }();
  if (!socket_->sendTo(address, port, ping.data(), ping.size()))
    logError("LoggerDetector::sendDetectionPing",
             "Could not send to: " + address + "; Socket Error: " + std::to_string(socket_->error()));
}

// Pairs each address with each port of its port list: two adapters and one gateway address with
// two own ports give six targets. The adapters are queried anew on each call, so a changed network
// is picked up by the next cycle.
std::vector<std::pair<std::string, uint16_t>> LoggerDetector::detectionTargets() {
  std::vector<std::string> addresses;
  bool internalNetwork = false;
  const std::vector<LocalInterface> adapters = settings_.interfaces ? settings_.interfaces() : std::vector<LocalInterface>{};
  for (const LocalInterface& adapter : adapters) {
    if (loggerDetectorOnInternalNetwork(adapter.address)) internalNetwork = true;
    const std::string broadcast = LocalInterface::broadcastAddress(adapter);
    if (!broadcast.empty()) addresses.push_back(broadcast);
  }
  for (std::string& address : gateway_.getGatewayAddresses()) addresses.push_back(std::move(address));
  std::set<std::string> silentWlan;
  // WLAN loggers that missed the previous cycle are also addressed directly, besides the
  // broadcasts. The set keeps two entries with one address from being pinged twice.
  for (const LoggerConnectionInfo& entry : hosts_)
    if (entry.isWlan && entry.pingMissed) silentWlan.insert(entry.ipAddress);
  addresses.insert(addresses.end(), silentWlan.begin(), silentWlan.end());

  std::vector<std::pair<std::string, uint16_t>> targets;
  for (const std::string& address : addresses) {
    const std::vector<uint16_t>* ports = &ownPorts_;
    // Terminal mode comes first: its ports apply to all targets, the internal broadcast included.
    if (terminalMode_)
      ports = &settings_.terminalPorts;
    else if (internalNetwork && address == kLoggerDetectorInternalBroadcast)
      ports = &settings_.internalNetworkPorts;
    for (uint16_t port : *ports) targets.emplace_back(address, port);
  }
  return targets;
}

// Collects replies until none arrives for `wait` or the phase limit is reached. Each datagram
// restarts the wait, so without the limit a steady stream would keep the loop going.
void LoggerDetector::receive(std::chrono::milliseconds wait, std::vector<LoggerConnectionInfo>& replies) {
  if (!socket_) return;
  // Allocated again only when the configured size differs, so the buffer is reused from phase to
  // phase.
  if (receiveBuffer_.size() != settings_.receiveBufferSize) receiveBuffer_.assign(settings_.receiveBufferSize, 0);
  auto cap = settings_.maxReceivePhase;
  // Without a configured limit the phase lasts ten waits but at least a second: a wait of 100 ms
  // gives 1 s, one of 200 ms gives 2 s.
  if (cap.count() <= 0) cap = std::max<std::chrono::milliseconds>(wait * 10, std::chrono::seconds(1));
  const auto phaseEnd = platform::clock().now() + cap;
  LoggerReplyDecoder::Context context;
  context.interfaces = settings_.interfaces ? settings_.interfaces() : std::vector<LocalInterface>{};
  context.isGatewayAddress = [this](const std::string& address) { return gateway_.isGatewayAddress(address); };
  size_t dropped = 0;
  for (;;) {
    const auto left = phaseEnd - platform::clock().now();
    if (left <= platform::Clock::Duration::zero()) break;
    // Shortened near the end, so that the last wait does not run past the phase.
    const auto thisWait = std::min<platform::Clock::Duration>(wait, left);
    if (!socket_->waitReadable(thisWait)) break;
    UdpSocket::Received received;
    // A failed read only goes back to waiting; the phase limit still ends the loop.
    if (!socket_->receive(receiveBuffer_.data(), receiveBuffer_.size(), received)) continue;
    if (received.truncated) {
      logWarning("LoggerDetector::receive", "Dropped a reply from " + received.sender + " of " +
                                                std::to_string(received.size) + " bytes: longer than the buffer");
      continue;
    }
    // Datagrams beyond the limit are still taken off the socket, so they do not turn up as replies
    // in the next phase, but they are not decoded. They are counted for a single warning after the
    // loop instead of one each.
    if (replies.size() >= settings_.maxRepliesPerPhase) {
      ++dropped;
      continue;
    }
    LoggerReplyDecoder::decode(receiveBuffer_.data(), received.size, received.sender, context, replies);
  }
  if (dropped != 0)
    logWarning("LoggerDetector::receive", "Dropped " + std::to_string(dropped) + " replies beyond " +
                                              std::to_string(settings_.maxRepliesPerPhase) + " in one cycle");
}

void LoggerDetector::removeDuplicates(std::vector<LoggerConnectionInfo>& replies) {
  // By host identity: loggers without a mainboard number are told apart by their address.
  std::stable_sort(replies.begin(), replies.end(),
                   [](const LoggerConnectionInfo& a, const LoggerConnectionInfo& b) { return hostId(a) < hostId(b); });
  replies.erase(std::unique(replies.begin(), replies.end(),
                            [](const LoggerConnectionInfo& a, const LoggerConnectionInfo& b) {
                              return hostId(a) == hostId(b);
                            }),
                replies.end());
  std::stable_sort(replies.begin(), replies.end(), [](const LoggerConnectionInfo& a, const LoggerConnectionInfo& b) {
    return a.ipAddress < b.ipAddress;
  });
}

// Numbers the loggers of each chain from one end to the other by following their neighbour
// addresses. For A (no neighbour, B), B (A, C) and C (B, no neighbour), with A's mainboard number
// the smaller, the walk starts at A and gives the member ids 0, 1 and 2, all with the network id
// derived from A's number.
void LoggerDetector::assignQlxNetworks(std::vector<LoggerConnectionInfo>& replies) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < replies.size(); ++i)
    if (loggerDetectorIsChainEnd(replies[i])) ends.push_back(i);
  // Starting from the end with the smaller mainboard number, compared as text, keeps the numbering
  // the same from cycle to cycle, whatever the order of the replies.
  std::stable_sort(ends.begin(), ends.end(), [&replies](size_t a, size_t b) {
    return replies[a].mainboardNumber < replies[b].mainboardNumber;
  });
  for (size_t start : ends) {
    // The far end of a chain already walked has its id by now; without this test the chain would
    // be numbered again from the other side.
    if (replies[start].qlxNetworkId != -1) continue;
    const int32_t networkId = LoggerReplyDecoder::networkIdFromMainboardNumber(replies[start].mainboardNumber);
    replies[start].qlxNetworkId = networkId;
    replies[start].qlxMemberId = 0;
    size_t current = start;
    // Every step numbers one more reply, so the walk ends within the list's length.
    for (uint32_t counter = 1; counter < 255 && counter <= replies.size(); ++counter) {
      size_t next = replies.size();
      for (size_t i = 0; i < replies.size(); ++i) {
        // Skipping numbered replies keeps the walk from turning back to the logger it came from,
        // which is a neighbour too.
        if (replies[i].qlxNetworkId != -1) continue;
        if (replies[i].ipAddress == replies[current].eth0Address || replies[i].ipAddress == replies[current].eth1Address) {
          next = i;
          break;
        }
      }
      // The neighbour did not answer, or is numbered already: the chain ends here and the loggers
      // beyond the gap are not reached by this walk.
      if (next == replies.size()) break;
      replies[next].qlxName = replies[start].qlxName;
      replies[next].qlxNetworkId = networkId;
      // The loop bound keeps the counter at 254 or below, so the cast loses nothing.
      replies[next].qlxMemberId = static_cast<uint8_t>(counter);
      current = next;
      if (loggerDetectorIsChainEnd(replies[current])) break;
    }
  }
}

// Decides whether a reply is worth a notification. Serial number, firmware version and SFP port
// are not compared: updateHost() keeps the table's values for those three, so a difference in them
// would be reported again in every cycle.
bool LoggerDetector::hasChanged(const LoggerConnectionInfo& a, const LoggerConnectionInfo& b) {
  return a.connectionState != b.connectionState || a.name != b.name || a.ipAddress != b.ipAddress ||
         a.connectedWith != b.connectedWith || a.status != b.status || a.eth0Address != b.eth0Address ||
         a.eth1Address != b.eth1Address || a.qlxNetworkId != b.qlxNetworkId || a.qlxMemberId != b.qlxMemberId ||
         a.qlxName != b.qlxName || a.deviceType != b.deviceType || a.mainboardNumber != b.mainboardNumber ||
         a.tcpPort != b.tcpPort || a.ftpPort != b.ftpPort || a.udpPort != b.udpPort || a.pingMissed != b.pingMissed ||
         a.isWlan != b.isWlan || a.sfpAddress != b.sfpAddress;
}

// Builds one log line with the new values, adding the old one only where it differs: a rename from
// "A" to "B" reads "Name=B (was A)".
std::string LoggerDetector::stateChangeText(const LoggerConnectionInfo& o, const LoggerConnectionInfo& n) {
  std::ostringstream line;
  auto was = [&line](bool changed, const std::string& old) {
    if (changed) line << " (was " << old << ")";
  };
  line << "Device state changed: " << n.ipAddress;
  was(o.ipAddress != n.ipAddress, o.ipAddress);
  line << (n.isWlan ? "(WLAN)" : "(LAN)");
  was(o.isWlan != n.isWlan, o.isWlan ? "WLAN" : "LAN");
  line << ", MbNr=" << n.mainboardNumber << ", SN=" << n.serialNumber << ", Name=" << n.name;
  was(o.name != n.name, o.name);
  line << ", DevType=" << static_cast<uint32_t>(n.deviceType) << ", connected with: ";
  if (n.connectionState == 2) {
    line << "\"config from ext. media\"";
  } else {
    line << loggerDetectorQuoted(n.connectedWith);
    was(o.connectedWith != n.connectedWith, loggerDetectorQuoted(o.connectedWith));
  }
  line << ", Status=" << static_cast<uint32_t>(n.status);
  if (o.status != n.status) line << "(was " << static_cast<uint32_t>(o.status) << ")";
  line << ", TCP-Port=" << n.tcpPort;
  was(o.tcpPort != n.tcpPort, std::to_string(o.tcpPort));
  line << ", FTP-Port=" << n.ftpPort;
  was(o.ftpPort != n.ftpPort, std::to_string(o.ftpPort));
  line << ", UDP-Port=" << n.udpPort;
  was(o.udpPort != n.udpPort, std::to_string(o.udpPort));
  if (!n.sfpAddress.empty()) {
    line << ", SFP-IP=" << n.sfpAddress;
    was(o.sfpAddress != n.sfpAddress, o.sfpAddress);
  }
  const bool member = LoggerReplyDecoder::isQlxMember(n);
  const bool wasMember = LoggerReplyDecoder::isQlxMember(o);
  line << (member ? ", Device is QLX-Member" : ", Device is not a QLX-Member");
  if (member != wasMember) line << " (was " << (wasMember ? " a QLX-Member" : "not a QLX-Member") << ")";
  if (member) {
    // Old chain values are shown only if the logger was a member before as well; for a new member
    // the line has already said that it was none.
    const bool compare = wasMember;
    line << ", QLX-Member-ID=" << LoggerReplyDecoder::memberPosition(n);
    was(compare && o.qlxMemberId != n.qlxMemberId, std::to_string(LoggerReplyDecoder::memberPosition(o)));
    line << ", QLX-Network-ID=" << n.qlxNetworkId;
    was(compare && o.qlxNetworkId != n.qlxNetworkId, std::to_string(o.qlxNetworkId));
    line << ", QLX-Name=" << loggerDetectorQuoted(n.qlxName);
    was(compare && o.qlxName != n.qlxName, loggerDetectorQuoted(o.qlxName));
    line << ", eth0=" << n.eth0Address;
    was(compare && o.eth0Address != n.eth0Address, loggerDetectorQuoted(o.eth0Address));
    line << ", eth1=" << n.eth1Address;
    was(compare && o.eth1Address != n.eth1Address, loggerDetectorQuoted(o.eth1Address));
  }
  line << ", Ping response:" << (n.pingMissed ? " missed" : " received");
  was(o.pingMissed != n.pingMissed, loggerDetectorQuoted(o.pingMissed ? "missed" : "received"));
  return line.str();
}

// Brings a table entry up to date from its reply; false when there was none, which leaves the
// entry untouched for the caller to treat as missing.
bool LoggerDetector::updateHost(LoggerConnectionInfo& entry, const std::vector<LoggerConnectionInfo>& replies,
                                const std::unordered_map<std::string, size_t>& replyIndex) {
  const std::string id = hostId(entry);
  const auto found = replyIndex.find(id);
  if (found == replyIndex.end()) return false;
  const LoggerConnectionInfo* reply = &replies[found->second];
  // A reply always counts as heard, whatever it said before.
  LoggerConnectionInfo heard = *reply;
  // An entry marked as missed therefore differs from its reply even if nothing else changed, so
  // listeners hear that the logger is back.
  heard.pingMissed = false;
  if (hasChanged(entry, heard)) {
    // Logged before the entry is overwritten, as the text needs both states.
    if (informational()) logInfo("LoggerDetector::logStateChange", stateChangeText(entry, heard));
    // Updated whether or not anyone listens: the table is what later look-ups read.
    const std::string serialNumber = entry.serialNumber;
    // Saved together with the serial number and SFP port, because the assignment below replaces
    // the whole entry.
    const std::string firmwareVersion = entry.firmwareVersion;
    const uint16_t sfpPort = entry.sfpPort;
    entry = heard;
    entry.serialNumber = serialNumber;
    entry.firmwareVersion = firmwareVersion;
    entry.sfpPort = sfpPort;
    for (LoggerDetectorListener* listener : listeners_) listener->onLoggerStateChanged(entry);
  }
  entry.pingMissed = false;
  // Only misses in a row count: after two misses and a reply, the next miss is the first again.
  missingCounters_.erase(id);
  return true;
}

// Counts one missed cycle and at the third in a row asks the listeners whether the logger may go.
// Returns true only if the entry was erased; the following entries have then moved down by one and
// the caller's index must follow.
bool LoggerDetector::handleMissingHost(size_t index) {
  const std::string id = hostId(hosts_[index]);
  const int32_t count = ++missingCounters_[id];
  if (count != 3) return false;
  // Starting over means that an entry the listeners want to keep is put to them again after three
  // more misses.
  missingCounters_.erase(id);
  bool remove = false;
  for (LoggerDetectorListener* listener : listeners_) {
    LoggerConnectionInfo& entry = hosts_[index];
    if (informational())
      logInfo("LoggerDetector::handleMissingHost",
              "Disappeared " + entry.ipAddress + ", name " + entry.name + ", mbnr " + entry.mainboardNumber);
    // One agreeing listener is enough, but the loop goes on so that the others hear of it too.
    // Without listeners nobody agrees and the entry stays.
    if (listener->onLoggerDisappeared(entry)) remove = true;
  }
  if (remove) hosts_.erase(hosts_.begin() + static_cast<std::ptrdiff_t>(index));
  return remove;
}

// Adds the replies whose identity is not in the table. With a limit of 3, a table of A, B, C where
// B is silent, and the new loggers D and E, D takes B's place; E finds no other silent entry and
// is left out. A logger left out is not remembered, so it is tried again if it answers in a later
// cycle.
void LoggerDetector::checkForNewHosts(std::vector<LoggerConnectionInfo>& replies) {
  std::unordered_set<std::string> known;
  for (const LoggerConnectionInfo& entry : hosts_) known.insert(hostId(entry));
  // Anyone on the network can answer with made-up loggers, and kept silent ones would pile up
  // cycle after cycle: the table is capped. When it is full, loggers that missed this cycle
  // make way (the longest known first) for new ones that answered.
  const size_t before = hosts_.size();
  // The number of entries that will remain. hosts_.size() cannot serve for this, since displaced
  // entries stay in the vector until the end.
  size_t kept = before;
  std::vector<size_t> silent;
  bool silentListed = false;
  size_t nextSilent = 0;
  std::vector<bool> leaving;
  size_t left = 0;
  for (LoggerConnectionInfo& reply : replies) {
    // The insertion also fails for an identity seen earlier in the same replies, so none is added
    // twice.
    if (!known.insert(hostId(reply)).second) continue;
    if (kept >= settings_.maxHosts) {
      // The silent entries are gathered once, and only when the limit is first reached; usually
      // this scan is not needed.
      if (!silentListed) {
        for (size_t i = 0; i < before; ++i)
          if (hosts_[i].pingMissed) silent.push_back(i);
        leaving.assign(before, false);
        silentListed = true;
      }
      if (nextSilent == silent.size()) {
        ++left;
        continue;
      }
      const size_t gone = silent[nextSilent++];
      // Marked here and erased after the loop: erasing now would shift the indices stored in
      // `silent`.
      leaving[gone] = true;
      --kept;
      LoggerConnectionInfo& entry = hosts_[gone];
      for (LoggerDetectorListener* listener : listeners_) {
        if (informational())
          logInfo("LoggerDetector::handleMissingHost",
                  "Disappeared " + entry.ipAddress + ", name " + entry.name + ", mbnr " + entry.mainboardNumber);
        // Its answer does not matter: the entry goes.
        listener->onLoggerDisappeared(entry);
      }
      // Otherwise the logger would resume its old count of misses if it came back.
      missingCounters_.erase(hostId(entry));
    }
    if (informational())
      logInfo("LoggerDetector::checkForNewHosts",
              "Detected " + reply.ipAddress + ", name " + reply.name + ", mbnr " + reply.mainboardNumber);
    for (LoggerDetectorListener* listener : listeners_) listener->onLoggerDetected(reply);
    hosts_.push_back(reply);
    ++kept;
  }
  if (nextSilent != 0) {
    size_t index = 0;
    // The counter follows the position in the table. Entries from `before` onwards were added in
    // this call; they stay, and `leaving` has no element for them.
    std::erase_if(hosts_, [&](const LoggerConnectionInfo&) {
      const size_t i = index++;
      return i < before && leaving[i];
    });
  }
  if (nextSilent != 0 || left != 0)
    logWarning("LoggerDetector::checkForNewHosts",
               "The host table is full at " + std::to_string(settings_.maxHosts) + " loggers: " +
                   std::to_string(nextSilent) + " silent ones made way, " + std::to_string(left) +
                   " new ones left out");
}

// Compares one cycle's replies with the table. Chain ids must be assigned before the comparison,
// since hasChanged() looks at them and unnumbered replies would pass for changed ones. The sort by
// member position then makes new loggers of a chain enter the table in chain order.
void LoggerDetector::matchHosts(std::vector<LoggerConnectionInfo>& replies) {
  removeDuplicates(replies);
  assignQlxNetworks(replies);
  std::stable_sort(replies.begin(), replies.end(), [](const LoggerConnectionInfo& a, const LoggerConnectionInfo& b) {
    return LoggerReplyDecoder::memberPosition(a) < LoggerReplyDecoder::memberPosition(b);
  });
  // One reply per host identity remains; found by identity, so a cycle stays n log n however
  // many loggers answer.
  std::unordered_map<std::string, size_t> replyIndex;
  replyIndex.reserve(replies.size());
  for (size_t i = 0; i < replies.size(); ++i) replyIndex.emplace(hostId(replies[i]), i);
  for (size_t i = 0; i < hosts_.size(); ++i) {
    if (updateHost(hosts_[i], replies, replyIndex)) continue;
    LoggerConnectionInfo& entry = hosts_[i];
    // Listeners are told at the first missed cycle only; later misses just raise the counter.
    if (!entry.pingMissed) {
      entry.pingMissed = true;
      for (LoggerDetectorListener* listener : listeners_) {
        if (informational())
          logInfo("LoggerDetector::matchHosts",
                  "State change " + entry.ipAddress + ", name " + entry.name + ", mbnr " + entry.mainboardNumber);
        listener->onLoggerStateChanged(entry);
      }
    }
    // Steps back because the next entry has moved into this place. At index 0 the unsigned value
    // wraps round and the loop's increment brings it back to 0.
    if (handleMissingHost(i)) --i;
  }
  // Comes last because it relies on pingMissed telling who was silent in this very cycle when it
  // has to make room.
  checkForNewHosts(replies);
}

// Gives WLAN loggers in the table that did not answer a second chance before they count as missed:
// they are pinged directly and given twice the usual time, 200 ms for a receive time of 100 ms.
void LoggerDetector::retryWlanLoggers(std::vector<LoggerConnectionInfo>& replies) {
  removeDuplicates(replies);
  std::set<std::string> answered;
  for (const LoggerConnectionInfo& reply : replies) answered.insert(hostId(reply));
  std::set<std::string> silent;
  for (const LoggerConnectionInfo& entry : hosts_)
    if (entry.isWlan && answered.count(hostId(entry)) == 0) silent.insert(entry.ipAddress);
  if (silent.empty()) return;
  std::vector<LoggerConnectionInfo> more =
      pingAddresses(std::vector<std::string>(silent.begin(), silent.end()), receiveTime_ * 2);
  // Appended behind the first replies, so that if a logger answered in both rounds its first reply
  // is the one kept.
  replies.insert(replies.end(), more.begin(), more.end());
  removeDuplicates(replies);
}

void LoggerDetector::detectionCycle() {
  if (!socket_) return;
  for (const auto& [address, port] : detectionTargets()) sendDetectionPing(address, port);
  std::vector<LoggerConnectionInfo> replies;
  receive(receiveTime_, replies);
  retryWlanLoggers(replies);
  matchHosts(replies);
}

// Starts from an empty table without telling the listeners, so loggers known before are reported
// as detected again. Zero seconds means exactly one cycle. Otherwise the time is checked between
// cycles only, and a cycle begun just before the end still runs to completion.
std::vector<LoggerConnectionInfo> LoggerDetector::scan(uint32_t seconds) {
  hosts_.clear();
  if (seconds == 0) {
    detectionCycle();
  } else {
    const auto end = platform::clock().now() + std::chrono::seconds(seconds);
    // A detector without socket does nothing in a cycle: no point in spinning.
    while (socket_ && platform::clock().now() < end) detectionCycle();
  }
  return hosts_;
}

// Pings the addresses on the detector's own ports and returns whatever arrives within the wait.
// Replies are not filtered by address, so an answer from another logger that comes in meanwhile is
// among them.
std::vector<LoggerConnectionInfo> LoggerDetector::pingAddresses(const std::vector<std::string>& addresses,
                                                                std::chrono::milliseconds wait) {
  std::vector<LoggerConnectionInfo> replies;
  if (!socket_) return replies;
  for (const std::string& address : addresses)
    for (uint16_t port : ownPorts_) sendDetectionPing(address, port);
  receive(wait, replies);
  removeDuplicates(replies);
  return replies;
}

LoggerConnectionInfo LoggerDetector::getDeviceInfo(const std::string& ip, uint16_t tcpPort) {
  if (!socket_) return {};
  std::vector<LoggerConnectionInfo> replies = pingAddresses({ip}, receiveTime_);
  // Prefers the reply with the wanted TCP port; failing that, the first in address order is
  // returned, and an empty instance if nobody answered.
  for (const LoggerConnectionInfo& reply : replies)
    if (reply.tcpPort == tcpPort) return reply;
  return replies.empty() ? LoggerConnectionInfo{} : replies.front();
}

// Asks on the primary and the secondary ports with two temporary detectors, one after the other,
// so the call lasts for both receive phases.
LoggerConnectionInfo LoggerDetector::getDeviceInfoFromIp(const std::string& ip, uint16_t tcpPort) {
  std::unique_ptr<LoggerDetector> primary = create(nullptr, false);
  std::unique_ptr<LoggerDetector> secondary = createSecondary(nullptr, false);
  LoggerConnectionInfo first = primary->getDeviceInfo(ip, tcpPort);
  LoggerConnectionInfo second = secondary->getDeviceInfo(ip, tcpPort);
  if (first.ipAddress.empty() && second.ipAddress.empty()) {
    primary->logWarning("LoggerDetector::logWarning",
                        "Could not retrieve device info from ip " + ip + ", use empty instance");
    // Makes the comparison below choose this instance: the caller gets the address it asked for
    // and otherwise default values.
    first.ipAddress = ip;
  }
  return first.ipAddress == ip ? first : second;
}

std::string LoggerDetector::getMbnrForIp(const std::string& ip) const {
  for (const LoggerConnectionInfo& entry : hosts_)
    if (entry.ipAddress == ip) return entry.mainboardNumber;
  return {};
}

// Runs a full cycle first, so the call blocks for its duration and listeners may be notified. Two
// loggers with different mainboard numbers at one address give a count of 2 and true. Loggers
// without a number share their address as identity and count as one; silent ones still in the
// table are counted too.
bool LoggerDetector::countHostsWithIp(const std::string& ip, int32_t& count) {
  detectionCycle();
  count = static_cast<int32_t>(
      std::count_if(hosts_.begin(), hosts_.end(), [&ip](const LoggerConnectionInfo& e) { return e.ipAddress == ip; }));
  return count > 1;
}
