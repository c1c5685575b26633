#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Channel;

namespace ostrelin {

// The header texts and naming options of a writer that names and places its files itself.
struct EsoTraceSetup {
  std::string folder;  // the target folder; the writer appends a separator
  std::string manufacturer;
  std::string deviceModelName;
  std::string serialNumber;     // "undefined" when the device has none
  std::string softwareVersion;  // "undefined" when the device has none
  std::string nameOfTester;
  bool separatedTimeFormat = false;
  int32_t number = 0;
  int32_t languageId = 1;  // 0 German, 1 English
  bool markerNumbersInFileNames = false;
};

// Such a writer: it collects the output files the conversion renamed into streams of its own,
// which it moves into stream folders. Found with a dynamic_cast on the writer.
//
// Calling order: the conversion's wrapper hands over its marker list and name set when it takes
// the writer, then each channel it is given (addChannel); the writer manager then calls setUp and
// getLongestOutputPath; the conversion names the source (setSource) before the first message.
// After each output file was closed and renamed, the wrapper calls addFile. finishStreams (or
// the writer's destruction) finishes the last streams.
class IEsoTraceWriterSettings {
 public:
  // The wrapper's list of marker numbers reported for the current output file, read at each
  // addFile, and its set of final names, in which moved files are renamed too. Both borrowed:
  // they outlive the writer, whose destruction still finishes streams. Null: none.
  virtual void setMarkerSource(const std::vector<uint32_t>* markers) = 0;
  virtual void setOutputNameSet(std::set<std::string>* names) = 0;
  // A channel that feeds the writer; the first one names its files. Kept as a copy.
  virtual void addChannel(const Channel& channel) = 0;
  // After the channels: the texts and options of its output.
  virtual void setUp(const EsoTraceSetup& setup) = 0;
  // The longest path of a file it can produce below that sub-folder of its folder, so that a
  // conversion that could not create it is refused before anything is written.
  virtual std::string getLongestOutputPath(const std::string& subFolder) const = 0;
  // The network source of the recorded stream; a negative port means unknown.
  virtual void setSource(const std::string& host, int32_t port) = 0;
  // What the final names of its output files start with, in place of the usual "Trace" part;
  // one file-name component. Valid once set up.
  virtual const std::string& getPrefix() const = 0;
  // An output file was closed and renamed to path; dayFolder is its day folder ("" without).
  virtual void addFile(const std::string& dayFolder, const std::string& path) = 0;
  // Finishes the streams not finished yet; nothing more happens on a second call.
  virtual void finishStreams() = 0;

 protected:
  ~IEsoTraceWriterSettings() = default;
};

}  // namespace ostrelin
