/*
 * Runs one analysis of an XCP slave over UDP: CONNECT, GET_STATUS, GET_DAQ_PROCESSOR_INFO, one
 * GET_DAQ_EVENT_INFO per channel, DISCONNECT. analyzeDevice opens the socket and handleAnalyze
 * sends the sequence; handleRequest takes each command through createAndSendPacket and
 * receiveAndAnalyze, and decodeResponse hands a positive answer to the handler for the pending
 * PID. Handlers compare the answer with deviceInfo_, collect texts in errors_ and warnings_ and
 * mostly replace the configured value with the slave's. Later steps use the corrected values, so
 * the order of commands matters. packet_ and header_ hold the request in progress, so requests
 * cannot overlap.
 */
#include "ccpxcp/analysis/XCPDeviceInfoReader.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "ccpxcp/StandardOutput.h"
#include "common/ClientLogHandler.h"
#include "device/base/UdpSocket.h"
#include "messages/ccpxcp/XcpEnumTexts.h"
#include "platform/Clock.h"

namespace {

// A request waits through at most five windows of 400 ms, about 2 s, before it counts as
// unanswered.
constexpr int kTries = 5;
constexpr auto kWindow = std::chrono::milliseconds(400);
constexpr auto kEmptyDatagramPause = std::chrono::milliseconds(100);
// The most a UDP datagram can carry: a datagram holds one or more packets, and only a whole one
// is decoded.
constexpr size_t kReceiveBuffer = 65535;
// MAX_CTO is one byte.
constexpr size_t kLongestCto = 255;

// The commands the analysis sends. In an answer the same first byte has another meaning: 0xFF is
// CONNECT from the master but a positive response from the slave, so a command's echo could pass
// for an answer.
constexpr uint8_t kConnect = 0xFF;
constexpr uint8_t kDisconnect = 0xFE;
constexpr uint8_t kGetStatus = 0xFD;
constexpr uint8_t kGetDaqProcessorInfo = 0xDA;
constexpr uint8_t kGetDaqEventInfo = 0xD7;
constexpr uint8_t kPositiveResponse = 0xFF;

std::string methodName(const char* name) { return std::string("XCPDeviceInfoReader::") + name; }

void logLine(LogLevel level, const char* method, const std::string& text) {
  ClientLogHandler::log(level, methodName(method), text);
}

const char* commandName(uint8_t pid) {
  const char* name = xcp::commandCodeName(pid, true);
  return name ? name : "invalid command code";
}

template <class E>
std::string text(E value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

const char* boolText(bool value) { return value ? "true" : "false"; }
// Position 0 is the lowest bit: for the byte 0x14, positions 2 and 4 give "1" and position 3 gives
// "0".
const char* bit(uint8_t byte, int position) { return (byte >> position) & 1 ? "1" : "0"; }
const char* bitBool(uint8_t byte, int position) { return boolText((byte >> position) & 1); }

std::string hexByte(uint8_t value) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02x", value);
  return digits;
}

// The arguments are finished texts, the slave's value before the configured one: "ECU says MAX_CTO
// is ", "8" and "255" give "ECU says MAX_CTO is 8 but 255 is configured. Wrong A2L file?".
std::string wrongA2l(const std::string& head, const std::string& slave, const std::string& configured) {
  return head + slave + " but " + configured + " is configured. Wrong A2L file?\n";
}

// For LEN and CTR of the transport header, which are low byte first whatever byte order the slave
// uses: 08 00 is 8. Words among the parameters go through slaveWord instead.
uint16_t littleWord(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

// The address granularity coded in COMM_MODE_BASIC bits 1-2: bytes per address unit, 0 for the
// code that names none.
uint8_t granularityOf(uint8_t commMode) {
  switch ((commMode >> 1) & 3) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default: return 0;
  }
}

std::string granularityText(uint8_t granularity) { return text(static_cast<xcp::addressGranularity_t>(granularity)); }

// The address this machine sends from to reach the slave, empty when the routing gives none: a
// datagram socket connected to the slave (which sends nothing) is given it by the kernel.
std::string sourceAddressFor(const in_addr& slave, uint16_t port) {
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return {};
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr = slave;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  char text[INET_ADDRSTRLEN] = {};
  const bool known = ::connect(probe, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
                     ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                     ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) != nullptr;
  ::close(probe);
  return known ? std::string(text) : std::string();
}

}  // namespace

// What is left of the waiting time for one request. receiveAndAnalyze creates it and passes it to
// each receive call, so packets that are skipped use up the same windows instead of starting the
// wait afresh.
struct XCPDeviceInfoReader::WaitBudget {
  int triesLeft = kTries;
  bool windowOpen = false;
  platform::Clock::TimePoint windowEnd{};
  uint64_t foreign = 0;
};

// Used in both directions, by setXCPDeviceInfo and getXCPDeviceInfo. A field missing here would
// neither reach the comparison nor return to the caller corrected.
void copyXcpDevicePart(const XCPDeviceInfo& from, XCPDeviceInfo& to) {
  to.addressGranularity = from.addressGranularity;
  to.maxCto = from.maxCto;
  to.maxDto = from.maxDto;
  to.protocolVersion = from.protocolVersion;
  to.transportVersion = from.transportVersion;
  to.daqConfigType = from.daqConfigType;
  to.overloadIndicationType = from.overloadIndicationType;
  to.maxDaq = from.maxDaq;
  to.maxEventChannel = from.maxEventChannel;
  to.minDaq = from.minDaq;
  to.optimasationType = from.optimasationType;
  to.addressExtensionType = from.addressExtensionType;
  to.identificationFieldType = from.identificationFieldType;
  to.slaveBlockMode = from.slaveBlockMode;
  to.isByteOrderLE = from.isByteOrderLE;
  to.prescalerSupported = from.prescalerSupported;
  to.resumeSupported = from.resumeSupported;
  to.timeStampSupported = from.timeStampSupported;
  to.pidOffSupported = from.pidOffSupported;
}

// A text that is no usable address is kept as given and refused later, in startupConnection, so
// construction does not fail on it.
XCPDeviceInfoReader::XCPDeviceInfoReader(std::string slaveAddress, uint16_t slavePort, int32_t localPort)
    : slaveAddress_(std::move(slaveAddress)), slavePort_(slavePort), localPort_(localPort) {
  // Answers are matched against the sender's address as the sockets layer writes it.
  in_addr parsed{};
  char canonical[INET_ADDRSTRLEN] = {};
  if (parseSlaveAddress(slaveAddress_, parsed) && ::inet_ntop(AF_INET, &parsed, canonical, sizeof canonical))
    slaveAddress_ = canonical;
  // Configured values that hold until setXCPDeviceInfo replaces them or the slave's answers
  // correct them.
  deviceInfo_.addressGranularity = 1;
  deviceInfo_.maxCto = 255;
  deviceInfo_.maxDto = 1248;
  deviceInfo_.protocolVersion = 1;
  deviceInfo_.transportVersion = 1;
  deviceInfo_.daqConfigType = 1;
  deviceInfo_.maxEventChannel = 64;
  deviceInfo_.identificationFieldType = 3;
  deviceInfo_.isByteOrderLE = true;
  header_.setTransportType(static_cast<uint32_t>(xcp::transportType_t::ETHERNET));
}

XCPDeviceInfoReader::~XCPDeviceInfoReader() { closeNetwork(); }

bool XCPDeviceInfoReader::parseSlaveAddress(const std::string& text, in_addr& address) {
  if (!UdpSocket::parseAddress(text, address)) return false;
  return address.s_addr != htonl(INADDR_ANY) && address.s_addr != htonl(INADDR_BROADCAST);
}

// Takes the lock that analyzeDevice holds throughout, so the call waits for a running analysis and
// the configuration does not change between its commands.
void XCPDeviceInfoReader::setXCPDeviceInfo(const XCPDeviceInfo& info) {
  const std::lock_guard<std::mutex> lock(mutex_);
  copyXcpDevicePart(info, deviceInfo_);
}

void XCPDeviceInfoReader::getXCPDeviceInfo(XCPDeviceInfo& info) {
  const std::lock_guard<std::mutex> lock(mutex_);
  copyXcpDevicePart(deviceInfo_, info);
}

const char* XCPDeviceInfoReader::getErrorMessages() {
  errorText_.clear();
  for (const std::string& e : errors_) errorText_ += e;
  return errorText_.c_str();
}

const char* XCPDeviceInfoReader::getWarningMessages() {
  warningText_.clear();
  for (const std::string& w : warnings_) warningText_ += w;
  return warningText_.c_str();
}

// The level is checked here too, but callers that assemble a long text ask detailed first, which
// spares the string work when nothing would be written.
void XCPDeviceInfoReader::info(int detail, const char* method, const std::string& line) const {
  if (detailed(detail)) logLine(LogLevel::Info, method, line);
}

// Reads a word among the parameters in the configured byte order, which handleConnect confirms
// before the first use: the bytes 04 E0 are 1248 for a Motorola slave and would be 57348 if read
// as Intel.
uint16_t XCPDeviceInfoReader::slaveWord(const uint8_t* bytes) const {
  return deviceInfo_.isByteOrderLE ? littleWord(bytes) : static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Opens the network, runs the sequence and closes the network again whether or not the sequence
// succeeded. True means that each command was answered and could be evaluated, not that nothing
// differed: a corrected difference leaves a text in errors_ or warnings_ and still counts as
// success.
bool XCPDeviceInfoReader::analyzeDevice() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!connected_) {
    info(1, "analyzeDevice", "Network Server UDP Connection Startup");
    startupNetwork();
    // startupNetwork returns true even if no socket could be opened, so connected_ is what tells.
    if (!connected_) {
      logLine(LogLevel::Error, "analyzeDevice", "Failed to startup UDP connection");
      return false;
    }
  }
  errors_.clear();
  warnings_.clear();
  const bool done = handleAnalyze();
  closeNetwork();
  return done;
}

bool XCPDeviceInfoReader::startupNetwork() {
  if (connected_) return true;
  // The sockets layer needs no start-up here; the line keeps its words.
  info(2, "startupNetwork", "WinSock init OK. Verison=1.1");
  startupConnection();
  info(1, "startupNetwork", "Start up finished.");
  return true;
}

void XCPDeviceInfoReader::startupConnection() {
  in_addr slave{};
  if (!parseSlaveAddress(slaveAddress_, slave)) {
    logLine(LogLevel::Error, "startupConnection", "No IPv4 address of the slave: \"" + slaveAddress_ + "\"");
    return;
  }
  // A negative localPort_ stands for the slave's port number, 0 for any free port, a positive
  // value for that port. With slave port 5555, -1 binds 5555 and 0 lets the kernel choose.
  uint16_t port = localPort_ < 0 ? slavePort_ : static_cast<uint16_t>(localPort_);
  // The slave's port number on the very address the analysis sends from (a slave on this
  // machine's own address) would make the analyzer's endpoint the slave's: its own requests
  // would come back as the slave's answers, and the slave's answers could go to the slave.
  if (port != 0 && port == slavePort_ && sourceAddressFor(slave, slavePort_) == slaveAddress_) {
    // A port the caller chose is not silently replaced: the start-up fails. Only the number taken
    // over from the slave gives way to a free port.
    if (localPort_ >= 0) {
      logLine(LogLevel::Error, "startupConnection",
              "Local port " + std::to_string(port) + " is the slave's own port on the address the analysis sends " +
                  "from (" + slaveAddress_ + "): its requests could not be told from the slave's answers");
      return;
    }
    info(1, "startupConnection",
         "The slave " + slaveAddress_ + ":" + std::to_string(port) +
             " is on the address the analysis sends from: any free local port is bound instead of its port number");
    port = 0;
  }
  auto socket = std::make_unique<UdpSocket>("", port);
  if (!socket->isOpen()) {
    const int error = socket->error();
    // The socket is made before it is bound: these are the errors of binding it.
    const bool bindFailed = error == EADDRINUSE || error == EADDRNOTAVAIL || error == EACCES || error == EINVAL;
    logLine(LogLevel::Error, "startupConnection",
            std::string(bindFailed ? "bind(): WSA=" : "socket(): ") + std::to_string(error) + " (" +
                std::strerror(error) + ")");
    return;
  }
  // Read before the move below, which leaves the local pointer empty; with port 0 this is the
  // number the kernel picked.
  boundPort_ = socket->localPort();
  socket_ = std::move(socket);
  connected_ = true;
}

// Does nothing unless connected, so the destructor can run it after analyzeDevice has already
// closed the network.
void XCPDeviceInfoReader::closeNetwork() {
  if (!connected_) return;
  closeSocket();
  connected_ = false;
}

void XCPDeviceInfoReader::closeSocket() {
  info(2, "closeSocket", "Close Socket");
  socket_.reset();
}

// The first request that does not return 1 ends the sequence. CONNECT comes first because its
// answer confirms the byte order and gives MAX_CTO, and both are needed to read the later answers.
bool XCPDeviceInfoReader::handleAnalyze() {
  if (handleRequest(kConnect, {0x00}) != 1) {
    logLine(LogLevel::Error, "handleAnalyze", "CONNECT to device failed");
    return false;
  }
  if (handleRequest(kGetStatus, {}) != 1) {
    logLine(LogLevel::Error, "handleAnalyze", "GET_STATUS failed");
    return false;
  }
  if (handleRequest(kGetDaqProcessorInfo, {}) != 1) {
    logLine(LogLevel::Error, "handleAnalyze", "GET_DAQ_PROCESSOR_INFO failed");
    return false;
  }
  // GET_DAQ_PROCESSOR_INFO has just replaced maxEventChannel with the slave's number: if 64 was
  // configured and the slave reports 3, channels 0, 1 and 2 are asked for. With 0 the loop is
  // passed over and DISCONNECT follows.
  for (uint32_t channel = 0; channel < deviceInfo_.maxEventChannel; ++channel) {
    // Kept for the handler, since the answer does not repeat the channel number.
    currentEventChannel_ = static_cast<uint16_t>(channel);
    const auto low = static_cast<uint8_t>(channel & 0xFF);
    const auto high = static_cast<uint8_t>(channel >> 8);
    // The number goes out in the slave's byte order after a leading zero byte: channel 258
    // (0x0102) is 00 02 01 for Intel and 00 01 02 for Motorola.
    const std::vector<uint8_t> parameters =
        deviceInfo_.isByteOrderLE ? std::vector<uint8_t>{0x00, low, high} : std::vector<uint8_t>{0x00, high, low};
    if (handleRequest(kGetDaqEventInfo, parameters) != 1) {
      logLine(LogLevel::Error, "handleAnalyze", "GET_DAQ_EVENT_INFO failed");
      return false;
    }
  }
  if (handleRequest(kDisconnect, {}) != 1) {
    logLine(LogLevel::Error, "handleAnalyze", "DISCONNECT from device failed");
    return false;
  }
  return true;
}

// Sends one command and waits until it is answered. Returns 1 on success, -1 if sending failed, -2
// if no answer was received and -3 if the answer could not be evaluated; each failure adds a text
// to errors_. The PID stays in packet_ because receiveAndAnalyze uses it to choose the handler.
int XCPDeviceInfoReader::handleRequest(uint8_t pid, const std::vector<uint8_t>& parameters) {
  if (detailed(2)) info(2, "handleRequest", std::string("Handle PID ") + commandName(pid));
  packet_.getIdentificationField().pid = pid;
  packet_.getDataField().getData() = parameters;
  // LEN counts the PID too: CONNECT with one parameter has LEN 2, GET_DAQ_EVENT_INFO with three
  // has LEN 4.
  header_.setLen(static_cast<uint16_t>(parameters.size() + 1));
  switch (createAndSendPacket()) {
    case -3: errors_.emplace_back("error on creating udp packet\n"); return -1;
    case -2: errors_.emplace_back("Socket error on sending udp packet\n"); return -1;
    case -1: errors_.emplace_back("Failure on sending udp packet\n"); return -1;
    default: break;
  }
  switch (receiveAndAnalyze()) {
    case -3: errors_.emplace_back("Analysis error\n"); return -3;
    case -2: errors_.emplace_back("Timeout on receiving udp packet\n"); return -2;
    case -1: errors_.emplace_back("Failure on receiving udp packet\n"); return -2;
    default: break;
  }
  packet_.getDataField().getData().clear();
  uint16_t ctr = 0;
  header_.getCtr(ctr);
  // The next request carries the following number; the cast lets 65535 wrap to 0.
  header_.setCtr(static_cast<uint16_t>(ctr + 1));
  return 1;
}

// Builds LEN and CTR low byte first, then the PID and the parameters. CONNECT with CTR 0 goes out
// as 02 00 00 00 FF 00: six bytes for a LEN of 2, since the four header bytes are not counted.
int XCPDeviceInfoReader::createAndSendPacket() {
  uint16_t len = 0;
  uint16_t ctr = 0;
  if (!header_.getLen(len)) {
    logLine(LogLevel::Error, "createAndSendPacket", "Can't get LEN.");
    return -3;
  }
  if (!header_.getCtr(ctr)) {
    logLine(LogLevel::Error, "createAndSendPacket", "Can't get CTR.");
    return -3;
  }
  const std::vector<uint8_t>& parameters = packet_.getDataField().getData();
  std::vector<uint8_t> frame;
  frame.reserve(5 + parameters.size());
  frame = {static_cast<uint8_t>(len & 0xFF), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(ctr & 0xFF),
           static_cast<uint8_t>(ctr >> 8), packet_.getIdentificationField().pid};
  frame.insert(frame.end(), parameters.begin(), parameters.end());
  if (detailed(2)) info(2, "createAndSendPacket", "Tx ETH Data size=" + std::to_string(frame.size()));
  return transmit(frame);
}

int XCPDeviceInfoReader::transmit(const std::vector<uint8_t>& frame) {
  if (!socket_) {
    logLine(LogLevel::Error, "transmit", "UDP No socket available!");
    return -2;
  }
  if (!socket_->sendTo(slaveAddress_, slavePort_, frame.data(), frame.size())) {
    logLine(LogLevel::Error, "transmit", "UDP Send Error!");
    return -1;
  }
  return static_cast<int>(frame.size());
}

// Waits for one datagram from the slave and returns its length, -1 when the socket fails or -2
// when the tries are used up. The state stays in budget, so a second call goes on in the window
// the first one left open.
int XCPDeviceInfoReader::receive(uint8_t* buffer, size_t capacity, WaitBudget& budget) {
  platform::Clock& clock = platform::clock();
  while (budget.triesLeft > 0) {
    if (!budget.windowOpen) {
      budget.windowEnd = clock.now() + kWindow;
      budget.windowOpen = true;
    }
    const auto now = clock.now();
    // The time is checked before each wait, so a steady flow of foreign datagrams cannot hold the
    // window open past its end.
    if (now >= budget.windowEnd) {
      info(2, "receive", "pselect() timeout.");
      --budget.triesLeft;
      budget.windowOpen = false;
      continue;
    }
    if (!socket_->waitReadable(budget.windowEnd - now)) {
      // The wait rounds up: ending early without a datagram is a failure of the wait itself.
      if (clock.now() < budget.windowEnd) {
        logLine(LogLevel::Error, "receive", std::string("pselect() error: ") + std::strerror(errno));
        --budget.triesLeft;
        budget.windowOpen = false;
      }
      continue;
    }
    UdpSocket::Received got;
    if (!socket_->receive(buffer, capacity, got)) {
      // Readable does not guarantee a datagram: the kernel can still drop one, for instance for a
      // bad checksum. That is no error, and the wait resumes in the same window.
      if (socket_->error() == EAGAIN || socket_->error() == EWOULDBLOCK) continue;
      logLine(LogLevel::Error, "receive", "Recv, UDP Connection lost: WSA=" + std::to_string(socket_->error()));
      return -1;
    }
    if (got.sender != slaveAddress_ || got.senderPort != slavePort_) {
      // Only the slave answers a command: anything else is counted and dropped, and the wait
      // goes on within the same window.
      ++foreignDatagrams_;
      if (++budget.foreign == 1)
        logLine(LogLevel::Warning, "receive",
                "Ignore UDP response from unexpected server " + got.sender + ":" + std::to_string(got.senderPort));
      continue;
    }
    // An empty datagram carries no packet. It costs one try and ends its window, and the pause
    // keeps a run of them from using up the tries at once.
    if (got.size == 0) {
      logLine(LogLevel::Warning, "receive", "Lost connection - socket down!");
      platform::sleepFor(kEmptyDatagramPause);
      --budget.triesLeft;
      budget.windowOpen = false;
      continue;
    }
    // The datagram's own length, beyond capacity when it was cut.
    return static_cast<int>(got.size);
  }
  logLine(LogLevel::Warning, "receive", "Receive timeout reached!");
  return -2;
}

// Receives until a datagram settles the pending request. Returns 1 for an evaluated answer, 0 for
// one that needs no evaluation, -3 for an analysis error, or the negative result of receive.
int XCPDeviceInfoReader::receiveAndAnalyze() {
  if (receiveBuffer_.empty()) receiveBuffer_.resize(kReceiveBuffer);
  WaitBudget budget;
  const uint8_t request = packet_.getIdentificationField().pid;
  int result = 0;
  for (;;) {
    const int received = receive(receiveBuffer_.data(), receiveBuffer_.size(), budget);
    if (received <= 0) {
      result = received;
      break;
    }
    if (static_cast<size_t>(received) > receiveBuffer_.size()) {
      // What was cut off is unknown: the part that arrived is never decoded as the answer.
      handleError(std::string("[receiveAndAnalyze]Datagram of ") + std::to_string(received) + " bytes for pid=" +
                  commandName(request) + " is longer than the receive buffer of " +
                  std::to_string(receiveBuffer_.size()) + " bytes\n");
      result = -3;
      break;
    }
    const Verdict verdict = decodeResponse(request, receiveBuffer_.data(), static_cast<size_t>(received));
    if (verdict == Verdict::Skipped) {
      // A skipped datagram moves the counter on as well, so the expected CTR, and the CTR of the
      // next request, count datagrams seen and not just requests answered.
      uint16_t ctr = 0;
      header_.getCtr(ctr);
      header_.setCtr(static_cast<uint16_t>(ctr + 1));
      continue;
    }
    result = verdict == Verdict::AnalysisError ? -3 : verdict == Verdict::AnsweredWithoutData ? 0 : 1;
    break;
  }
  // A single foreign datagram was already logged in receive; the sum is added when there were
  // more.
  if (budget.foreign > 1)
    logLine(LogLevel::Warning, "receive",
            "Ignored " + std::to_string(budget.foreign) + " UDP datagrams from unexpected servers while waiting for " +
                commandName(request));
  return result;
}

// Checks the packet from the outside in: the header is complete, LEN fits the datagram, the first
// byte is a positive response, LEN keeps to MAX_CTO. Only then does a handler see the parameters.
// Skipped means keep waiting, while AnalysisError ends the request.
XCPDeviceInfoReader::Verdict XCPDeviceInfoReader::decodeResponse(uint8_t requestPid, const uint8_t* datagram,
                                                                 size_t size) {
  constexpr const char* kMethod = "receiveAndAnalyze";
  if (detailed(2)) {
    info(2, kMethod, "Rx DataNr=" + std::to_string(size));
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += hexByte(datagram[i]) + " ";
    ccp_xcp::writeStandardOutputLine(bytes);
  }
  // Without LEN, CTR and PID there is no packet: skipped like any packet that answers nothing.
  if (size < 5) {
    info(2, kMethod, "skip datagram of " + std::to_string(size) + " bytes without a PID");
    return Verdict::Skipped;
  }
  const uint16_t len = littleWord(datagram);
  const uint16_t ctr = littleWord(datagram + 2);
  if (detailed(2)) {
    info(2, kMethod, "len=" + std::to_string(len));
    info(2, kMethod, "ctr=" + std::to_string(ctr));
    uint16_t expected = 0;
    header_.getCtr(expected);
    // A different CTR is only logged; the packet is still evaluated.
    if (ctr != expected)
      info(2, kMethod, "invalid ctr =" + std::to_string(ctr) + ", should be " + std::to_string(expected));
  }
  // LEN counts the PID and the parameters: the packet is read within it, and a packet without a
  // PID or one that claims more bytes than the datagram holds is no answer at all.
  if (len == 0 || len > size - 4) {
    handleError(std::string("[receiveAndAnalyze]Invalid packet length for pid=") + commandName(requestPid) +
                ": LEN=" + std::to_string(len) + ", " + std::to_string(size - 4) + " bytes after the header\n");
    return Verdict::AnalysisError;
  }
  const uint8_t pid = datagram[4];
  // Events, service requests and negative responses start with another byte, and the wait goes on
  // after them.
  if (pid != kPositiveResponse) {
    if (detailed(2))
      info(2, kMethod,
           std::string("received invalid response code, instead received request with pid=") + commandName(pid) +
               ": ignore response!");
    return Verdict::Skipped;
  }
  if (detailed(2)) info(2, kMethod, std::string("handle response for pid=") + commandName(requestPid));
  // A response is a CTO, no longer than the slave's MAX_CTO: the CONNECT answer gives it itself
  // (byte 2 of its parameters), and every later answer is held to it.
  const size_t maxCto = requestPid != kConnect ? deviceInfo_.maxCto : len >= 4 ? datagram[7] : kLongestCto;
  if (len > maxCto) {
    handleError(std::string("[receiveAndAnalyze]Packet too long for pid=") + commandName(requestPid) +
                ": LEN=" + std::to_string(len) + ", more than MAX_CTO=" + std::to_string(maxCto) + "\n");
    return Verdict::AnalysisError;
  }
  // Only the first packet of the datagram is read.
  const uint8_t* data = datagram + 5;
  // LEN was checked to be at least 1, so a packet with only a PID gives 0 and not a huge number.
  const size_t count = len - 1u;
  // The answers that carry parameters go to their handler whatever their length: one that is
  // too short fails there, so that the configured values are never taken as confirmed.
  int handled = 0;
  switch (requestPid) {
    case kConnect: handled = handleConnect(data, count); break;
    case kGetStatus: handled = handleStatus(data, count); break;
    case kGetDaqProcessorInfo: handled = handleGetDaqProcessorInfoResponse(data, count); break;
    case kGetDaqEventInfo: handled = handleGetDaqEventInfoResponse(data, count); break;
    default:
      if (detailed(2))
        info(2, kMethod,
             std::string(count == 0 ? "skip invalid message (length <= 5) for pid=" : "skip pid=") +
                 commandName(requestPid));
      // DISCONNECT ends here: its positive response alone is the answer.
      return Verdict::AnsweredWithoutData;
  }
  // A result of -1 stands for a difference that was noted or an event channel that is not
  // available; the answer still counts and the sequence goes on. Only -2 and -3 stop it.
  return handled == -3 || handled == -2 ? Verdict::AnalysisError : Verdict::Answered;
}

// Checks the slave's basic properties against the configuration. A different byte order is not
// corrected and ends the analysis with -2. The other differences are reported and taken over; a
// granularity that differs or is not BYTE makes the result -1.
int XCPDeviceInfoReader::handleConnect(const uint8_t* data, size_t size) {
  constexpr const char* kMethod = "handleConnect";
  const auto minimum = static_cast<size_t>(xcp::getMinResponseDataSize(kConnect));
  // The fixed indices below, up to data[6], rest on this check, so the minimum must be at least 7.
  if (size < minimum) {
    handleError("[handleConnect]Invalid data size, minDataSize=" + std::to_string(minimum) + "\n");
    return -3;
  }
  const uint8_t resource = data[0];
  if (detailed(2))
    info(2, kMethod,
         "RESOURCE=0x" + hexByte(resource) + " (bit mask): CAL/PAG=" + bit(resource, 0) + "; " +
             " DAQ=" + bit(resource, 2) + "; STIM=" + bit(resource, 3) + "; PGM=" + bit(resource, 4));
  // One byte holds several fields: 0xC0 means Intel (bit 0 clear), BYTE granularity (bits 1-2 are
  // 0), slave block mode (bit 6) and OPTIONAL (bit 7).
  const uint8_t commMode = data[1];
  const bool motorola = commMode & 1;
  if (motorola && deviceInfo_.isByteOrderLE) {
    handleError("ECU use byte order Motorola but Intel is configured. Wrong A2L file?\n");
    return -2;
  }
  if (!motorola && !deviceInfo_.isByteOrderLE) {
    handleError("ECU use byte order Intel but Motorola is configured. Wrong A2L file?\n");
    return -2;
  }
  int result = 0;
  const uint8_t granularity = granularityOf(commMode);
  if (granularity != deviceInfo_.addressGranularity) {
    handleError(wrongA2l("ECU use address granularity ", granularityText(granularity),
                         granularityText(deviceInfo_.addressGranularity)));
    deviceInfo_.addressGranularity = granularity;
    result = -1;
  }
  if (granularity != 1) {
    handleWarning("Address granularity != BYTE is currently not supported.\n");
    result = -1;
  }
  const bool slaveBlockMode = (commMode >> 6) & 1;
  if (slaveBlockMode != deviceInfo_.slaveBlockMode) {
    handleWarning(
        wrongA2l("ECU says SLAVE_BLOCK_MODE is ", boolText(slaveBlockMode), boolText(deviceInfo_.slaveBlockMode)));
    deviceInfo_.slaveBlockMode = slaveBlockMode;
  }
  const bool optional = (commMode >> 7) & 1;
  info(0, kMethod,
       "COMM_MODE_BASIC=0x" + hexByte(commMode) + " (bit mask): BYTE_ORDER=" + (motorola ? "Motorola; " : "Intel; ") +
           "AG=" + granularityText(granularity) + "; SLAVE_BLOCK_MODE=" + boolText(slaveBlockMode) +
           "; OPTIONAL=" + boolText(optional));
  const uint8_t maxCto = data[2];
  info(0, kMethod, "MAX_CTO=" + std::to_string(maxCto));
  if (maxCto != deviceInfo_.maxCto) {
    handleWarning(wrongA2l("ECU says MAX_CTO is ", std::to_string(maxCto), std::to_string(deviceInfo_.maxCto)));
    // From the next answer on, decodeResponse refuses packets longer than this: with MAX_CTO 8 a
    // LEN of 9 is an analysis error.
    deviceInfo_.maxCto = maxCto;
  }
  const uint16_t maxDto = slaveWord(data + 3);
  if (detailed(2)) info(2, kMethod, "MAX_DTO=" + std::to_string(maxDto));
  if (maxDto != deviceInfo_.maxDto) {
    handleWarning(wrongA2l("ECU says MAX_DTO is ", std::to_string(maxDto), std::to_string(deviceInfo_.maxDto)));
    deviceInfo_.maxDto = maxDto;
  }
  const uint8_t protocolVersion = data[5];
  if (detailed(2)) info(2, kMethod, "PV=" + std::to_string(protocolVersion) + ".x");
  if (protocolVersion != deviceInfo_.protocolVersion) {
    handleWarning(wrongA2l("ECU use protocol version ", std::to_string(protocolVersion) + ".x",
                           std::to_string(deviceInfo_.protocolVersion) + ".x"));
    deviceInfo_.protocolVersion = protocolVersion;
  }
  const uint8_t transportVersion = data[6];
  if (detailed(2)) info(2, kMethod, "TV=" + std::to_string(transportVersion) + ".x");
  if (transportVersion != deviceInfo_.transportVersion) {
    handleWarning(wrongA2l("ECU use transport version ", std::to_string(transportVersion) + ".x",
                           std::to_string(deviceInfo_.transportVersion) + ".x"));
    deviceInfo_.transportVersion = transportVersion;
  }
  return result;
}

// Compares nothing with the configuration: once the answer is long enough it returns 0, and its
// findings are log lines and at most one warning.
int XCPDeviceInfoReader::handleStatus(const uint8_t* data, size_t size) {
  constexpr const char* kMethod = "handleStatus";
  const auto minimum = static_cast<size_t>(xcp::getMinResponseDataSize(kGetStatus));
  if (size < minimum) {
    handleError("[handleStatus]Invalid data size, minDataSize=" + std::to_string(minimum) + "\n");
    return -3;
  }
  const uint8_t session = data[0];
  const uint8_t protection = data[1];
  if (detailed(2)) {
    info(2, kMethod,
         std::string("Session status (bit mask): STORE_CAL_REQ=") + bit(session, 0) +
             "; STORE_DAQ_REQ=" + bit(session, 2) + "; CLEAR_DAQ_REQ=" + bit(session, 3) +
             "; DAQ_RUNNING=" + bitBool(session, 6) + "; RESUME=" + bit(session, 7));
  }
  // Bit 6, as in a session status of 0x40, only warns, so the analysis goes on while DAQ lists
  // run.
  if ((session >> 6) & 1) handleWarning("DAQ(s) already running. Perhaps last session wasn't closed correctly.\n");
  if (detailed(2)) {
    info(2, kMethod,
         std::string("Resource protection status (bit mask): CAL/PAG=") + bitBool(protection, 0) + "; DAQ=" +
             bitBool(protection, 2) + "; STIM=" + bitBool(protection, 3) + "; PGM=" + bitBool(protection, 4));
    info(2, kMethod, "Reserved=0x" + hexByte(data[2]));
    info(2, kMethod, "Session configuration id=" + std::to_string(slaveWord(data + 3)));
  }
  return 0;
}

// Unpacks DAQ_PROPERTIES, the limits and DAQ_KEY_BYTE and compares them with deviceInfo_, except
// for BIT_STIM_SUPPORTED, which is only logged. A different configuration type, MIN_DAQ or
// identification field type is an error and gives -1, the rest are warnings; decodeResponse
// accepts the answer either way.
int XCPDeviceInfoReader::handleGetDaqProcessorInfoResponse(const uint8_t* data, size_t size) {
  constexpr const char* kMethod = "handleGetDaqProcessorInfoResponse";
  const auto minimum = static_cast<size_t>(xcp::getMinResponseDataSize(kGetDaqProcessorInfo));
  if (size < minimum) {
    handleError("[handleGetDaqProcessorInfoResponse]Invalid data size, minDataSize=" + std::to_string(minimum) + "\n");
    return -3;
  }
  XCPDeviceInfo& d = deviceInfo_;
  int result = 0;
  const uint8_t properties = data[0];
  // Compares one value with the configured one; errors set the result, every difference is
  // taken over.
  auto compare = [&](auto& configured, auto slave, const std::string& head, const std::string& slaveText,
                     const std::string& configuredText, bool isError) {
    if (slave == configured) return;
    // Both texts were made before the call, so the line still names the old value although the
    // field is overwritten below.
    const std::string line = wrongA2l(head, slaveText, configuredText);
    if (isError) {
      handleError(line);
      result = -1;
    } else {
      handleWarning(line);
    }
    // The field is replaced even after an error, so getXCPDeviceInfo hands back what the slave
    // reported.
    configured = static_cast<std::remove_reference_t<decltype(configured)>>(slave);
  };
  // DAQ_PROPERTIES 0x51 reads as configuration type 1 (bit 0), time stamps supported (bit 4) and
  // overload indication 1 (bits 6-7), with prescaler, resume and PID off unsupported.
  const uint8_t configType = properties & 1;
  compare(d.daqConfigType, configType, "ECU says DAQ_CONFIG_TYPE is ", text(xcp::daqConfigType_t(configType)),
          text(xcp::daqConfigType_t(d.daqConfigType)), true);
  const bool prescaler = (properties >> 1) & 1;
  compare(d.prescalerSupported, prescaler, "ECU says PRESCALER_SUPPORTED=", boolText(prescaler),
          boolText(d.prescalerSupported), false);
  const bool resume = (properties >> 2) & 1;
  compare(d.resumeSupported, resume, "ECU says RESUME_SUPPORTED=", boolText(resume), boolText(d.resumeSupported),
          false);
  const bool bitStim = (properties >> 3) & 1;
  const bool timestamp = (properties >> 4) & 1;
  compare(d.timeStampSupported, timestamp, "ECU says TIMESTAMP_SUPPORTED=", boolText(timestamp),
          boolText(d.timeStampSupported), false);
  const bool pidOff = (properties >> 5) & 1;
  compare(d.pidOffSupported, pidOff, "ECU says PID_OFF_SUPPORTED=", boolText(pidOff), boolText(d.pidOffSupported),
          false);
  const uint8_t overload = (properties >> 6) & 3;
  compare(d.overloadIndicationType, overload,
          "ECU says OVERLOAD_INDICATION=", text(xcp::overloadIndication_t(overload)),
          text(xcp::overloadIndication_t(d.overloadIndicationType)), false);
  if (detailed(2))
    info(2, kMethod,
         "DAQ_PROPERTIES (bit mask): DAQ_CONFIG_TYPE=" + text(xcp::daqConfigType_t(configType)) +
             "; PRESCALER_SUPPORTED=" + boolText(prescaler) + "; RESUME_SUPPORTED=" + boolText(resume) +
             "; BIT_STIM_SUPPORTED=" + boolText(bitStim) + "; TIMESTAMP_SUPPORTED=" + boolText(timestamp) +
             "; PID_OFF_SUPPORTED=" + boolText(pidOff) +
             "; OVERLOAD_INDICATION=" + text(xcp::overloadIndication_t(overload)));
  const uint16_t maxDaq = slaveWord(data + 1);
  if (detailed(2)) info(2, kMethod, "MAX_DAQ=" + std::to_string(maxDaq));
  compare(d.maxDaq, maxDaq, "ECU says MAX_DAQ=", std::to_string(maxDaq), std::to_string(d.maxDaq), false);
  const uint16_t maxEventChannel = slaveWord(data + 3);
  if (detailed(2)) info(2, kMethod, "MAX_EVENT_CHANNEL=" + std::to_string(maxEventChannel));
  compare(d.maxEventChannel, maxEventChannel, "ECU says MAX_EVENT_CHANNEL=", std::to_string(maxEventChannel),
          std::to_string(d.maxEventChannel), false);
  const uint8_t minDaq = data[5];
  if (detailed(2)) info(2, kMethod, "MIN_DAQ=" + std::to_string(minDaq));
  compare(d.minDaq, minDaq, "ECU says MIN_DAQ=", std::to_string(minDaq), std::to_string(d.minDaq), true);
  const uint8_t key = data[6];
  // Three fields share the key byte: 0xC0 gives optimisation 0 (bits 0-3), address extension 0
  // (bits 4-5) and identification type 3 (bits 6-7), which equals the constructor's default.
  const uint8_t optimisation = key & 0x0F;
  compare(d.optimasationType, optimisation, "ECU says Optimisation_Type=", text(xcp::optimisationType_t(optimisation)),
          text(xcp::optimisationType_t(d.optimasationType)), false);
  const uint8_t extension = (key >> 4) & 3;
  compare(d.addressExtensionType, extension,
          "ECU says Address_Extension_Type=", text(xcp::addressExtension_t(extension)),
          text(xcp::addressExtension_t(d.addressExtensionType)), false);
  const uint8_t identification = (key >> 6) & 3;
  compare(d.identificationFieldType, identification,
          "ECU says Identification_Field_Type=", text(xcp::identificationType_t(identification)),
          text(xcp::identificationType_t(d.identificationFieldType)), true);
  if (detailed(2))
    info(2, kMethod,
         "DAQ_KEY_BYTE (bit mask): Optimisation_Type=" + text(xcp::optimisationType_t(optimisation)) +
             "; Address Extension=" + text(xcp::addressExtension_t(extension)) +
             "; Identification_Field_Type=" + text(xcp::identificationType_t(identification)));
  return result;
}

// Adds one entry to eventChannels_ for the channel last asked for, or returns -1 with a warning if
// the slave does not offer it. Such channels leave gaps, so an entry's position in the list need
// not equal its channelNo.
int XCPDeviceInfoReader::handleGetDaqEventInfoResponse(const uint8_t* data, size_t size) {
  constexpr const char* kMethod = "handleGetDaqEventInfoResponse";
  const auto minimum = static_cast<size_t>(xcp::getMinResponseDataSize(kGetDaqEventInfo));
  if (size < minimum) {
    handleError("[handleGetDaqEventInfoResponse]Invalid data size, minDataSize=" + std::to_string(minimum) + "\n");
    return -3;
  }
  const uint8_t properties = data[0];
  // Bits 2-3 hold the channel type: properties of 0x04 give 1, and a type of 0 is taken as a
  // channel that is not available.
  const uint8_t type = (properties >> 2) & 3;
  if (type == 0) {
    handleWarning("EVENT_CHANNEL_NO=" + std::to_string(currentEventChannel_) + " is not available\n");
    return -1;
  }
  ccp_xcp::XcpEventChannel channel;
  channel.channelNo = currentEventChannel_;
  channel.maxDaqNo = data[1];
  channel.timeCycle = data[3];
  // Only the low four bits are the time unit: 0x16 gives 6.
  channel.timeUnit = data[4] & 0x0F;
  channel.priority = data[5];
  if (detailed(2)) {
    info(2, kMethod,
         "DAQ_EVENT_PROPERTIES (bit mask): EVENT_CHANNEL_TYPE=" + text(xcp::daqDirection_t(type)) +
             "; CONSISTENCY=" + text(xcp::eventConsistency_t((properties >> 6) & 3)));
    info(2, kMethod, "MAX_DAQ_LIST=" + std::to_string(data[1]));
    info(2, kMethod, "EVENT_CHANNEL_NAME_LENGTH=" + std::to_string(data[2]) + " bytes");
    info(2, kMethod, "EVENT_CHANNEL_TIME_CYCLE=" + std::to_string(data[3]));
    info(2, kMethod,
         "EVENT_CHANNEL_TIME_UNIT (bit mask): EVENT_CHANNEL_TIME_UNIT=" +
             text(static_cast<xcp::timestampUnit_t>(channel.timeUnit)));
    info(2, kMethod, "EVENT_CHANNEL_PRIORITY=" + std::to_string(data[5]));
  }
  eventChannels_.push_back(channel);
  return 0;
}

// Logs the line at once and keeps it for getErrorMessages. When the evaluation fails,
// handleRequest adds its own general text afterwards, so such a failure leaves two entries, the
// cause first.
void XCPDeviceInfoReader::handleError(const std::string& line) {
  logLine(LogLevel::Error, "handleError", line);
  errors_.push_back(line);
}

// Leaves the result to the caller: most warnings do not change what a handler returns.
void XCPDeviceInfoReader::handleWarning(const std::string& line) {
  logLine(LogLevel::Warning, "handleWarning", line);
  warnings_.push_back(line);
}
