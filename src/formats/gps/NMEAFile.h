#pragma once

#include <string>
#include <string_view>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"
#include "formats/gps/GPSBaseFile.h"

class MessageBase;

// NMEA: the first sentence of every GPS record, one after the other, as NMEA 0183 text. No
// header, no trailer; the bytes are written as they are (binary format).
//
// With satellite time on (the client's default) each sentence is written as it was recorded,
// with the line end it came with. With satellite time off the date and time fields of the
// sentences that have them (RMC, GGA, GLL and the proprietary RMF and RMI) are replaced by the
// record's time stamp in UTC, date as ddmmyy and time as hhmmss.sss, and the sentence is written
// rebuilt with its new checksum and CR LF; other sentences are written as recorded.
//
// Every sentence written carries a checksum that fits its text, or none when it was recorded
// without one. A record of another satellite system comes with the GPS talker in place of its
// own ("$GNRMC" as "$GPRMC") and the receiver's checksum of the original text: it is written
// with the checksum of the text as it stands (GA, GB, GI, GL, GN and GQ are known). A record is reported to the listeners as invalid
// and not written when its text is no sentence (no "$" or "!" at its start), when its checksum
// does not fit its text, or, with satellite time off, when an RMC or GGA sentence is incomplete
// (too few fields, a second sentence in the text) or the record time has no calendar date.
//
// The first accepted record, written or not, gives the first time stamp.
class NMEAFile : public TraceFileBase, public GPSBaseFile {
 public:
  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  NMEAFile();

  void write(const MessageBase& message) override;

  // The sentence text as it is to be written, into out: as recorded, or with the checksum of
  // its text where the record's talker rewrite left the receiver's. False when the text is no
  // sentence or its checksum does not fit.
  static bool checkedSentence(std::string_view text, std::string& out);

 private:
  std::string sentence_;  // reused per record
};
