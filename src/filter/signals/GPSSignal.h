#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter/signals/InputSignal.h"

class GPSTraceMessage;

// A value of the logger's GPS receiver, one of the nine names of gpsSignalIds ("GPS.Time" ...
// "GPS.Altitude"). Construction sets the value type and unit from the GPS tables, and the
// "Void"/"Active" texts for "GPS.Status". GPS signals have no input key: decodeMessage finds
// them by name. A name outside the tables still gives an object, with id 0.
class GPSSignal : public InputSignal {
 public:
  GPSSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);
  ~GPSSignal() override;

  // "GPS.Date" as dd.mm.yy, "GPS.Time" as hh:mm:ss, "GPS.Latitude" and "GPS.Longitude" as
  // degrees, minutes, seconds and hemisphere (48°07'02"N); empty for an angle that is no
  // number or beyond 65535 degrees. Other names: the value description table.
  std::string getValueDescription(uint64_t raw) const override;

  // Reads the RMC and GGA sentences of one message into the GPS signals of registry (null: the
  // process-wide one), found by name; empties decodedIds, then lists the ids written. With a
  // valid fix the RMC values (time, status 1, position, speed, course, date) are written; an
  // RMC without a fix resets the others (invalid, raw value and time stamp 0) and writes status
  // 0. Satellites and altitude come from GGA while the last RMC read (by any call) had a fix.
  // A field the sentence leaves empty marks its signal invalid, with the message's time stamp,
  // and its id is not listed. Returns whether an id was listed.
  static bool decodeMessage(const GPSTraceMessage& message, std::vector<uint64_t>& decodedIds,
                            signalRegistry_t* registry);
};
