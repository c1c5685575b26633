/*
 * Turns the caller's structs into a stream of containers in a temporary file, and renames that
 * file to the target once everything is written. writeObject checks an object against the layout
 * table and gives its stored form to appendBytes, which fills the open container; submitContainer
 * hands a full one to the pipeline, and writeOldest appends compressed ones at filePosition_. The
 * header at offset 0 is written by create and again by flush and close, after drain has emptied
 * the pipeline, because its sizes count only written containers. A failure sets failed_ and ends
 * the file; a refusal leaves it usable.
 */
#include "platform/blf/BlfFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <limits>
#include <string>
#include <thread>

#include "platform/blf/BlfBytes.h"
#include "platform/blf/ContainerPipeline.h"

namespace blf {

namespace layout {

// Where a type's variable data lies in the caller's struct and in the file. Objects without
// variable data are stored as their struct lies (pointerOffset 0).
struct ObjectLayout {
  uint32_t type;
  // 1 for structs that begin with ObjectHeader, 2 for those with ObjectHeader2; writeObject also
  // derives the expected headerSize from it.
  uint16_t headerVersion;
  // The least objectSize a caller may state, not the size stored in the file.
  uint32_t structSize;
  uint32_t pointerOffset;  // 0: no variable data
  uint32_t lengthOffset;   // the field that counts the bytes at the pointer
  uint8_t lengthWidth;     // 2 or 4
  // Equal to pointerOffset when the slot is dropped, larger when the slot is stored, smaller when
  // bytes before the slot are left out too.
  uint32_t fileFixedSize;  // bytes of the struct stored before the data
};

// Takes the header version from the type of the struct's header member, so a table entry cannot
// disagree with its struct.
template <class Object>
constexpr ObjectLayout fixed(uint32_t type) {
  return {type, std::is_same_v<decltype(Object::header), ObjectHeader> ? uint16_t{1} : uint16_t{2},
          sizeof(Object), 0, 0, 0, sizeof(Object)};
}

// The pointer slot is not stored: the data follows the fixed fields, except in Ethernet
// frames, whose stored form keeps the slot as 8 reserved bytes before the payload, and in
// receive errors, whose last 4 bytes before the slot only align it.
constexpr ObjectLayout kLayouts[] = {
    fixed<CanMessage>(kCanMessage),
    fixed<CanErrorFrame>(kCanError),
    fixed<LinCrcError>(kLinCrcError),
    fixed<LinReceiveError>(kLinReceiveError),
    fixed<LinWakeup>(kLinWakeup),
    fixed<MostControl>(kMostControl),
    fixed<MostLightLock>(kMostLightLock),
    {kMostPacket2, 2, sizeof(MostPacket2), offsetof(MostPacket2, data), offsetof(MostPacket2, dataLength), 4,
     offsetof(MostPacket2, data)},
    fixed<MostGeneralRegister>(kMostGeneralRegister),
    fixed<FlexRayStatus>(kFlexRayStatus),
    fixed<FlexRayReceiveMessage>(kFlexRayReceiveMessage),
    fixed<LinMessage2>(kLinMessage2),
    fixed<FlexRayReceiveMessageEx>(kFlexRayReceiveMessageEx),
    {kEthernetFrame, 1, sizeof(EthernetFrame), offsetof(EthernetFrame, payload),
     offsetof(EthernetFrame, payloadLength), 2, sizeof(EthernetFrame)},
    fixed<CanErrorFrameExt>(kCanErrorExt),
    {kMost150Message, 2, sizeof(Most150Message), offsetof(Most150Message, data),
     offsetof(Most150Message, dataLength), 4, offsetof(Most150Message, data)},
    {kMost150Packet, 2, sizeof(Most150Packet), offsetof(Most150Packet, data), offsetof(Most150Packet, dataLength),
     4, offsetof(Most150Packet, data)},
    {kMostEthernetPacket, 2, sizeof(MostEthernetPacket), offsetof(MostEthernetPacket, data),
     offsetof(MostEthernetPacket, dataLength), 4, offsetof(MostEthernetPacket, data)},
    {kMost150MessageFragment, 2, sizeof(Most150Fragment), offsetof(Most150Fragment, firstData),
     offsetof(Most150Fragment, firstDataLength), 4, offsetof(Most150Fragment, firstData)},
    {kMost150PacketFragment, 2, sizeof(Most150Fragment), offsetof(Most150Fragment, firstData),
     offsetof(Most150Fragment, firstDataLength), 4, offsetof(Most150Fragment, firstData)},
    {kMostEthernetPacketFragment, 2, sizeof(MostEthernetPacketFragment),
     offsetof(MostEthernetPacketFragment, firstData), offsetof(MostEthernetPacketFragment, firstDataLength), 4,
     offsetof(MostEthernetPacketFragment, firstData)},
    fixed<MostSystemEvent>(kMostSystemEvent),
    {kMost150AllocationTable, 2, sizeof(Most150AllocationTable), offsetof(Most150AllocationTable, table),
     offsetof(Most150AllocationTable, length), 2, offsetof(Most150AllocationTable, table)},
    fixed<CanMessage2>(kCanMessage2),
    fixed<CanFdMessage>(kCanFdMessage),
    fixed<CanFdMessage64>(kCanFdMessage64),
    {kEthernetReceiveError, 1, sizeof(EthernetReceiveError), offsetof(EthernetReceiveError, frameData),
     offsetof(EthernetReceiveError, frameDataLength), 2, offsetof(EthernetReceiveError, reserved2)},
    fixed<EthernetStatus>(kEthernetStatus),
    fixed<CanFdError64>(kCanFdError64),
    fixed<EthernetStatistic>(kEthernetStatistic),
};

// Size of the stack buffer into which writeObject copies fileFixedSize bytes; a larger struct in
// kLayouts needs a larger value here.
constexpr size_t kMaxStructSize = 512;

const ObjectLayout* find(uint32_t type) {
  for (const ObjectLayout& layout : kLayouts) {
    if (layout.type == type) return &layout;
  }
  return nullptr;
}

using bytes::putLe16;
using bytes::putLe32;
using bytes::putLe64;

// Fills 16 bytes, with the day of the week between month and day.
void putTime(uint8_t* at, const SystemTime& t) {
  const uint16_t fields[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
  for (int i = 0; i < 8; ++i) putLe16(at + 2 * i, fields[i]);
}

}  // namespace layout

namespace writer {

// hardware_concurrency may return 0 when the count is unknown, which gives one thread here; 2
// processors give 2, and 16 give 4.
unsigned defaultThreads() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : std::min(processors, BlfFileWriter::kDefaultCompressionThreads);
}

}  // namespace writer

BlfFileWriter::BlfFileWriter(std::string target, platform::FileSyncAhead::Syncs syncs)
    : target_(std::move(target)), compressionThreads_(writer::defaultThreads()), syncAhead_(std::move(syncs)) {}

// close leaves fd_ at -1, so only a writer that was never closed loses its temporary file here.
BlfFileWriter::~BlfFileWriter() {
  if (fd_ >= 0) removeTemporary();
}

std::unique_ptr<BlfFileWriter> BlfFileWriter::create(const std::string& target, std::string& error,
                                                     platform::FileSyncAhead::Syncs syncs) {
  std::unique_ptr<BlfFileWriter> writer(new BlfFileWriter(target, std::move(syncs)));
  // The temporary lies in the target's folder, so the rename in close stays within one file
  // system. mkostemp replaces the X characters in this very string.
  writer->tempPath_ = target + ".XXXXXX";
  writer->fd_ = ::mkostemp(writer->tempPath_.data(), O_CLOEXEC);
  if (writer->fd_ < 0) {
    // Saved first, since the calls that follow may change errno. Clearing tempPath_ makes the
    // message name the target, as no temporary exists.
    const int saved = errno;
    writer->tempPath_.clear();
    writer->fail("creating", saved);
    error = writer->error_;
    return nullptr;
  }
  // mkostemp makes the file private; an output file gets the usual mode.
  if (::fchmod(writer->fd_, 0644) != 0 || !writer->writeHeader()) {
    if (!writer->failed_) writer->fail("creating", errno);
    error = writer->error_;
    return nullptr;
  }
  // Set only after the header is out: from here on it is the offset at which the next container
  // goes.
  writer->filePosition_ = kFileHeaderSize;
  return writer;
}

bool BlfFileWriter::fail(const std::string& what, int error) {
  return fail(what + " \"" + (tempPath_.empty() ? target_ : tempPath_) + "\": " + std::strerror(error));
}

// Keeps the first message, as later failures are often just its consequences. Returns false so
// that callers can return the call itself.
bool BlfFileWriter::fail(const std::string& what) {
  if (!failed_) {
    failed_ = true;
    error_ = "blf: " + what;
  }
  return false;
}

// Leaves failed_ alone, so the next valid call succeeds; error() shows this text only while the
// file has not failed.
bool BlfFileWriter::refuse(std::string why) {
  refusal_ = "blf: " + why;
  return false;
}

void BlfFileWriter::removeTemporary() {
  // The descriptor may be syncing on the sync-ahead's thread.
  syncAhead_.settle();
  ::close(fd_);
  fd_ = -1;
  ::unlink(tempPath_.c_str());
}

// Changes only the member; the file gets the values with the next header, from flush or close.
bool BlfFileWriter::setApplication(uint8_t id, uint8_t major, uint8_t minor, uint8_t build) {
  if (failed_) return false;
  application_[0] = id;
  application_[1] = major;
  application_[2] = minor;
  application_[3] = build;
  return true;
}

// Read when a container is submitted, so a new level also covers the objects already gathered in
// the open container.
bool BlfFileWriter::setCompressionLevel(uint32_t level) {
  if (failed_) return false;
  if (level > 9) return refuse("compression level " + std::to_string(level) + " is not 0 to 9");
  compressionLevel_ = level;
  return true;
}

bool BlfFileWriter::setCompressionThreads(unsigned threads) {
  if (failed_) return false;
  if (threads == 0 || threads > kMaxCompressionThreads)
    return refuse("compression threads " + std::to_string(threads) + " are not 1 to " +
                  std::to_string(kMaxCompressionThreads));
  // The first container creates the pipeline with its thread count fixed. A flush keeps the
  // pipeline, so the count stays fixed after one as well.
  if (pipeline_) return refuse("compression threads are set before the first object");
  compressionThreads_ = threads;
  return true;
}

bool BlfFileWriter::setMeasurementStart(const SystemTime& start) {
  if (failed_) return false;
  start_ = start;
  startSet_ = true;
  return true;
}

// Every refusal comes before the first byte is appended, so a refused object leaves the stream,
// the count and the end time as they were.
bool BlfFileWriter::writeObject(const ObjectHeaderBase& object) {
  if (failed_) return false;
  // The caller's object, not the file, is wrong: the file goes on without it.
  if (object.signature != kObjectSignature) return refuse("object without the LOBJ signature");
  const layout::ObjectLayout* lay = layout::find(object.objectType);
  auto type = [&object] { return "object type " + std::to_string(object.objectType); };
  if (lay == nullptr) return refuse(type() + " is not known");
  if (object.headerVersion != lay->headerVersion ||
      object.headerSize != (lay->headerVersion == 1 ? sizeof(ObjectHeader) : sizeof(ObjectHeader2))) {
    return refuse(type() + " needs header version " + std::to_string(lay->headerVersion));
  }
  if (object.objectSize < lay->structSize) {
    return refuse(type() + " is " + std::to_string(lay->structSize) + " bytes, not " +
                  std::to_string(object.objectSize));
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(&object);
  uint64_t dataLength = 0;
  const uint8_t* data = nullptr;
  if (lay->pointerOffset != 0) {
    if (lay->lengthWidth == 2) {
      uint16_t length;
      std::memcpy(&length, bytes + lay->lengthOffset, sizeof length);
      dataLength = length;
    } else {
      uint32_t length;
      std::memcpy(&length, bytes + lay->lengthOffset, sizeof length);
      dataLength = length;
    }
    std::memcpy(&data, bytes + lay->pointerOffset, sizeof data);
    // A null pointer with length 0 is accepted: appendBytes then copies nothing.
    if (dataLength != 0 && data == nullptr) return refuse(type() + " has data but no buffer");
  }
  const uint64_t fileSize = lay->fileFixedSize + dataLength;

  uint8_t fixedPart[layout::kMaxStructSize];
  static_assert(sizeof(FlexRayReceiveMessageEx) <= layout::kMaxStructSize);
  std::memcpy(fixedPart, bytes, lay->fileFixedSize);
  layout::putLe32(fixedPart + offsetof(ObjectHeaderBase, objectSize), static_cast<uint32_t>(fileSize));
  // Where the slot is stored, as in Ethernet frames, it holds the caller's memory address; zeroing
  // it keeps the file independent of the run.
  if (lay->pointerOffset != 0 && lay->pointerOffset < lay->fileFixedSize) {
    std::memset(fixedPart + lay->pointerOffset, 0, sizeof(void*));
  }

  // Objects of both header versions are read through ObjectHeader, which relies on flags and
  // timeStamp having the same offsets in ObjectHeader2.
  const auto& header = reinterpret_cast<const ObjectHeader&>(object);
  // Nanoseconds per tick: a timeStamp of 5 in ten-microsecond units is 50000 ns. With any other
  // flags value the object is still written but does not count towards the end time.
  const uint64_t unit = header.flags == kTimeTenMicroseconds ? 10000 : header.flags == kTimeOneNanosecond ? 1 : 0;
  if (unit != 0) {
    // Dividing the limit first detects an overflow before it happens; such a time becomes the
    // largest value instead of wrapping to a small one.
    const uint64_t timeNs =
        header.timeStamp > std::numeric_limits<uint64_t>::max() / unit ? std::numeric_limits<uint64_t>::max()
                                                                        : header.timeStamp * unit;
    // Keeps the maximum, because objects may arrive out of time order. anyTime_ tells a real time
    // of 0 from no time at all.
    if (!anyTime_ || timeNs > lastTimeNs_) lastTimeNs_ = timeNs;
    anyTime_ = true;
  }

  static const uint8_t kZeros[4] = {};
  // The padding is the remainder itself, not a fill to a multiple of 4: 50 bytes get 2 zeros and
  // end at 52, but 49 bytes get 1 and end at 50.
  if (!appendBytes(fixedPart, lay->fileFixedSize) || !appendBytes(data, dataLength) ||
      !appendBytes(kZeros, fileSize % 4)) {
    return false;
  }
  ++objectCount_;
  return true;
}

// Splits the bytes wherever a container fills up, even inside a header field. A container is
// opened only when there is a byte for it, so no empty one is ever submitted.
bool BlfFileWriter::appendBytes(const uint8_t* data, size_t count) {
  while (count > 0) {
    if (open_ == nullptr && !openContainer()) return false;
    const size_t take = std::min<size_t>(count, kContainerSize - used_);
    std::memcpy(open_->raw.data() + used_, data, take);
    used_ += take;
    data += take;
    count -= take;
    // Submitted as soon as it is full, so an open container always has room and take is never 0.
    if (used_ == kContainerSize && !submitContainer()) return false;
  }
  return true;
}

bool BlfFileWriter::openContainer() {
  if (!pipeline_) {
    // One thread compresses on the caller; workers keep two containers each in flight.
    const unsigned workers = compressionThreads_ > 1 ? compressionThreads_ : 0;
    // 1 thread gives one slot and no workers, 2 threads give 4 slots, 4 give 8, and 16 are still
    // held to 8.
    const size_t slots = workers == 0 ? 1 : std::min<size_t>(kContainersInFlight, 2 * workers);
    pipeline_ = std::make_unique<ContainerPipeline>(workers, slots);
  }
  // Slots free up only when the oldest container is written, so a slow compression makes the
  // caller wait here and memory stays bounded.
  while (!pipeline_->hasFreeSlot()) {
    if (!writeOldest(true)) return false;
  }
  open_ = &pipeline_->current();
  used_ = 0;
  return true;
}

bool BlfFileWriter::submitContainer() {
  // Set before submit, after which a worker may be using the container; writeOldest reads it back
  // for the uncompressed size.
  open_->rawSize = used_;
  const uint64_t number = submitted_++;
  uint64_t estimate = kContainerHeaderSize + used_;
  // The same remainder padding as for objects: 5 bytes in the container make 37 with its header,
  // and 38 with 1 byte of padding.
  estimate += estimate % 4;
  estimates_[number % kContainersInFlight] = estimate;
  unsettledBytes_ += estimate;
  // The container kContainersInFlight back is written: no more slots than that are in flight.
  while (submitted_ - settled_ > kContainersInFlight) settleOldest();
  pipeline_->submit(compressionLevel_);
  open_ = nullptr;
  used_ = 0;
  // Whatever is compressed already goes to the file now, in order.
  while (pipeline_->oldest(false) != nullptr) {
    if (!writeOldest(false)) return false;
  }
  return true;
}

bool BlfFileWriter::writeOldest(bool wait) {
  Container* container = pipeline_->oldest(wait);
  // Nothing to write is no error, which lets the loops in the callers go on.
  if (container == nullptr) return !failed_;
  if (!container->error.empty()) return fail("compressing for \"" + tempPath_ + "\": " + container->error);
  if (!writeAll(container->stored.data(), container->storedSize, filePosition_)) return false;
  // Advanced only after a successful write, so the sizes in a later header cover just what reached
  // the file.
  filePosition_ += container->storedSize;
  uncompressedSize_ += kContainerHeaderSize + container->rawSize;
  storedSizes_[written_++ % kContainersInFlight] = container->storedSize;
  // Comes last, since the slot may be filled again once released and the lines above still read
  // from it.
  pipeline_->release();
  return true;
}

bool BlfFileWriter::drain() {
  if (failed_) return false;
  // A partly filled container is closed off here and the next object starts a new one, so where
  // flushes fall changes the bytes of the file.
  if (used_ > 0 && !submitContainer()) return false;
  // Without any object there is no pipeline, and the file consists of the header alone.
  while (pipeline_ && pipeline_->inFlight() > 0) {
    if (!writeOldest(true)) return false;
  }
  while (settled_ < submitted_) settleOldest();
  return true;
}

void BlfFileWriter::settleOldest() {
  const size_t at = settled_++ % kContainersInFlight;
  unsettledBytes_ -= estimates_[at];
  settledBytes_ += storedSizes_[at];
}

bool BlfFileWriter::writeAll(const uint8_t* data, size_t count, uint64_t offset) {
  if (const int error = writes_.write(fd_, data, count, offset); error != 0) return fail("writing", error);
  // Containers only append; the header patched at offset 0 is left to the sync at close.
  syncAhead_.grew(fd_, offset + count);
  return true;
}

SystemTime BlfFileWriter::addNanoseconds(const SystemTime& start, uint64_t nanoseconds) {
  // Days since 1970-01-01 of a proleptic Gregorian date, and back (era-based arithmetic).
  auto daysFromCivil = [](int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so that a leap day is the last day of its year. 2024-02-29
    // becomes year 2023, era 5, yoe 23, doy 365, doe 8765, and 19782 days.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  const int64_t days = daysFromCivil(start.year, start.month, start.day);
  const uint64_t startMs = static_cast<uint64_t>(days) * 86400000ULL + start.hour * 3600000ULL +
                           start.minute * 60000ULL + start.second * 1000ULL + start.milliseconds;
  // Fractions of a millisecond are cut off: 1999999 ns add 1 ms. Even the largest offset adds only
  // about 584 years, far from overflowing the sum.
  const uint64_t totalMs = startMs + nanoseconds / 1000000ULL;
  int64_t z = static_cast<int64_t>(totalMs / 86400000ULL);
  const uint64_t msOfDay = totalMs % 86400000ULL;
  SystemTime end;
  end.dayOfWeek = static_cast<uint16_t>((z + 4) % 7);  // 1970-01-01 was a Thursday
  z += 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing: doe 8765 gives (8765 - 6) / 365 = 23, where a plain
  // division would give 24.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month number from March as 0: doy 365 gives mp 11, then day 365 - 337 + 1 = 29 and month 2,
  // which moves the year back up to 2024.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  end.year = static_cast<uint16_t>(y);
  end.month = static_cast<uint16_t>(m);
  end.day = static_cast<uint16_t>(d);
  end.hour = static_cast<uint16_t>(msOfDay / 3600000);
  end.minute = static_cast<uint16_t>(msOfDay / 60000 % 60);
  end.second = static_cast<uint16_t>(msOfDay / 1000 % 60);
  end.milliseconds = static_cast<uint16_t>(msOfDay % 1000);
  return end;
}

void BlfFileWriter::encodeHeader(const FileStatistics& statistics, uint8_t* out) {
  // Clears all 144 bytes first, so out must hold that many; fields not set below, and both times
  // when there is no start, stay zero.
  std::memset(out, 0, kFileHeaderSize);
  std::memcpy(out, "LOGG", 4);
  layout::putLe32(out + 4, kFileHeaderSize);
  std::memcpy(out + 8, statistics.application, 4);
  // Version of this library's file layout.
  out[12] = 4;
  out[13] = 1;
  out[14] = 0;
  out[15] = 0;
  layout::putLe64(out + 16, statistics.fileSize);
  layout::putLe64(out + 24, statistics.uncompressedSize);
  layout::putLe32(out + 32, static_cast<uint32_t>(std::min<uint64_t>(statistics.objectCount, 0xFFFFFFFFu)));
  if (statistics.hasStart) {
    layout::putTime(out + 40, statistics.start);
    layout::putTime(out + 56, statistics.end);
  }
}

bool BlfFileWriter::writeHeader() {
  FileStatistics statistics;
  std::memcpy(statistics.application, application_, 4);
  // create calls this while filePosition_ is still 0; the header's own size is then the right file
  // size.
  statistics.fileSize = std::max<uint64_t>(filePosition_, kFileHeaderSize);
  statistics.uncompressedSize = uncompressedSize_;
  statistics.objectCount = objectCount_;
  statistics.hasStart = startSet_;
  statistics.start = start_;
  // Object times are offsets from the start. Without a timed object the end equals the start.
  statistics.end = anyTime_ ? addNanoseconds(start_, lastTimeNs_) : start_;
  uint8_t h[kFileHeaderSize];
  encodeHeader(statistics, h);
  return writeAll(h, sizeof h, 0);
}

// The header goes last because objectCount_ already includes objects still in the pipeline, while
// the sizes do not. Nothing is synced or renamed here.
bool BlfFileWriter::flush() {
  if (failed_) return false;
  return drain() && writeHeader();
}

bool BlfFileWriter::close() {
  // A second call returns false even after a successful first one, and touches nothing.
  if (closed_) return false;
  closed_ = true;
  if (!failed_ && drain() && writeHeader()) {
    // A sync made while the file grew reports its failure only once: it fails the file as the
    // final sync would.
    if (const int error = syncAhead_.settle(); error != 0) fail("syncing", error);
    // The sync makes a disk that fills up only on write-back report here, before the rename.
    if (!failed_ && ::fsync(fd_) != 0) fail("syncing", errno);
  }
  // After a failure the descriptor may still be syncing on the sync-ahead's thread.
  syncAhead_.settle();
  // Workers still compressing after a failure stop here; what they held is dropped.
  pipeline_.reset();
  // It pointed into the pipeline just destroyed.
  open_ = nullptr;
  const int fd = fd_;
  // Cleared before the close, so the destructor does not close the descriptor again even if this
  // close fails.
  fd_ = -1;
  if (::close(fd) != 0) fail("closing", errno);
  // Reached with failed_ unset only when writing, syncing and closing all succeeded; rename then
  // replaces an existing target in one step, so readers see the old file or the complete new one.
  if (!failed_ && ::rename(tempPath_.c_str(), target_.c_str()) != 0) fail("renaming to \"" + target_ + "\"", errno);
  if (failed_) {
    ::unlink(tempPath_.c_str());
    return false;
  }
  // Without the folder's sync the name might not outlast a crash: the file goes as after any
  // other failure.
  std::string folder;
  if (const int error = syncAhead_.syncFolderOf(target_, &folder); error != 0) {
    fail("syncing folder \"" + folder + "\" of \"" + target_ + "\": " + std::strerror(error));
    ::unlink(target_.c_str());
  }
  return !failed_;
}

}  // namespace blf
