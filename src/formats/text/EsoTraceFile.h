#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/IEsoTraceWriterSettings.h"
#include "conversion/base/TraceFileBase.h"
#include "device/base/Channel.h"

class MessageBase;

// Eso trace streams (ESO_TRACE): the bytes an EsoTrace source sent to a logger channel (serial
// records of protocol 4, Ethernet records of capture kind 6), written as raw data files and
// described by one JSON side file per stream.
//
// A data file (".esotrace") holds nothing but the received bytes, concatenated in arrival
// order: no header, separator or time stamp. What happened around the bytes is collected as
// events: connection made and lost (from the logger's system texts about the source
// "host:port"), markers, and per record its size and time. A stream is the run of output files
// of one day folder, in the order the conversion hands them over through addFile; the files
// of one stream, taken in index order, form one byte stream, and the side file's offsets count
// into it.
//
// When the first file of a new day folder is handed over, the stream before is finished: its
// files move into a stream folder of their own in their day folder,
//   <output folder><day folder><prefix>_<start>[_<end>][_Marker_<first>[_to_|_bis_<last>]][_#k]/
//     <start>_<end>[_<index>].esotrace    (index zero-padded, only when the stream has several files)
//     JSON_<start>[_<end>].json
// and its MD5 digest is taken over exactly those files (read back once they are in place: the
// file that tells of a new day folder is written before that is known, so a digest kept while
// writing would take its bytes into the stream before). A side file is written once the stream
// after it is finished too, so that neighbouring streams can name each other; the last streams
// are finished by finishStreams (the destructor calls it). Every side file is written under a
// temporary name and renamed when complete.
//
// Side file layout (CR LF line ends, tab indentation, values in JSON syntax: texts escaped as
// JSON needs, an unknown source port written as null):
//   {
//   	"logger" : { "vendor", "product", "serial", "version", "owner" },
//   	"session" : { "start", "end" (local wall-clock time + "Z"), "pre-cut", "post-cut",
//   	              "prev-data-set", "next-data-set" (relative paths of the neighbours' side files) },
//   ,
//   	"stream" : {
//   		"file" : { "basename" (name pattern of the data files), "digits", "suffix", "size", "md5" },
//   		"source" : { "host", "port" },
//   		"events" : [ one object per line: connect, time / dtime (data), marker, disconnect ]
//   	}
//   }
// (each member on a line of its own; see EsoTraceSideFile.cpp for the exact lines).
//
// Calling order: construction; setMarkerSource and setOutputNameSet; addChannel per channel;
// init (setUp); setSource; then per output file open, write ..., close, rename by the
// conversion and addFile with the final path; finally finishStreams or destruction. The
// conversion reaches these through IEsoTraceWriterSettings. Single-threaded, as every writer.
class EsoTraceFile : public TraceFileBase, public ostrelin::IEsoTraceWriterSettings {
 public:
  // What a recorded message meant for the stream.
  enum EventKind : int32_t {
    kNoEvent = -1,
    kConnect = 0,
    kData = 1,
    kMarker = 3,
    kDisconnectEnd = 4,       // the source was removed
    kDisconnectTimeout = 5,   // receiving timed out
    kDisconnectDrop = 6,      // the server was stopped
    kDisconnectSleep = 7,     // the logger went to sleep
    kDisconnectShutdown = 8,  // connection lost at shutdown
    kDisconnectError = 9,     // connection lost
  };

  struct EventInfo {
    uint64_t timeStamp = 0;  // UTC µs of the message that caused it
    int32_t kind = kNoEvent;
    uint32_t size = 0;  // data bytes the event put into the data file
    uint32_t id = 0;    // marker number of a marker event
  };

  // Events in blocks of a fixed capacity: appending never moves what is stored (a stream of a
  // busy day holds millions), and a file's events join their stream by moving blocks. Each event
  // is kept in a few bytes (kind and which fields follow, the time as the step from the event
  // before, size and id when not 0), as fresh memory costs more to touch than to fill; the
  // first event of a block has its whole time, so blocks stand alone. Reading goes front to
  // back and gives each event whole.
  class EventList {
   public:
    // Room for kBlockBytes, filled from the front in place.
    struct Block {
      std::unique_ptr<uint8_t[]> bytes;
      size_t used = 0;
    };

    class const_iterator {
     public:
      const_iterator(const std::vector<Block>* blocks, size_t block);
      EventInfo operator*() const { return current_; }
      const_iterator& operator++();
      bool operator!=(const const_iterator& other) const { return block_ != other.block_ || at_ != other.at_; }

     private:
      void decode();
      const std::vector<Block>* blocks_;
      size_t block_;
      size_t at_ = 0;    // where the current event's bytes start in its block
      size_t next_ = 0;  // where the next event's bytes start
      EventInfo current_;
    };

    void push_back(const EventInfo& event);
    // Moves the other list's events behind these; the other list is empty afterwards.
    void append(EventList&& other);
    void clear();
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    EventInfo front() const { return first_; }
    EventInfo back() const { return last_; }
    const_iterator begin() const { return const_iterator(&blocks_, 0); }
    const_iterator end() const { return const_iterator(&blocks_, blocks_.size()); }

   private:
    static constexpr size_t kBlockBytes = 64 * 1024;
    std::vector<Block> blocks_;  // none empty
    size_t size_ = 0;
    EventInfo first_;
    EventInfo last_;
  };

  struct StreamInfo {
    uint64_t start = 0;  // UTC µs: first time stamp of the first file
    uint64_t end = 0;    // UTC µs: last time stamp of the latest file
    std::string prevDataSet;  // relative paths of the neighbours' side files, empty when none
    std::string nextDataSet;
    int32_t digits = 0;  // width of the file index in the data file names; 0 for one file
    std::string md5;     // of the stream's data bytes, once finished
    EventList events;
    std::string jsonName;       // "JSON_" + time part of the stream's name
    std::string streamFolder;   // folder name with "/", once finished
    std::string dataSetFolder;  // day folder as the conversion gives it, "" without day folders
    std::vector<std::string> files;  // full paths, in the order handed over
    std::vector<uint32_t> markers;   // marker numbers reported for the stream's files
  };

  static const FormatInfo& formatDescription();
  static constexpr const char* kDataExtension = ".esotrace";
  static constexpr const char* kJsonExtension = ".json";

  EsoTraceFile();
  // Finishes the streams not finished yet (finishStreams).
  ~EsoTraceFile() override;

  void write(const MessageBase& message) override;

  // ---- settings from the conversion
  // The conversion's list of marker numbers reported for the current output file (borrowed;
  // read at each addFile). Null: no markers. This list and the set below must outlive the
  // writer, whose destruction still finishes streams, or be taken back (null) before.
  void setMarkerSource(const std::vector<uint32_t>* markers) override { markerSource_ = markers; }
  // The conversion's set of output file names (borrowed): moved files are renamed in it too.
  void setOutputNameSet(std::set<std::string>* names) override { outputNames_ = names; }
  // Keeps a copy; the first channel names the writer's files.
  void addChannel(const Channel& channel) override { channels_.push_back(channel); }
  // Stores what names the streams and fills the side files' logger block. The owner (the
  // client's tester name) joins the prefix with blanks as "_". languageId 0: German names
  // ("_bis_"), otherwise English ("_to_"). False when no channel was added before: the prefix
  // then has no channel name.
  bool init(const std::string& outputFolder, const std::string& vendor, const std::string& product,
            const std::string& serialNumber, const std::string& version, const std::string& owner,
            bool separatedTimeFormat, int32_t languageId, bool markerNumbersInFileNames);
  // init with the writer manager's texts: the maker as vendor, the device model as product,
  // the tester as owner.
  void setUp(const ostrelin::EsoTraceSetup& setup) override;
  // The network source of the recorded stream; a negative port means unknown.
  void setSource(const std::string& host, int32_t port) override;
  // An output file was closed and renamed to path; dayFolder is its day folder ("" without).
  void addFile(const std::string& dayFolder, const std::string& path) override;
  // "[ESO_<first channel>]" and, with an owner, "_<owner>" (blanks as "_"): the start of the
  // final names of this writer's files. One file-name component: separators and control
  // characters of the names are "_"; the channel name is converted from its code page to UTF-8.
  const std::string& getPrefix() const override { return prefix_; }
  // The longest path a data file of a stream in that day folder can get, for the conversion's
  // check against the system's path limit before it starts.
  std::string getLongestOutputPath(const std::string& dayFolder) const override;
  // Finishes the current stream and writes the last side files. Nothing more happens on a
  // second call.
  void finishStreams() override;

  const StreamInfo& getCurrentStream() const { return currentStream_; }
  const StreamInfo& getPreviousStream() const { return previousStream_; }

  // ---- texts of the side file
  // "YYYY-MM-DDThh:mm:ss.mmmZ": the local wall-clock time of the writer's zone, with "Z".
  std::string formatEventTime(uint64_t timeStamp);
  // Whole milliseconds from previous to timeStamp; 1 in place of 0 (a time stamp of 0 aside).
  static uint64_t formatDeltaMs(uint64_t timeStamp, uint64_t previous);
  // The stream's side file as seen from a neighbour's: "../../" + day folder + stream folder
  // + json name + ".json"; empty for a stream not finished.
  static std::string getJsonLink(const StreamInfo& stream);
  // The content of a JSON string for the text: quote, backslash and control characters
  // escaped, each byte that is not part of well-formed UTF-8 as U+FFFD.
  static std::string jsonEscaped(const std::string& text);

 private:
  EventInfo classifyMessage(const MessageBase& message) const;
  bool isConnected() const;
  void flushEvents();
  void startNextStream();
  void buildStreamNames(StreamInfo& stream) const;
  bool finishStream();
  // The side file of the stream, with nextLink as its "next-data-set"; empties its events.
  void writeJsonFile(StreamInfo& stream, const std::string& nextLink);
  void appendEvent(std::string& out, const EventInfo& event, uint64_t offset, uint64_t previousTime,
                   bool previousWasData);
  std::string namePattern() const;
  std::string zoneForNames() const;
  // The digest of the files' bytes one after the other; empty when one cannot be read.
  static std::string md5OfFiles(const std::vector<std::string>& paths);

  std::string sourceHost_;
  int32_t sourcePort_ = -1;
  std::string vendor_;
  std::string product_;
  std::string serialNumber_;
  std::string version_;
  std::string owner_;
  bool separatedTimeFormat_ = false;
  std::string prefix_;
  std::string outputFolder_;
  std::string lastDataSetFolder_;
  int32_t languageId_ = 0;
  bool markerNumbersInFileNames_ = false;
  StreamInfo previousStream_;
  StreamInfo currentStream_;
  std::vector<Channel> channels_;
  EventList pendingEvents_;
  std::set<std::string>* outputNames_ = nullptr;
  const std::vector<uint32_t>* markerSource_ = nullptr;
  bool finished_ = false;
};
