#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "simlogger/SimLogger.h"

namespace simlogger {

// The logger's side of the UDP file-transfer protocol (SFP): files by ID, chunk requests
// answered by a status and a stream of 4096-byte chunks, control messages, and seeded faults
// that make it behave like a bad network. Every datagram is one message: op code, 16-bit
// message ID, fields big-endian (RC 0x20, CC 0x21, SM 0x50, CM 0x51, FA 0x10). Answers go to
// the address and port the datagram came from; a chunk request belongs to that address and port,
// and only an ABORT from that same socket stops it.
//
// Commands (standard input), all "sfp ...":
//   sfp start [PORT]               open the server on the logger's address (PORT 0 or none: a free
//                                  one); prints "UDPPORT sfp <port>"
//   sfp file ID SIZE SEED          a generated file (content: SfpTestContent.h); ID is signed 32-bit
//   sfp path ID FILE               a real file, served as it is (size taken when the command runs)
//   sfp remove ID                  the file is gone (its requests get WRONG_FILE_ID)
//   sfp fat [ID:STATE ...]         the file allocation table (file -1, 8,388,608 bytes): one
//                                  16-byte entry per pair (little-endian word: bits 0-19 ID, bits
//                                  28-31 STATE), zeros after them, then the 32-byte trailer
//   sfp trailer HEX                the FAT's trailer (32 bytes; default A0 A1 ... BF)
//   sfp copy ID [VALUE8 VALUE32]   the file GET_FILE_TO_COPY announces; "sfp copy none": the
//                                  request is acknowledged and no announcement follows (default)
//   sfp parts SIZE|off             part mode: each chunk in CCs of at most SIZE data bytes
//                                  (1472 is the usual one), chunkCounter 0, 1, 2 ...
//   sfp parts split N              part mode: each chunk in N parts of its bytes divided evenly,
//                                  the remainder in the last (3: 1365 + 1365 + 1366)
//   sfp padding on|off             off: the last chunk of a file carries only the bytes left
//                                  (default on: padded with zeros to 4096 bytes)
//   sfp serve roundrobin|fifo      requests served in turn, one datagram each (default), or one
//                                  request after another in the order they came
//   sfp stats                      prints "SFP STATS <sent> <dropped>": chunk datagrams of every
//                                  request so far (duplicates and other extras not counted)
//   sfp delay N                    the packet delay, as SET_PACKET_DELAY sets it (default 0)
//   sfp delayunit NS               nanoseconds between datagrams per unit of packet delay
//                                  (default 1000: a delay of 35 sends one datagram every 35 us)
//   sfp guard WORD                 the ABORT value that stops every request of its sender
//                                  (default 0x53465041)
//   sfp seed N                     seed of every random fault (default 1); restarts the sequence
//   sfp fault MODE [ARG]           P is a fraction 0..1, applied per chunk datagram (CC or part):
//       loss P                     the datagram is not sent
//       reorder P                  each batch of datagrams is shuffled with probability P
//       duplicate P                the datagram is sent twice (a chunk or a part)
//       stall N [MS]               after N more chunks no data goes out (control still answered,
//                                  requests still queued); with MS, the data goes on MS ms later
//       ignoreabort                ABORTs are acknowledged and change nothing
//       nack [always]              the first request of each file (always: every request) is
//                                  answered NACK without data; later ones are served
//       localerror [N]             the next N (1) requests are answered LOCAL_ERROR without data
//       status7 [N]                the next N (1) requests are answered with status 7
//       silent SUBOP|all           control messages of that sub-op (decimal) or all go unanswered
//       stale P                    besides the datagram, a CC for another file ID (ID + 1000) or,
//                                  alternately, the same chunk under an earlier request's ID
//       empty P / short P          besides the datagram, one of 0 bytes / of 1 to 15 bytes
//       unknown P                  besides the datagram, a 16-byte one with an unknown op code
//       oversize P                 before the datagram, a 4113-byte CC for the same chunk whose data
//                                  is the content inverted (a receiver that cuts it stores wrong bytes)
//       foreign P [ADDRESS]        before the datagram, the same CC with inverted data from
//                                  ADDRESS (default 127.0.0.2)
//       foreignport P              the same from another port of the logger's own address
//       truncate P [before|after]  before (default) or after the datagram, a copy of it cut short
//                                  (1 byte less than its data at most), same chunk and counter
//       overlong P [before|after]  the same with a copy that runs on into the file's next bytes
//                                  (at least 1 byte more than its data, at most 4095 bytes)
//                                  (before|after applies to both kinds of copy)
//       lose CHUNK|last N          every datagram of that chunk (last: a file's last chunk) is not
//                                  sent the first N times the chunk goes out, re-requests included
//       mtu N                      datagrams of more than N bytes are silently not sent (1500: only
//                                  part mode gets through)
//       none                       every fault off
// Events (standard output), ports are the sender's, IDs and numbers decimal:
//   SFP RC <port> <msgid> <file> <start> <count>      a chunk request arrived
//   SFP REFUSED <port> <rc-msgid> <status>            it was answered with that status, no data
//   SFP CM <port> <msgid> <subop> <value>             a control message (value: bytes 5-8)
//   SFP SILENT <port> <msgid>                         it was left unanswered (fault)
//   SFP SM <port> <msgid> <received-id> <status>      a status message arrived
//   SFP FA <port> <fa-msgid> <cm-msgid> <file>        a file announcement was sent
//   SFP ABORT <port> <msgid> guard|<rc-id> <stopped>  an ABORT stopped that many requests
//   SFP ABORT <port> <msgid> ignored                  an ABORT acknowledged and ignored (fault)
//   SFP DONE <port> <rc-msgid> <sent> <dropped>       every datagram of a request was handed out:
//                                                     sent, and dropped by loss or mtu
//   SFP STALL                                         the stall began
//   SFP RESUME                                        a stall of limited length ended
//   SFP BAD <port> <length> <opcode>                  a datagram the server does not take
// While the logger is down for a restart, requests stop and nothing is answered.
//
// Sending runs from the logger's loop in batches (sendmmsg) so control messages are answered
// between them; requests are served round-robin, each chunk datagram with its own message ID.
class SimSfp : public SimService {
 public:
  SimSfp();
  ~SimSfp() override;

  std::vector<int> fds() const override;
  short pollEvents(int fd) const override;
  void onReadable(SimLogger& logger, int fd) override;
  void onWritable(SimLogger& logger, int fd) override;
  std::optional<std::chrono::steady_clock::time_point> serve(SimLogger& logger) override;
  bool runCommand(SimLogger& logger, const std::string& command, const std::string& rest) override;
  void setDown(bool down);

  static constexpr size_t kChunkSize = 4096;
  static constexpr uint64_t kFatSize = 8388608;
  static constexpr uint32_t kDefaultGuardWord = 0x53465041;

 private:
  struct Peer {
    uint32_t address = 0;  // network order
    uint16_t port = 0;     // network order
    bool operator==(const Peer&) const = default;
  };
  enum class FileKind { Generated, Path, Fat };
  struct File {
    FileKind kind = FileKind::Generated;
    uint64_t size = 0;
    uint64_t seed = 0;
    int fd = -1;
  };
  struct Range {
    Peer peer;
    uint16_t rcId = 0;
    int32_t fileId = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    uint32_t done = 0;  // chunks handed out
    uint8_t part = 0;   // next part of the current chunk in part mode
    uint64_t sent = 0;
    uint64_t dropped = 0;
  };
  struct Datagram {
    int fd = -1;
    sockaddr_in to{};
    size_t size = 0;
    uint8_t bytes[4200];
  };

  void openSockets(SimLogger& logger, uint16_t port);
  void handle(SimLogger& logger, const Peer& from, const uint8_t* bytes, size_t size);
  void handleRequest(SimLogger& logger, const Peer& from, const uint8_t* bytes);
  void handleControl(SimLogger& logger, const Peer& from, const uint8_t* bytes);
  void sendStatus(const Peer& to, uint16_t answered, uint16_t status);
  void sendNow(int fd, const Peer& to, const uint8_t* bytes, size_t size);
  uint16_t nextId() { return nextMessageId_++; }
  bool chance(double p);
  // Reads `size` bytes of the file at `offset` (zeros past its end).
  void readFile(const File& file, uint64_t offset, uint8_t* out, size_t size) const;
  // Adds the datagrams of the range's next chunk or part to the batch, with their faults;
  // false when the range is finished.
  void buildNext(SimLogger& logger, Range& range);
  Datagram& push(int fd, const Peer& to);
  // Sends the batch from where it stopped; false when the socket is full.
  bool flush();
  void resetFaults();
  // A socket on another port of the logger's own address, made at first use; -1 on failure.
  int foreignPortSocket(SimLogger& logger);

  int fd_ = -1;
  int foreignFd_ = -1;
  int foreignPortFd_ = -1;
  std::string address_;
  std::string foreignAddress_ = "127.0.0.2";
  uint16_t port_ = 0;
  bool down_ = false;
  uint16_t nextMessageId_ = 0;
  std::map<int32_t, File> files_;
  std::vector<std::pair<uint32_t, uint8_t>> fatEntries_;
  uint8_t fatTrailer_[32];
  std::optional<int32_t> copyFile_;
  uint8_t copyValue8_ = 0;
  uint32_t copyValue32_ = 0;
  size_t partSize_ = 0;    // 0: whole chunks
  size_t splitParts_ = 0;  // not 0: chunks split evenly into this many parts
  bool padding_ = true;
  bool fifo_ = false;
  uint64_t totalSent_ = 0;
  uint64_t totalDropped_ = 0;
  uint32_t delay_ = 0;
  uint64_t delayUnitNs_ = 1000;
  uint32_t guardWord_ = kDefaultGuardWord;
  uint32_t timeout_ = 0;
  std::vector<Range> ranges_;
  size_t turn_ = 0;  // round-robin position
  // Last finished request ID per peer address, for stale chunks.
  std::map<uint32_t, uint16_t> lastRcId_;
  std::vector<Datagram> batch_;
  size_t batchSize_ = 0;  // datagrams in batch_ in use
  size_t batchSent_ = 0;  // of those, already sent
  bool blocked_ = false;
  std::chrono::steady_clock::time_point nextSend_{};

  // Faults.
  uint64_t seed_ = 1;
  std::mt19937_64 random_{1};
  double loss_ = 0, reorder_ = 0, duplicate_ = 0, stale_ = 0, empty_ = 0, short_ = 0, unknown_ = 0,
         oversize_ = 0, foreign_ = 0, foreignPort_ = 0, truncate_ = 0, overlong_ = 0;
  bool copiesAfter_ = false;
  // The scripted loss: a chunk (or each file's last) lost the first loseTimes_ times it is sent.
  uint32_t loseTimes_ = 0;
  bool loseLast_ = false;
  uint32_t loseChunk_ = 0;
  std::map<std::pair<int32_t, uint32_t>, uint32_t> chunkSends_;
  std::optional<uint64_t> stallAfter_;
  std::optional<std::chrono::milliseconds> stallLength_;
  std::chrono::steady_clock::time_point stallEnd_{};
  bool stalled_ = false;
  bool ignoreAbort_ = false;
  bool nackFirst_ = false;
  bool nackAll_ = false;
  std::set<int32_t> nackedFiles_;
  int localErrors_ = 0;
  int status7_ = 0;
  bool silentAll_ = false;
  std::set<uint16_t> silentSubOps_;
  size_t mtu_ = 0;  // 0: no limit
  bool staleToggle_ = false;
};

}  // namespace simlogger
