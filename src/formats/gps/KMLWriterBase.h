#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversion/base/RecordSpill.h"
#include "conversion/base/TraceFileBase.h"
#include "formats/gps/GPSBaseFile.h"

class MessageBase;

// What the map writers (KML, and KMZ, which zips the same document) share: the KML 2.2
// document made of the GPS positions of a trace. Where its text goes is the derived writer's.
//
// Document: a head (XML declaration, document name, a description table with logger name, test
// driver and the converted time span, the styles "track" and "trigger" and the line style), a
// folder "Points" with one placemark per position, then a placemark "Path" whose line runs
// through every position in order. Lines end with LF and are indented with tabs.
//
// Positions come from valid ($GPRMC status "A") complete RMC sentences only: a record's RMC
// sentence, whichever other sentences it holds beside it. A sentence's own date and time give
// the point's time when satellite time is on; the logger's time stamp otherwise, or when the
// sentence has no usable date. A marker record marks the position that follows it within 3 s
// (on the points' time scale): that placemark gets the style "trigger", the marker in its name
// and description. Markers before the first position are dropped.
//
// Texts that come from the recording or the settings (logger name, test driver, the speed
// field) are escaped for XML, and for the HTML inside the descriptions' CDATA sections, so that
// no text can end an element or a section early. A speed field that XML cannot carry at all
// makes its record unwritable (reported to the listeners); a name that XML cannot carry is
// written with "?" in place of each character it cannot take.
//
// The document streams: each placemark is written as its position comes, and the path's rows
// wait in a scratch file beside the output (RecordSpill, unlinked at once) until the tail, so
// memory does not grow with the positions.
//
// Calling order: as every writer (open, write ..., close); the document head is written with
// the first position, the tail by close. One conversion thread.
class KMLWriterBase : public TraceFileBase, public GPSBaseFile {
 public:
  KMLWriterBase();

  void write(const MessageBase& message) override;

  // A marker marks a position at most this long after it (µs).
  static constexpr uint64_t kMarkerReach = 3000000;

 protected:
  // The text of the document, in pieces: the head with the first placemark, each placemark,
  // the tail. The derived writer stores it; a failure there is its own to report at close.
  virtual void putText(std::string_view text) = 0;
  // Row 5 of the head (without indentation and line end): the document's name element.
  virtual void appendNameLine(std::string& out) = 0;

  // Whether the head was written (at least one position).
  bool isDocumentStarted() const { return hasWrittenData_; }
  // The document's tail with the path; nothing when no position was written. False when the
  // path could not be stored or read back (pathError says why).
  bool putTail();
  // Back to the state of a new document, whose path waits in a scratch file beside besidePath.
  // False when that file cannot be created (pathError says why).
  bool resetDocument(const std::string& besidePath);
  const std::string& pathError() const { return pathSpill_.errorText(); }

  // The display text of a time stamp in the writer's zone ("DD.MM.YYYY hh:mm:ss.mmm").
  std::string displayTime(uint64_t timeStamp);
  // The text as XML and HTML character data; "?" for each character XML cannot take.
  static void appendEscapedName(std::string& out, std::string_view text);

 private:
  void appendHead(std::string& out);
  void appendLine(std::string& out, std::string_view text);
  // The clock text "hh:mm:ss" of t in the writer's zone (UTC when the zone cannot convert it).
  std::string clockText(uint64_t t);

  // The path's rows, "<6 tabs>longitude,latitude\n" per written position.
  RecordSpill pathSpill_;
  RecordSpill::Chain path_;
  // The text being put together; kept to save its allocation per position.
  std::string text_;
};
