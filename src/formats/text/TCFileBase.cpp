#include "formats/text/TCFileBase.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "conversion/text/MessageCast.h"
#include "conversion/text/TextAppend.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace tcfilebase {

constexpr char kFrameStart = '{';
constexpr size_t kHeaderSize = 5;  // '{', the length, two bytes not used
constexpr size_t kEntryByteOffset = 5;
constexpr size_t kEntryNumberOffset = 6;
constexpr size_t kFirstTextOffset = 12;
constexpr size_t kSecondTextOffset = 22;

// The bytes from offset up to the first NUL or the end of the frame.
std::string_view textAt(std::string_view frame, size_t offset) {
  if (offset >= frame.size()) return {};
  const std::string_view rest = frame.substr(offset);
  return rest.substr(0, rest.find('\0'));
}

}  // namespace tcfilebase

TCFileBase::TCFileBase(bool withTimeStamp) : withTimeStamp_(withTimeStamp) {
  hasWrittenData_ = false;
  acceptedMessageIds_ = {MSGID_SERIAL, MSGID_MARKER};
}

bool TCFileBase::close() {
  if (isOpen() && !pendingBytes_.empty() && pendingBytes_.front() != tcfilebase::kFrameStart) {
    writeSynchError(pendingBytes_);
    pendingBytes_.clear();
  }
  return TraceFileBase::close();
}

void TCFileBase::write(const MessageBase& message) {
  using namespace tcfilebase;
  if (!isAcceptedMessage(message)) return;
  if (message.getMessageId() == MSGID_MARKER) {
    const auto* marker = messageAs<MarkerMessage>(message);
    if (marker != nullptr && hasWrittenData_) notifyMarker(marker->getMarkerNumber());
    return;
  }
  const auto* record = messageAs<SerialDataTraceMessage>(message);
  if (record == nullptr || record->getProtocol() != SERIAL_PROTO_TRACECLIENT) {
    notifyInvalidMessage(message);
    return;
  }
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  // Most records carry whole frames: they are cut from the record itself, and only what is
  // left waits in pendingBytes_ for the next one.
  const std::string& data = record->getData();
  if (pendingBytes_.empty()) {
    pendingBytes_.assign(data, takeFrames(data, message.getTimeStamp()));
  } else {
    pendingBytes_.append(data);
    pendingBytes_.erase(0, takeFrames(pendingBytes_, message.getTimeStamp()));
  }
  lastTimeStamp_ = message.getTimeStamp();
}

size_t TCFileBase::takeFrames(std::string_view pending, uint64_t timeStamp) {
  using namespace tcfilebase;
  // Frames are cut from a read position; the caller drops the bytes taken in one piece.
  size_t head = 0;
  size_t pos = pending.find(kFrameStart);
  while (pos != std::string_view::npos && pending.size() - head > 3) {
    if (pending[head] != kFrameStart) {
      writeSynchError(pending.substr(head, pos - head));
      head = pos;
    }
    const size_t held = pending.size() - head;
    if (held < kHeaderSize) break;
    frameLength_ = static_cast<uint32_t>(static_cast<uint8_t>(pending[head + 1])) * 256U +
                   static_cast<uint8_t>(pending[head + 2]);
    if (frameLength_ > kMaxFrameLength) frameLength_ = kMaxFrameLength;
    const size_t frameSize = frameLength_ + kHeaderSize;
    if (held < frameSize) break;
    if (frameLength_ > kMinEntryLength) writeEntry(pending.substr(head, frameSize), timeStamp);
    head += frameSize;
    pos = pending.find(kFrameStart, head);
  }
  // A line that sends no frame start must not fill the memory.
  if (pos == std::string_view::npos && pending.size() - head > kMaxStrayBytes) {
    writeSynchError(pending.substr(head));
    head = pending.size();
  }
  return head;
}

void TCFileBase::writeSynchError(std::string_view bytes) {
  line_.assign("Synch Error (");
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    line_.append(textappend::kLowerHexPairs.data() + 2 * b, 2);
    line_.push_back(' ');
  }
  line_.append(")\n");
  appendText(line_);
}

void TCFileBase::writeEntry(std::string_view frame, uint64_t timeStamp) {
  using namespace tcfilebase;
  line_.clear();
  if (withTimeStamp()) {
    appendDisplayTime(line_, timeStamp, false);
    line_.append("  ");
  }
  const auto entryByte = static_cast<int8_t>(frame[kEntryByteOffset]);
  const auto* number = reinterpret_cast<const uint8_t*>(frame.data() + kEntryNumberOffset);
  const auto entryNumber = static_cast<int32_t>(static_cast<uint32_t>(number[0]) << 24 |
                                                static_cast<uint32_t>(number[1]) << 16 |
                                                static_cast<uint32_t>(number[2]) << 8 | number[3]);
  // "%03x\t%08d \t": the entry byte as a signed byte seen unsigned, the number not below 0.
  char fields[2 * textappend::roomFor(8) + 3];
  char* p = textappend::putHex(fields, static_cast<unsigned>(static_cast<int32_t>(entryByte)), false, 3, '0');
  *p++ = '\t';
  p = textappend::putRight(p, textappend::decimalDigits(static_cast<uint32_t>(entryNumber < 0 ? 0 : entryNumber)), 8, '0');
  p = textappend::put(p, " \t");
  line_.append(fields, p);
  appendField(textAt(frame, kFirstTextOffset));
  line_.push_back('\t');
  appendField(textAt(frame, kSecondTextOffset));
  line_.push_back('\n');
  appendText(line_);
}

void TCFileBase::appendField(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const size_t start = line_.size();
  line_.append(text);
  // Tabs and line breaks inside would split the entry: written as ".". Texts rarely hold one,
  // so eight bytes at a time are first checked for any byte below 14.
  const auto mend = [](char& c) {
    if (c == '\r' || c == '\n' || c == '\t') c = '.';
  };
  char* p = line_.data() + start;
  char* const end = line_.data() + line_.size();
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (((word - 14 * kOnes) & ~word & 0x80 * kOnes) == 0) continue;
    for (int i = 0; i < 8; ++i) mend(p[i]);
  }
  for (; p != end; ++p) mend(*p);
}
