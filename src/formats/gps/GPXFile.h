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
//   \t\t\t<ele> (GGA), <time>, <magvar> (RMC), <geoidheight>, <sat>, <hdop> (GGA), <pdop> (RMF)
//   \t\t\t<extensions><gpxtpx:TrackPointExtension> <gpxtpx:speed> m/s, <gpxtpx:course> degrees
//   \t\t\t</gpxtpx:TrackPointExtension></extensions>       (RMC, RMF)
//   \t\t</trkpt>
//   </trkseg>
//   </trk>
//   </gpx>                                            without a line end
//
// The elements follow the order of the GPX 1.1 schema, each only when its field is not empty;
// numbers stay as the sentence has them, except the speed (knots or km/h) in m/s and the
// magnetic variation, whose west is counted back from 360 degrees. GPX 1.1 has no speed and
// course of its own: the track-point extension that map and fitness programs read holds them.
// Coordinates are decimal degrees with up to eight decimals (trailing zeros dropped), enough for
// every digit a receiver sends.
//
// Point times, in UTC: the record's time stamp, to the millisecond; with satellite time on, the
// sentence's own date and time, to the resolution of its time field; a sentence without date
// (GGA, GLL) keeps its own time of day on the day of the record's time stamp (moved by the
// difference between logger and satellite time of the last dated sentence, once there was one),
// the day before or after where that time stamp lies nearer across midnight. Only a sentence
// with neither date nor readable time before any dated sentence gives a point without time.
//
// A record is reported to the listeners as invalid and leaves no trace in the file when its
// sentence is incomplete, has no position fields (GSV, GSA, VTG ...), has no valid fix (RMC or
// GLL status other than "A", GGA quality "0", RMF fix type "0"), lacks its status or position
// fields, holds a position outside the ranges of latitude and longitude, or a value field that
// is not a number. A GPX file without points holds the head and "</gpx>".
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
  std::string line_;  // the point being written
};
