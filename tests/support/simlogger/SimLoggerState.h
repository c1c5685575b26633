#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "simlogger/SimLogger.h"

namespace simlogger {

// What a logger keeps between requests, for a simulated logger that is used rather than
// scripted (the demo's): its clock, the events and trace blocks of its reference database, its
// configuration archives and its disk. Once a part is switched on, the requests it serves are
// answered from that state before any script rule of "ClientHandler" (the script still answers
// every other request); it stays through restarts, as a logger keeps it.
//
// Commands (standard input):
//   state clock                    GETTIME answers the logger's clock in seconds, SETTIME sets
//                                  it; it starts at the machine's time and runs on from a set time
//   state rdb FILE ROOT [MARKERS]  the reference database the script's COPYRDB serves from FILE:
//                                  SETEVENT adds marker (kind 3), marker-counter reset (4) and
//                                  info (5) events at the logger's clock; markers count on from
//                                  MARKERS (default 0). RMDATA deletes trace blocks (everything,
//                                  or the listed id ranges) with their events and their files,
//                                  which lie in the FTP tree below ROOT + the blocks' FilePath
//   state config CURRENT DEFAULT   RECONFIG installs the uploaded zip archive it names as CURRENT
//                                  (the file the script's ZIPCONFIG serves), SET_DEFAULT_CONFIG
//                                  copies DEFAULT over CURRENT
//   state disk GIB                 GET_MEM_FILL_LEVEL: a disk of GIB GiB holding the trace blocks
//                                  of the reference database (needs "state rdb")
// Events (standard output), one per change:
//   STATE time <seconds>           the clock was set
//   STATE event <type> <index> <id> <text>
//                                  an event was added (type as in the event table, its running
//                                  number within the type, its id)
//   STATE deleted <blocks>         trace blocks were deleted
//   STATE config <path>            the configuration became the archive uploaded to path, or
//                                  "default"
// A request that cannot be served gets an error answer with the logger's code and a text that
// says why, and changes nothing.
class SimLoggerState : public SimService {
 public:
  std::vector<int> fds() const override { return {}; }
  void onReadable(SimLogger& /*logger*/, int /*fd*/) override {}
  bool runCommand(SimLogger& logger, const std::string& command, const std::string& rest) override;
  bool answer(SimLogger& logger, const Exchange& exchange, const uint8_t* request, size_t size) override;

 private:
  // An answer: OK with the payload, or an error with its code and text.
  struct Answer {
    bool ok = true;
    uint8_t code = 0;
    std::string text;
    std::vector<uint8_t> payload;
  };
  static Answer refuse(uint8_t code, std::string text);

  // The logger's clock now, in microseconds since 1970.
  uint64_t nowMicros() const;
  Answer setTime(SimLogger& logger, const std::vector<uint8_t>& payload);
  Answer getTime() const;
  Answer setEvent(SimLogger& logger, const std::vector<uint8_t>& payload);
  Answer deleteData(SimLogger& logger, const uint8_t* request, size_t size);
  Answer reconfigure(SimLogger& logger, const uint8_t* request, size_t size);
  Answer setDefaultConfig(SimLogger& logger);
  Answer fillLevel();

  bool clock_ = false;
  std::chrono::microseconds offset_{0};  // logger clock minus the machine's
  std::string rdb_;                      // empty: events and deletions are not served
  std::string dataRoot_;
  uint32_t markers_ = 0;  // the last marker's number
  uint32_t infos_ = 0;    // info events so far
  std::string currentConfig_, defaultConfig_;
  uint32_t diskGiB_ = 0;
};

}  // namespace simlogger
