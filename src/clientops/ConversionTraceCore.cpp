#include "clientops/ConversionTraceCore.h"

#include <chrono>
#include <cstring>
#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "clientops/ConfigBackups.h"
#include "clientops/ConversionChecks.h"
#include "clientops/ConversionOutputFiles.h"
#include "clientops/ConversionPipeline.h"
#include "clientops/ConversionResult.h"
#include "clientops/ConversionRunHost.h"
#include "clientops/EsoTraceCheck.h"
#include "clientops/OutputFileWriter.h"
#include "clientops/SpanFileRouter.h"
#include "messages/core/QdSimpleException.h"
#include "common/TimeStampTexts.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/sets/ConversionSet.h"
#include "device/IImage.h"
#include "messages/containers/ContainerMessage.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "tracefiles/SequencerReadAhead.h"
#include "tracefiles/TraceFileSelection.h"
#include "tracefiles/TraceSequencer2.h"

namespace conversiontracecore {

// Thrown to leave the message loop; what it stands for is already the last error.
struct Abort {};

using Clock = std::chrono::steady_clock;

// Messages between two looks at the clock: a look costs about as much as routing a message,
// and the progress interval is hundreds of thousands of messages long.
constexpr uint32_t kMessagesPerClockRead = 64;

bool intervalPassed(Clock::time_point& last, uint32_t& calls) {
  if (++calls < kMessagesPerClockRead) return false;
  calls = 0;
  const Clock::time_point now = Clock::now();
  if (now - last <= std::chrono::milliseconds(ConversionTraceCore::kProgressIntervalMs)) return false;
  last = now;
  return true;
}

uint64_t nowMicros() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// The outputs that hold complete data under their final names, for the report of a failed run.
// Each output (or part of one) that failed: its error code and the file it names, the final
// name a lost output would have had.
std::vector<std::pair<int32_t, std::string>> failedOutputs(const ConversionFileContainer& files) {
  std::vector<std::pair<int32_t, std::string>> failed;
  for (size_t p = 0; p < files.size(); ++p) {
    const ConversionFileWrapper* file = files.at(p);
    if (file == nullptr) continue;
    const auto [code, text] = file->getLastError();
    if (code != 0) failed.emplace_back(code, text);
  }
  return failed;
}

// Every failed output into the error list, after the run's own failure when that is another one:
// a run that loses several outputs names each (the last error holds only one). A list that would
// hold nothing but the one failure the last error names stays empty, so that the caller keeps
// that code; with complete outputs to name, or other entries, the list gets it all.
void reportFailedOutputs(ConversionRunHost& host, const std::vector<std::pair<int32_t, std::string>>& failed,
                         bool completeOutputs) {
  if (!completeOutputs && failed.size() <= 1 && host.conversionErrors().empty()) return;
  if (const int32_t code = host.lastErrorCode(); code != 0) {
    const std::string last = host.lastErrorText();
    bool listed = false;
    for (const auto& [failedCode, name] : failed)
      listed = listed || ClientErrorTexts::getClientMessageText(failedCode, name) == last;
    if (!listed) host.addConversionError(code, last);
  }
  for (const auto& [code, name] : failed) host.addConversionError(code, name);
}

std::string completedOutputs(const ConversionFileContainer& files) {
  std::string names;
  for (size_t p = 0; p < files.size(); ++p)
    for (const std::string& name : files.at(p)->getUsedNames()) names += (names.empty() ? "" : "\n") + name;
  return names;
}

// The sequencer's sources: one list per logger module (a cluster member's modules apart), each
// block once although several spans select it, in recording order. The spans pick the messages
// later, so overlapping spans do not read a block twice.
std::vector<RdbTraceBlockTbl> sourceLists(const std::vector<RdbTraceBlockTbl>& spanTables) {
  std::map<std::pair<std::string, int32_t>, RdbTraceBlockTbl> byModule;
  std::set<std::pair<std::pair<std::string, int32_t>, uint64_t>> seen;
  for (const RdbTraceBlockTbl& table : spanTables)
    for (const RdbTraceBlock& block : table) {
      const auto module = std::make_pair(block.LoggerModuleName.str(), block.getMemberIndex());
      if (seen.insert({module, block.DataBaseEntryId}).second) byModule[module].push_back(block);
    }
  std::vector<RdbTraceBlockTbl> lists;
  lists.reserve(byModule.size());
  for (auto& [module, blocks] : byModule) {
    std::stable_sort(blocks.begin(), blocks.end(), [](const RdbTraceBlock& a, const RdbTraceBlock& b) {
      return a.DataStartTimeUTC != b.DataStartTimeUTC ? a.DataStartTimeUTC < b.DataStartTimeUTC
                                                      : a.DataBaseEntryId < b.DataBaseEntryId;
    });
    lists.push_back(std::move(blocks));
  }
  return lists;
}

// The XQDT files of the run take the meta information of the configuration backups, the CCP/XCP
// MDF files their device files.
class XqdtBackupTargets final : public IConfigBackupTargets {
 public:
  explicit XqdtBackupTargets(const ConversionFileContainer& files) : files_(files) {}
  void setXqdtMetaInfo(const TraceFileMetaInfo& meta) override { ConversionOutputFiles::setMetaInfoOfXqdtFiles(files_, meta); }
  bool forwardCcpXcpConfiguration(uint32_t mainboardNumber, const CCPXCPMeasurement& measurement,
                                  const CCPXCPConfigFile& configuration, std::string& errorText) override {
    return ConversionOutputFiles::forwardCcpXcpConfiguration(files_, mainboardNumber, measurement, configuration,
                                                             errorText);
  }
  void backupFileNotRead(const std::string& why) override { notRead_ = why; }
  // Why the last backup's device files did not read, for the run's error; empty when they did.
  const std::string& notRead() const { return notRead_; }

 private:
  const ConversionFileContainer& files_;
  std::string notRead_;
};

// Data of an offline cluster that the client sorted into one trace ("client" module) carry the
// cluster's channel numbers, with no member's mainboard number.
bool isSortedClusterData(ConversionRunHost& host, const TraceFileSelection& selection) {
  if (host.memberCount() <= 1 || host.initState() != ConversionChecks::kInitOffline) return false;
  if (selection.blockTables.empty() || selection.blockTables.front().empty()) return false;
  return selection.blockTables.front().front().LoggerModuleName.str().find("client") != std::string::npos;
}

bool hasEsoTraceOutput(const ConversionFileContainer& files) {
  for (size_t p = 0; p < files.size(); ++p)
    if (std::strcmp(files.at(p)->getFormatInfo().getId(), "ESO_TRACE") == 0) return true;
  return false;
}

// What the set asked for and no output holds: each channel of which no file of any of its formats
// holds a record, and each format that wrote no file for any of its channels (over every output
// of every span). A format that takes only some of its channels' records (an Eso trace of the
// one Ethernet channel that carries its protocol) is no failure, nor is a channel that one of its
// formats did not take, nor a channel that has no source in the configuration (a CCP/XCP
// channel of no ECU): nothing of it exists. A format still needs a file.
std::vector<std::string> unproducedOutputs(const ConversionSet& set, const ConversionFileContainer& files) {
  std::set<int64_t> producedChannels;
  std::set<std::string> producedFormats;
  for (size_t p = 0; p < files.size(); ++p) {
    const ConversionFileWrapper* file = files.at(p);
    if (file == nullptr) continue;
    const bool produced = file->hasProducedData();
    if (!produced && !ConversionOutputFiles::hasNoSource(*file)) continue;
    if (produced) producedFormats.insert(file->getRequestedFormat());
    for (const Channel& channel : file->getChannels()) producedChannels.insert(channel.getUniqueKey());
  }
  // In the set's order, each channel and each format once, with what it was asked together with.
  struct Unmet {
    std::string what;
    std::vector<std::string> with;
  };
  std::map<int64_t, size_t> channelAt;
  std::map<std::string, size_t> formatAt;
  std::vector<Unmet> channels, formats;
  const auto note = [](std::vector<Unmet>& list, size_t at, const std::string& with) {
    std::vector<std::string>& texts = list[at].with;
    if (std::find(texts.begin(), texts.end(), with) == texts.end()) texts.push_back(with);
  };
  for (const ConversionSet::ChannelConvInfo& info : set.getChannels()) {
    if (info.formatId == TraceFileManager::kFilterFormatId) continue;
    const std::string channel = ConversionSet::describe(info.channel);
    const int64_t key = info.channel.getUniqueKey();
    if (producedChannels.count(key) == 0) {
      const auto [at, added] = channelAt.emplace(key, channels.size());
      if (added) channels.push_back({channel, {}});
      note(channels, at->second, info.formatId);
    }
    if (producedFormats.count(info.formatId) == 0) {
      const auto [at, added] = formatAt.emplace(info.formatId, formats.size());
      if (added) formats.push_back({info.formatId, {}});
      note(formats, at->second, channel);
    }
  }
  const auto joined = [](const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& t : texts) text += (text.empty() ? "" : ", ") + t;
    return text;
  };
  std::vector<std::string> missing;
  for (const Unmet& c : channels) missing.push_back(c.what + ": no record of it was written (" + joined(c.with) + ")");
  for (const Unmet& f : formats) missing.push_back(f.what + ": no file was written (for " + joined(f.with) + ")");
  return missing;
}

std::vector<EsoCheckChannel> esoCheckChannels(const ConversionSet& set) {
  std::vector<EsoCheckChannel> channels;
  for (const ConversionSet::ChannelConvInfo& info : set.getChannels())
    channels.push_back({info.channel.getMainboardNumber(), info.channel.getIndex(), info.channel.getOffset(),
                        info.formatId.empty() ? std::string("UNDEFINED") : info.formatId});
  return channels;
}

}  // namespace conversiontracecore

std::vector<std::string> ConversionTraceCore::unproducedOutputsOf(const ConversionSet& set,
                                                                 const ConversionFileContainer& files) {
  return conversiontracecore::unproducedOutputs(set, files);
}

bool ConversionTraceCore::convertTraceData(ConversionSet& requested, const TraceFileSelection& selection,
                                           const std::string& folder, bool& critical, const MessageBase* resume) {
  using namespace conversiontracecore;
  bool anyTraceBlocks = false;
  for (const RdbTraceBlockTbl& table : selection.blockTables) anyTraceBlocks = anyTraceBlocks || !table.empty();
  if (!anyTraceBlocks) return true;

  TraceFileManager manager(host_.logParent(), host_.settingsCopy(), host_.deviceImage(),
                           host_.databaseAssignments(), &host_.outputOwner());
  std::unique_ptr<TraceSequencer2> sequencer;
  ConversionClientHandle handle(host_.outputOwner());
  bool logOpen = false;
  try {
    if (const IImage* image = host_.deviceImage()) requested.validate(*image);
    // Sorted cluster data: the set's channels are matched by their cluster numbers alone, with
    // mainboard number 0 (the writers still tell the members apart by the saved numbers). A
    // copy of the set takes the change: the caller's set keeps its members' numbers, which the
    // next run's check against the image needs.
    std::optional<ConversionSet> sortedCluster;
    if (isSortedClusterData(host_, selection)) {
      sortedCluster.emplace(requested);
      sortedCluster->setMainboardNumberOfChannels(0);
    }
    ConversionSet& set = sortedCluster ? *sortedCluster : requested;
    if (!manager.createTraceFiles(set, folder)) {
      const auto [code, text] = manager.getLastError();
      host_.setLastError(code, text);
      return false;
    }
    // Every writer has loaded its databases by now; later files of a span load the same ones.
    for (const std::string& line : manager.getDatabaseWarnings()) host_.addConversionWarning(line);
    ConversionFileContainer& files = manager.getTraceFiles();
    const std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
    std::vector<bool> closed(spans.size(), false);

    const std::string logPath = folder + "/" + ClientErrorTexts::clientText(ConversionResult::kTextConversion) +
                                "_" + timestampToFileNameString(nowMicros(), false, "") + ".txt";
    logOpen = host_.openConversionLog(logPath);

    // An Eso trace output needs channels recorded with the EsoTrace protocol, which only the
    // configuration backups tell; checked once, before anything is read.
    const bool esoOutput = hasEsoTraceOutput(files);
    if (esoOutput && host_.validateEsoTraceConversion(esoCheckChannels(set), selection.blockTables))
      throw Abort{};

    std::set<std::string> configFormats;
    const bool needsBackups = ConversionOutputFiles::collectFormatsNeedingConfiguration(files, configFormats);
    XqdtBackupTargets backupTargets(files);

    sequencer = std::make_unique<TraceSequencer2>(host_.logParent(), host_.workingFolder(), nullptr, nullptr);
    sequencer->setJumboFramesSupported(host_.jumboFrames());
    if (!host_.initialiseSequencer(*sequencer, sourceLists(selection.blockTables))) {
      host_.writeLog(LogLevel::Error, kLogTag, "Initialisation of sequencer failed");
      bool fatal = false;
      for (const auto& [code, text] : sequencer->getErrors(fatal)) host_.addConversionError(code, text);
      host_.setLastError(host_.conversionErrors().empty() ? ConversionChecks::kErrorUnknown
                                                          : ConversionChecks::kErrorConversionErrors,
                         "");
      throw Abort{};
    }
    TraceFileFormat::VersionBytes version{};
    sequencer->copyHeaderWord(version.data());
    ConversionOutputFiles::setQdtVersionOfXqdtFiles(files, version);
    ConversionOutputFiles::attachClientHandle(files, handle);

    // From 0: the first report already checks the target's room.
    uint64_t diskCheckCounter = 0;
    // What has been read so far, told to the host (and the target's room checked).
    const auto reportProgress = [&] {
      host_.reportConversionProgress(sequencer->getProcessedBytes(), selection.totalSize, diskCheckCounter, folder);
    };
    reportProgress();
    const uint64_t resumeTime = resume != nullptr ? resume->getTimeStamp() : 0;
    bool resumed = resume == nullptr;
    std::vector<uint64_t> nextSplit(spans.size(), 0);
    std::string zone;
    std::string recordedZone;
    uint64_t counted = 0;
    Clock::time_point lastReport = Clock::now();
    uint32_t sinceClockRead = 0;
    SpanFileRouter& router = host_.spanRouter();

    // The trace files are read and decoded on threads of their own while this one routes and
    // the writers write on theirs; the sequencer's state comes with each message, which stays
    // lent until every writer is past it. Settings that reach writers wait until the writers
    // have taken every message before them.
    SequencerReadAhead reader(*sequencer);
    reader.holdBatches();
    ConversionPipeline::Options lanes;
    lanes.cancelled = [this] { return host_.isConversionCancelled(); };
    lanes.waitReportInterval = std::chrono::milliseconds(kProgressIntervalMs);
    lanes.whileWaiting = reportProgress;
    ConversionPipeline pipeline(host_.outputWriter(), files, lanes);
    pipeline.addListener(host_.outputListener());
    pipeline.attach(handle);
    reader.start();
    while (SequencerReadAhead::Item* item = pipeline.next(reader)) {
      bool configurationChanged = item->headerChanged;
      MessageBase* message = item->message.get();
      if (!message) {
        // Nothing is read beyond the failure: the sequencer tells where it stopped.
        reader.stop();
        bool fatal = false;
        for (const auto& [code, text] : sequencer->getErrors(fatal)) host_.addConversionError(code, text);
        critical = critical || fatal;
        host_.addConversionError(ConversionChecks::kErrorNullMessage, "NULL message in " + sequencer->getCurrentFileName());
        critical = true;
        host_.writeLog(LogLevel::Error, kLogTag,
                       "NULL message returned, msgCounter: " + std::to_string(counted) +
                           "\nLast file name: " + sequencer->getCurrentFileName());
        throw Abort{};
      }
      if (!resumed) {
        if (intervalPassed(lastReport, sinceClockRead))
          reportProgress();
        if (message->getTimeStamp() > resumeTime) {
          resumed = true;
        } else {
          if (message->getTimeStamp() == resumeTime && message->equals(*resume)) resumed = true;
          continue;
        }
      }
      if (counted++ == 0) configurationChanged = true;
      if (configurationChanged) {
        const SequencerReadAhead::HeaderState& header = *item->header;
        const std::string& current = header.timeZone;
        if (counted == 1 || current != recordedZone) {
          recordedZone = current;
          zone = current;
          uint64_t midnight = 0;
          try {
            midnight = SpanFileRouter::getNextLocalMidnight(message->getTimeStamp(), zone);
          } catch (const std::exception&) {
            // A zone the recording names but no rule reads: its times stay UTC, and the files
            // say so rather than the run failing on the data.
            host_.writeLog(LogLevel::Warning, kLogTag, "Time zone not readable, UTC used: " + zone);
            zone = kFallbackZone;
            midnight = SpanFileRouter::getNextLocalMidnight(message->getTimeStamp(), zone);
          }
          for (uint64_t& split : nextSplit) split = midnight;
          if (counted > 1 && !host_.outputWriter().splitOutputFiles(files)) throw Abort{};
          if (!pipeline.settle()) throw Abort{};
          ConversionOutputFiles::setTimeZoneOfOutputFiles(files, zone);
        }
        if (needsBackups) {
          std::map<uint32_t, std::string> names;
          for (const auto& [number, name] : header.cfgBackupFiles) names[static_cast<uint32_t>(number)] = name;
          std::map<uint32_t, std::string> prepared;
          if (!pipeline.settle()) throw Abort{};
          if (!host_.prepareCfgBackups(names, prepared) ||
              !host_.readAndForwardCfgBackup(backupTargets, prepared, configFormats, item->sourceIndex)) {
            const std::string& why = backupTargets.notRead();
            host_.setLastError(ConversionChecks::kErrorConfigBackup,
                               why.empty() ? header.cfgBackupFile(-1) : header.cfgBackupFile(-1) + "\n" + why);
            throw Abort{};
          }
        }
        if (esoOutput) {
          if (!pipeline.settle()) throw Abort{};
          ConversionOutputFiles::forwardEsoTraceServers(files, header.esoConfigs);
        }
      }
      if (message->getMessageId() == MSGID_CONTAINER) {
        auto& container = static_cast<ContainerMessage&>(*message);
        for (const std::shared_ptr<MessageBase>& part : container.getMessages()) {
          part->setModuleIndex(container.getModuleIndex());
          router.writeMessageToSpanFiles(*part, spans, manager, closed, nextSplit, zone);
        }
      } else {
        router.writeMessageToSpanFiles(*message, spans, manager, closed, nextSplit, zone);
      }
      if (message->getMessageId() != MSGID_ENDOFFILE && message->getMessageId() != MSGID_INVALID) reader.keep(*item);
      if (intervalPassed(lastReport, sinceClockRead))
        reportProgress();
      if (host_.isConversionCancelled()) break;
    }
    // Everything routed is written before the log closes and the outputs are named; after a
    // cancel the writers stop where they are. The outputs finish their files (and sync them)
    // side by side on their lanes; only their naming waits for the closing below. What was read
    // is told first: the writers' last bytes and syncs can take longer than the routing did.
    reportProgress();
    if (!host_.isConversionCancelled() && !pipeline.closeOutputsAhead()) throw Abort{};
    if (!pipeline.finish(host_.isConversionCancelled())) throw Abort{};
    reader.stop();

    reportProgress();
    host_.closeConversionLog();
    logOpen = false;
    bool fatal = false;
    for (const auto& [code, text] : sequencer->getErrors(fatal)) host_.addConversionError(code, text);
    critical = critical || fatal;
    if (fatal) {
      // A trace file stopped its source: the outputs still open lack its data and are not
      // given a final name.
      host_.writeLog(LogLevel::Error, kLogTag, "Trace data incomplete, unfinished output files discarded");
      throw Abort{};
    }
    host_.writeLog(LogLevel::Info, kLogTag, "Close trace files");
    // A file that cannot be finished fails the run like any other failure: the caller learns
    // which of the others are complete.
    if (!host_.outputWriter().closeTraceFiles(files)) throw Abort{};
    // A part lost at a split does not stop the run, but the list names it.
    if (const auto failed = failedOutputs(files); !failed.empty()) reportFailedOutputs(host_, failed, false);
    if (host_.isConversionCancelled()) {
      // The open files were discarded; parts finished before the cancel hold complete data.
      const std::string complete = completedOutputs(files);
      if (!complete.empty())
        host_.addConversionError(ConversionChecks::kErrorConversionErrors, kCompleteOutputsText + complete);
    }
    if (!host_.isConversionCancelled()) unproduced_ = conversiontracecore::unproducedOutputs(set, files);
    const MessageBase* kept = reader.kept();
    for (const auto& entry : host_.conversionErrors())
      if (entry.first == kErrorInterrupted && kept != nullptr) {
        std::vector<uint8_t> bytes;
        kept->serialize(bytes, false, false);
        host_.handOutResumeMessage(bytes);
        break;
      }
    return true;
  } catch (const Abort&) {
  } catch (const QdSimpleException&) {
    // A writer refused a message: the routing has set the last error.
  } catch (const std::exception& e) {
    host_.setLastError(ConversionChecks::kErrorException, std::string("exception occurred! - ") + e.what());
    host_.writeLog(LogLevel::Error, kLogTag, host_.lastErrorText());
  }
  // Failed: unfinished outputs never get a final name; those that were complete are named in
  // the error list, so the caller knows what it may use.
  host_.discardOpenOutputs(manager.getTraceFiles());
  const std::string complete = conversiontracecore::completedOutputs(manager.getTraceFiles());
  const auto failed = conversiontracecore::failedOutputs(manager.getTraceFiles());
  if (!complete.empty() || !failed.empty()) {
    // The judgement makes the list's 32 the last error: the failure itself goes first, then each
    // output that was lost, by its name.
    conversiontracecore::reportFailedOutputs(host_, failed, !complete.empty());
    if (!complete.empty())
      host_.addConversionError(ConversionChecks::kErrorConversionErrors, kCompleteOutputsText + complete);
  }
  if (logOpen) host_.closeConversionLog();
  return false;
}
