#pragma once

#include <cstdint>
#include <string>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "formats/gps/GPSBaseFile.h"

class MessageBase;

// GPX: the positions of the GPS records as one track of a GPX 1.1 document, one track point per
// RMC, GGA, GLL or RMF sentence with a valid fix. The file is text with CR LF line ends:
//
//   <?xml version="1.0"?>
//   <gpx version="1.1" ... namespaces and schema location ...>
//   <metadata><desc>...</desc></metadata>
//   <trk>
//   \t<trkseg>
//   \t\t<trkpt lat="48.1173" lon="11.51666667">
//   \t\t\t<time>2019-03-05T08:15:00Z</time>          UTC, whole seconds
//   \t\t\t<ele>, <sat>, <hdop>, <geoidheight> (GGA); <speed>, <course>, <magvar> (RMC);
//   \t\t\t<speed>, <course>, <pdop> (RMF): each field as the sentence has it, when not empty
//   \t\t</trkpt>
//   </trkseg>
//   </trk>
//   </gpx>                                            without a line end
//
// Coordinates are decimal degrees with up to eight decimals (trailing zeros dropped), enough for
// every digit a receiver sends. Field texts are escaped for XML.
//
// Point times: the record's time stamp; with satellite time on, the sentence's own date and time
// instead, and for a sentence without date (GGA, GLL) the record's time stamp moved by the
// difference between logger and satellite time of the last dated sentence. Before any dated
// sentence such a point has no time element.
//
// A record is reported to the listeners as invalid and leaves no trace in the file when its
// sentence is incomplete, has no position fields (GSV, GSA, VTG ...), has no valid fix (RMC or
// GLL status other than "A", GGA quality "0", RMF fix type "0"), lacks its status or position
// fields, holds a position outside the ranges of latitude and longitude, or a field the XML
// cannot carry. A GPX file without points holds the head and "</gpx>".
class GPXFile : public TraceFileBase, public GPSBaseFile {
 public:
  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  GPXFile();

  // Opens the file and writes the document head.
  bool open(const std::string& path) override;
  // Ends the track when one began and the document; then closes as every writer does.
  bool close() override;
  void write(const MessageBase& message) override;

  // Whether the track and its segment are open: a point was written since open.
  bool isTrackStarted() const { return hasWrittenData_; }

 private:
  // Logger time minus satellite time of the last sentence with a date; 0: none yet. Kept over
  // the files of one conversion.
  int64_t satelliteOffset_ = 0;
  // The first time stamp came from a point whose time is known.
  bool timeSeen_ = false;
  std::string line_;  // the point being written
};
