#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/base/Channel.h"

// The pieces of converted-output file names that come from data, and the temporary names
// writers write under. Names are UTF-8 like every path of the library; lengths are counted in
// bytes.

// The limits of a whole path: a final name must stay below kMaxOutputPathLength, a temporary
// name at most kMaxTemporaryPathLength.
constexpr size_t kMaxOutputPathLength = 255;
constexpr size_t kMaxTemporaryPathLength = 259;

// The channels' part of a name: nothing for no channel; the name of a single channel (held as
// Windows-1252 by the channel model, so converted to UTF-8 here, as one name component,
// fileNameComponent); for several channels of one
// bus type that type's text ("DigitalIn" for digital inputs, "Ethernet-Spy" for MII, else the
// bus name); "MULTI" for several bus types.
std::string outputChannelPart(const std::vector<Channel>& channels);

// The markers' part of a name: "_Marker" and "_" + number for each marker, when lengthBefore +
// that text + endingLength stays below kMaxOutputPathLength; otherwise the short form
// "_Marker_" first "_to_" last (English) or "_bis_" (any other language). Empty for no marker.
std::string outputMarkerPart(size_t lengthBefore, const std::vector<uint32_t>& markerNumbers, size_t endingLength,
                             int32_t languageId);

// "tmp_krnx_trace_" + milliseconds of the system's clock, unique within the process: a name
// asked for within the same millisecond as an earlier one (or while the clock stands still)
// gets "_" and a sequence number after the milliseconds. Any thread may call.
std::string nextTemporaryOutputStem();
