#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/settings/ClientPropertiesWrapper.h"
#include "clientops/ConversionHost.h"
#include "conversion/manager/DatabaseAssignment.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/TraceFileSelection.h"

class ConversionFileContainer;
class IConfigBackupTargets;
struct EsoCheckChannel;
class ConversionSet;
class IConversionOutputOwner;
class IImage;
class LogInstance;
class OutputFileWriter;
class SpanFileRouter;
class TraceSequencer2;

namespace ostrelin {
class ConversionFileListener;
}

// What a whole conversion run needs of the client beyond ConversionHost: its loggers (device
// image, the sequencer's sources), its output writing, its conversion log file, the listeners'
// questions and the files written beside the trace data. The client implements it.
class ConversionRunHost : public ConversionHost {
 public:
  virtual const LogInstance* logParent() = 0;
  virtual ClientPropertiesWrapper settingsCopy() = 0;
  // Null before a set-up.
  virtual IImage* deviceImage() = 0;
  virtual const DatabaseAssignmentList* databaseAssignments() = 0;
  virtual std::string workingFolder() = 0;
  virtual bool jumboFrames() = 0;
  virtual size_t memberCount() = 0;
  // Initialises the sequencer over the tables with the client's loggers: a cluster's members
  // and their start offsets, one online logger's connection, or nothing for offline data.
  virtual bool initialiseSequencer(TraceSequencer2& sequencer, std::vector<RdbTraceBlockTbl> tables) = 0;

  virtual IConversionOutputOwner& outputOwner() = 0;
  virtual ostrelin::ConversionFileListener& outputListener() = 0;
  virtual OutputFileWriter& outputWriter() = 0;
  virtual SpanFileRouter& spanRouter() = 0;
  // Closes the open outputs of a failed run as a cancel does, without a final name, and
  // leaves the cancel flag as it was.
  virtual void discardOpenOutputs(const ConversionFileContainer& files) = 0;

  // The conversion log file: opened before the messages, closed (and deleted when it holds
  // nothing) after them.
  virtual bool openConversionLog(const std::string& path) = 0;
  virtual bool closeConversionLog() = 0;
  // The serialised last written message of an interrupted run, for the private listeners.
  virtual void handOutResumeMessage(const std::vector<uint8_t>& bytes) = 0;

  // The logger's configuration backups that output formats need (see ConfigBackups): every
  // backup named by the sequencer fetched (false at the first that cannot be had), and their
  // contents handed to the output files (false when nothing was prepared).
  virtual bool prepareCfgBackups(const std::map<uint32_t, std::string>& names,
                                 std::map<uint32_t, std::string>& prepared) = 0;
  virtual bool readAndForwardCfgBackup(IConfigBackupTargets& targets, const std::map<uint32_t, std::string>& prepared,
                                       const std::set<std::string>& formats, int32_t sourceIndex) = 0;
  // Before an Eso trace output is written (see EsoTraceCheck): true when the conversion must
  // stop, with error 43 set.
  virtual bool validateEsoTraceConversion(const std::vector<EsoCheckChannel>& channels,
                                          const std::vector<RdbTraceBlockTbl>& blocksPerSource) = 0;

  // The conversion's progress step (done of total bytes): the percentage to the listeners and,
  // online, the loggers' displays; the target's free space every 10 MiB (diskCheckCounter
  // spaces the checks). A refusal sets the cancel flag, a failed check also the disk-space flag.
  virtual void reportConversionProgress(uint64_t done, uint64_t total, uint64_t& diskCheckCounter,
                                        const std::string& folder) = 0;

  // ---- the run around the trace data ----
  // Error list and warnings emptied, flags cleared, "started" shown and sent.
  virtual void resetConversionState() = 0;
  // Also turns the set's id spans into the time spans their blocks cover and gives the set the
  // spans' time zones.
  virtual TraceFileSelection selectFiles(ConversionSet& set, uint64_t resumeTime) = 0;
  // Null: no.
  virtual void* askQuestion(int32_t question) = 0;
  virtual void announceTotalSize(uint64_t bytes) = 0;
  // False when the run was cancelled meanwhile.
  virtual bool writeEventsFile(const ConversionSet& set, const std::string& folder) = 0;
  // The camera and audio files of every span after the trace data.
  virtual void convertCameraAndAudioData(const ConversionSet& set, const TraceFileSelection& selection,
                                         const std::string& folder, bool& critical) = 0;

 protected:
  ~ConversionRunHost() = default;
};
