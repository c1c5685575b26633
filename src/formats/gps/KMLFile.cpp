/*
 * Puts the KML document into a text file: opening also readies the base's scratch file for the
 * path beside the output, and closing writes the tail while the file is still open. The points in
 * between come from the base's write, which hands its finished text back through putText.
 */
#include "formats/gps/KMLFile.h"

#include "device/base/ChannelTypeCodes.h"

const FormatInfo& KMLFile::formatDescription() {
  static const FormatInfo info = [] {
    FormatInfo i;
    i.setId("KML");
    i.setExtension(".kml");
    i.setBinary(false);
    i.setMultipleChannelSupport(false);
    i.setDescriptionNames({{"de", "KML - Google Maps Format"}, {"en", "KML - Google Maps format"}});
    i.setSupportedChannels({CH_GPS});
    return i;
  }();
  return info;
}

KMLFile::KMLFile() { formatInfo_ = formatDescription(); }

KMLFile::~KMLFile() = default;

bool KMLFile::open(const std::string& path) {
  const bool opened = TraceFileBase::open(path);
  // resetDocument runs even when the file did not open, so nothing of a previous document
  // survives.
  if (resetDocument(path) || !opened) return opened;
  // Without room for the path the document could not be completed: nothing is written.
  failOutput("the path of " + path + " has no scratch file: " + pathError());
  TraceFileBase::close();
  return false;
}

bool KMLFile::close() {
  if (isOpen() && !putTail()) failOutput("the path of the document could not be kept: " + pathError());
  return TraceFileBase::close();
}

void KMLFile::appendNameLine(std::string& out) {
  out += "<name>FERROWYN device (";
  appendEscapedName(out, loggerName_);
  out += ") - ";
  out += displayTime(firstTimeStamp_);
  out += "</name>";
}
