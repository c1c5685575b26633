/*
 * Gives the simulated logger a settable clock, an event and trace database, a replaceable
 * configuration archive and a disk fill level. Each is off until its "state" command sets the
 * matching member, and a request for something switched off is left alone by returning false.
 * Handlers return an Answer, which answer() turns into a single Step and sends. The handlers that
 * change something also emit a STATE line, which a test can wait for. The database is opened
 * afresh for each request, while the clock offset and the marker and info counters live in memory.
 */
#include "simlogger/SimLoggerState.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "messages/system/NgEventTypes.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"
#include "protocol/QDPRequestReConfig.h"
#include "protocol/QDPRequestRmData.h"
#include "protocol/QDPResponseGetMemFillLevel.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/ReferenceDb.h"

namespace simlogger {

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kSetTime = 0x04;
constexpr uint8_t kGetTime = 0x05;
constexpr uint8_t kSetEvent = 0x0A;
constexpr uint8_t kRemoveData = 0x03;
constexpr uint8_t kReconfigure = 0x07;
constexpr uint8_t kSetDefaultConfig = 0x2E;
constexpr uint8_t kFillLevel = 0x4F;
constexpr size_t kRequestHeader = 15;  // length word, message ID, header word, time stamp, protocol ID
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Needs size to be at least kRequestHeader, which answer() checks first; an equal size gives an
// empty payload.
std::vector<uint8_t> payloadOf(const uint8_t* request, size_t size) {
  return std::vector<uint8_t>(request + kRequestHeader, request + size);
}

// The reference database file, opened for one change and closed again: the script's COPYRDB
// copies the file as it is at that moment.
class OpenRdb {
 public:
  explicit OpenRdb(const std::string& path) : db_(0) {
    ok_ = db_.openDb(path, true, false, ReferenceDb::kFormatVersion) == 0;
  }
  // Closes only what was opened. Copying is deleted, so each successful open is paired with one
  // close.
  ~OpenRdb() {
    if (ok_) db_.closeDb();
  }
  OpenRdb(const OpenRdb&) = delete;
  OpenRdb& operator=(const OpenRdb&) = delete;
  bool ok() const { return ok_; }
  ReferenceDb& db() { return db_; }

 private:
  ReferenceDb db_;
  bool ok_ = false;
};

// A path the client named on the logger, inside the FTP tree: absolute and without "..".
std::optional<fs::path> inFtpTree(const std::string& root, const std::string& path) {
  // An empty root means that there is no FTP tree, so no path can be resolved.
  if (root.empty() || path.empty() || path.front() != '/') return std::nullopt;
  // Compares whole path components, so a name such as "a..b" is still accepted.
  for (const auto& part : fs::path(path))
    if (part == "..") return std::nullopt;
  return fs::path(root) / path.substr(1);
}

bool isZipFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  // A missing file or one shorter than four bytes fails the read and so does not count as a zip
  // archive.
  return in.read(magic, sizeof magic) && std::string(magic, 4) == std::string("PK\x03\x04", 4);
}

// Copies under a temporary name and renames: a copy that fails leaves the target as it was.
bool replaceFile(const fs::path& source, const fs::path& target) {
  // The temporary file lies beside the target, because a rename works only within one file system.
  const fs::path aside = target.string() + ".new";
  std::error_code ec;
  fs::copy_file(source, aside, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(aside, target, ec);
  if (ec) fs::remove(aside, ec);
  return !ec;
}

}  // namespace

SimLoggerState::Answer SimLoggerState::refuse(uint8_t code, std::string text) {
  Answer answer;
  answer.ok = false;
  answer.code = code;
  answer.text = std::move(text);
  return answer;
}

// False means that the command belongs to somebody else; a malformed "state" command throws
// ScriptError instead. The checks of each branch come before its assignments, so a rejected
// command leaves the earlier state in place.
bool SimLoggerState::runCommand(SimLogger& logger, const std::string& command, const std::string& rest) {
  if (command != "state") return false;
  std::istringstream in(rest);
  std::string what;
  in >> what;
  if (what == "clock") {
    clock_ = true;
    // Giving the command again drops a time set by a client and returns to the machine's time.
    offset_ = std::chrono::microseconds(0);
  } else if (what == "rdb") {
    std::string file, root;
    uint32_t markers = 0;
    in >> file >> root;
    // MARKERS is optional; a missing or unreadable number counts as 0.
    if (!(in >> markers)) markers = 0;
    if (file.empty() || root.empty() || root.front() != '/') throw ScriptError("state rdb FILE ROOT [MARKERS]");
    // The temporary closes the file again at once. This only proves that it can be opened, so that
    // a wrong path fails here and not at a later request.
    if (!OpenRdb(file).ok()) throw ScriptError("cannot open the reference database " + file);
    rdb_ = file;
    // Block paths are appended directly to the root, so it has to end in a slash: "/data" becomes
    // "/data/".
    dataRoot_ = root.back() == '/' ? root : root + "/";
    // The number of markers the file already holds; with 4, the next marker event gets index 5.
    markers_ = markers;
    infos_ = 0;
  } else if (what == "config") {
    std::string current, defaults;
    in >> current >> defaults;
    if (current.empty() || defaults.empty()) throw ScriptError("state config CURRENT DEFAULT");
    if (!isZipFile(current) || !isZipFile(defaults)) throw ScriptError("state config: both must be zip archives");
    // reconfigure() looks up uploaded archives in this tree and could find none without it.
    if (logger.ftpRoot().empty()) throw ScriptError("state config needs the FTP tree (--ftp-root)");
    currentConfig_ = current;
    defaultConfig_ = defaults;
  } else if (what == "disk") {
    uint32_t size = 0;
    // The upper bound is what the 16-bit size field in fillLevel() can hold. Zero is refused
    // because it stands for "off" and would be a divisor there.
    if (!(in >> size) || size == 0 || size > 0xFFFF) throw ScriptError("state disk GIB: 1 to 65535");
    // The fill level is summed from the blocks listed in the database.
    if (rdb_.empty()) throw ScriptError("state disk needs state rdb first");
    diskGiB_ = size;
  } else {
    throw ScriptError("state clock | rdb FILE ROOT [MARKERS] | config CURRENT DEFAULT | disk GIB");
  }
  return true;
}

// True means that an answer has been sent, refusals included; false means that nothing was sent.
// The size check also keeps size - kRequestHeader in the handlers from wrapping around.
bool SimLoggerState::answer(SimLogger& logger, const Exchange& exchange, const uint8_t* request, size_t size) {
  if (exchange.from != Script::kClientHandler || size < kRequestHeader) return false;
  Answer result;
  switch (exchange.requestId) {
    case kSetTime:
      if (!clock_) return false;
      result = setTime(logger, payloadOf(request, size));
      break;
    case kGetTime:
      if (!clock_) return false;
      result = getTime();
      break;
    case kSetEvent:
      if (rdb_.empty()) return false;
      result = setEvent(logger, payloadOf(request, size));
      break;
    case kRemoveData:
      if (rdb_.empty()) return false;
      result = deleteData(logger, request, size);
      break;
    case kReconfigure:
      if (currentConfig_.empty()) return false;
      result = reconfigure(logger, request, size);
      break;
    case kSetDefaultConfig:
      if (currentConfig_.empty()) return false;
      result = setDefaultConfig(logger);
      break;
    case kFillLevel:
      if (diskGiB_ == 0) return false;
      result = fillLevel();
      break;
    default:
      return false;
  }
  Step step;
  step.kind = result.ok ? Step::Kind::Ok : Step::Kind::Error;
  step.code = result.code;
  step.text = result.text;
  step.bytes = std::move(result.payload);
  logger.sendAnswer(exchange, step);
  return true;
}

uint64_t SimLoggerState::nowMicros() const {
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // If the machine's clock steps back after an early time was set, the sum can be negative;
  // without the clamp the unsigned result would be enormous.
  return static_cast<uint64_t>(std::max<int64_t>(0, (now + offset_).count()));
}

SimLoggerState::Answer SimLoggerState::setTime(SimLogger& logger, const std::vector<uint8_t>& payload) {
  QDPPayloadCursor in(payload);
  uint64_t seconds = 0;
  // Bytes left over are refused just like missing ones.
  if (!in.read(seconds) || in.remaining() != 0) return refuse(ERR_INVALID_LENGTH, "a time is 8 bytes");
  // A clock a logger can show: up to the year 9999.
  if (seconds > 253402300799) return refuse(ERR_PARAMETER_INVALID, "time " + std::to_string(seconds) + " out of range");
  const auto machine = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // Only the distance to the machine's clock is kept, so the time goes on running: set to 4000 s
  // when the machine shows 1000 s, the offset is 3000 s, and ten seconds later the logger shows
  // 4010 s.
  offset_ = std::chrono::seconds(seconds) - machine;
  logger.emit("STATE time " + std::to_string(seconds));
  return {};
}

SimLoggerState::Answer SimLoggerState::getTime() const {
  Answer answer;
  // Clients get whole seconds, with the fraction cut off; events keep the microseconds.
  appendUInt64(answer.payload, nowMicros() / 1000000);
  return answer;
}

// Index and id are worked out first, and the counters move only after the insert has succeeded, so
// a refused event uses up no number.
SimLoggerState::Answer SimLoggerState::setEvent(SimLogger& logger, const std::vector<uint8_t>& payload) {
  QDPPayloadCursor in(payload);
  uint8_t kind = 0;
  std::string text;
  if (!in.read(kind) || !in.readPrefixedText<1>(text) || in.remaining() != 0)
    return refuse(ERR_INVALID_LENGTH, "an event is its kind and a text behind a one-byte length");
  RdbEvent event;
  event.Type = static_cast<eventid_t>(kind);
  // Uses the logger's own clock, so a time set by a client also shifts the stamps of later events.
  event.EventTimeUTC = nowMicros();
  event.EventTimeZone = "UTC0";
  switch (kind) {
    case EVENT_MARKER:
      event.TypeIndex = static_cast<uint16_t>(markers_ + 1);
      break;
    case EVENT_MARKER_CLEAR:
      // The counter is reset below as well, so the first marker after a clear has index 1 again.
      event.TypeIndex = 0;
      break;
    case EVENT_INFO:
      event.TypeIndex = static_cast<uint16_t>(infos_ + 1);
      // Only info events store the text; for the marker kinds it appears just in the STATE line.
      event.Comment = text;
      break;
    default:
      return refuse(ERR_PARAMETER_INVALID, "event kind " + std::to_string(kind) + " cannot be set");
  }
  OpenRdb rdb(rdb_);
  uint64_t last = 0;
  if (!rdb.ok() || rdb.db().getMaxDataBaseEntryId(&last) != 0)
    return refuse(ERR_DEVICE_MALFUNCTION, "reference database unreadable");
  // With 41 as the highest id in the file, the new event becomes 42.
  event.DataBaseEntryId = last + 1;
  if (rdb.db().insert(event, false) != 0)
    return refuse(ERR_DEVICE_MALFUNCTION, "reference database not writable");
  if (kind == EVENT_MARKER) ++markers_;
  if (kind == EVENT_MARKER_CLEAR) markers_ = 0;
  if (kind == EVENT_INFO) ++infos_;
  logger.emit("STATE event " + std::to_string(kind) + " " + std::to_string(event.TypeIndex) + " " +
              std::to_string(event.DataBaseEntryId) + " " + text);
  return {};
}

// All spans are checked and collected before anything is deleted, so a bad span refuses the
// request with the database untouched.
SimLoggerState::Answer SimLoggerState::deleteData(SimLogger& logger, const uint8_t* request, size_t size) {
  const QDPRequestRmData parsed(request + kRequestHeader, size - kRequestHeader);
  if (!parsed.isValid()) return refuse(ERR_INVALID_LENGTH, "deletion request cannot be read");
  if (parsed.getDevice() != MD_DISK) return refuse(ERR_PARAMETER_NOT_AVAILABLE, "only the disk holds data");
  OpenRdb rdb(rdb_);
  uint64_t newest = 0;
  if (!rdb.ok() || rdb.db().getMaxDataBaseEntryId(&newest) != 0)
    return refuse(ERR_DEVICE_MALFUNCTION, "reference database unreadable");
  // Ids are stored as signed 64-bit numbers: a range reaches at most the newest id.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  if (parsed.getMode() == 0) {
    ranges.emplace_back(0, newest);
  } else if (parsed.getMode() == 1) {
    for (const rmSpan_t& span : parsed.getSpans()) {
      if (span.kind != 0) return refuse(ERR_PARAMETER_INVALID, "only id ranges can be deleted");
      if (span.start > span.end) return refuse(ERR_PARAMETER_INVALID, "reversed id range");
      // With 500 as the newest id, a span of 400 to 900 is cut to 400 to 500, and one of 600 to
      // 700 is skipped without an error.
      if (span.start <= newest) ranges.emplace_back(span.start, std::min(span.end, newest));
    }
  } else if (parsed.getMode() != 2) {
    return refuse(ERR_PARAMETER_INVALID, "deletion mode " + std::to_string(parsed.getMode()));
  }
  // Mode 2 deletes the filter data of the spans: this logger records no filter output.
  size_t deleted = 0;
  // Mode 2 arrives here with no ranges, so the loop does nothing and 0 deleted blocks are
  // reported.
  for (const auto& [first, last] : ranges) {
    RdbTraceBlockTbl blocks;
    // The blocks are read before their rows are removed, because the rows hold the file names
    // needed below.
    if (rdb.db().getTraceBlockTblById(first, last, blocks, {}) < 0 ||
        rdb.db().removeTraceBlockWithEventsById(first, last) < 0)
      return refuse(ERR_DEVICE_MALFUNCTION, "reference database not writable");
    for (const RdbTraceBlock& block : blocks) {
      if (const auto file = inFtpTree(logger.ftpRoot(), dataRoot_ + block.FilePath.str() + block.FileName)) {
        std::error_code ec;
        // A file that is already gone or cannot be removed does not fail the request; the error
        // code is dropped.
        fs::remove(*file, ec);
      }
    }
    // Counts the blocks found in the database, not the files removed.
    deleted += blocks.size();
  }
  logger.emit("STATE deleted " + std::to_string(deleted));
  return {};
}

SimLoggerState::Answer SimLoggerState::reconfigure(SimLogger& logger, const uint8_t* request, size_t size) {
  const QDPRequestReConfig parsed(request + kRequestHeader, size - kRequestHeader);
  if (!parsed.isValid()) return refuse(ERR_INVALID_LENGTH, "reconfiguration request cannot be read");
  if (parsed.getType() != 1) return refuse(ERR_PARAMETER_INVALID, "only zip archives configure this logger");
  const auto uploaded = inFtpTree(logger.ftpRoot(), parsed.getPath());
  std::error_code ec;
  // The overload with an error code makes a missing file a refusal instead of an exception.
  if (!uploaded || !fs::is_regular_file(*uploaded, ec))
    return refuse(ERR_FILE_NOT_FOUND, "no configuration archive " + parsed.getPath());
  if (!isZipFile(*uploaded)) return refuse(ERR_PARAMETER_INVALID, parsed.getPath() + " is not a zip archive");
  if (!replaceFile(*uploaded, currentConfig_)) return refuse(ERR_DEVICE_MALFUNCTION, "configuration not writable");
  // Comes last because the copy reads from the upload, and happens only when the request asks for
  // it.
  if (parsed.rm()) fs::remove(*uploaded, ec);
  logger.emit("STATE config " + parsed.getPath());
  return {};
}

SimLoggerState::Answer SimLoggerState::setDefaultConfig(SimLogger& logger) {
  // The default archive is copied, not moved, so it remains for later resets.
  if (!replaceFile(defaultConfig_, currentConfig_)) return refuse(ERR_DEVICE_MALFUNCTION, "configuration not writable");
  logger.emit("STATE config default");
  return {};
}

SimLoggerState::Answer SimLoggerState::fillLevel() {
  OpenRdb rdb(rdb_);
  RdbTraceBlockTbl blocks;
  if (!rdb.ok() || rdb.db().getTraceBlockTbl(blocks) < 0)
    return refuse(ERR_DEVICE_MALFUNCTION, "reference database unreadable");
  uint64_t bytes = 0;
  for (const RdbTraceBlock& block : blocks) bytes += block.DataFileSize;
  // kGiB is 64 bits wide, which keeps this product from overflowing. One byte stored on a 1 GiB
  // disk gives (100 + 2^30 - 1) / 2^30 = 1 percent below. Blocks adding up to more than the disk
  // are capped at 100.
  const uint64_t disk = diskGiB_ * kGiB;
  // The braces zero the entries of the other devices; only the disk is filled in.
  QDPResponseGetMemFillLevel::FillLevels levels{};
  levels[MD_DISK].sizeGBytes = static_cast<uint16_t>(diskGiB_);
  // Whole percent, rounded up: a disk with any data on it is not shown empty.
  levels[MD_DISK].level = static_cast<uint8_t>(std::min<uint64_t>(100, (bytes * 100 + disk - 1) / disk));
  const QDPResponseGetMemFillLevel response(levels);
  Answer answer;
  answer.payload = response.getPayloadBytes();
  return answer;
}

}  // namespace simlogger
