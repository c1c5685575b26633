// Record cutting of a received byte stream: the input is fed to a receive buffer of the bus
// client's capacity twice, once in the largest pieces that fit and once in small pieces whose
// sizes come from the input's first byte. Both runs must deliver the same records (message
// ID and length, and the undecodable ones at the same places): how the bytes arrive must not
// change what is cut from them, and neither must the reports, which are on in the second run
// only. Neither run may crash, hang or read outside the buffer.
//
// The reports go to the client log and nowhere else: any write to the standard streams is a
// failure. No dump in them, nor in the text of an undecodable record, may show a byte behind
// the identifiers of a protocol record that carries a secret.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "common/ClientLogHandler.h"
#include "communication/bus/TraceMessageBuffer.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "messages/core/QDException.h"
#include "protocol/ProtocolMessageFactories.h"
#include "protocol/QDPMessageBase.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "record_cutting: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// Takes the place of the standard streams' buffers: the buffer must never print.
class TrapBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { fail("a report reached a standard stream"); }
  std::streamsize xsputn(const char*, std::streamsize) override { fail("a report reached a standard stream"); }
};

std::vector<std::string> logged;
void collect(const char* line) { logged.emplace_back(line); }

using Cut = std::vector<std::pair<uint32_t, uint32_t>>;  // (message ID, length); (0x10000, 0) for a throw

// The bytes shown by a hex text: its tokens of two hex digits, up to the first other token.
std::vector<uint8_t> hexTokens(const std::string& text, size_t from = 0) {
  std::vector<uint8_t> bytes;
  std::istringstream words(text.substr(from));
  for (std::string word; words >> word;) {
    if (word.size() != 2 || !std::isxdigit(static_cast<unsigned char>(word[0])) ||
        !std::isxdigit(static_cast<unsigned char>(word[1])))
      break;
    bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  }
  return bytes;
}

// A shown stretch of bytes may contain the header of a protocol record that carries a secret
// only as its very end: the identifiers (and a response's status) and nothing behind them.
void checkShown(const std::vector<uint8_t>& shown, const std::string& where) {
  using Q = QDPMessageBase;
  for (size_t at = 0; at + 1 < shown.size(); ++at) {
    if (shown[at] != 0xF0) continue;
    const size_t identifier = at + 12;
    if (shown[at + 1] == 0x00 && identifier < shown.size() &&
        Q::requestCarriesSecret(static_cast<Q::qdpMsgID_t>(shown[identifier])) && shown.size() > identifier + 1)
      fail("a dump shows the payload of a request that carries a secret", where);
    if (shown[at + 1] == 0x01 && identifier + 1 < shown.size() &&
        Q::responseCarriesSecret(static_cast<Q::qdpMsgID_t>(shown[identifier + 1])) && shown.size() > identifier + 3)
      fail("a dump shows the payload of a response that carries a secret", where);
  }
}

// The text of a log line behind its method field.
std::string textOf(const std::string& line) {
  const size_t tid = line.find("][TID=");
  const size_t end = tid == std::string::npos ? std::string::npos : line.find("] ", tid);
  if (end == std::string::npos) fail("a log line without its fields", line);
  std::string text = line.substr(end + 2);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Dump rows (" xx xx ...") that follow each other form one dump; a state dump's unread bytes
// stand on one line behind "pDataEnd = ".
void checkLog() {
  std::vector<uint8_t> dump;
  std::string rows;
  bool unreadNext = false;
  for (const std::string& line : logged) {
    const std::string text = textOf(line);
    if (!text.empty() && text[0] == ' ' && !hexTokens(text).empty()) {
      const std::vector<uint8_t> row = hexTokens(text);
      dump.insert(dump.end(), row.begin(), row.end());
      rows += text + "\n";
      continue;
    }
    checkShown(dump, rows);
    dump.clear();
    rows.clear();
    if (unreadNext) checkShown(hexTokens(text), text);
    unreadNext = text.rfind("pDataEnd = ", 0) == 0;
  }
  checkShown(dump, rows);
}

void checkThrown(const std::string& text) {
  const size_t at = text.find("raw data: ");
  if (at == std::string::npos) fail("an undecodable record without its bytes", text);
  checkShown(hexTokens(text, at + 10), text);
}

Cut cutInPieces(const uint8_t* data, size_t size, uint32_t seed, bool small) {
  TraceMessageBuffer buffer(-1, TraceMessageBuffer::kLargestRecordSize, nullptr);
  buffer.setName("fuzz");
  buffer.setErrorOutput(small);
  buffer.setDebugOutput(small);
  Cut cut;
  size_t at = 0;
  uint32_t state = seed * 2654435761u + 1;
  while (at < size) {
    size_t piece = size - at;
    if (small) {
      state = state * 1103515245u + 12345u;
      piece = std::min<size_t>(piece, 1 + (state >> 16) % 97);
    }
    const size_t taken = buffer.append(data + at, piece);
    at += taken;
    bool progress = taken > 0;
    for (;;) {
      try {
        std::unique_ptr<MessageBase> message = buffer.getNextMessage();
        if (!message) break;
        cut.emplace_back(message->getMessageId(), message->getLength());
      } catch (const QDException& e) {
        cut.emplace_back(0x10000, 0);
        if (small) checkThrown(e.what());
      }
      progress = true;
    }
    // A full buffer that yields nothing holds a record it can never complete.
    if (!progress) break;
  }
  return cut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: the streams are flushed once more at exit.
  static TrapBuffer* trap = new TrapBuffer;
  static const bool registered = [] {
    registerAllMessageFactories();
    registerProtocolMessageFactories();
    ClientLogHandler::addLogListener(&collect);
    std::cout.rdbuf(trap);
    std::cerr.rdbuf(trap);
    std::clog.rdbuf(trap);
    return true;
  }();
  (void)registered;
  if (size == 0) return 0;
  logged.clear();
  const Cut whole = cutInPieces(data + 1, size - 1, data[0], false);
  if (!logged.empty()) fail("a report while reports were off", logged.front());
  const Cut pieces = cutInPieces(data + 1, size - 1, data[0], true);
  if (whole != pieces) fail("the cut depends on how the bytes arrive");
  checkLog();
  return 0;
}
