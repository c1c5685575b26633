/*
 * Streams the map document into the single entry of a zip archive, piece by piece as the base
 * class produces it. open prepares the path's scratch file and then the archive, putText counts
 * and forwards the text, and close adds the tail. errorText_ ties these steps together: a failure
 * noted while writing makes close discard the whole archive.
 */
#include "formats/gps/KMZFile.h"

#include <ctime>

#include "common/CommonFunc.h"
#include "common/TimeStampTexts.h"
#include "device/base/ChannelTypeCodes.h"

const FormatInfo& KMZFile::formatDescription() {
  static const FormatInfo info = [] {
    FormatInfo i;
    i.setId("KMZ");
    i.setExtension(".kmz");
    i.setBinary(true);
    i.setMultipleChannelSupport(false);
    i.setDescriptionNames(
        {{"de", "KMZ - Komprimiertes Google Maps Format"}, {"en", "KMZ - Compressed Google Maps Format"}});
    i.setSupportedChannels({CH_GPS});
    return i;
  }();
  return info;
}

KMZFile::KMZFile() { formatInfo_ = formatDescription(); }

KMZFile::~KMZFile() = default;

bool KMZFile::open(const std::string& path) {
  // An archive still open goes on as it is; the caller closes it first.
  if (zip_ != nullptr) return false;
  fileName_ = path;
  errorText_.clear();
  closedSize_ = 0;
  entryBytes_ = 0;
  if (!resetDocument(path)) {
    errorText_ = "the path of " + path + " has no scratch file: " + pathError();
    return false;
  }
  zip_ = std::make_unique<platform::ArchiveZipWriter>(kCompressionLevel);
  if (!zip_->open(path, false) || !zip_->beginEntry(kEntryName, currentTime())) {
    errorText_ = zip_->error();
    zip_.reset();
    return false;
  }
  return true;
}

void KMZFile::putText(std::string_view text) {
  if (zip_ == nullptr) return;
  // Subtracting keeps the test free of overflow, provided entryBytes_ never exceeds entryLimit_.
  // With a limit of 100 and 90 bytes used, a piece of 20 is refused because only 10 are left.
  if (text.size() > entryLimit_ - entryBytes_) {
    // The entry's 32-bit sizes could not describe the document; nothing is cut silently.
    if (errorText_.empty()) errorText_ = "the document is larger than a zip entry of " + fileName_ + " holds";
    // Uses up the limit, so a shorter later piece cannot slip in after the gap.
    entryBytes_ = entryLimit_;
    return;
  }
  entryBytes_ += text.size();
  zip_->write(text.data(), text.size());
}

bool KMZFile::close() {
  // Without an open archive the last outcome is repeated: false after a failure, otherwise true.
  if (zip_ == nullptr) return errorText_.empty();
  if (!putTail() && errorText_.empty()) errorText_ = "the path of " + fileName_ + " could not be kept: " + pathError();
  bool closed = false;
  // Tested only after putTail, whose text runs through putText and can itself exceed the limit.
  if (errorText_.empty()) {
    closed = zip_->close();
    if (!closed) errorText_ = zip_->error();
  } else {
    // A refused document leaves no archive behind.
    zip_->discard();
  }
  zip_.reset();
  if (closed) closedSize_ = static_cast<uint64_t>(CommonFunc::getFileSize(fileName_));
  return closed;
}

uint64_t KMZFile::getFileSize() const {
  if (zip_ == nullptr) return closedSize_;
  const uint64_t written = zip_->position();
  return written == 0 ? 1 : written;
}

void KMZFile::appendNameLine(std::string& out) {
  const std::string display = displayTime(firstTimeStamp_);
  out += "<name>FERROWYN device - ";
  // Keeps the date before the first space, "05.03.2021" of "05.03.2021 14:07:09.250"; a text
  // without a space stays whole.
  out += display.substr(0, display.find(' '));
  out += "</name>";
}
