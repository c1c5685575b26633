#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "conversion/base/ConversionFileListener.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/IChannelInterfacesTarget.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/base/IEsoTraceWriterSettings.h"
#include "device/base/Channel.h"

class IClientProperties;
class IConversionOutputOwner;

// The holder of one output writer of a conversion. It forwards the writer operations to the
// writer it owns and adds what the writer does not know: the target folder, the temporary and
// final file names, the selected time span, the settings and logger name that shape names, the
// channels feeding the writer, the markers it reported, the names it produced and its own last
// error. It listens to its own writer (markers, requests for a new file).
//
// Life: constructed -> configured (time span, settings, logger name, folder, channels, owner,
// file number) -> openTemporaryFile -> write ... -> renameToFinalName -> possibly open again
// under the same temporary name for the next part -> destroyed with its writer.
//
// Names. A writer always writes "tmp_krnx_trace_<ms>[_<n>]<extension>" in the target folder,
// a name no other writer of the process gets and that is created exclusively, so no other
// process holds it either. renameToFinalName gives the file its final name
//   folder [day folder] Trace[_logger][_tester]_<start>_<end>_#<NN>-<counter>_<channels>
//   [_Marker_...]<extension>
// where every part taken from data is one file-name component (separators become "_"), so the
// name never leaves the target folder. An existing file of that name is replaced only when the
// owner's listeners say so; the replacement is atomic, and a name that appears after the
// question is asked about again rather than overwritten.
//
// A file of no bytes holds nothing and takes no name, as a file the writer says holds no data.
//
// Failures leave nothing under the final name: a writer that cannot finish its file gives
// error 23, naming the output by the final name it would have had, and its temporary file is
// removed; a rename that fails gives error 23 and keeps the
// complete data under the temporary name (getFileName), which the log names. A name given
// whose folder cannot be synced afterwards gives error 23 too; the complete file keeps that
// name, which the log names. Error 26: a name too long; 20: a file or folder that cannot be
// created.
//
// An Eso trace writer (format ESO_TRACE with IEsoTraceWriterSettings) names its files itself:
// their final names are folder [day folder] <the writer's prefix>_<start>_<end><extension>, with
// no number, channel or marker part; a name that this wrapper gave before and that the writer
// has not moved yet takes "#<counter>_" in front of the prefix. The wrapper hands the writer its
// marker list and name set when it takes it, each channel it is given, and each final name with
// its day folder after the rename. The writer later moves its files into stream folders.
//
// Names and folders are UTF-8; channel names, which the channel model holds as Windows-1252,
// are converted where they enter a name. Used by one thread at a time.
class ConversionFileWrapper final : public ostrelin::IConversionFile, public ostrelin::ConversionFileListener {
 public:
  static constexpr int32_t kErrorCreateFailed = 20;
  static constexpr int32_t kErrorWriteFailed = 23;
  static constexpr int32_t kErrorPathTooLong = 26;

  // Takes the writer and a copy of the description. A null writer throws QDException "nullptr
  // pointer for IConversionFile", a null description "nullptr pointer for IFormatInfo"; the
  // writer is destroyed then.
  ConversionFileWrapper(std::unique_ptr<ostrelin::IConversionFile> writer, const IFormatInfo& formatInfo);
  ConversionFileWrapper(std::unique_ptr<ostrelin::IConversionFile> writer, const IFormatInfo* formatInfo);
  // Destroys the writer; an output still open is unfinished, and its temporary file is removed.
  ~ConversionFileWrapper() override;
  ConversionFileWrapper(const ConversionFileWrapper&) = delete;
  ConversionFileWrapper& operator=(const ConversionFileWrapper&) = delete;

  // ---- the writer interface
  // The writer's open; on success the path becomes the file name, the text before its last
  // separator the folder, and the marker list starts empty.
  bool open(const std::string& path) override;
  bool close() override;
  uint64_t getFileSize() const override { return writer_->getFileSize(); }
  bool hasData() const override { return writer_->hasData(); }
  void write(const MessageBase& message) override {
    // The first record of a file that begins at it goes the long way, which writes it too, so
    // that the usual path needs the wrapper no more once it has the writer.
    if (beginPending_) [[unlikely]] return writeFirst(message);
    writer_->write(message);
  }
  void setTimeZone(const std::string& timeZone) override;
  bool addDatabase(int32_t channelType, int32_t channelIndex, const std::string& path) override {
    return writer_->addDatabase(channelType, channelIndex, path);
  }
  void setTimeSpan(uint64_t begin, uint64_t end) override;
  uint64_t getFirstTimeStamp() const override { return writer_->getFirstTimeStamp(); }
  uint64_t getLastTimeStamp() const override { return writer_->getLastTimeStamp(); }
  const IFormatInfo& getFormatInfo() const override { return formatInfo_; }
  // Listeners added here hear the writer directly; the wrapper keeps them for copySettingsFrom.
  void addListener(ostrelin::ConversionFileListener* listener) override;
  void removeListener(ostrelin::ConversionFileListener* listener) override;

  // ---- listening to its own writer
  void onInvalidMessage(const std::string& /*formatId*/, const MessageBase& /*message*/) override {}
  void onMarker(uint16_t markerNumber) override { markerNumbers_.push_back(markerNumber); }
  // Lets the owner close and rename the current file (its end taken from the last message),
  // then opens the same temporary name again; a name taken meanwhile gives a fresh one.
  void onNewFileRequired() override;
  // Writers do not decide about existing files behind the wrapper's back: always "keep".
  int32_t onFileExists(const std::string& /*fileName*/) override { return -3; }

  // ---- naming
  // A fresh temporary file in the folder, opened. False with error 26 (name longer than 259
  // bytes, text: the folder) or 20 (not created or not opened, text: the name).
  bool openTemporaryFile();
  // Closes the writer and gives its file the final name, which goes to finalName, then syncs the
  // folder that holds the name (and the folder above a day folder made for it). True also when
  // nothing is open, when the file had no data (it is deleted) and when the listeners keep an
  // existing file of that name (the new file is deleted); finalName is unchanged then. False
  // with the last error set when the file cannot be finished, named or renamed, and when the
  // folder's sync fails: the complete file then keeps its final name (finalName), as the log
  // says.
  bool renameToFinalName(std::string& finalName);
  // Finishes the open file's writing (the writer's close, with its sync) ahead of its naming, so
  // that a conversion's outputs sync side by side on their own threads; close and
  // renameToFinalName then take its outcome. The file counts as open until then.
  void closeAhead();
  // Copies the settings a writer made on demand shares with this one: time span (and whether it
  // begins at the first record), requested format, settings, logger name, folder, time zone,
  // owner, listeners, channels and the folder sync (not the file number, the markers, the names
  // used or the two time-stamp flags).
  void copySettingsFrom(const ConversionFileWrapper& other);

  const std::string& getFileName() const { return fileName_; }
  bool isOpen() const { return opened_; }
  std::pair<uint64_t, uint64_t> getTimeSpan() const { return {spanBegin_, spanEnd_}; }
  // Code and text of the last failure (0 and empty when none).
  std::pair<int32_t, std::string> getLastError() const { return {lastErrorCode_, lastErrorText_}; }
  const std::string& getFolder() const { return folder_; }
  const std::vector<uint32_t>& getMarkerNumbers() const { return markerNumbers_; }
  const std::set<std::string>& getUsedNames() const { return usedNames_; }
  // Whether a file with data was finished: named, or dropped for an existing file that the
  // owner's listeners chose to keep.
  bool hasProducedData() const { return producedData_; }
  const std::vector<Channel>& getChannels() const { return channels_; }
  // The wrapped writer, for the conversion's settings that only some formats take.
  ostrelin::IConversionFile& getWriter() { return *writer_; }
  const ostrelin::IConversionFile& getWriter() const { return *writer_; }

  // An empty folder becomes "/"; a separator is appended when the folder ends in none.
  void setFolder(const std::string& folder);
  void setLoggerName(const std::string& name) { loggerName_ = name; }
  // Borrowed; null means the defaults of the client settings.
  void setClientProperties(const IClientProperties* properties) { clientProperties_ = properties; }
  // Borrowed; null leaves questions unanswered (existing files are kept, no shorter folder).
  void setClient(IConversionOutputOwner* owner) { owner_ = owner; }
  // The wrapper's position among the conversion's wrappers, from 1.
  void setFileNumber(int32_t number) { fileNumber_ = number; }
  // The final name starts (ends) at the first (last) message even when names follow the
  // selected time span.
  void setStartFromFirstTimeStamp(bool on) { startFromFirstTimeStamp_ = on; }
  void setEndAtLastTimeStamp(bool on) { endAtLastTimeStamp_ = on; }
  // Each file's time span begins at the first record written into it (the selection's begin
  // is no time of the recording, as for a range of ids); the end stays.
  void setBeginAtFirstRecord(bool on) { beginAtFirstRecord_ = on; }
  // The format id the conversion set named for the channels of this output; a writer made by
  // another on demand carries its creator's.
  void setRequestedFormat(const std::string& formatId) { requestedFormat_ = formatId; }
  const std::string& getRequestedFormat() const { return requestedFormat_; }
  // Keeps a copy; an Eso trace writer and a writer that describes its channels get one too.
  void addChannel(const Channel& channel);
  void setLogParent(const LogInstance* parent) { log_.setLogParent(parent); }
  // What a sync of a folder's entries does after a rename, given the folder; 0 or an errno
  // (tests count or fail it). Unset: the system's.
  void setFolderSync(std::function<int(const std::string& folder)> sync) { folderSync_ = std::move(sync); }

 private:
  const IClientProperties& settings() const;
  // The final name of the closed file and its day folder: the first counter's name that no
  // earlier part took. A name too long for a path asks the owner once for a shorter folder
  // when ask is set; false, name too long, when none is given.
  bool finalNameOf(bool ask, std::string& name, std::string& day);
  void fail(int32_t code, const std::string& text);
  // A final name that cannot be given: the complete file stays under its temporary name, which
  // the log tells.
  void failKeepingData(int32_t code, const std::string& name, const std::string& why);
  // Syncs the folder of a name just given (and the one above it when that folder was made for
  // it); false with the last error set when a sync fails.
  bool syncFolders(const std::string& name, bool createdFolder);
  // Removes the temporary file; a file that stays is logged.
  void removeTemporaryFile();
  bool reserveAndOpen(const std::string& name);
  // The file's time span begins at the message, which is then written.
  void writeFirst(const MessageBase& message);

  std::unique_ptr<ostrelin::IConversionFile> writer_;
  // The writer when it is an Eso trace writer, else null.
  ostrelin::IEsoTraceWriterSettings* esoWriter_ = nullptr;
  // The writer when it describes the channels given to it, else null.
  ostrelin::IChannelInterfacesTarget* interfacesWriter_ = nullptr;
  std::string fileName_;
  std::string folder_;
  bool opened_ = false;
  // Set by closeAhead until close takes its outcome.
  bool closedAhead_ = false;
  bool closedAheadOk_ = false;
  bool dataBeforeClose_ = false;
  uint64_t spanBegin_ = 0;
  uint64_t spanEnd_ = 0;
  bool startFromFirstTimeStamp_ = false;
  bool endAtLastTimeStamp_ = false;
  bool beginAtFirstRecord_ = false;
  bool beginPending_ = false;
  bool producedData_ = false;
  std::string requestedFormat_;
  int32_t fileNumber_ = 0;
  std::vector<uint32_t> markerNumbers_;
  std::vector<Channel> channels_;
  std::set<std::string> usedNames_;
  FormatInfo formatInfo_;
  IConversionOutputOwner* owner_ = nullptr;
  std::string timeZone_;  // POSIX rule; empty: UTC
  const IClientProperties* clientProperties_ = nullptr;
  int32_t lastErrorCode_ = 0;
  std::string lastErrorText_;
  std::string loggerName_;
  std::vector<ostrelin::ConversionFileListener*> listeners_;
  LogInstance log_;
  std::function<int(const std::string&)> folderSync_;  // empty: the system's
};
