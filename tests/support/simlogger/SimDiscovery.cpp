#include "simlogger/SimDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "messages/system/LoggerIdentificationMessage.h"
#include "simlogger/SimScript.h"

namespace simlogger {

namespace {

std::vector<std::string> splitWords(const std::string& text, char separator) {
  std::vector<std::string> words;
  std::string word;
  std::istringstream in(text);
  while (std::getline(in, word, separator))
    if (!word.empty() || separator != ' ') words.push_back(word);
  return words;
}

std::string field(const std::map<std::string, std::string>& fields, const std::string& key,
                  const std::string& fallback = "") {
  const auto found = fields.find(key);
  return found == fields.end() ? fallback : found->second;
}

uint32_t number(const std::map<std::string, std::string>& fields, const std::string& key, uint32_t fallback = 0) {
  const auto found = fields.find(key);
  return found == fields.end() ? fallback : static_cast<uint32_t>(std::stoul(found->second, nullptr, 0));
}

std::string hex(const uint8_t* bytes, size_t size) {
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

SimDiscovery::~SimDiscovery() {
  *alive_ = false;
  for (const auto& [fd, port] : discoveryFds_) ::close(fd);
  if (keepAliveFd_ >= 0) ::close(keepAliveFd_);
}

std::vector<int> SimDiscovery::fds() const {
  std::vector<int> result;
  for (const auto& [fd, port] : discoveryFds_) result.push_back(fd);
  if (keepAliveFd_ >= 0) result.push_back(keepAliveFd_);
  return result;
}

int SimDiscovery::openSocket(const std::string& address, uint16_t port, uint16_t& bound) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ScriptError("socket: " + std::string(std::strerror(errno)));
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The address a ping was sent to tells a broadcast from a question to one logger.
  ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    throw ScriptError("cannot bind " + address + ":" + std::to_string(port));
  }
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  bound = ntohs(local.sin_port);
  return fd;
}

void SimDiscovery::sendTo(int fd, const Peer& peer, const std::vector<uint8_t>& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = peer.address;
  to.sin_port = peer.port;
  ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void SimDiscovery::sendFrom(int fd, const Peer& peer, const std::string& source, const std::vector<uint8_t>& bytes) {
  in_pktinfo info{};
  if (::inet_pton(AF_INET, source.c_str(), &info.ipi_spec_dst) == 1) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = peer.address;
    to.sin_port = peer.port;
    iovec part{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof info);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    if (::sendmsg(fd, &message, MSG_NOSIGNAL) >= 0) return;
  }
  sendTo(fd, peer, bytes);
}

void SimDiscovery::setDown(bool down, const std::string& address) {
  if (down) {
    downAddress_ = address;
  } else if (!downAddress_.empty() && address != downAddress_) {
    for (Identity& identity : identities_)
      for (const char* key : {"ip", "at"}) {
        const auto found = identity.fields.find(key);
        if (found != identity.fields.end() && found->second == downAddress_) found->second = address;
      }
  }
  down_ = down;
}

std::vector<std::vector<uint8_t>> SimDiscovery::repliesFor(const Identity& identity) const {
  const auto& f = identity.fields;
  const uint32_t kind = number(f, "kind", 0);
  const int32_t dev = static_cast<int32_t>(number(f, "dev", 7));
  const uint32_t mbnr = number(f, "mbnr", 0);
  const auto state = static_cast<uint8_t>(number(f, "state", 0));
  const auto iface = static_cast<int32_t>(number(f, "iface", 1));
  const bool occupied = number(f, "occupied", 0) != 0;
  const bool tempConf = number(f, "tempconf", 0) != 0;
  const std::string fw = field(f, "fw", "4.2.0");
  const std::string ip = field(f, "ip");
  const std::string name = field(f, "name", "Logger");
  const std::string user = field(f, "user");
  const std::string sn = field(f, "sn", "1000");
  std::unique_ptr<LoggerIdentificationMessage> message;
  std::vector<std::string> devices;
  size_t deviceCount = number(f, "devices", 0);
  if (oversize_) deviceCount = std::max<size_t>(deviceCount, 20);
  for (size_t i = 0; i < deviceCount; ++i) devices.push_back("device-" + std::to_string(i) + std::string(90, 'x'));
  const uint32_t written = oversize_ ? 3 : (kind > 3 ? 0 : kind);
  if (written == 1) {
    message = std::make_unique<LoggerIdentificationMessage>(0, dev, mbnr, state, iface, occupied, tempConf, fw, ip,
                                                            name, user, sn, 1, field(f, "eth0", "0.0.0.0"),
                                                            field(f, "eth1", "0.0.0.0"), field(f, "qlxname"));
  } else if (written == 2) {
    std::vector<LoggerIdentificationMessage::Neighbor> neighbours;
    for (const std::string& text : identity.neighbours) {
      const std::vector<std::string> parts = splitWords(text, '/');
      if (parts.size() != 9) throw ScriptError("nb needs name/sn/mbnr/dev/tcp/ftp/udp/state/sfp");
      LoggerIdentificationMessage::Neighbor n;
      n.name = parts[0];
      n.serialNumber = parts[1];
      n.mainboardNumber = parts[2];
      n.deviceType = std::stoi(parts[3]);
      n.tcpPort = static_cast<uint16_t>(std::stoul(parts[4]));
      n.ftpPort = static_cast<uint16_t>(std::stoul(parts[5]));
      n.udpPort = static_cast<uint16_t>(std::stoul(parts[6]));
      n.loggerState = static_cast<uint8_t>(std::stoul(parts[7]));
      n.sfpPort = static_cast<uint16_t>(std::stoul(parts[8]));
      neighbours.push_back(n);
    }
    message = std::make_unique<LoggerIdentificationMessage>(0, dev, mbnr, state, iface, occupied, tempConf, fw, ip,
                                                            name, user, sn, field(f, "qlxname"), neighbours);
  } else if (written == 3) {
    message = std::make_unique<LoggerIdentificationMessage>(0, dev, mbnr, state, iface, occupied, tempConf, fw, ip,
                                                            name, user, sn, devices);
  } else {
    message = std::make_unique<LoggerIdentificationMessage>(0, dev, mbnr, state, iface, occupied, tempConf, fw, ip,
                                                            name, user, sn);
  }
  message->setLogicIp(field(f, "logic"));
  std::vector<uint8_t> bytes;
  if (message->serialize(bytes, true, false) == 0) throw ScriptError("identity does not fit a record");
  // An unknown kind: the record as written with its kind byte replaced.
  if (kind > 3) bytes[16] = static_cast<uint8_t>(kind);
  std::vector<std::vector<uint8_t>> replies;
  if (cut_) bytes.resize(bytes.size() / 2);
  replies.push_back(bytes);
  if (duplicate_) replies.push_back(bytes);
  if (unknown_) {
    std::vector<uint8_t> strange = bytes;
    if (strange.size() > 16) strange[16] = 0x7F;
    replies.push_back(strange);
    // A well-formed record of another ID (a ping) in the place of a reply.
    replies.push_back({0x55, 0xAA, 0x00, 0x0E, 0x80, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  return replies;
}

void SimDiscovery::answerPing(SimLogger& logger, int fd, const Peer& peer, const std::string& destination) {
  if (silence_ > 0) {
    --silence_;
    return;
  }
  // A broadcast is answered by every identity, a ping to one address by the loggers there only.
  const bool broadcast = destination.empty() || destination.ends_with(".255");
  std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
  for (const Identity& identity : identities_) {
    const std::string at = field(identity.fields, "at", field(identity.fields, "ip"));
    if (!broadcast && at != destination) continue;
    for (auto& reply : repliesFor(identity)) all.emplace_back(at, std::move(reply));
  }
  auto send = [this, fd, peer, all, alive = alive_] {
    if (!*alive) return;
    for (const auto& [at, reply] : all) sendFrom(fd, peer, at, reply);
  };
  if (lateMs_ > 0)
    logger.schedule(std::chrono::milliseconds(lateMs_), send);
  else
    send();
  if (floodMs_ > 0) flood(logger, fd, peer, std::chrono::steady_clock::now() + std::chrono::milliseconds(floodMs_));
}

void SimDiscovery::flood(SimLogger& logger, int fd, Peer peer, std::chrono::steady_clock::time_point until) {
  if (std::chrono::steady_clock::now() >= until || floodMs_ == 0) return;
  sendTo(fd, peer, {0x55, 0xAA, 0x00, 0x0E, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  logger.schedule(std::chrono::milliseconds(5), [this, &logger, fd, peer, until, alive = alive_] {
    if (*alive) flood(logger, fd, peer, until);
  });
}

void SimDiscovery::onReadable(SimLogger& logger, int fd) {
  uint8_t buffer[65536];
  for (;;) {
    sockaddr_in from{};
    iovec part{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t count = ::recvmsg(fd, &message, 0);
    if (count < 0) return;
    if (down_) continue;
    std::string destination;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      char text[INET_ADDRSTRLEN] = {};
      if (::inet_ntop(AF_INET, &info.ipi_addr, text, sizeof text)) destination = text;
    }
    if (fd == keepAliveFd_) {
      logger.emit("KEEPALIVE " + std::to_string(++keepAliveCount_) + " " + hex(buffer, static_cast<size_t>(count)));
      continue;
    }
    const auto port = discoveryFds_.find(fd);
    if (port == discoveryFds_.end()) return;
    logger.emit("PING " + std::to_string(port->second) + " " + std::to_string(++pingCounts_[port->second]));
    try {
      answerPing(logger, fd, Peer{from.sin_addr.s_addr, from.sin_port}, destination);
    } catch (const ScriptError& e) {
      logger.emit(std::string("ERROR ") + e.what());
    }
  }
}

bool SimDiscovery::runCommand(SimLogger& logger, const std::string& command, const std::string& rest) {
  if (command != "udp") return false;
  std::vector<std::string> words = splitWords(rest, ' ');
  if (words.empty()) throw ScriptError("udp needs a subcommand");
  const std::string& what = words[0];
  auto arg = [&words](size_t i, const std::string& fallback = "") { return i < words.size() ? words[i] : fallback; };
  if (what == "listen") {
    uint16_t bound = 0;
    const int fd = openSocket("0.0.0.0", static_cast<uint16_t>(std::stoul(arg(1, "0"))), bound);
    discoveryFds_[fd] = bound;
    logger.emit("UDPPORT discovery " + std::to_string(bound));
  } else if (what == "keepalive") {
    if (keepAliveFd_ >= 0) ::close(keepAliveFd_);
    uint16_t bound = 0;
    const std::string address = arg(2, "127.0.0.1");
    if (address.rfind("127.", 0) != 0) throw ScriptError("keep-alives are heard on loopback only");
    keepAliveFd_ = openSocket(address, static_cast<uint16_t>(std::stoul(arg(1, "0"))), bound);
    keepAliveCount_ = 0;
    logger.emit("UDPPORT keepalive " + std::to_string(bound));
  } else if (what == "identity") {
    Identity identity;
    for (size_t i = 1; i < words.size(); ++i) {
      const size_t equals = words[i].find('=');
      if (equals == std::string::npos) throw ScriptError("identity fields are KEY=VALUE");
      const std::string key = words[i].substr(0, equals);
      const std::string value = words[i].substr(equals + 1);
      if (key == "nb")
        identity.neighbours.push_back(value);
      else
        identity.fields[key] = value;
    }
    if (field(identity.fields, "ip").empty()) throw ScriptError("identity needs ip=");
    repliesFor(identity);  // refuses what cannot be written, now rather than at the ping
    identities_.push_back(std::move(identity));
  } else if (what == "remove") {
    std::erase_if(identities_, [&](const Identity& i) { return field(i.fields, "ip") == arg(1); });
  } else if (what == "clear") {
    identities_.clear();
  } else if (what == "fault") {
    const std::string mode = arg(1);
    if (mode == "silence") silence_ = std::stoi(arg(2, "1"));
    else if (mode == "duplicate") duplicate_ = true;
    else if (mode == "cut") cut_ = true;
    else if (mode == "oversize") oversize_ = true;
    else if (mode == "unknown") unknown_ = true;
    else if (mode == "late") lateMs_ = std::stoi(arg(2, "0"));
    else if (mode == "flood") floodMs_ = std::stoi(arg(2, "0"));
    else if (mode == "none") {
      silence_ = lateMs_ = floodMs_ = 0;
      duplicate_ = cut_ = oversize_ = unknown_ = false;
    } else {
      throw ScriptError("unknown fault \"" + mode + "\"");
    }
  } else if (what == "gateway") {
    uint16_t bound = 0;
    const int fd = openSocket(arg(2, "127.0.0.1"), 0, bound);
    const Peer to{htonl(INADDR_LOOPBACK), htons(static_cast<uint16_t>(std::stoul(arg(1, "0"))))};
    const int count = std::stoi(arg(3, "1"));
    const std::vector<uint8_t> announcement(std::stoul(arg(4, "4")), 0xA5);
    for (int i = 0; i < count; ++i) sendTo(fd, to, announcement);
    ::close(fd);
  } else {
    throw ScriptError("unknown udp subcommand \"" + what + "\"");
  }
  return true;
}

}  // namespace simlogger
