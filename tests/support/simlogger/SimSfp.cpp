/*
 * Serves files over UDP in chunks, as the sender side of a request/acknowledge protocol, and
 * misbehaves on command. onReadable passes each datagram to handle, which answers requests and
 * controls at once and queues accepted requests as entries of ranges_. Each call of serve first
 * flushes what is left in batch_, then has buildNext turn a limited number of chunk parts into
 * datagrams and flushes again. Its return value is the time to be called next, or nullopt to wait
 * for an event. Script commands arrive through runCommand, which sets the files, the pacing and
 * the faults those steps read, and must open the socket with "sfp start" before anything is
 * served.
 */
#include "simlogger/SimSfp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "messages/core/BigEndian.h"
#include "simlogger/SimScript.h"
#include "support/SfpTestContent.h"

namespace simlogger {

namespace {

// First byte of each message. RC, CM and SM are understood on the way in; FA, CC and SM are sent.
// An incoming FA or CC is logged as BAD.
constexpr uint8_t kSimSfpOpFa = 0x10;
constexpr uint8_t kSimSfpOpRc = 0x20;
constexpr uint8_t kSimSfpOpCc = 0x21;
constexpr uint8_t kSimSfpOpSm = 0x50;
constexpr uint8_t kSimSfpOpCm = 0x51;

// Status values carried at offset 5 of an SM message, next to the id of the message it answers.
constexpr uint16_t kSimSfpAck = 1;
constexpr uint16_t kSimSfpNack = 2;
constexpr uint16_t kSimSfpLocalError = 3;
constexpr uint16_t kSimSfpWrongFileId = 32;
constexpr uint16_t kSimSfpWrongChunk = 33;

// Sub-operations of a CM message, read from its offset 3. A value outside this list is answered
// with kSimSfpNack.
constexpr uint16_t kSimSfpSetTimeout = 1;
constexpr uint16_t kSimSfpSetPacketDelay = 2;
constexpr uint16_t kSimSfpAbort = 16;
constexpr uint16_t kSimSfpGetFileToCopy = 32;
constexpr uint16_t kSimSfpVersion = 64;

// An incoming message must have exactly this size. In a CC message the file data follows directly
// after these bytes.
constexpr size_t kSimSfpHeader = 16;
// Chunk datagrams per loop turn: large enough for loopback speed, small enough that a control
// message waits microseconds, not milliseconds.
constexpr size_t kSimSfpBatch = 64;
// A paced stream that fell behind (the loop was busy) catches up at most this far.
constexpr auto kSimSfpCatchUp = std::chrono::milliseconds(2);

std::vector<std::string> sfpWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// Base 0 lets scripts write decimal or 0x numbers. The whole word must be used: for "12x" the
// parser stops after 2 of 3 characters, so it is refused rather than read as 12.
uint64_t sfpNumber(const std::string& text, uint64_t max) {
  size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value > max) throw ScriptError("bad number \"" + text + "\"");
  return value;
}

// Signed, unlike sfpNumber, because file IDs may be negative: -1 is the allocation table.
int32_t sfpFileId(const std::string& text) {
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < INT32_MIN || value > INT32_MAX)
    throw ScriptError("bad file ID \"" + text + "\"");
  return static_cast<int32_t>(value);
}

double sfpFraction(const std::string& text) {
  size_t used = 0;
  double value = -1;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Written as a negated range test so that "nan" is refused too: both of its comparisons are
  // false.
  if (used == 0 || used != text.size() || !(value >= 0 && value <= 1))
    throw ScriptError("bad fraction \"" + text + "\" (0 to 1)");
  return value;
}

// Fills only the first three bytes, the id in big-endian order. Callers clear or write the rest
// themselves.
void sfpWriteHeader(uint8_t* out, uint8_t opCode, uint16_t messageId) {
  out[0] = opCode;
  writeUInt16BE(out + 1, messageId);
}

}  // namespace

SimSfp::SimSfp() {
  // Default trailer is a counting pattern, 0xA0 to 0xBF for its 32 bytes, until "sfp trailer"
  // replaces it.
  for (size_t i = 0; i < sizeof fatTrailer_; ++i) fatTrailer_[i] = static_cast<uint8_t>(0xA0 + i);
  // One turn builds up to kSimSfpBatch parts, and a part may add several fault datagrams. Eight
  // slots per part is a starting size; push grows the batch when it runs out.
  batch_.resize(kSimSfpBatch * 8);
  File fat;
  fat.kind = FileKind::Fat;
  fat.size = kFatSize;
  // The table is served as an ordinary file under ID -1, so requests for it pass the same checks.
  // That is why the "file" and "path" commands refuse this ID.
  files_[-1] = fat;
}

SimSfp::~SimSfp() {
  if (fd_ >= 0) ::close(fd_);
  if (foreignFd_ >= 0) ::close(foreignFd_);
  if (foreignPortFd_ >= 0) ::close(foreignPortFd_);
  // An entry of files_ owns its descriptor. File objects are copied by plain assignment, so
  // whoever replaces or erases an entry must close the old descriptor.
  for (auto& [id, file] : files_)
    if (file.fd >= 0) ::close(file.fd);
}

// Just the main socket is polled. The foreign sockets are used for sending only, so answers to
// them are not read.
std::vector<int> SimSfp::fds() const {
  if (fd_ < 0) return {};
  return {fd_};
}

// POLLOUT is asked for only while a send is held back. A UDP socket is writable nearly all the
// time, so asking always would wake the loop without end.
short SimSfp::pollEvents(int) const { return blocked_ ? POLLIN | POLLOUT : POLLIN; }

// Going down forgets queued requests and unsent datagrams, so coming up again does not resume old
// streams; a client has to ask anew.
void SimSfp::setDown(bool down) {
  down_ = down;
  if (down) {
    ranges_.clear();
    batchSize_ = batchSent_ = 0;
  }
}

void SimSfp::openSockets(SimLogger& logger, uint16_t port) {
  if (fd_ >= 0) throw ScriptError("sfp already started on port " + std::to_string(port_));
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ScriptError("socket: " + std::string(std::strerror(errno)));
  // Room for a few batches, so the stream rarely waits for the kernel.
  const int bufferSize = 8 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (::inet_pton(AF_INET, logger.address().c_str(), &local.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    // Saved before close, which may change errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    throw ScriptError("cannot bind " + logger.address() + ":" + std::to_string(port) + ": " + reason);
  }
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  // The members are set only after bind succeeded, so a failed start leaves fd_ unset and the
  // script can try again.
  fd_ = fd;
  // Port 0 makes the kernel choose one, so the real port is read back and reported in the UDPPORT
  // line.
  port_ = ntohs(local.sin_port);
  address_ = logger.address();
  logger.emit("UDPPORT sfp " + std::to_string(port_));
}

bool SimSfp::chance(double p) {
  // No random number is drawn for a fault that is off, so its check does not shift the sequence
  // the active faults see for a given seed.
  if (p <= 0) return false;
  // The top 53 bits of a 64-bit draw, scaled by 2^-53, give a value from 0 up to but not including
  // 1. A probability of 1 therefore hits every time.
  return static_cast<double>(random_() >> 11) * 0x1.0p-53 < p;
}

// Bypasses batch_, so a status can overtake chunk datagrams still queued there. The result is
// ignored: a reply the kernel does not take is simply lost. Peer holds address and port in network
// byte order, as recvfrom delivered them.
void SimSfp::sendNow(int fd, const Peer& to, const uint8_t* bytes, size_t size) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = to.address;
  address.sin_port = to.port;
  ::sendto(fd, bytes, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// Layout: opcode, own id at 1, id of the answered message at 3, status at 5, the rest zero.
void SimSfp::sendStatus(const Peer& to, uint16_t answered, uint16_t status) {
  uint8_t bytes[kSimSfpHeader] = {};
  sfpWriteHeader(bytes, kSimSfpOpSm, nextId());
  writeUInt16BE(bytes + 3, answered);
  writeUInt16BE(bytes + 5, status);
  sendNow(fd_, to, bytes, sizeof bytes);
}

void SimSfp::onWritable(SimLogger&, int) { blocked_ = false; }

void SimSfp::onReadable(SimLogger& logger, int fd) {
  if (fd != fd_) return;
  // One more than the largest message, so an oversize datagram shows as such.
  uint8_t buffer[4200];
  // The limit keeps a flood of messages from holding up the chunk streams; what remains is read on
  // the next wakeup.
  for (int i = 0; i < 256; ++i) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // MSG_TRUNC makes recvfrom return the real length of the datagram even when it is longer than
    // the buffer, hence the clamp before the bytes are handed on.
    const ssize_t count = ::recvfrom(fd_, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
    if (count < 0) return;
    // Messages are still drained while down. Left in the socket they would keep poll waking and
    // would be answered late, after coming up.
    if (down_) continue;
    handle(logger, Peer{from.sin_addr.s_addr, from.sin_port}, buffer,
           std::min(static_cast<size_t>(count), sizeof buffer));
  }
}

void SimSfp::handle(SimLogger& logger, const Peer& from, const uint8_t* bytes, size_t size) {
  const std::string port = std::to_string(ntohs(from.port));
  // An empty datagram has no opcode and is logged with -1.
  const int opCode = size > 0 ? bytes[0] : -1;
  if (size != kSimSfpHeader) {
    logger.emit("SFP BAD " + port + " " + std::to_string(size) + " " + std::to_string(opCode));
    return;
  }
  switch (opCode) {
    case kSimSfpOpRc:
      handleRequest(logger, from, bytes);
      break;
    case kSimSfpOpCm:
      handleControl(logger, from, bytes);
      break;
    case kSimSfpOpSm:
      logger.emit("SFP SM " + port + " " + std::to_string(readUInt16BE(bytes + 1)) + " " +
                  std::to_string(readUInt16BE(bytes + 3)) + " " + std::to_string(readUInt16BE(bytes + 5)));
      break;
    default:
      logger.emit("SFP BAD " + port + " " + std::to_string(size) + " " + std::to_string(opCode));
  }
}

void SimSfp::handleRequest(SimLogger& logger, const Peer& from, const uint8_t* bytes) {
  const std::string port = std::to_string(ntohs(from.port));
  const uint16_t id = readUInt16BE(bytes + 1);
  const auto fileId = static_cast<int32_t>(readUInt32BE(bytes + 3));
  const uint32_t start = readUInt32BE(bytes + 7);
  const uint32_t count = readUInt32BE(bytes + 11);
  logger.emit("SFP RC " + port + " " + std::to_string(id) + " " + std::to_string(fileId) + " " +
              std::to_string(start) + " " + std::to_string(count));
  auto refuse = [&](uint16_t status) {
    sendStatus(from, id, status);
    logger.emit("SFP REFUSED " + port + " " + std::to_string(id) + " " + std::to_string(status));
  };
  const auto file = files_.find(fileId);
  if (file == files_.end()) return refuse(kSimSfpWrongFileId);
  // Rounded up, so a last partial chunk counts: 4097 bytes make 2 chunks. A request with start 1
  // and count 1 then passes, and start 2 with count 1 is refused. The sum below is done in 64 bits
  // because start and count together can exceed 32.
  const uint64_t chunks = (file->second.size + kChunkSize - 1) / kChunkSize;
  if (static_cast<uint64_t>(start) + count > chunks) return refuse(kSimSfpWrongChunk);
  // Counted faults come after the validity checks, so a request that is wrong anyway does not use
  // up one of them.
  if (localErrors_ > 0) {
    --localErrors_;
    return refuse(kSimSfpLocalError);
  }
  if (status7_ > 0) {
    --status7_;
    return refuse(7);
  }
  // insert reports true only for a file not yet in the set, so with nackFirst_ the first request
  // for each file is refused and a repeat is served. nackAll_ is tested first and refuses without
  // recording the file.
  if (nackAll_ || (nackFirst_ && nackedFiles_.insert(fileId).second)) return refuse(kSimSfpNack);
  // Sent before the range is queued, so the acknowledgement leaves ahead of the data it announces.
  sendStatus(from, id, kSimSfpAck);
  // An empty request must finish here. serve compares done with count only after building a part,
  // so a queued range with count 0 would already be past its end.
  if (count == 0) {
    logger.emit("SFP DONE " + port + " " + std::to_string(id) + " 0 0");
    return;
  }
  Range range;
  range.peer = from;
  range.rcId = id;
  range.fileId = fileId;
  range.start = start;
  range.count = count;
  ranges_.push_back(range);
}

void SimSfp::handleControl(SimLogger& logger, const Peer& from, const uint8_t* bytes) {
  const std::string port = std::to_string(ntohs(from.port));
  const uint16_t id = readUInt16BE(bytes + 1);
  const uint16_t subOp = readUInt16BE(bytes + 3);
  const uint32_t value = readUInt32BE(bytes + 5);
  logger.emit("SFP CM " + port + " " + std::to_string(id) + " " + std::to_string(subOp) + " " + std::to_string(value));
  // Tested before the switch, so a silenced message also has no effect: a silenced delay is not
  // stored and a silenced abort stops nothing.
  if (silentAll_ || silentSubOps_.count(subOp)) {
    logger.emit("SFP SILENT " + port + " " + std::to_string(id));
    return;
  }
  switch (subOp) {
    case kSimSfpVersion:
      sendStatus(from, id, kSimSfpAck);
      break;
    case kSimSfpSetTimeout:
      timeout_ = value;
      sendStatus(from, id, kSimSfpAck);
      break;
    case kSimSfpSetPacketDelay:
      // A negative delay on the wire means no pause at all.
      delay_ = static_cast<int32_t>(value) < 0 ? 0 : value;
      sendStatus(from, id, kSimSfpAck);
      break;
    case kSimSfpAbort: {
      if (ignoreAbort_) {
        sendStatus(from, id, kSimSfpAck);
        logger.emit("SFP ABORT " + port + " " + std::to_string(id) + " ignored");
        break;
      }
      // An abort that matches nothing is still acknowledged and logged with 0. Erasing can leave
      // turn_ past the end of ranges_; serve checks for that before using it. Datagrams already in
      // batch_ still go out.
      size_t stopped = 0;
      std::string what;
      // Compared first, so a value equal to guardWord_ is not looked up as a request id.
      if (value == guardWord_) {
        // The end of a download: every request of that client socket stops.
        what = "guard";
        stopped = std::erase_if(ranges_, [&](const Range& r) { return r.peer == from; });
      } else if (value <= 0xFFFF) {
        // One request, matched by the socket that sent it: an ABORT from another port of the
        // same host stops nothing.
        what = std::to_string(value);
        stopped = std::erase_if(ranges_, [&](const Range& r) { return r.peer == from && r.rcId == value; });
      } else {
        sendStatus(from, id, kSimSfpNack);
        logger.emit("SFP REFUSED " + port + " " + std::to_string(id) + " " + std::to_string(kSimSfpNack));
        break;
      }
      sendStatus(from, id, kSimSfpAck);
      logger.emit("SFP ABORT " + port + " " + std::to_string(id) + " " + what + " " + std::to_string(stopped));
      break;
    }
    case kSimSfpGetFileToCopy: {
      // The control message is acknowledged in any case; the FA message follows only if "sfp copy"
      // named a file.
      sendStatus(from, id, kSimSfpAck);
      if (!copyFile_) break;
      uint8_t fa[kSimSfpHeader] = {};
      const uint16_t faId = nextId();
      sfpWriteHeader(fa, kSimSfpOpFa, faId);
      // Ties the FA message to the control message that asked for it, while faId is its own id.
      // The client's SM for it would carry faId and is just logged; FA is not repeated.
      writeUInt16BE(fa + 3, id);
      writeUInt32BE(fa + 5, static_cast<uint32_t>(*copyFile_));
      fa[9] = copyValue8_;
      writeUInt32BE(fa + 10, copyValue32_);
      sendNow(fd_, from, fa, sizeof fa);
      logger.emit("SFP FA " + port + " " + std::to_string(faId) + " " + std::to_string(id) + " " +
                  std::to_string(*copyFile_));
      break;
    }
    default:
      sendStatus(from, id, kSimSfpNack);
      logger.emit("SFP REFUSED " + port + " " + std::to_string(id) + " " + std::to_string(kSimSfpNack));
  }
}

void SimSfp::readFile(const File& file, uint64_t offset, uint8_t* out, size_t size) const {
  // Bytes past the end of the file read as zeros. For a file of 5000 bytes, 4096 bytes from offset
  // 4096 give 904 bytes of content and 3192 zeros.
  const uint64_t available = offset >= file.size ? 0 : std::min<uint64_t>(size, file.size - offset);
  std::memset(out + available, 0, size - available);
  switch (file.kind) {
    case FileKind::Generated:
      testsupport::sfpFillContent(file.seed, offset, out, static_cast<size_t>(available));
      break;
    case FileKind::Path: {
      size_t done = 0;
      while (done < available) {
        // pread takes its offset as an argument, so several ranges can read the same descriptor
        // without disturbing each other. It may return less than asked, hence the loop.
        const ssize_t count = ::pread(file.fd, out + done, available - done, static_cast<off_t>(offset + done));
        if (count <= 0) break;  // a file cut short since: zeros
        done += static_cast<size_t>(count);
      }
      break;
    }
    // Computed byte by byte, so a read may start and end anywhere. Each entry takes 16 bytes, of
    // which the first 8 hold a little-endian word; the trailer fills the last bytes of the table
    // and the gap between is zero.
    case FileKind::Fat: {
      std::memset(out, 0, size);
      for (size_t i = 0; i < size; ++i) {
        const uint64_t at = offset + i;
        if (at >= kFatSize) break;
        if (at >= kFatSize - sizeof fatTrailer_) {
          out[i] = fatTrailer_[at - (kFatSize - sizeof fatTrailer_)];
          continue;
        }
        const uint64_t entry = at / 16;
        const size_t within = static_cast<size_t>(at % 16);
        if (entry >= fatEntries_.size() || within >= 8) continue;
        // The first number fills bits 0 to 19 and the second bits 28 to 31. The pair 0x12345 and 3
        // gives 0x30012345, stored as 45 23 01 30 followed by zeros.
        const uint64_t word = (fatEntries_[entry].first & 0xFFFFFu) |
                              (static_cast<uint64_t>(fatEntries_[entry].second & 0xF) << 28);
        out[i] = static_cast<uint8_t>(word >> (8 * within));
      }
      break;
    }
  }
}

// Hands out the next slot of the batch. Slots are reused without clearing their bytes, so the
// caller writes each byte it counts in size. The reference holds only until the next push, which
// may enlarge batch_.
SimSfp::Datagram& SimSfp::push(int fd, const Peer& to) {
  if (batchSize_ == batch_.size()) batch_.resize(batch_.size() * 2);
  Datagram& d = batch_[batchSize_++];
  d.fd = fd;
  d.to = sockaddr_in{};
  d.to.sin_family = AF_INET;
  d.to.sin_addr.s_addr = to.address;
  d.to.sin_port = to.port;
  d.size = 0;
  return d;
}

// Builds one part of one chunk for the range, with the fault datagrams that go around it, and
// moves the range on. Nothing is sent here; flush does that. The file is looked up on each call,
// so replacing or removing it affects streams already running.
void SimSfp::buildNext(SimLogger& logger, Range& range) {
  const File* file = nullptr;
  if (const auto found = files_.find(range.fileId); found != files_.end()) file = &found->second;
  const uint32_t chunk = range.start + range.done;
  // Without padding the last chunk of a file ends with the file.
  size_t chunkEnd = kChunkSize;
  if (!padding_ && file) {
    const uint64_t start = static_cast<uint64_t>(chunk) * kChunkSize;
    if (start < file->size) chunkEnd = static_cast<size_t>(std::min<uint64_t>(kChunkSize, file->size - start));
  }
  // Parts of a fixed size (the last one holds the rest), or splitParts_ parts of the chunk's
  // bytes divided evenly, the remainder going to the last part (1365 + 1365 + 1366).
  size_t offsetInChunk = 0;
  size_t dataSize = 0;
  if (splitParts_ != 0) {
    // A short last chunk may have fewer bytes than splitParts_; the minimum keeps at least one
    // byte in each part. Ten bytes in 3 parts give 3 + 3 + 4, and two bytes give only 2 parts.
    const size_t parts = std::min(splitParts_, chunkEnd);
    const size_t even = chunkEnd / parts;
    offsetInChunk = static_cast<size_t>(range.part) * even;
    dataSize = range.part + 1u == parts ? chunkEnd - offsetInChunk : even;
  } else {
    const size_t partSize = partSize_ == 0 ? kChunkSize : partSize_;
    offsetInChunk = static_cast<size_t>(range.part) * partSize;
    dataSize = std::min(partSize, chunkEnd - offsetInChunk);
  }
  const uint64_t fileOffset = static_cast<uint64_t>(chunk) * kChunkSize + offsetInChunk;
  // Every datagram of a chunk the first times it goes out, when a loss script names the chunk.
  bool scriptedLoss = false;
  if (loseTimes_ > 0 && file) {
    const uint64_t chunks = (file->size + kChunkSize - 1) / kChunkSize;
    // The 64-bit 1ull keeps chunk + 1 from wrapping to 0 at the largest chunk number.
    const bool named = loseLast_ ? chunk + 1ull == chunks : chunk == loseChunk_;
    if (named) {
      uint32_t& sends = chunkSends_[{range.fileId, chunk}];
      scriptedLoss = sends < loseTimes_;
      // Counted only at the last part, so all parts of one sending see the same number. With
      // loseTimes_ 1 and 3 parts, all three see 0 and are lost; when the chunk is asked for again
      // they see 1 and go out.
      if (offsetInChunk + dataSize >= chunkEnd) ++sends;
    }
  }
  // The chunk and part numbers are those of the call, while request and file ID are parameters so
  // that the stale fault can put in other ones. The final two bytes are cleared because the slot
  // may hold old data.
  auto writeCc = [&](Datagram& d, uint16_t rcId, int32_t fileId) {
    sfpWriteHeader(d.bytes, kSimSfpOpCc, nextId());
    writeUInt16BE(d.bytes + 3, rcId);
    writeUInt32BE(d.bytes + 5, static_cast<uint32_t>(fileId));
    writeUInt32BE(d.bytes + 9, chunk);
    d.bytes[13] = range.part;
    d.bytes[14] = d.bytes[15] = 0;
  };
  // Valid header, but each data byte complemented, so a receiver that stores this datagram ends up
  // with content that differs from the file at every byte.
  auto inverted = [&](Datagram& d, size_t size) {
    writeCc(d, range.rcId, range.fileId);
    if (file) readFile(*file, fileOffset, d.bytes + kSimSfpHeader, size);
    for (size_t i = 0; i < size; ++i) d.bytes[kSimSfpHeader + i] = static_cast<uint8_t>(~d.bytes[kSimSfpHeader + i]);
    d.size = kSimSfpHeader + size;
  };

  // Faults that go before the datagram.
  if (chance(oversize_)) inverted(push(fd_, range.peer), kChunkSize + 1);
  if (chance(foreign_)) {
    if (foreignFd_ < 0) {
      foreignFd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      if (foreignFd_ < 0 || ::inet_pton(AF_INET, foreignAddress_.c_str(), &local.sin_addr) != 1 ||
          ::bind(foreignFd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        logger.emit("ERROR cannot bind " + foreignAddress_ + ": " + std::strerror(errno));
        if (foreignFd_ >= 0) ::close(foreignFd_);
        foreignFd_ = -1;
        // Turns the fault off, so a failing address is reported once and not for each datagram.
        foreign_ = 0;
      }
    }
    if (foreignFd_ >= 0) inverted(push(foreignFd_, range.peer), dataSize);
  }
  if (chance(foreignPort_)) {
    const int fd = foreignPortSocket(logger);
    if (fd >= 0) inverted(push(fd, range.peer), dataSize);
  }
  // A copy of the datagram with `length` data bytes: cut short, or running on into the bytes of
  // the file that follow (never 4096, which would make it a whole chunk).
  auto copyOf = [&](size_t length) {
    Datagram& d = push(fd_, range.peer);
    writeCc(d, range.rcId, range.fileId);
    if (file) readFile(*file, fileOffset, d.bytes + kSimSfpHeader, length);
    else std::memset(d.bytes + kSimSfpHeader, 0, length);
    d.size = kSimSfpHeader + length;
  };
  // Lengths are drawn once, before the datagram itself, whichever side of it the copy goes. A cut
  // copy keeps 1 to dataSize - 1 bytes, so a part of one byte cannot be cut.
  const bool cut = dataSize > 1 && chance(truncate_);
  const size_t cutLength = cut ? 1 + static_cast<size_t>(random_() % (dataSize - 1)) : 0;
  const bool overlong = dataSize < kChunkSize - 1 && chance(overlong_);
  // The length lies between dataSize + 1 and kChunkSize - 1. For 1365 bytes of data the remainder
  // is 0 to 2729, which gives 1366 to 4095.
  const size_t overlongLength =
      overlong ? dataSize + 1 + static_cast<size_t>(random_() % (kChunkSize - 1 - dataSize)) : 0;
  if (cut && !copiesAfter_) copyOf(cutLength);
  if (overlong && !copiesAfter_) copyOf(overlongLength);

  // The datagram itself, unless lost or too big for the path.
  const size_t size = kSimSfpHeader + dataSize;
  // mtu_ is compared with the header plus data, without IP and UDP headers. At 1500 a full chunk
  // of 4112 bytes is lost, while a part of 1365 bytes passes as 1381.
  const bool lost = scriptedLoss || chance(loss_) || (mtu_ != 0 && size > mtu_);
  if (lost) {
    ++range.dropped;
    ++totalDropped_;
  } else {
    Datagram& d = push(fd_, range.peer);
    writeCc(d, range.rcId, range.fileId);
    if (file) readFile(*file, fileOffset, d.bytes + kSimSfpHeader, dataSize);
    else std::memset(d.bytes + kSimSfpHeader, 0, dataSize);  // removed while being served
    d.size = size;
    ++range.sent;
    ++totalSent_;
    if (chance(duplicate_)) {
      // Copied out by value first, because the push that follows may move the slots and leave d
      // dangling.
      const Datagram copy = d;
      Datagram& again = push(fd_, range.peer);
      again = copy;
      ++range.sent;
    }
  }
  if (cut && copiesAfter_) copyOf(cutLength);
  if (overlong && copiesAfter_) copyOf(overlongLength);

  // Faults that go besides it.
  if (chance(stale_)) {
    Datagram& d = push(fd_, range.peer);
    // Alternates between two kinds: a datagram of another file ID filled with 0xEE, and one with
    // the right data under an older request id.
    staleToggle_ = !staleToggle_;
    if (staleToggle_) {
      writeCc(d, range.rcId, range.fileId + 1000);
      std::memset(d.bytes + kSimSfpHeader, 0xEE, dataSize);
    } else {
      const auto last = lastRcId_.find(range.peer.address);
      // Uses the last finished request of the same host. If there is none, the preceding id is
      // taken, and the cast wraps 0 to 65535.
      writeCc(d, last != lastRcId_.end() ? last->second : static_cast<uint16_t>(range.rcId - 1), range.fileId);
      if (file) readFile(*file, fileOffset, d.bytes + kSimSfpHeader, dataSize);
    }
    d.size = size;
  }
  if (chance(empty_)) push(fd_, range.peer).size = 0;
  if (chance(short_)) {
    Datagram& d = push(fd_, range.peer);
    // 1 to 15 bytes, always less than a header. The fill makes the first byte a CC opcode, so only
    // the length gives it away.
    d.size = 1 + random_() % 15;
    std::memset(d.bytes, kSimSfpOpCc, d.size);
  }
  if (chance(unknown_)) {
    Datagram& d = push(fd_, range.peer);
    std::memset(d.bytes, 0, kSimSfpHeader);
    sfpWriteHeader(d.bytes, 0x33, nextId());
    d.size = kSimSfpHeader;
  }

  // The limit applies to the fault datagrams too. They are dropped without being counted; the
  // regular datagram was already counted as lost above.
  if (mtu_ != 0)
    for (size_t i = batchSent_; i < batchSize_; ++i)
      if (batch_[i].size > mtu_) batch_[i].size = SIZE_MAX;  // marked: not sent
  // Advance.
  if (offsetInChunk + dataSize >= chunkEnd) {
    range.part = 0;
    // Moves on whether or not the part was lost, so a lost part is not repeated until the client
    // requests its chunk again.
    ++range.done;
  } else {
    ++range.part;
  }
}

// Sends the batch in order and returns true once it is empty. On false the unsent rest stays from
// batchSent_ on, and blocked_ makes pollEvents ask for POLLOUT.
bool SimSfp::flush() {
  while (batchSent_ < batchSize_) {
    // One sendmmsg per run of datagrams from the same socket.
    const int fd = batch_[batchSent_].fd;
    mmsghdr messages[kSimSfpBatch];
    iovec parts[kSimSfpBatch];
    size_t indices[kSimSfpBatch];
    unsigned count = 0;
    for (size_t i = batchSent_; i < batchSize_ && count < kSimSfpBatch && batch_[i].fd == fd; ++i) {
      if (batch_[i].size == SIZE_MAX) {  // dropped above the path's limit
        // At the head of a run a marked datagram is just stepped over. Further in it ends the run,
        // and the next round starts with it.
        if (count == 0) ++batchSent_;
        else break;
        continue;
      }
      parts[count] = iovec{batch_[i].bytes, batch_[i].size};
      messages[count] = mmsghdr{};
      messages[count].msg_hdr.msg_name = &batch_[i].to;
      messages[count].msg_hdr.msg_namelen = sizeof(sockaddr_in);
      messages[count].msg_hdr.msg_iov = &parts[count];
      messages[count].msg_hdr.msg_iovlen = 1;
      indices[count] = i;
      ++count;
    }
    if (count == 0) continue;
    const int sent = ::sendmmsg(fd, messages, count, MSG_NOSIGNAL);
    // sendmmsg fails only if its first message could not be sent, so an error here concerns
    // indices[0] and the others are tried again.
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
        blocked_ = true;
        return false;
      }
      if (errno == EINTR) continue;
      // The peer's port is gone (ECONNREFUSED from an earlier datagram) or similar: this one is
      // lost, as it would be on a network.
      batchSent_ = indices[0] + 1;
      continue;
    }
    // The kernel may take fewer than offered: after 40 of 64, the next round starts behind the
    // 40th.
    batchSent_ = indices[sent - 1] + 1;
  }
  batchSize_ = batchSent_ = 0;
  return true;
}

std::optional<std::chrono::steady_clock::time_point> SimSfp::serve(SimLogger& logger) {
  if (fd_ < 0 || down_) return std::nullopt;
  if (blocked_) return std::nullopt;
  // The leftovers must leave before new parts are built; the rest of this function relies on an
  // empty batch.
  if (!flush()) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  // A stall without a length does not end by itself; it lasts until a new "fault stall" or "fault
  // none" clears stalled_.
  if (stalled_ && stallLength_) {
    if (now < stallEnd_) return stallEnd_;
    // The stall is over: everything queued meanwhile streams out.
    stalled_ = false;
    stallAfter_.reset();
    stallLength_.reset();
    logger.emit("SFP RESUME");
  }
  if (ranges_.empty() || stalled_) return std::nullopt;
  // Fits in 64 bits: the delay is at most INT32_MAX and the unit at most 10^9 ns, about 2.1 *
  // 10^18 together. The result 0 means no pacing.
  const auto interval = std::chrono::nanoseconds(static_cast<int64_t>(delay_) * static_cast<int64_t>(delayUnitNs_));
  size_t budget = kSimSfpBatch;
  if (interval.count() > 0) {
    if (nextSend_ < now - kSimSfpCatchUp) nextSend_ = now;
    if (nextSend_ > now) return nextSend_;
    // Parts that are due by now, plus the one due at nextSend_. With an interval of 100 us and
    // nextSend_ 250 us ago that is 2 + 1 = 3, and nextSend_ then moves 300 us ahead, to 50 us from
    // now. More than 2 ms behind, the schedule restarts at now with a single part.
    budget = std::min<size_t>(kSimSfpBatch, static_cast<size_t>((now - nextSend_) / interval) + 1);
  }
  size_t built = 0;
  while (built < budget && !ranges_.empty() && !stalled_) {
    // Fifo stays on the oldest range until it is done. Otherwise turn_ steps through the ranges,
    // and it is brought back into bounds here after an erase or an abort.
    if (fifo_ || turn_ >= ranges_.size()) turn_ = 0;
    Range& range = ranges_[turn_];
    // Counts chunks, not datagrams, over all ranges together: only the first part of a chunk takes
    // one off. With 2, two chunks start and the third one triggers the stall, its range untouched
    // so that it can go on later.
    if (stallAfter_ && range.part == 0) {
      if (*stallAfter_ == 0) {
        stalled_ = true;
        stallEnd_ = now + (stallLength_ ? *stallLength_ : std::chrono::milliseconds(0));
        logger.emit("SFP STALL");
        break;
      }
      --*stallAfter_;
    }
    buildNext(logger, range);
    ++built;
    if (range.done == range.count) {
      // Logged when the last part is built, which may be before the kernel has taken it.
      logger.emit("SFP DONE " + std::to_string(ntohs(range.peer.port)) + " " + std::to_string(range.rcId) + " " +
                  std::to_string(range.sent) + " " + std::to_string(range.dropped));
      lastRcId_[range.peer.address] = range.rcId;
      // turn_ is left alone, since the next range slides into this index: with A, B, C and turn_
      // 1, removing B puts C there. The reference range is invalid from here on.
      ranges_.erase(ranges_.begin() + static_cast<ptrdiff_t>(turn_));
    } else {
      ++turn_;
    }
  }
  // Only datagrams of this turn are mixed, so none arrives later than the batch it belongs to.
  // Slow pacing often builds one at a time, and then there is nothing to shuffle.
  if (chance(reorder_) && batchSize_ > batchSent_ + 1) {
    std::shuffle(batch_.begin() + static_cast<ptrdiff_t>(batchSent_),
                 batch_.begin() + static_cast<ptrdiff_t>(batchSize_), random_);
  }
  // Advanced from the schedule rather than from now, so late wakeups do not lower the average
  // rate.
  if (interval.count() > 0) nextSend_ += interval * static_cast<int64_t>(built);
  flush();
  // The result of flush shows in blocked_. When blocked, no time is returned, because the wakeup
  // comes from POLLOUT through onWritable.
  if (stalled_ && stallLength_ && !blocked_) return stallEnd_;
  if (ranges_.empty() || stalled_ || blocked_) return std::nullopt;
  // Without pacing, now asks for another turn at once, which lets the loop look at incoming
  // messages between batches.
  return interval.count() > 0 ? nextSend_ : now;
}

// Opens, on first use, a second socket on the server's own address with a port picked by the
// kernel, and keeps it for later calls. A failure is logged once and switches the fault off.
int SimSfp::foreignPortSocket(SimLogger& logger) {
  if (foreignPortFd_ >= 0) return foreignPortFd_;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  if (fd < 0 || ::inet_pton(AF_INET, address_.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    logger.emit("ERROR cannot bind another port on " + address_ + ": " + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    foreignPort_ = 0;
    return -1;
  }
  foreignPortFd_ = fd;
  return fd;
}

// Clears the faults only: files, parts, padding, pacing, seed and the opened foreign sockets stay.
// Queued ranges stay as well, so a stalled stream goes on at the next serve, without a RESUME
// line.
void SimSfp::resetFaults() {
  loss_ = reorder_ = duplicate_ = stale_ = empty_ = short_ = unknown_ = oversize_ = foreign_ = 0;
  foreignPort_ = truncate_ = overlong_ = 0;
  copiesAfter_ = false;
  loseTimes_ = 0;
  chunkSends_.clear();
  stallAfter_.reset();
  stallLength_.reset();
  stalled_ = false;
  ignoreAbort_ = false;
  nackFirst_ = false;
  nackAll_ = false;
  nackedFiles_.clear();
  localErrors_ = status7_ = 0;
  silentAll_ = false;
  silentSubOps_.clear();
  mtu_ = 0;
}

// Returns false for a command that is not "sfp" and leaves it untouched. A wrong sfp command
// throws ScriptError instead of returning.
bool SimSfp::runCommand(SimLogger& logger, const std::string& command, const std::string& rest) {
  if (command != "sfp") return false;
  const std::vector<std::string> words = sfpWords(rest);
  if (words.empty()) throw ScriptError("sfp needs a subcommand");
  const std::string& what = words[0];
  // Counts the arguments after the subcommand, so words must hold one more.
  auto need = [&](size_t count) {
    if (words.size() < count + 1) throw ScriptError("sfp " + what + " needs " + std::to_string(count) + " arguments");
  };
  if (what == "start") {
    openSockets(logger, static_cast<uint16_t>(words.size() > 1 ? sfpNumber(words[1], 65535) : 0));
  } else if (what == "file") {
    need(3);
    const int32_t id = sfpFileId(words[1]);
    if (id == -1) throw ScriptError("file -1 is the allocation table (sfp fat)");
    File file;
    file.size = sfpNumber(words[2], UINT64_MAX);
    file.seed = sfpNumber(words[3], UINT64_MAX);
    if (auto old = files_.find(id); old != files_.end() && old->second.fd >= 0) ::close(old->second.fd);
    files_[id] = file;
  } else if (what == "path") {
    need(2);
    const int32_t id = sfpFileId(words[1]);
    if (id == -1) throw ScriptError("file -1 is the allocation table (sfp fat)");
    // Taken from the raw text, not from words, so a path may contain spaces. For "path 7 /tmp/a
    // b.bin" the search for "/tmp/a" starts behind the 7, and everything from there on is the
    // path.
    const std::string path = rest.substr(rest.find(words[2], rest.find(words[1]) + words[1].size()));
    File file;
    file.kind = FileKind::Path;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      if (file.fd >= 0) ::close(file.fd);
      throw ScriptError("cannot read " + path);
    }
    // The size is fixed here; later growth of the file on disk is not served.
    file.size = static_cast<uint64_t>(info.st_size);
    // The old entry is closed only after the new file has opened, so a bad path leaves the former
    // one in service.
    if (auto old = files_.find(id); old != files_.end() && old->second.fd >= 0) ::close(old->second.fd);
    files_[id] = file;
  } else if (what == "remove") {
    need(1);
    const auto found = files_.find(sfpFileId(words[1]));
    // An unknown ID is ignored. Ranges of a removed file are not cancelled; buildNext carries on
    // with zeros.
    if (found != files_.end()) {
      if (found->second.fd >= 0) ::close(found->second.fd);
      files_.erase(found);
    }
  } else if (what == "fat") {
    // Collected apart from fatEntries_, so an error in any entry leaves the table as it was. No
    // entries at all empties it.
    std::vector<std::pair<uint32_t, uint8_t>> entries;
    for (size_t i = 1; i < words.size(); ++i) {
      const size_t colon = words[i].find(':');
      if (colon == std::string::npos) throw ScriptError("fat entries are ID:STATE");
      entries.emplace_back(static_cast<uint32_t>(sfpNumber(words[i].substr(0, colon), 0xFFFFF)),
                           static_cast<uint8_t>(sfpNumber(words[i].substr(colon + 1), 15)));
    }
    // The entries must end before the trailer begins, at 16 bytes each.
    if (entries.size() * 16 > kFatSize - sizeof fatTrailer_) throw ScriptError("too many fat entries");
    fatEntries_ = std::move(entries);
  } else if (what == "trailer") {
    need(1);
    const std::vector<uint8_t> bytes = parseHex(words[1]);
    if (bytes.size() != sizeof fatTrailer_) throw ScriptError("the trailer is 32 bytes");
    std::copy(bytes.begin(), bytes.end(), fatTrailer_);
  } else if (what == "copy") {
    need(1);
    if (words[1] == "none") {
      copyFile_.reset();
    } else {
      copyFile_ = sfpFileId(words[1]);
      copyValue8_ = static_cast<uint8_t>(words.size() > 2 ? sfpNumber(words[2], 255) : 0);
      copyValue32_ = static_cast<uint32_t>(words.size() > 3 ? sfpNumber(words[3], UINT32_MAX) : 0);
    }
  } else if (what == "parts") {
    need(1);
    splitParts_ = 0;
    if (words[1] == "split") {
      need(2);
      splitParts_ = static_cast<size_t>(sfpNumber(words[2], 256));
      if (splitParts_ < 2) throw ScriptError("a split has 2 to 256 parts");
      partSize_ = 0;
    } else {
      // 0 stands for undivided chunks, which is why a size of 0 given as a number is refused
      // below.
      partSize_ = words[1] == "off" ? 0 : static_cast<size_t>(sfpNumber(words[1], kChunkSize));
      if (words[1] != "off" && partSize_ == 0) throw ScriptError("a part holds at least one byte");
      // The part number travels in one byte. 16 bytes per part give exactly 256 parts; 15 would
      // need 274 and are refused.
      if (partSize_ != 0 && (kChunkSize + partSize_ - 1) / partSize_ > 256)
        throw ScriptError("a chunk has at most 256 parts");
    }
  } else if (what == "padding") {
    need(1);
    if (words[1] != "on" && words[1] != "off") throw ScriptError("sfp padding on|off");
    padding_ = words[1] == "on";
  } else if (what == "serve") {
    need(1);
    if (words[1] != "roundrobin" && words[1] != "fifo") throw ScriptError("sfp serve roundrobin|fifo");
    fifo_ = words[1] == "fifo";
  } else if (what == "stats") {
    logger.emit("SFP STATS " + std::to_string(totalSent_) + " " + std::to_string(totalDropped_));
  } else if (what == "delay") {
    need(1);
    // Shared by all clients, and a client's own packet delay message overwrites it.
    delay_ = static_cast<uint32_t>(sfpNumber(words[1], INT32_MAX));
  } else if (what == "delayunit") {
    need(1);
    delayUnitNs_ = sfpNumber(words[1], 1000000000);
  } else if (what == "guard") {
    need(1);
    guardWord_ = static_cast<uint32_t>(sfpNumber(words[1], UINT32_MAX));
  } else if (what == "seed") {
    need(1);
    seed_ = sfpNumber(words[1], UINT64_MAX);
    // Restarts the sequence, so the same commands and traffic in the same order bring the same
    // faults.
    random_.seed(seed_);
  } else if (what == "fault") {
    need(1);
    const std::string& mode = words[1];
    auto arg = [&](const std::string& fallback) { return words.size() > 2 ? words[2] : fallback; };
    if (mode == "loss") loss_ = sfpFraction(arg(""));
    else if (mode == "reorder") reorder_ = sfpFraction(arg("1"));
    else if (mode == "duplicate") duplicate_ = sfpFraction(arg("1"));
    else if (mode == "stall") {
      // The number of chunks still to start; 0 stalls before the next one. Setting stalled_ to
      // false below also ends a stall in progress, so the new count takes effect.
      stallAfter_ = sfpNumber(arg(""), UINT64_MAX);
      stallLength_.reset();
      if (words.size() > 3) stallLength_ = std::chrono::milliseconds(sfpNumber(words[3], 3600000));
      stalled_ = false;
    } else if (mode == "ignoreabort") ignoreAbort_ = true;
    else if (mode == "nack") {
      if (words.size() > 2 && words[2] != "always") throw ScriptError("sfp fault nack [always]");
      nackFirst_ = true;
      // A plain "nack" switches "always" off again, and forgetting the files makes each of them
      // refused once more.
      nackAll_ = words.size() > 2;
      nackedFiles_.clear();
    } else if (mode == "localerror") localErrors_ = static_cast<int>(sfpNumber(arg("1"), 1000000));
    else if (mode == "status7") status7_ = static_cast<int>(sfpNumber(arg("1"), 1000000));
    else if (mode == "silent") {
      if (arg("all") == "all") silentAll_ = true;
      else silentSubOps_.insert(static_cast<uint16_t>(sfpNumber(arg(""), 65535)));
    } else if (mode == "stale") stale_ = sfpFraction(arg("1"));
    else if (mode == "empty") empty_ = sfpFraction(arg("1"));
    else if (mode == "short") short_ = sfpFraction(arg("1"));
    else if (mode == "unknown") unknown_ = sfpFraction(arg("1"));
    else if (mode == "oversize") oversize_ = sfpFraction(arg("1"));
    else if (mode == "foreignport") foreignPort_ = sfpFraction(arg("1"));
    else if (mode == "truncate" || mode == "overlong") {
      (mode == "truncate" ? truncate_ : overlong_) = sfpFraction(arg("1"));
      // One setting for both modes: the last command that names a side decides it for cut and
      // overlong copies alike.
      if (words.size() > 3) {
        if (words[3] != "before" && words[3] != "after") throw ScriptError("sfp fault " + mode + " P [before|after]");
        copiesAfter_ = words[3] == "after";
      }
    } else if (mode == "lose") {
      need(3);
      loseLast_ = words[2] == "last";
      loseChunk_ = loseLast_ ? 0 : static_cast<uint32_t>(sfpNumber(words[2], UINT32_MAX));
      loseTimes_ = static_cast<uint32_t>(sfpNumber(words[3], 1000000));
      // Counting starts over, so chunks sent under an earlier "lose" command are lost again the
      // full number of times.
      chunkSends_.clear();
    }
    else if (mode == "foreign") {
      foreign_ = sfpFraction(arg("1"));
      if (words.size() > 3) {
        in_addr check{};
        // Only 127.x.x.x is accepted: the top byte in host order must be 127, as in 127.0.0.2.
        if (::inet_pton(AF_INET, words[3].c_str(), &check) != 1 || (ntohl(check.s_addr) >> 24) != 127)
          throw ScriptError("not a loopback address: " + words[3]);
        if (foreignFd_ >= 0 && words[3] != foreignAddress_) {
          ::close(foreignFd_);
          // Makes the next foreign datagram open a socket on the new address. With an unchanged
          // address the socket is kept.
          foreignFd_ = -1;
        }
        foreignAddress_ = words[3];
      }
    } else if (mode == "mtu") mtu_ = static_cast<size_t>(sfpNumber(arg(""), 65535));
    else if (mode == "none") resetFaults();
    else throw ScriptError("unknown sfp fault \"" + mode + "\"");
  } else {
    throw ScriptError("unknown sfp subcommand \"" + what + "\"");
  }
  return true;
}

}  // namespace simlogger
