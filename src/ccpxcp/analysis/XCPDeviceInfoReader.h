#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ccpxcp/XCPEventChannelList.h"
#include "ccpxcp/analysis/XCPDeviceAnalyzer.h"
#include "messages/ccpxcp/XCP_Message.h"
#include "protocol/XCPDeviceInfo.h"

class UdpSocket;

// The XCP device analysis over UDP: asks one XCP slave on Ethernet for its communication
// parameters (CONNECT), its session state (GET_STATUS), its DAQ resources
// (GET_DAQ_PROCESSOR_INFO) and each event channel (GET_DAQ_EVENT_INFO), then disconnects. Each
// answer is compared with the device information the host configured; a difference is reported
// as an error or a warning ending in "Wrong A2L file?" and the slave's value is taken.
//
// Frames are XCP on Ethernet: LEN and CTR (16 bits each, little-endian), then the packet (PID and
// parameters). The request counter starts at 0 for an analyzer and is never reset; it counts one
// per answered command and per packet of the slave that is skipped while waiting. A datagram is
// received whole, whatever its length; only its first packet is read, and only within its LEN:
// a LEN past the datagram, a positive answer longer than the slave's MAX_CTO (for CONNECT, the
// MAX_CTO it gives itself) and one shorter than its command's parameters (the PID alone
// included) fail the command as an analysis error.
//
// Every analysis opens its socket, bound to any local address and to the slave's port number
// (or the local port set), runs the sequence and closes it again. Where the slave's port number
// on the address the analysis sends from would be the slave's own address and port (a slave on
// this machine's address), any free port is bound instead, and a local port set to exactly that
// fails the start-up: the analyzer's own requests could not be told from the slave's answers.
//
// A command waits for its answer in five windows of 0.4 s of the clock in force, plus 0.1 s after
// each empty datagram; packets of the slave other than a positive response (errors, events) are
// skipped within that budget, so a chattering slave cannot keep a command waiting. Only the
// slave's own address and port answer a command: a datagram from any other sender is counted,
// reported and dropped.
//
// Threads: analyzeDevice blocks its caller and holds the analyzer's mutex throughout, so that
// setXCPDeviceInfo and getXCPDeviceInfo from another thread wait for it. The event channel list
// and the message texts must not be read while an analysis runs.
class XCPDeviceInfoReader final : public XCPDeviceAnalyzer {
 public:
  // What one datagram means for the command waiting for it.
  enum class Verdict { Answered, AnsweredWithoutData, AnalysisError, Skipped };

  // slaveAddress: dotted IPv4 text (an analysis with any other fails at its start-up).
  // localPort: the port the analysis binds, -1 for the slave's port, 0 for any free one.
  XCPDeviceInfoReader(std::string slaveAddress, uint16_t slavePort, int32_t localPort = -1);
  ~XCPDeviceInfoReader() override;
  XCPDeviceInfoReader(const XCPDeviceInfoReader&) = delete;
  XCPDeviceInfoReader& operator=(const XCPDeviceInfoReader&) = delete;

  bool analyzeDevice() override;
  void setOutputLevel(int32_t level) override { outputLevel_ = level; }
  void setXCPDeviceInfo(const XCPDeviceInfo& info) override;
  void getXCPDeviceInfo(XCPDeviceInfo& info) override;
  const IXCPEventChannelList* getXCPEventChannels() override { return &eventChannels_; }
  void release() override { delete this; }
  bool hasErrors() override { return !errors_.empty(); }
  const char* getErrorMessages() override;
  bool hasWarnings() override { return !warnings_.empty(); }
  const char* getWarningMessages() override;

  // Whether text is the dotted IPv4 address of one host, as a slave's must be: not the
  // any-address 0.0.0.0 nor the broadcast address 255.255.255.255, which no slave answers from.
  static bool parseSlaveAddress(const std::string& text, in_addr& address);

  ccp_xcp::XCPEventChannelList getXCPEventChannelsCopy() const { return eventChannels_; }
  // -1 for the slave's port, 0 for any free one; takes effect at the next analysis.
  void setLocalPort(int32_t port) { localPort_ = port; }
  // Datagrams from other senders dropped since the analyzer was made.
  uint64_t getForeignDatagrams() const { return foreignDatagrams_; }
  // The local port of the last analysis' socket.
  uint16_t getBoundPort() const { return boundPort_; }

  // Decodes one datagram received while the command requestPid waits: what the answer means,
  // with the comparisons, corrections and event channel it brings. Used by the analysis; public
  // for the tests of the decoding.
  Verdict decodeResponse(uint8_t requestPid, const uint8_t* datagram, size_t size);
  void setCurrentEventChannel(uint16_t channel) { currentEventChannel_ = channel; }

 private:
  struct WaitBudget;

  bool startupNetwork();
  void startupConnection();
  void closeNetwork();
  void closeSocket();
  bool handleAnalyze();
  int handleRequest(uint8_t pid, const std::vector<uint8_t>& parameters);
  int createAndSendPacket();
  int transmit(const std::vector<uint8_t>& frame);
  int receive(uint8_t* buffer, size_t capacity, WaitBudget& budget);
  int receiveAndAnalyze();
  int handleConnect(const uint8_t* data, size_t size);
  int handleStatus(const uint8_t* data, size_t size);
  int handleGetDaqProcessorInfoResponse(const uint8_t* data, size_t size);
  int handleGetDaqEventInfoResponse(const uint8_t* data, size_t size);
  void handleError(const std::string& text);
  void handleWarning(const std::string& text);
  // A line of the client log at the level of detail given (0 always, 1 start-up, 2 every step).
  void info(int detail, const char* method, const std::string& text) const;
  bool detailed(int detail) const { return outputLevel_ >= detail; }
  uint16_t slaveWord(const uint8_t* bytes) const;

  std::unique_ptr<UdpSocket> socket_;
  std::string slaveAddress_;
  uint16_t slavePort_;
  int32_t localPort_;
  uint16_t boundPort_ = 0;
  bool connected_ = false;
  ccp_xcp::XCPEventChannelList eventChannels_;
  uint16_t currentEventChannel_ = 0;
  XCPDeviceInfo deviceInfo_;
  XCP_Message::Header header_;
  XCP_Message::Packet packet_;
  int32_t outputLevel_ = 1;
  std::vector<std::string> errors_;
  std::string errorText_;
  std::vector<std::string> warnings_;
  std::string warningText_;
  uint64_t foreignDatagrams_ = 0;
  // Room for the largest datagram, made at the first answer awaited.
  std::vector<uint8_t> receiveBuffer_;
  std::mutex mutex_;
};

// The communication and DAQ part of a record (its first nineteen fields), copied.
void copyXcpDevicePart(const XCPDeviceInfo& from, XCPDeviceInfo& to);
