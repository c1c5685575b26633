/*
 * Builds wire records byte by byte for the bus tests and turns what comes back into text that
 * tests can compare. Records come from systemRecord or rawRecord and are joined by concat into one
 * stream; after decoding, describe names the resulting message. registerFactories has to run
 * before decoding that relies on the registry, since it installs plainResponse there. The rest
 * supports the surroundings of a test: console and log capture, a mode guard and a refusing port.
 */
#include "BusTestSupport.h"

#include <iomanip>
#include <mutex>

#include "messages/core/BigEndian.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/system/SystemMessage.h"
#include "protocol/QDPMessageResponse.h"

namespace bustest {

std::vector<uint8_t> systemRecord(const std::string& text, bool withSync) {
  SystemMessage message(0, text, 0x1122334455667788ULL);
  std::vector<uint8_t> bytes;
  message.serialize(bytes, withSync, false);
  return bytes;
}

// The length word counts what follows it: 2 ID bytes, 10 zero header bytes and the payload. A
// payload of 4 gives length 16 (00 10) and, with sync word, 20 bytes in all. Above 65523 payload
// bytes the length no longer fits its two bytes.
std::vector<uint8_t> rawRecord(uint16_t messageId, size_t payloadSize, bool withSync) {
  std::vector<uint8_t> bytes;
  if (withSync) bytes = {0x55, 0xAA};
  const size_t length = 12 + payloadSize;
  bytes.push_back(static_cast<uint8_t>(length >> 8));
  bytes.push_back(static_cast<uint8_t>(length));
  bytes.push_back(static_cast<uint8_t>(messageId >> 8));
  bytes.push_back(static_cast<uint8_t>(messageId));
  bytes.insert(bytes.end(), 10, 0);
  for (size_t i = 0; i < payloadSize; ++i) bytes.push_back(static_cast<uint8_t>(i));
  return bytes;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string describe(const MessageBase& message) {
  if (const auto* system = dynamic_cast<const SystemMessage*>(&message)) return system->getText();
  std::ostringstream text;
  text << "<ID 0x" << std::hex << std::setw(4) << std::setfill('0') << message.getMessageId() << ">";
  return text.str();
}

namespace {

// Responses as the protocol layer's factory reads them: protocol ID at 14 (not looked at),
// request ID at 15, status at 16, payload behind.
std::unique_ptr<MessageBase> plainResponse(const uint8_t* record, size_t size) {
  if (size < 17) return nullptr;
  // The length word leaves out its own two bytes, hence the + 2. Taking the smaller value keeps
  // the payload inside the buffer when the record claims more than arrived, and ignores bytes
  // behind a shorter record.
  const size_t extent = std::min(size, static_cast<size_t>(readUInt16BE(record)) + 2);
  // Checked again because a small length word can pull the extent below 17, and the unsigned
  // extent - 17 would then wrap to a huge payload size. Exactly 17 means an empty payload.
  if (extent < 17) return nullptr;
  auto response = std::make_unique<QDPMessageResponse>(static_cast<QDPMessageBase::qdpMsgID_t>(record[15]),
                                                       record[16], record + 17, extent - 17);
  response->setTimeStamp(readUInt64BE(record + 6));
  response->setFlagWord(readUInt16BE(record + 4));
  return response;
}

}  // namespace

void registerFactories() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerAllMessageFactories();
    registerMessageFactory(0xF001, &plainResponse);
  });
}

std::string CapturedConsole::text() const {
  std::string all;
  // Silent streams add nothing, not even their name, so an empty result means that nothing was
  // written.
  if (!outText_.str().empty()) all += "stdout: " + outText_.str();
  if (!errText_.str().empty()) all += "stderr: " + errText_.str();
  if (!logText_.str().empty()) all += "clog: " + logText_.str();
  return all;
}

LogEntry parseLogLine(const std::string& line) {
  // "YYYY-MM-DD hh:mm:ss [LEVEL][instance][sub-name][TID=nnnn][method] text\n"
  LogEntry entry;
  const size_t open = line.find('[');
  const size_t levelEnd = line.find(']', open);
  const size_t tid = line.find("][TID=");
  // Starting one past tid skips the "][" that opens the TID field and finds the one that closes
  // it.
  const size_t methodStart = line.find("][", tid + 1);
  const size_t methodEnd = line.find("] ", methodStart);
  // A line of another shape comes back whole as text, line feed included, with level and method
  // empty.
  if (open == std::string::npos || levelEnd == std::string::npos || tid == std::string::npos ||
      methodStart == std::string::npos || methodEnd == std::string::npos)
    return {"", "", line};
  entry.level = line.substr(open + 1, levelEnd - open - 1);
  entry.method = line.substr(methodStart + 2, methodEnd - methodStart - 2);
  entry.text = line.substr(methodEnd + 2);
  if (!entry.text.empty() && entry.text.back() == '\n') entry.text.pop_back();
  return entry;
}

size_t CapturedStderr::count(const std::string& needle) const {
  const std::string all = text_.str();
  size_t n = 0;
  // Advancing by one counts overlapping hits too: "aa" occurs twice in "aaa".
  for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace bustest

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/ClientLogHandler.h"
#include "support/CapturedLines.h"

namespace bustest {

// The old mode is read in the initializer, before the body replaces it; nested guards therefore
// unwind correctly in reverse order.
ScopedInvalidMessageMode::ScopedInvalidMessageMode(int32_t mode) : previous_(getInvalidMessageMode()) {
  setInvalidMessageMode(mode);
}

ScopedInvalidMessageMode::~ScopedInvalidMessageMode() { setInvalidMessageMode(previous_); }

uint16_t closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the system pick a free one, which getsockname then
  // reports.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace bustest
