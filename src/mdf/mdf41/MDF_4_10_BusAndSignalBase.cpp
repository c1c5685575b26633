/*
 * Places markers and data groups in the file and keeps the chain of links between them. While the
 * file is open each marker event is appended through blockStream and the event before it is
 * patched to point to it. At close writeHeader runs first: it replaces the whole header block and
 * leaves nextBlockPosition_ behind what it wrote. writeDGBlocks then starts at that position and
 * fills in the data-group link, so the two cannot change places.
 */
#include "mdf/mdf41/MDF_4_10_BusAndSignalBase.h"

#include "mdf/mdf41/MDF41Texts.h"
#include "mdf/v4_10/FHBLOCK.h"
#include "mdf/v4_10/HeaderSection.h"
#include "mdf/v4_10/MDBLOCK.h"
#include "messages/system/MarkerMessage.h"


namespace mdf41 {
namespace busandsignal {

constexpr uint8_t kExternalTimeSource = 10;
constexpr uint64_t kIdLength = 64;
constexpr uint64_t kHdLength = 104;
// Block header bytes (also where a block's first link starts).
constexpr uint64_t kTextHeader = 24;
constexpr uint64_t kFhLength = 56;

} // namespace busandsignal
} // namespace mdf41

MDF_4_10_BusAndSignalBase::MDF_4_10_BusAndSignalBase() { initFileSize(); }

MDF_4_10_BusAndSignalBase::~MDF_4_10_BusAndSignalBase() { deleteManagers(); }

void MDF_4_10_BusAndSignalBase::initFileSize() {
  using namespace mdf41::busandsignal;
  // Fixed parts that a file with message data has; the 1 after each text counts its closing zero
  // byte, and padding is left out.
  fileSize_ = kIdLength + kHdLength + kTextHeader + headerCommentText().size() + 1 + kFhLength + kTextHeader +
              mdf41::createFileHistoryComment().size() + 1;
}

void MDF_4_10_BusAndSignalBase::deleteManagers() {
  managers_.clear();
  // The recent entries hold plain pointers into managers_, so they must be emptied with it or
  // findManager would return destroyed managers.
  recentManagers_.fill({});
}

bool MDF_4_10_BusAndSignalBase::open(const std::string& path) {
  if (isOpen()) {
    // The open file's records are in it already and its managers link them at close: it goes
    // on as it is, and the base refuses the second open.
    return MDF_4_10_FileBase::open(path);
  }
  initFileSize();
  deleteManagers();
  return MDF_4_10_FileBase::open(path);
}

void MDF_4_10_BusAndSignalBase::setFirstTimeStamp(uint64_t timeStampUs) {
  firstTimeStamp_ = timeStampUs;
  lastTimeStamp_ = timeStampUs;
  // Set before the hook runs, so a getRelativeTime call from onStartTimeSet uses this start
  // instead of setting it again.
  hasWrittenData_ = true;
  onStartTimeSet();
}

void MDF_4_10_BusAndSignalBase::addMarker(const MarkerMessage& marker) {
  // The start first: the event carries its time after the start.
  if (!hasWrittenData_) {
    setFirstTimeStamp(marker.getTimeStamp());
  }
  // With the start at 1,000,000 and the marker at 1,000,250 microseconds, the event carries
  // 250,000 nanoseconds.
  MDFMsgEVBlock event(marker, getRelativeTime(marker.getTimeStamp()));
  fileSize_ += event.getTotalLength();
  writeMarker(event);
  notifyMarker(marker.getMarkerNumber());
  lastTimeStamp_ = marker.getTimeStamp();
}

void MDF_4_10_BusAndSignalBase::writeMarker(MDFMsgEVBlock& event) {
  std::ostream& out = blockStream();
  const std::streamoff end = out.tellp();
  if (end < 0) {
    // Nothing open, or the file failed already (which close reports).
    return;
  }
  // The position counts bytes still waiting in the writer. An end at 1005 gets three bytes of
  // padding, and the event starts at 1008.
  uint64_t position = static_cast<uint64_t>(end);
  const uint8_t gap = mdf_v4_10::calcPadding(position);
  mdf_v4_10::writePadding(out, gap);
  position += gap;
  int64_t cursor = static_cast<int64_t>(position);
  event.calcFilePositions(cursor, true);
  out << event;
  if (markerCount_ == 0) {
    firstMarkerPosition_ = position;
  } else {
    // The previous event's next link (its first link, behind the 24 header bytes).
    uint8_t link[8];
    // The link is stored least significant byte first, so position 0x1208 begins with the bytes 08
    // 12.
    for (int i = 0; i < 8; ++i) link[i] = static_cast<uint8_t>(position >> (8 * i));
    replaceBlockBytes(lastMarkerPosition_ + mdf41::busandsignal::kTextHeader, link, sizeof link);
  }
  lastMarkerPosition_ = position;
  ++markerCount_;
}

bool MDF_4_10_BusAndSignalBase::hasDataGroups() const {
  for (const auto& [key, manager] : managers_) {
    if (manager->hasDataGroups()) return true;
  }
  return false;
}

bool MDF_4_10_BusAndSignalBase::hasDataWriteFailed() const {
  for (const auto& [key, manager] : managers_) {
    if (manager->hasDataWriteFailed()) return true;
  }
  return false;
}

void MDF_4_10_BusAndSignalBase::writeHeader() {
  using namespace mdf41::busandsignal;
  std::ostream& out = stream();
  // Behind the data blocks written so far.
  const std::streamoff end = out.tellp();
  uint64_t position = end < 0 ? 0 : static_cast<uint64_t>(end);
  const uint8_t gap = mdf_v4_10::calcPadding(position);
  mdf_v4_10::writePadding(out, gap);
  position += gap;

  const uint64_t startNs = firstTimeStamp_ * 1000u;
  // The zone's offsets by its rules at the start, minutes included; a zone text that cannot
  // convert the start leaves both at 0 (UTC).
  ZoneOffsets offsets;
  if (!zoneOffsetsOf(firstTimeStamp_, offsets)) {
    logWarning("MDF_4_10_BusAndSignalBase::writeHeader", "Time zone cannot convert the start time: offsets 0");
  }
  const auto zoneMinutes = static_cast<int16_t>(offsets.standardSeconds / 60);
  const auto dstMinutes = static_cast<int16_t>(offsets.dstSeconds / 60);
  mdf_v4_10::HDBLOCK hd(0, 0, startNs, zoneMinutes, kExternalTimeSource);
  hd.setTimeOffsets(zoneMinutes, dstMinutes);
  hd.setCommentLink(static_cast<int64_t>(kHeaderCommentPosition));
  // Stays 0, no link, when no marker was written.
  hd.setFirstEventLink(static_cast<int64_t>(firstMarkerPosition_));

  if (!hasMessageData()) {
    logWarning("MDF_4_10_BusAndSignalBase::writeHeader", "No message data was added -> create empty file.");
    // writeDGBlocks still runs after this return and starts from here.
    nextBlockPosition_ = position;
    headerBlock() = hd;
    return;
  }

  const std::string history = mdf41::createFileHistoryComment();
  mdf_v4_10::MDBLOCK historyComment(history.data(), history.size());
  const uint64_t fhAt = position;
  // FH is 56 bytes, a multiple of 8, so its comment can follow without padding; the address is
  // needed before fh is built, as fh links to it.
  const uint64_t mdAt = fhAt + kFhLength;
  mdf_v4_10::FHBLOCK fh(static_cast<int64_t>(mdAt), startNs, zoneMinutes, 0);
  fh.setTimeOffsets(zoneMinutes, dstMinutes);
  const uint64_t behindHistory = mdf_v4_10::placeBlock(historyComment, mdAt);

  nextBlockPosition_ = behindHistory;
  out << fh;
  mdf_v4_10::writeBlockPadded(out, historyComment);

  hd.setFirstFileHistoryLink(static_cast<int64_t>(fhAt));
  headerBlock() = hd;
}

void MDF_4_10_BusAndSignalBase::writeDGBlocks() {
  if (managers_.empty()) {
    logWarning("MDF_4_10_BusAndSignalBase::writeDGBlocks", "no blocks added -> create empty file");
    headerBlock().setFirstDataGroupLink(0);
    return;
  }
  MDFMsgDGBlockManager_4_10* last = nullptr;
  for (auto& [key, manager] : managers_) {
    // Ends as the last manager in key order that has groups; managers without groups may follow it
    // in the map.
    if (manager->hasDataGroups()) last = manager.get();
  }
  if (last == nullptr) {
    headerBlock().setFirstDataGroupLink(0);
    return;
  }
  headerBlock().setFirstDataGroupLink(static_cast<int64_t>(nextBlockPosition_));
  last->setLastDGBlock(true);
  std::ostream& out = stream();
  int64_t position = static_cast<int64_t>(nextBlockPosition_);
  for (auto& [key, manager] : managers_) {
    // Positions are settled before the blocks go out because the blocks carry links to each other;
    // position runs on into the next manager.
    manager->calcFilePositions(position);
    manager->writeBlocks(out);
    manager->clearData();
  }
  nextBlockPosition_ = static_cast<uint64_t>(position);
  last->setLastDGBlock(false);
}
