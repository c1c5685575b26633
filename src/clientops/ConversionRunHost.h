#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/settings/ClientPropertiesWrapper.h"
#include "clientops/ConversionHost.h"
#include "conversion/manager/DatabaseAssignment.h"
#include "rdb/RdbTraceBlockTbl.h"
#include "tracefiles/TraceFileSelection.h"

class ConversionFileContainer;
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

  // Free space at the folder for the bytes; the listeners may be asked. False: too little.
  virtual bool checkFreeSpace(const std::string& folder, uint64_t bytes) = 0;
  virtual void setDiskSpaceShort() = 0;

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
