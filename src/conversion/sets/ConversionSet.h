#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "conversion/sets/ConversionSpan.h"
#include "conversion/sets/IConversionSet.h"
#include "conversion/text/EthernetConversionFilter.h"
#include "device/base/Channel.h"

class IImage;

// What one conversion is to produce: the logger channels to convert, each with its output
// format and file id; the camera channels (converted to video on their own road); the
// selected stretches of the recording; and the Ethernet traffic to keep.
//
// A value: copies hold their own lists and filter. No lock: a set is filled and read on one
// thread at a time (the host's, then the converting thread). Pointers from getChannel and
// getCameraChannel stay valid until the lists change or the set goes.
//
// Formats INI file: one section per channel, named by its display name ("CAN #1",
// "MOST150 CTRL"), with the keys "format" (a format id) and "fileId" (decimal). The file
// carries no mainboard number, offset or mapping: loading gives number - 1 as index, offset
// 1, mainboard number 0 and no mapping.
//
// Ethernet filter INI file: section "ETHERNET" with the keys "srcIPs", "destIPs", "srcMACs",
// "destMACs" and "vlanIDs", each a list of texts separated by ",".
class ConversionSet : public IConversionSet {
 public:
  // One channel to convert.
  struct ChannelConvInfo {
    Channel channel;
    std::string formatId;  // a format registry id, not checked here
    int32_t fileId = -1;   // channels of one format with the same file id >= 0 share a file
  };

  ConversionSet() = default;
  ConversionSet(const ConversionSet&) = default;
  ConversionSet& operator=(const ConversionSet&) = default;
  virtual ~ConversionSet();

  // ---- IConversionSet

  // Nothing is checked: a channel may be added several times, with the same or other formats.
  // An unknown type code gives bus type 0. Camera channels go to the camera list. The number
  // offset is the client's number of the logger's first channel of the bus (1 for a single
  // logger, 0 counting as 1): the channel is the one numbered index + offset.
  void addChannel(int32_t channelType, uint8_t index, const char* formatId, int32_t fileId, int32_t numberOffset,
                  int32_t mainboardNumber, bool mappingActive, uint8_t mappedChannelIndex) override;
  void addTimeSpan(uint64_t start, uint64_t end, uint64_t markerNumber) override;
  void addRdbIdRange(uint64_t firstId, uint64_t lastId) override;
  // Adds every listed text to the filter (loading never clears). Blanks around the pieces are
  // dropped, MAC addresses lowered, empty pieces skipped; several "ETHERNET" sections and
  // repeated keys all count.
  bool loadConversionFilters(const char* path) override;
  // Appends the channels of the file's sections, in file order. A section whose name names no
  // channel, or without a format, is logged and skipped; a "fileId" that is no 32-bit decimal
  // number is logged and read as -1 (a file of its own), so the channel is still converted.
  bool loadFormats(const char* path) override;
  // Writes every channel, then every camera channel, each under its display name, through a
  // temporary file that takes the name when complete. Channels that share a display name
  // share one section; when they differ in format or file id the file could not carry them
  // back, and nothing is written (false, logged). A format id the file cannot hold (line
  // breaks, blanks at either end) is refused the same way.
  bool saveFormats(const char* path) override;

  // ---- for the client's conversion and the writer manager

  // Drops the channels (not the camera channels) that the image lacks and puts the image's own
  // channel in the place of each other one, with the image's channel name (its display name
  // when the name is empty). True when nothing was dropped. A channel is found by its channel
  // key: bus type, number in the client's numbering (index + offset - 1, or the mapped index,
  // or the MOST sub-kind) and mainboard number; mainboard number 0 also finds the channel of
  // that number in a single logger's image, whatever that logger's number.
  bool validate(const IImage& image);
  // What validate would drop, each as "CAN #2 of mainboard 26"; the set is not changed.
  std::vector<std::string> missingChannels(const IImage& image) const;
  // A channel as the conversion's errors name it: "CAN #2 of mainboard 26".
  static std::string describe(const Channel& channel);

  size_t getNumChannels() const { return channels.size(); }
  size_t getNumCameraChannels() const { return cameraChannels.size(); }
  // The channel at the index, with its format id and file id where asked; null past the end
  // (the outputs are then untouched).
  const Channel* getChannel(uint8_t index, std::string* formatIdOut = nullptr, int32_t* fileIdOut = nullptr) const;
  const Channel* getCameraChannel(uint8_t index, std::string* formatIdOut = nullptr,
                                  int32_t* fileIdOut = nullptr) const;
  // The set's own lists: the client's data selection writes adjusted bounds back.
  std::vector<ConversionSpan>& getDataSelectionSpans() { return spans; }
  const std::vector<ConversionSpan>& getDataSelectionSpans() const { return spans; }
  // The time zone of each span as the client's data selection found it in the span's blocks
  // ("" where no block named one), in span order; empty before a selection.
  void setSpanTimeZones(std::vector<std::string> zones) { spanTimeZones = std::move(zones); }
  const std::vector<std::string>& getSpanTimeZones() const { return spanTimeZones; }
  EthernetConversionFilter& getEthernetFilters() { return ethernetFilters; }
  const EthernetConversionFilter& getEthernetFilters() const { return ethernetFilters; }
  const std::vector<ChannelConvInfo>& getChannels() const { return channels; }
  const std::vector<ChannelConvInfo>& getCameraChannels() const { return cameraChannels; }

  // The format ids configured for the channel, in list order, repeats included. A camera
  // channel is matched by its index among the camera channels; any other by bus type and
  // index (sub-kind and mainboard number take no part).
  std::vector<std::string> getFormatsOfChannel(const Channel& channel) const;

  // Gives every channel (not the camera channels) the mainboard number; each keeps the number
  // it had first as its saved one (Channel::setMainboardNumber with saveCurrent).
  void setMainboardNumberOfChannels(uint32_t number);

  // Replaces the destination's channel and camera-channel lists by copies of the source's.
  static void copyChannels(ConversionSet& destination, const ConversionSet& source);

 private:
  void append(ChannelConvInfo info);
  static const Channel* findInImage(const IImage& image, const Channel& wanted);

  std::vector<ChannelConvInfo> channels;
  std::vector<ChannelConvInfo> cameraChannels;
  std::vector<ConversionSpan> spans;
  std::vector<std::string> spanTimeZones;
  EthernetConversionFilter ethernetFilters;
};
