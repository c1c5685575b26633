#include "clientops/ConversionTraceCore.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <set>
#include <vector>

#include "client/base/ClientErrorTexts.h"
#include "clientops/ConversionChecks.h"
#include "clientops/ConversionOutputFiles.h"
#include "clientops/ConversionResult.h"
#include "clientops/ConversionRunHost.h"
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
#include "tracefiles/TraceFileSelection.h"
#include "tracefiles/TraceSequencer2.h"

namespace conversiontracecore {

// Thrown to leave the message loop; what it stands for is already the last error.
struct Abort {};

using Clock = std::chrono::steady_clock;

bool intervalPassed(Clock::time_point& last) {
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
std::string completedOutputs(const ConversionFileContainer& files) {
  std::string names;
  for (size_t p = 0; p < files.size(); ++p)
    for (const std::string& name : files.at(p)->getUsedNames()) names += (names.empty() ? "" : "\n") + name;
  return names;
}

}  // namespace conversiontracecore

void ConversionTraceCore::reportConversionProgress(uint64_t done, uint64_t total, uint64_t& diskCheckCounter,
                                                   const std::string& folder) {
  const int32_t percent = total == 0 ? 0 : static_cast<int32_t>(done * 100 / total);
  if (host_.initState() == 1)
    host_.sendRemoteControlText("Converting data,    " + std::to_string(percent) + "%");
  if (!host_.showProgress(percent, "")) host_.setConversionCancelled();
  if (done >= diskCheckCounter * kDiskCheckStep) {
    // Past several steps at once, one check covers them.
    diskCheckCounter = done / kDiskCheckStep + 1;
    if (!host_.checkFreeSpace(folder, kDiskSpaceNeeded)) {
      host_.setConversionCancelled();
      host_.setDiskSpaceShort();
    }
  }
}

bool ConversionTraceCore::convertTraceData(ConversionSet& set, const TraceFileSelection& selection,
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
    if (const IImage* image = host_.deviceImage()) set.validate(*image);
    if (!manager.createTraceFiles(set, folder)) {
      const auto [code, text] = manager.getLastError();
      host_.setLastError(code, text);
      return false;
    }
    ConversionFileContainer& files = manager.getTraceFiles();
    const std::vector<ConversionSpan>& spans = set.getDataSelectionSpans();
    std::vector<bool> closed(spans.size(), false);

    const std::string logPath = folder + "/" + ClientErrorTexts::clientText(ConversionResult::kTextConversion) +
                                "_" + timestampToFileNameString(nowMicros(), false, "") + ".txt";
    logOpen = host_.openConversionLog(logPath);

    std::set<std::string> configFormats;
    // No configuration backups reach the writers yet: an XQDT output takes the header's
    // version below and its meta info from the records.
    ConversionOutputFiles::collectFormatsNeedingConfiguration(files, configFormats);

    sequencer = std::make_unique<TraceSequencer2>(host_.logParent(), host_.workingFolder(), nullptr, nullptr);
    sequencer->setJumboFramesSupported(host_.jumboFrames());
    if (!host_.initialiseSequencer(*sequencer, selection.blockTables)) {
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
    ConversionOutputFiles::addConversionFileListener(files, host_.outputListener());

    // From 0: the first report already checks the target's room.
    uint64_t diskCheckCounter = 0;
    reportConversionProgress(sequencer->getProcessedBytes(), selection.totalSize, diskCheckCounter, folder);
    const uint64_t resumeTime = resume != nullptr ? resume->getTimeStamp() : 0;
    bool resumed = resume == nullptr;
    std::vector<uint64_t> nextSplit(spans.size(), 0);
    std::string zone;
    std::string recordedZone;
    std::unique_ptr<MessageBase> kept;
    uint64_t counted = 0;
    Clock::time_point lastReport = Clock::now();
    SpanFileRouter& router = host_.spanRouter();

    while (!sequencer->isEmpty()) {
      bool configurationChanged = false;
      std::unique_ptr<MessageBase> message = sequencer->getNextDecodedMessage(configurationChanged);
      if (!message) {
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
        if (intervalPassed(lastReport))
          reportConversionProgress(sequencer->getProcessedBytes(), selection.totalSize, diskCheckCounter, folder);
        if (message->getTimeStamp() > resumeTime) {
          resumed = true;
        } else {
          if (message->getTimeStamp() == resumeTime && message->equals(*resume)) resumed = true;
          continue;
        }
      }
      if (counted++ == 0) configurationChanged = true;
      if (configurationChanged) {
        const std::string& current = sequencer->getCurrentTimeZone();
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
          ConversionOutputFiles::setTimeZoneOfOutputFiles(files, zone);
        }
        ConversionOutputFiles::forwardEsoTraceServers(files, sequencer->getEsoTraceChannelConfigs());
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
      if (message->getMessageId() != MSGID_ENDOFFILE && message->getMessageId() != MSGID_INVALID)
        kept = std::move(message);
      if (intervalPassed(lastReport))
        reportConversionProgress(sequencer->getProcessedBytes(), selection.totalSize, diskCheckCounter, folder);
      if (host_.isConversionCancelled()) break;
    }

    reportConversionProgress(sequencer->getProcessedBytes(), selection.totalSize, diskCheckCounter, folder);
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
    if (!host_.outputWriter().closeTraceFiles(files)) return false;
    for (const auto& entry : host_.conversionErrors())
      if (entry.first == kErrorInterrupted && kept) {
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
  if (!complete.empty()) host_.addConversionError(ConversionChecks::kErrorConversionErrors, "Complete outputs:\n" + complete);
  if (logOpen) host_.closeConversionLog();
  return false;
}
