/*
 * Turns recorded messages into raw data files plus the events and names that the JSON side files
 * are built from. write sorts out each message, packs its event into pendingEvents_ and hands data
 * bytes to writeBytes. addFile then joins the pending events to the stream of the file's day
 * folder. When the folder changes, the current stream is finished and becomes the previous one,
 * whose side file waits until its successor has a name. finishStreams closes whatever is left, so
 * addFile must have been called for the last file before it.
 */
#include "formats/text/EsoTraceFile.h"

#include <cstdio>

#include "common/CommonFunc.h"
#include "common/FileNameComponent.h"
#include "common/FileSystem.h"
#include "common/Md5Digest.h"
#include "common/TextEncoding.h"
#include "common/TimeStampTexts.h"
#include "conversion/text/MessageCast.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/inputs/SerialDataTraceMessage.h"
#include "messages/system/MarkerMessage.h"
#include "messages/system/SystemMessage.h"

// Named, not anonymous: the library builds in unity mode.
namespace esotracefile {

// Protocol code of an EsoTrace source on a serial channel; on Ethernet it is ETHPROTO_ESOTRACE.
constexpr int32_t kSerialEsoTraceProtocol = 4;

// The logger's system texts about a source, in the order they are tested: "Connection lost"
// is part of "Connection lost (shutdown)", so the longer text goes first.
struct SourceText {
  const char* text;
  int32_t kind;
};
constexpr SourceText kSourceTexts[] = {
    {"connected", EsoTraceFile::kConnect},
    {"receive timed out", EsoTraceFile::kDisconnectTimeout},
    {"Connection lost (shutdown)", EsoTraceFile::kDisconnectShutdown},
    {"Connection lost", EsoTraceFile::kDisconnectError},
    {"stopping server", EsoTraceFile::kDisconnectDrop},
    {"removed", EsoTraceFile::kDisconnectEnd},
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }


// A number already as wide as asked stays whole, and the test also keeps the unsigned subtraction
// from wrapping. 7 with width 2 gives "07".
std::string zeroPadded(size_t number, int32_t width) {
  std::string text = std::to_string(number);
  if (static_cast<int32_t>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  return text;
}

// The bytes of one kept event: a head byte, then the fields it announces, each as a base-128
// number, low group first. Head: bits 0-3 the kind (kKindFollows: the kind follows, zigzag
// coded), bit 4 a size follows, bit 5 an id follows, bit 6 the time is that many µs before the
// event before, bit 7 the time is whole; otherwise it is that many µs after the event before.
constexpr uint8_t kKindMask = 0x0F;
constexpr uint8_t kKindFollows = 0x0F;
constexpr uint8_t kSizeFollows = 0x10;
constexpr uint8_t kIdFollows = 0x20;
constexpr uint8_t kTimeBack = 0x40;
constexpr uint8_t kTimeWhole = 0x80;
// Head, kind (5), time (10), size (5), id (5).
constexpr size_t kMaxEventBytes = 26;

// Seven bits go out per byte and the top bit says that more follow. 300 becomes AC 02: the low
// seven bits 2C with the top bit set, then 300 >> 7 = 2. Zero still takes one byte.
uint8_t* putVarint(uint8_t* p, uint64_t value) {
  while (value >= 0x80) {
    *p++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<uint8_t>(value);
  return p;
}

// Takes no end of buffer and stops at the first byte with a clear top bit, so it may only be
// pointed at bytes putVarint wrote. AC 02 reads as 0x2C + (2 << 7) = 300. Returns the position of
// the next field.
const uint8_t* getVarint(const uint8_t* p, uint64_t& value) {
  value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *p++;
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return p;
  }
}

uint64_t zigzag(int32_t value) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(value)) << 1) ^ (value < 0 ? UINT64_MAX : 0);
}

int32_t unzigzag(uint64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value >> 1) ^ ((value & 1) != 0 ? UINT32_MAX : 0));
}

}  // namespace esotracefile

// Example: a data event of 100 bytes coming 250 µs after the one before is stored as 11 FA 01 64:
// kind 1 with kSizeFollows, the step 250 in two bytes, the size. The fields must be written in the
// order kind, time, size, id, because decode reads them in that order.
void EsoTraceFile::EventList::push_back(const EventInfo& event) {
  using namespace esotracefile;
  // An event is never split over two blocks: with fewer than kMaxEventBytes left, the tail of the
  // block stays unused and a new one starts. The first event of a block must carry its whole time,
  // so the same flag decides both.
  const bool whole = blocks_.empty() || blocks_.back().used + kMaxEventBytes > kBlockBytes;
  // The new bytes are left uninitialized; used marks how far they may be read.
  if (whole) blocks_.push_back(Block{std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes), 0});
  Block& block = blocks_.back();
  // Written where it stays: bytes put together elsewhere were read back before they were all
  // stored.
  uint8_t* const start = block.bytes.get() + block.used;
  uint8_t* p = start + 1;
  uint8_t head = 0;
  if (event.kind >= 0 && event.kind < kKindFollows) {
    head = static_cast<uint8_t>(event.kind);
  } else {
    head = kKindFollows;
    p = putVarint(p, zigzag(event.kind));
  }
  // Time stamps may go backwards. After 1000 and 1250, a time of 1200 is stored as 50 with
  // kTimeBack, since the unsigned numbers cannot hold a negative step.
  uint64_t time = event.timeStamp;
  if (whole) {
    head |= kTimeWhole;
  } else if (time >= last_.timeStamp) {
    time -= last_.timeStamp;
  } else {
    head |= kTimeBack;
    time = last_.timeStamp - time;
  }
  p = putVarint(p, time);
  if (event.size != 0) {
    head |= kSizeFollows;
    p = putVarint(p, event.size);
  }
  if (event.id != 0) {
    head |= kIdFollows;
    p = putVarint(p, event.id);
  }
  *start = head;
  block.used = static_cast<size_t>(p - block.bytes.get());
  if (size_ == 0) first_ = event;
  // The next step is counted from this event, so last_ must match the last event stored in the
  // last block.
  last_ = event;
  ++size_;
}

// Blocks can be taken over unread because each starts with a whole time. Taking over last_ as well
// lets a later push_back go on in the moved last block with the right step. A partly filled block
// may end up in the middle, which reading handles through its used count.
void EsoTraceFile::EventList::append(EventList&& other) {
  if (other.size_ == 0) return;
  for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
  if (size_ == 0) first_ = other.first_;
  last_ = other.last_;
  size_ += other.size_;
  other.clear();
}

void EsoTraceFile::EventList::clear() {
  blocks_.clear();
  size_ = 0;
  first_ = EventInfo();
  last_ = EventInfo();
}

EsoTraceFile::EventList::const_iterator::const_iterator(const std::vector<Block>* blocks, size_t block)
    : blocks_(blocks), block_(block) {
  // The end position has no block to read; begin of an empty list is that same position.
  if (block_ < blocks_->size()) decode();
}

EsoTraceFile::EventList::const_iterator& EsoTraceFile::EventList::const_iterator::operator++() {
  at_ = next_;
  // Leaving the last block gives block_ equal to the number of blocks and at_ 0, exactly what
  // end() holds, so the loop's comparison stops there. No block is empty, so the first byte of the
  // next one is a head.
  if (at_ == (*blocks_)[block_].used) {
    ++block_;
    at_ = 0;
  }
  if (block_ < blocks_->size()) decode();
  return *this;
}

// Works on the event decoded before: current_.timeStamp is the base the step is added to or taken
// from. That is why reading only goes forward, one event at a time, and can start only at a
// block's beginning.
void EsoTraceFile::EventList::const_iterator::decode() {
  using namespace esotracefile;
  // Only push_back wrote these bytes: every field it announced is there.
  const uint8_t* const bytes = (*blocks_)[block_].bytes.get();
  const uint8_t* p = bytes + at_;
  const uint8_t head = *p++;
  uint64_t value = 0;
  if ((head & kKindMask) == kKindFollows) {
    p = getVarint(p, value);
    current_.kind = unzigzag(value);
  } else {
    current_.kind = head & kKindMask;
  }
  p = getVarint(p, value);
  if ((head & kTimeWhole) != 0) current_.timeStamp = value;
  else if ((head & kTimeBack) != 0) current_.timeStamp -= value;
  else current_.timeStamp += value;
  // A field that was not announced reads as 0, so the size or id of the event before must not
  // linger.
  value = 0;
  if ((head & kSizeFollows) != 0) p = getVarint(p, value);
  current_.size = static_cast<uint32_t>(value);
  value = 0;
  if ((head & kIdFollows) != 0) p = getVarint(p, value);
  current_.id = static_cast<uint32_t>(value);
  next_ = static_cast<size_t>(p - bytes);
}

const FormatInfo& EsoTraceFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension(kDataExtension);
    info.setId("ESO_TRACE");
    info.setBinary(true);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "Eso Trace Datei"}, {"en", "Eso Trace File"}});
    info.setSupportedChannels({CH_ETHERNET, CH_SERIAL});
    return info;
  }();
  return description;
}

EsoTraceFile::EsoTraceFile() {
  hasWrittenData_ = false;
  formatInfo_ = formatDescription();
  // System messages and markers are accepted beside the data records: they put no bytes into the
  // file but become events of the stream.
  acceptedMessageIds_ = {MSGID_ETHERNET_RX, MSGID_ETHERNET_TX, MSGID_SERIAL, MSGID_SYSTEMMESSAGE, MSGID_MARKER};
}

EsoTraceFile::~EsoTraceFile() { finishStreams(); }

// Everything is stored even when the result is false. The prefix is fixed here from the first
// channel, so channels added later do not change it. Channel "Eth1" and owner "Team A" give
// "[ESO_Eth1]_Team_A".
bool EsoTraceFile::init(const std::string& outputFolder, const std::string& vendor, const std::string& product,
                        const std::string& serialNumber, const std::string& version, const std::string& owner,
                        bool separatedTimeFormat, int32_t languageId, bool markerNumbersInFileNames) {
  languageId_ = languageId;
  markerNumbersInFileNames_ = markerNumbersInFileNames;
  outputFolder_ = outputFolder;
  appendPathSeparator(outputFolder_);
  // Channel names come from the logger's configuration in its code page, the owner from the
  // settings: each stays part of one name, whatever it holds.
  prefix_ = "[ESO_" +
            (channels_.empty() ? std::string() : fileNameComponent(ansiToUtf8(channels_.front().getNameText()))) +
            "]";
  if (!owner.empty()) {
    std::string name = fileNameComponent(owner);
    for (char& c : name)
      if (c == ' ') c = '_';
    prefix_ += "_" + name;
  }
  separatedTimeFormat_ = separatedTimeFormat;
  vendor_ = vendor;
  product_ = product;
  serialNumber_ = serialNumber;
  version_ = version;
  owner_ = owner;
  return !channels_.empty();
}

void EsoTraceFile::setUp(const ostrelin::EsoTraceSetup& setup) {
  init(setup.folder, setup.manufacturer, setup.deviceModelName, setup.serialNumber, setup.softwareVersion,
       setup.nameOfTester, setup.separatedTimeFormat, setup.languageId, setup.markerNumbersInFileNames);
}

void EsoTraceFile::setSource(const std::string& host, int32_t port) {
  sourceHost_ = host;
  sourcePort_ = port < 0 ? -1 : port;
}

// The last pending event tells the state: connect, data and marker mean connected, any disconnect
// kind means not. Data alone therefore counts as a connection, even if no connect text was seen.
bool EsoTraceFile::isConnected() const {
  return !pendingEvents_.empty() && pendingEvents_.back().kind >= kConnect && pendingEvents_.back().kind <= kMarker;
}

// The result depends on the events stored so far, so write calls this before it adds the new one.
// kNoEvent means the message leaves no trace in the stream. A marker without a connection ends
// that way, and so does a second disconnect in a row.
EsoTraceFile::EventInfo EsoTraceFile::classifyMessage(const MessageBase& message) const {
  EventInfo event;
  event.timeStamp = message.getTimeStamp();
  const uint16_t id = message.getMessageId();
  if (id == MSGID_MARKER) {
    const auto* marker = messageAs<MarkerMessage>(message);
    if (marker != nullptr && isConnected()) {
      event.kind = kMarker;
      event.id = marker->getMarkerNumber();
    }
    return event;
  }
  if (id == MSGID_SYSTEMMESSAGE) {
    const auto* system = messageAs<SystemMessage>(message);
    if (system == nullptr) return event;
    const std::string& text = system->getText();
    if (text.find(sourceHost_ + ":" + std::to_string(sourcePort_)) == std::string::npos) return event;
    // The first text found decides, and the search ends there even if its event is dropped.
    for (const esotracefile::SourceText& known : esotracefile::kSourceTexts) {
      if (text.find(known.text) == std::string::npos) continue;
      // A disconnect only ends a connection that is there.
      if (known.kind == kConnect || isConnected()) event.kind = known.kind;
      break;
    }
    return event;
  }
  // Only data records get here; write has already turned away those of another protocol.
  event.kind = kData;
  return event;
}

void EsoTraceFile::write(const MessageBase& message) {
  if (!isAcceptedMessage(message)) return;
  const uint8_t* data = nullptr;
  // Stays 0 for system messages and markers, so their events do not move the offsets in the side
  // file.
  size_t size = 0;
  const uint16_t id = message.getMessageId();
  if (id == MSGID_SERIAL) {
    const auto* serial = messageAs<SerialDataTraceMessage>(message);
    if (serial == nullptr || serial->getProtocol() != esotracefile::kSerialEsoTraceProtocol) {
      notifyInvalidMessage(message);
      return;
    }
    data = reinterpret_cast<const uint8_t*>(serial->getData().data());
    size = serial->getData().size();
  } else if (id == MSGID_ETHERNET_RX || id == MSGID_ETHERNET_TX) {
    const auto* ethernet = messageAs<EthernetTraceMessage, EthernetTraceMessage_RX, EthernetTraceMessage_TX>(message);
    if (ethernet == nullptr || ethernet->getProtocol() != ETHPROTO_ESOTRACE) {
      notifyInvalidMessage(message);
      return;
    }
    data = ethernet->getFrame().data();
    size = ethernet->getFrame().size();
  }

  EventInfo event = classifyMessage(message);
  if (event.kind == kNoEvent) return;
  event.size = static_cast<uint32_t>(size);
  pendingEvents_.push_back(event);
  lastTimeStamp_ = message.getTimeStamp();
  // Tested before hasWrittenData_ is set below, so a marker that is itself the first event is not
  // reported. The notice carries 16 bits of the number, the event keeps all 32.
  if (event.kind == kMarker && hasWrittenData_) notifyMarker(static_cast<uint16_t>(event.id));
  // The first kept event sets the start time, even a connect that brings no bytes.
  if (!hasWrittenData_) {
    firstTimeStamp_ = message.getTimeStamp();
    hasWrittenData_ = true;
  }
  if (event.kind == kData) writeBytes(data, size);
}

// Leaves pendingEvents_ empty, so isConnected starts afresh for the next file.
void EsoTraceFile::flushEvents() {
  currentStream_.events.append(std::move(pendingEvents_));
  currentStream_.end = lastTimeStamp_;
}

void EsoTraceFile::startNextStream() {
  StreamInfo next;
  next.start = firstTimeStamp_;
  next.end = firstTimeStamp_;
  // The link must be taken before the move below empties the stream, and after finishStream, as an
  // unfinished stream has no link. The old previousStream_ is overwritten, so its side file has to
  // be written by then.
  next.prevDataSet = getJsonLink(currentStream_);
  previousStream_ = std::move(currentStream_);
  currentStream_ = std::move(next);
}

void EsoTraceFile::addFile(const std::string& dayFolder, const std::string& path) {
  static const std::vector<uint32_t> kNoMarkers;
  const std::vector<uint32_t>& markers = markerSource_ != nullptr ? *markerSource_ : kNoMarkers;
  // A start of 0 means that no stream has begun yet.
  if (currentStream_.start == 0) {
    currentStream_.start = firstTimeStamp_;
    currentStream_.dataSetFolder = dayFolder;
    lastDataSetFolder_ = dayFolder;
    currentStream_.markers = markers;
    currentStream_.files.push_back(path);
  } else if (lastDataSetFolder_.find(dayFolder) == std::string::npos) {
    std::string folder = dayFolder;
    if (!folder.empty() && !esotracefile::isSeparator(folder.back())) folder += '/';
    // The order matters: finishing the current stream gives it the name that the previous stream's
    // side file links to. With day folders A, B and C, the first file of B finishes A, and the
    // first file of C finishes B and writes the side file of A.
    if (!currentStream_.events.empty()) finishStream();
    if (!previousStream_.events.empty()) writeJsonFile(previousStream_, getJsonLink(currentStream_));
    startNextStream();
    currentStream_.dataSetFolder = folder;
    currentStream_.markers = markers;
    currentStream_.files.push_back(path);
    lastDataSetFolder_ = folder;
  } else {
    currentStream_.markers.insert(currentStream_.markers.end(), markers.begin(), markers.end());
    currentStream_.files.push_back(path);
  }
  // The pending events belong to the file just handed over, so they join only once its stream has
  // been chosen.
  flushEvents();
}

std::string EsoTraceFile::zoneForNames() const {
  // The time helpers read an empty zone as the host's; the conversion means UTC by it.
  return timeZone_.empty() ? std::string("UTC0") : timeZone_;
}

std::string EsoTraceFile::namePattern() const {
  // Built from pieces: runs of "?" before "-" would read as trigraphs in a literal.
  std::string time;
  const auto add = [&time](size_t marks, const char* after) {
    time.append(marks, '?');
    time += after;
  };
  if (separatedTimeFormat_) {
    time = "[";
    add(4, "-");
    add(2, "-");
    add(2, "]_");
    add(2, ".");
    add(2, ".");
    add(2, "");
  } else {
    add(8, "_");
    add(6, "");
  }
  return time + "_" + time;
}

void EsoTraceFile::buildStreamNames(StreamInfo& stream) const {
  std::string times;
  if (stream.start != 0) {
    const std::string zone = zoneForNames();
    times = timestampToFileNameString(stream.start, separatedTimeFormat_, zone);
    // A stream whose start and end are the same shows that time once.
    if (stream.start < stream.end) {
      times += '_';
      times += timestampToFileNameString(stream.end, separatedTimeFormat_, zone);
    }
  }
  // Taken before the marker text is added, so the side file's name holds the times only.
  stream.jsonName = "JSON_" + times;
  if (markerNumbersInFileNames_ && !stream.markers.empty()) {
    // Markers 3, 4 and 7 give "_Marker_3_to_7", or "_Marker_3_bis_7" for languageId 0; a single
    // marker 3 gives "_Marker_3".
    times += "_Marker_" + std::to_string(stream.markers.front());
    if (stream.markers.size() > 1)
      times += (languageId_ != 0 ? "_to_" : "_bis_") + std::to_string(stream.markers.back());
    stream.markers.clear();
  }
  const std::string base = times.empty() ? prefix_ : prefix_ + "_" + times;
  std::string name = base;
  // The first folder with a name stays plain and the next ones get "_#2", "_#3" and so on. This
  // looks at the disk, so it must run before the stream's own folder is created.
  for (int k = 2; CommonFunc::pathExists(outputFolder_ + stream.dataSetFolder + name); ++k)
    name = base + "_#" + std::to_string(k);
  stream.streamFolder = name + "/";
}

bool EsoTraceFile::finishStream() {
  StreamInfo& stream = currentStream_;
  if (stream.files.empty()) return false;
  buildStreamNames(stream);
  const size_t count = stream.files.size();
  // The width comes from the count, not from the highest index: 10 files are numbered 00 to 09.
  if (count > 1) stream.digits = static_cast<int32_t>(std::to_string(count).size());
  const std::string folder = outputFolder_ + stream.dataSetFolder + stream.streamFolder;
  CommonFunc::createDirectories(folder);
  for (size_t i = 0; i < count; ++i) {
    std::string& path = stream.files[i];
    size_t nameStart = path.find_last_of("/\\");
    if (nameStart == std::string::npos) continue;
    // Searched from the last separator on, so that a folder containing the prefix is not taken for
    // the file name.
    const size_t found = path.find(prefix_, nameStart);
    if (found == std::string::npos || found + prefix_.size() + 1 >= path.size()) continue;
    // The time part of the final name: after the prefix and its "_", up to the extension.
    const size_t keptStart = found + prefix_.size() + 1;
    size_t keptEnd = path.find(kDataExtension, keptStart);
    if (keptEnd == std::string::npos) keptEnd = path.size();
    std::string moved = folder + path.substr(keptStart, keptEnd - keptStart);
    if (count > 1) {
      moved += '_';
      moved += esotracefile::zeroPadded(i, stream.digits);
    }
    moved += kDataExtension;
    // A file that cannot be moved keeps its old path in the list, so the digest below still finds
    // its bytes.
    if (std::rename(path.c_str(), moved.c_str()) != 0) continue;
    if (outputNames_ != nullptr) {
      outputNames_->erase(path);
      outputNames_->insert(moved);
    }
    path = moved;
  }
  uint64_t size = 0;
  for (const EventInfo& event : stream.events) size += event.size;
  // A stream of events without data keeps an empty digest.
  if (size > 0) stream.md5 = md5OfFiles(stream.files);
  return true;
}

// The probe's times only need to be nonzero and ascending, so that the folder name gets both a
// start and an end. Nothing is created.
std::string EsoTraceFile::getLongestOutputPath(const std::string& dayFolder) const {
  StreamInfo probe;
  probe.start = 1;
  probe.end = 2;
  probe.dataSetFolder = dayFolder;
  buildStreamNames(probe);
  // One separator more than the name needs, as the limit has always been measured.
  return outputFolder_ + dayFolder + probe.streamFolder + "/" + namePattern() + kDataExtension;
}

void EsoTraceFile::finishStreams() {
  if (finished_) return;
  // Set before the work, so that the destructor's call after an explicit one does nothing.
  finished_ = true;
  if (!currentStream_.events.empty() || !pendingEvents_.empty()) {
    flushEvents();
    finishStream();
  }
  // writeJsonFile empties a stream's events, so a stream that still has some is one whose side
  // file is due. The previous one comes after finishStream above, which gives the current stream
  // the name to link to.
  if (!previousStream_.events.empty()) {
    currentStream_.prevDataSet = getJsonLink(previousStream_);
    writeJsonFile(previousStream_, getJsonLink(currentStream_));
  }
  if (!currentStream_.events.empty()) writeJsonFile(currentStream_, std::string());
  pendingEvents_.clear();
}

std::string EsoTraceFile::md5OfFiles(const std::vector<std::string>& paths) {
  Md5Digest digest;
  std::vector<char> block(1 << 20);
  for (const std::string& path : paths) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) digest.update(block.data(), got);
    // fread returns 0 both at the end and on an error, so the error flag is read before the file
    // is closed. A digest over part of the bytes would look like a valid one, hence the empty
    // result.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return {};
  }
  return digest.finish();
}
