/*
 * Plays a logger's streaming service for tests over non-blocking TCP sockets, steered by script
 * commands that choose channels, recording, pace and faults. Incoming bytes gather in a
 * connection's inbox, are cut into framed records and change that connection's state: a set-up
 * must come before START or STOP has any effect. On the way out, serve lets refill move due
 * records into the outbox and flush writes them, while leftovers wait for POLLOUT. Connections
 * live in a map keyed by descriptor, and closing one erases its entry, so references to it must
 * not be used afterwards.
 */
#include "simlogger/SimStreaming.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "messages/core/MessageArray.h"
#include "simlogger/SimScript.h"

namespace simlogger {
namespace {

// The ports are consecutive, so the base may be at most 65525 for the last one to fit 16 bits.
constexpr size_t kPortCount = 11;
constexpr uint16_t kSetUp = 0x801C;
constexpr uint16_t kTime = 0x8006;
constexpr uint16_t kStart = 0x8020;
constexpr uint16_t kStop = 0x8021;
constexpr uint16_t kTesttools = 0x93;
constexpr uint16_t kSystem = 0x80;
constexpr uint8_t kSeparator = 14;
// A fast stream fills the connection in slices of this size, so the loop keeps answering.
constexpr size_t kSlice = 256 * 1024;

// High byte first, as in all numbers of the protocol here: 0x801C goes out as 80 1C.
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value >> 16));
  put16(out, static_cast<uint16_t>(value));
}
void put64(std::vector<uint8_t>& out, uint64_t value) {
  put32(out, static_cast<uint32_t>(value >> 32));
  put32(out, static_cast<uint32_t>(value));
}
// The readers check no bounds; the caller must know that 2 or 8 bytes are there.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint64_t get64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | p[i];
  return value;
}

// A framed record: sync word, length word, ID, header word 0, time stamp, payload.
std::vector<uint8_t> framed(uint16_t id, uint64_t time, const std::vector<uint8_t>& payload) {
  // The length word counts what follows it: ID 2, header word 2 and time stamp 8 make 12, plus the
  // payload. An 8-byte payload gives length 20 and 24 bytes in all. The payload must stay under
  // 65524 bytes to fit the word.
  std::vector<uint8_t> out{0x55, 0xAA};
  put16(out, static_cast<uint16_t>(12 + payload.size()));
  put16(out, id);
  put16(out, 0);
  put64(out, time);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Wall clock, used for values the host sees. Due times use the steady clock instead, so setting
// the system time does not shift the pacing.
uint64_t systemMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

SimStreaming::~SimStreaming() {
  for (const auto& [fd, port] : listeners_) ::close(fd);
  for (const auto& [fd, stream] : streams_) ::close(fd);
}

std::vector<int> SimStreaming::fds() const {
  std::vector<int> all;
  for (const auto& [fd, port] : listeners_) all.push_back(fd);
  for (const auto& [fd, stream] : streams_) all.push_back(fd);
  return all;
}

// POLLOUT is asked for only while bytes are unsent. An idle socket is nearly always writable, so
// asking all the time would keep poll from ever sleeping.
short SimStreaming::pollEvents(int fd) const {
  const auto it = streams_.find(fd);
  if (it != streams_.end() && it->second.outSent < it->second.outbox.size()) return POLLIN | POLLOUT;
  return POLLIN;
}

// Replaces earlier listeners but leaves open connections alone. When a port fails, the ones opened
// before it stay in listeners_, where the next listen or the destructor closes them.
void SimStreaming::listen(SimLogger& logger, uint16_t base) {
  for (const auto& [fd, port] : listeners_) ::close(fd);
  listeners_.clear();
  basePort_ = base;
  timeBase_ = systemMicros();
  for (size_t i = 0; i < kPortCount; ++i) {
    const uint16_t port = static_cast<uint16_t>(base + i);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // SO_REUSEADDR allows binding again while connections of an earlier run still linger in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // The order counts: inet_pton fills in the address that bind then uses, and the first failure
    // skips the rest.
    if (fd < 0 || ::inet_pton(AF_INET, logger.address().c_str(), &address.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
      // Read before close, which may overwrite errno.
      const std::string reason = std::strerror(errno);
      if (fd >= 0) ::close(fd);
      throw ScriptError("streaming port " + std::to_string(port) + ": " + reason);
    }
    listeners_[fd] = port;
  }
  logger.emit("STREAM LISTEN " + logger.address() + " " + std::to_string(base));
}

void SimStreaming::accept(SimLogger& logger, int listenFd) {
  // Linux does not pass the listener's non-blocking flag on to accepted sockets, so it is set
  // here; otherwise a full connection would block the whole loop in send.
  const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  const uint16_t port = listeners_[listenFd];
  // Records go out as they are due, not held back for a full segment.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Closing erased any former entry, so a descriptor number the system hands out again starts with
  // a fresh Stream.
  Stream& stream = streams_[fd];
  stream.fd = fd;
  stream.port = port;
  // Whoever connects to the first port may be the control connection: it gets the
  // configuration. A data connection there drops it while it waits for its time record.
  if (port == basePort_ && fault_ != "silent") {
    sendConfiguration(stream);
    logger.emit("STREAM CONTROL " + std::to_string(port));
    // The result can be ignored: if the connection broke, the unsent bytes keep POLLOUT requested
    // and onWritable closes it.
    flush(logger, stream);
  }
}

// Only queues; the caller flushes. Bus 2, number 0, active, port 11301, tool id -1 and name "ch"
// give the payload 01 02 00 01 FFFFFFFF 02 6368 2C25 00, 14 bytes, so the length word is 26.
void SimStreaming::sendConfiguration(Stream& stream) {
  for (const ChannelConfig& channel : channels_) {
    std::vector<uint8_t> payload;
    payload.push_back(channel.port != 0 ? 1 : 0);
    payload.push_back(static_cast<uint8_t>(channel.bus));
    payload.push_back(static_cast<uint8_t>(channel.number));
    payload.push_back(channel.active ? 1 : 0);
    put32(payload, static_cast<uint32_t>(channel.toolId));
    // One byte holds the name's length, so a name must stay within 255 bytes.
    payload.push_back(static_cast<uint8_t>(channel.name.size()));
    payload.insert(payload.end(), channel.name.begin(), channel.name.end());
    if (channel.port != 0) put16(payload, static_cast<uint16_t>(channel.port));
    if (channel.bus == 6) {
      // Ethernet: protocol raw, debug level 0, device port 0, no device and no host address.
      payload.insert(payload.end(), {1, 0, 0, 0, 0, 0});
    } else if (channel.bus == 2) {
      payload.push_back(0);  // serial: no protocol
    }
    const std::vector<uint8_t> record = framed(kTesttools, 0, payload);
    stream.outbox.insert(stream.outbox.end(), record.begin(), record.end());
  }
  // Without its end the configuration breaks off: the connection stays open and silent.
  if (fault_ == "noend") return;
  // Sent even with no channels configured, so the host still sees a complete, empty configuration.
  const std::vector<uint8_t> end = framed(kSystem, 0, {kSeparator});
  stream.outbox.insert(stream.outbox.end(), end.begin(), end.end());
}

// Only data connections report an event; others go quietly. The stream reference is dead on
// return.
void SimStreaming::close(SimLogger& logger, Stream& stream, const char* event) {
  if (event != nullptr && stream.data)
    logger.emit(std::string("STREAM ") + event + " " + std::to_string(stream.port) + " " + std::to_string(stream.sent));
  ::close(stream.fd);
  streams_.erase(stream.fd);
}

void SimStreaming::onReadable(SimLogger& logger, int fd) {
  if (listeners_.count(fd) != 0) {
    accept(logger, fd);
    return;
  }
  const auto it = streams_.find(fd);
  // A descriptor that was closed earlier in the same poll round is simply ignored.
  if (it == streams_.end()) return;
  Stream& stream = it->second;
  uint8_t chunk[65536];
  const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // Zero means the host closed in an orderly way, a negative count that the connection broke; both
  // count as CLOSED.
  if (count <= 0) {
    close(logger, stream, "CLOSED");
    return;
  }
  stream.inbox.insert(stream.inbox.end(), chunk, chunk + count);
  size_t at = 0;
  while (stream.inbox.size() - at >= 4) {
    // Without a sync word here, the search moves on one byte at a time, so stray bytes before a
    // record are skipped.
    if (stream.inbox[at] != 0x55 || stream.inbox[at + 1] != 0xAA) {
      ++at;
      continue;
    }
    // Sync and length word add 4: a length of 20 makes 24 bytes. An incomplete record stays in the
    // inbox for the next read.
    const size_t whole = 4 + get16(&stream.inbox[at + 2]);
    if (stream.inbox.size() - at < whole) break;
    handleRecord(logger, stream, &stream.inbox[at + 2], whole - 2);
    // Had handling the record dropped the connection, stream and its inbox would no longer exist.
    if (streams_.count(fd) == 0) return;
    at += whole;
  }
  // Removed once after the loop rather than per record, which would move the remaining bytes each
  // time.
  stream.inbox.erase(stream.inbox.begin(), stream.inbox.begin() + static_cast<std::ptrdiff_t>(at));
}

// The record starts at its length word: ID at 2, header word at 4, time stamp at 6, payload at 14.
// Anything shorter than 14 bytes, or with another ID, is ignored.
void SimStreaming::handleRecord(SimLogger& logger, Stream& stream, const uint8_t* record, size_t size) {
  if (size < 14) return;
  const uint16_t id = get16(record + 2);
  if (id == kSetUp && size >= 18) {
    logger.emit("STREAM SETUP " + std::to_string(stream.port) + " 55aa" + toHex(record, size));
    // The set-up turns the connection into a data connection: the configuration it may still
    // hold back is not sent any more.
    stream.outbox.clear();
    // outSent is an offset into the outbox, so both must be reset together.
    stream.outSent = 0;
    // Must be worked out before this stream is marked as data, or it would count itself. Once all
    // data connections are gone, the next set-up begins a new session.
    const bool firstOfSession = std::none_of(streams_.begin(), streams_.end(),
                                             [](const auto& entry) { return entry.second.data; });
    if (firstOfSession) timeBase_ = systemMicros();
    stream.data = true;
    stream.enabled.clear();
    const size_t count = get16(record + 16);
    // An entry is 3 bytes and its last must lie inside the record, whatever the count claims. With
    // size 24, entries end at 20 and 23, so at most two are read.
    for (size_t k = 0; k < count && 18 + 3 * k + 2 < size; ++k) {
      const uint8_t* entry = record + 18 + 3 * k;
      // Same form as Record::key: bus 2 with channel byte 1 gives 513.
      if (entry[2] != 0) stream.enabled.insert(entry[0] << 8 | entry[1]);
    }
    stream.timeBase = timeBase_;
    if (fault_ == "early") {
      // These go out with time stamp 0 and do not move stream.next, so START sends them again in
      // their turn.
      for (size_t index = 0, sent = 0; sent < faultCount_ && nextRecordOf(stream, index); ++index, ++sent)
        appendRecord(stream, recording_[index], 0);
    }
    if (fault_ == "notime") return;
    std::vector<uint8_t> values;
    if (fault_ != "emptytime") put64(values, stream.timeBase);
    const std::vector<uint8_t> time = framed(kTime, 0, values);
    stream.outbox.insert(stream.outbox.end(), time.begin(), time.end());
    flush(logger, stream);
  } else if (id == kStart && stream.data) {
    stream.started = true;
    // Another START plays the recording from its beginning.
    stream.next = 0;
    stream.startedAt = std::chrono::steady_clock::now();
    logger.emit("STREAM START " + std::to_string(stream.port));
  } else if (id == kStop && stream.data) {
    // Bytes already queued still go out through onWritable. The reported number counts records put
    // in the outbox, not those the host has received.
    stream.started = false;
    logger.emit("STREAM STOP " + std::to_string(stream.port) + " " + std::to_string(stream.sent));
  }
}

// Moves index to the first enabled record at or after it. On false, index is at the recording's
// end.
bool SimStreaming::nextRecordOf(Stream& stream, size_t& index) const {
  for (; index < recording_.size(); ++index)
    if (recording_[index].key >= 0 && stream.enabled.count(recording_[index].key) != 0) return true;
  return false;
}

void SimStreaming::appendRecord(Stream& stream, const Record& record, uint64_t relativeTime) {
  const size_t at = stream.outbox.size();
  stream.outbox.push_back(0x55);
  stream.outbox.push_back(0xAA);
  stream.outbox.insert(stream.outbox.end(), record.bytes.begin(), record.bytes.end());
  // The time stamp sits 8 bytes into the frame, after sync, length, ID and header word. Only the
  // outbox copy is changed, so other streams still find the recorded data.
  for (int i = 0; i < 8; ++i) stream.outbox[at + 8 + i] = static_cast<uint8_t>(relativeTime >> (56 - 8 * i));
  ++stream.sent;
}

// No value means nothing is left to wait for, a future time is when the next record is due, and
// the current time asks to be called again at once.
std::optional<std::chrono::steady_clock::time_point> SimStreaming::refill(Stream& stream) {
  if (!stream.started) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  // The recording is sorted, so the first record is the earliest and the subtraction below cannot
  // go negative. It is taken over all channels, which gives every port the same zero.
  const uint64_t first = recording_.empty() ? 0 : recording_.front().time;
  while (stream.outbox.size() - stream.outSent < kSlice) {
    if (fault_ == "close" && stream.sent >= faultCount_) return now;
    // A local copy, since stream.next may move past a record only once it is queued; one that is
    // not yet due is looked at again next time.
    size_t index = stream.next;
    if (!nextRecordOf(stream, index)) {
      stream.next = recording_.size();
      return std::nullopt;
    }
    const Record& record = recording_[index];
    uint64_t relative = record.time - first;
    if (pace_ == Pace::Realtime) {
      // A record 2500 microseconds after the recording's first is due 2.5 ms after START.
      const auto due = stream.startedAt + std::chrono::microseconds(relative);
      if (due > now) return due;
    } else if (pace_ == Pace::Rate) {
      // At rate 1000 with 5 records sent, the next is due 5 ms after START.
      const auto due = stream.startedAt + std::chrono::nanoseconds(static_cast<int64_t>(1e9 * stream.sent / rate_));
      if (due > now) return due;
      relative = systemMicros() - stream.timeBase;
    }
    appendRecord(stream, record, relative);
    stream.next = index + 1;
  }
  return now;
}

// A full connection is no failure: outSent keeps the position and POLLOUT resumes there. The
// function never closes the stream itself, because callers may be looping over streams_.
bool SimStreaming::flush(SimLogger& /*logger*/, Stream& stream) {
  while (stream.outSent < stream.outbox.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    const ssize_t written = ::send(stream.fd, stream.outbox.data() + stream.outSent,
                                   stream.outbox.size() - stream.outSent, MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    stream.outSent += static_cast<size_t>(written);
  }
  stream.outbox.clear();
  stream.outSent = 0;
  return true;
}

void SimStreaming::onWritable(SimLogger& logger, int fd) {
  const auto it = streams_.find(fd);
  if (it == streams_.end()) return;
  if (!flush(logger, it->second)) close(logger, it->second, "CLOSED");
}

// Returns the earliest time any stream needs serving again, or nothing when no stream waits for
// the clock.
std::optional<std::chrono::steady_clock::time_point> SimStreaming::serve(SimLogger& logger) {
  std::optional<std::chrono::steady_clock::time_point> wake;
  std::vector<int> aborted;
  for (auto& [fd, stream] : streams_) {
    if (!stream.data || !stream.started) continue;
    if (stream.outSent < stream.outbox.size()) continue;  // waits for room (POLLOUT)
    // Reached only with an empty outbox, so the host is sent everything queued before the close.
    if (stream.closing || (fault_ == "close" && stream.sent >= faultCount_)) {
      aborted.push_back(fd);
      continue;
    }
    const auto due = refill(stream);
    if (!flush(logger, stream)) {
      aborted.push_back(fd);
      continue;
    }
    if (due && (!wake || *due < *wake)) wake = due;
  }
  // Closed after the loop, because close erases from the map the loop walks through.
  for (const int fd : aborted) {
    const auto it = streams_.find(fd);
    if (it != streams_.end())
      close(logger, it->second, fault_ == "close" || it->second.closing ? "ABORTED" : "CLOSED");
  }
  return wake;
}

// The old recording is replaced only after every file was read, so a ScriptError leaves it as it
// was.
void SimStreaming::loadRecording(const std::vector<std::string>& files) {
  std::vector<Record> records;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ScriptError("cannot read " + file);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A plain trace file: 32 bytes of magic text, 4 of version, then records from their length
    // words on, time stamps relative to the file time of the file-time record (0x88).
    if (bytes.size() < 36) throw ScriptError(file + ": not a trace file");
    // Starts at 0 for each file, so the file-time record must come before the records it applies
    // to.
    uint64_t fileTime = 0;
    for (size_t at = 36; at + 14 <= bytes.size();) {
      // The length word does not count itself: 20 means 22 bytes, just enough for a file time at
      // offset 14.
      const size_t size = 2 + get16(&bytes[at]);
      if (size < 14 || at + size > bytes.size()) throw ScriptError(file + ": record beyond the end");
      const uint16_t id = get16(&bytes[at + 2]);
      const uint64_t relative = get64(&bytes[at + 6]);
      if (id == 0x88 && size >= 22) {
        fileTime = get64(&bytes[at + 14]);
      } else if (id != 0xFF && id != 0x80) {
        Record record;
        record.time = fileTime + relative;
        record.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        const int64_t key = MessageArray(record.bytes.data(), record.bytes.size()).getChannelKey();
        // The low 16 bits are bus type and channel byte, the form a set-up's entries are compared
        // in.
        record.key = key < 0 ? -1 : static_cast<int>(key & 0xFFFF);
        records.push_back(std::move(record));
      }
      at += size;
    }
  }
  // Stable, so records with equal times keep the order of the files and of their place within
  // them.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.time < b.time; });
  recording_ = std::move(records);
}

// False means the command belongs to something else; a bad streaming command throws ScriptError.
bool SimStreaming::runCommand(SimLogger& logger, const std::string& command, const std::string& rest) {
  if (command != "stream") return false;
  std::istringstream words(rest);
  std::string what;
  words >> what;
  if (what == "listen") {
    unsigned base = 11300;
    // With no argument left, the extraction fails before it touches base, and 11300 stays.
    words >> base;
    listen(logger, static_cast<uint16_t>(base));
  } else if (what == "channel") {
    ChannelConfig channel;
    int active = 1;
    if (!(words >> channel.bus >> channel.number >> active >> channel.port))
      throw ScriptError("stream channel BUS NUMBER ACTIVE PORT [TOOLID [NAME]]");
    channel.active = active != 0;
    words >> channel.toolId;
    std::string name;
    if (words >> name) channel.name = name;
    // Channels add up in the order given, which is also their order in the configuration.
    channels_.push_back(channel);
  } else if (what == "recording") {
    std::vector<std::string> files;
    for (std::string file; words >> file;) files.push_back(file);
    loadRecording(files);
  } else if (what == "pace") {
    std::string pace;
    words >> pace;
    if (pace == "realtime") {
      pace_ = Pace::Realtime;
    } else if (pace == "fast") {
      pace_ = Pace::Fast;
    } else if (pace == "rate" && (words >> rate_) && rate_ > 0) {
      // Only a rate above zero gets here, as refill divides by it.
      pace_ = Pace::Rate;
    } else {
      throw ScriptError("stream pace realtime|fast|rate N");
    }
  } else if (what == "send" || what == "close") {
    std::string hex;
    if (what == "send" && !(words >> hex)) throw ScriptError("stream send HEX");
    const std::vector<uint8_t> bytes = parseHex(hex);
    for (auto& [fd, stream] : streams_) {
      if (!stream.data || !stream.started) continue;
      stream.outbox.insert(stream.outbox.end(), bytes.begin(), bytes.end());
      // Only marks the stream; serve closes it once the outbox is empty, so queued bytes are not
      // cut off.
      if (what == "close") stream.closing = true;
    }
    for (auto& [fd, stream] : streams_)
      if (stream.data && stream.started) flush(logger, stream);
  } else if (what == "fault") {
    words >> fault_;
    // Without N the count is 0, so "close" ends a data connection right after START, before any
    // record.
    faultCount_ = 0;
    words >> faultCount_;
    static const std::set<std::string> kFaults = {"none",      "refuse", "silent", "noend",
                                                  "notime",    "emptytime", "early", "close"};
    if (kFaults.count(fault_) == 0) throw ScriptError("unknown streaming fault " + fault_);
    // A logger with streaming off does not listen on its first port at all.
    if (fault_ == "refuse") {
      for (auto it = listeners_.begin(); it != listeners_.end();) {
        if (it->second != basePort_) {
          ++it;
          continue;
        }
        ::close(it->first);
        // Erasing invalidates the iterator, so the loop goes on from the one returned. Connections
        // already accepted stay open, and only a new listen opens the port again.
        it = listeners_.erase(it);
      }
    }
  } else {
    throw ScriptError("unknown streaming command " + what);
  }
  return true;
}

}  // namespace simlogger
