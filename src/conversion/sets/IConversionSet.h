#pragma once

#include <cstdint>

// A conversion set as hosts see it: what one conversion is to produce. The order of the
// operations is the order of the virtual table that hosts compiled against, so it never
// changes: new operations go to the end. Sets are made and destroyed by the library
// (ConversionSetRegistry), never through this interface, hence the protected destructor that
// is not virtual; the implementing class adds its virtual destructor behind these slots.
//
// Texts come in as NUL-terminated texts and are copied; null reads as the empty text.
class IConversionSet {
 public:
  // One channel to convert into the format (a format registry id such as "BLF") and output
  // file of that format (channels of the same format and file id >= 0 share a file).
  // channelType is a public channel-type code (chtype_t); index counts from 0.
  virtual void addChannel(int32_t channelType, uint8_t index, const char* formatId, int32_t fileId,
                          int32_t numberOffset, int32_t mainboardNumber, bool mappingActive,
                          uint8_t mappedChannelIndex) = 0;
  // A stretch of the recording by time stamps (microseconds since 1970 UTC); the marker
  // number is the caller's, for output names.
  virtual void addTimeSpan(uint64_t start, uint64_t end, uint64_t markerNumber) = 0;
  // A stretch of the recording by trace-block ids of the reference database.
  virtual void addRdbIdRange(uint64_t firstId, uint64_t lastId) = 0;
  // Adds the Ethernet filters of an INI file; false only when the file cannot be read.
  virtual bool loadConversionFilters(const char* path) = 0;
  // Adds the channels of a formats INI file; false only when the file cannot be read.
  virtual bool loadFormats(const char* path) = 0;
  // Writes the channels as a formats INI file; false when it could not be written whole.
  virtual bool saveFormats(const char* path) = 0;

 protected:
  IConversionSet() = default;
  IConversionSet(const IConversionSet&) = default;
  IConversionSet& operator=(const IConversionSet&) = default;
  ~IConversionSet() = default;
};
