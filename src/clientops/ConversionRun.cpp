/*
 * Takes one conversion request through its stages in a fixed order, each of which can end the run.
 * The host carries the state between them: cancel flag, error list, last error and displays. Exits
 * before the trace data set their results themselves or leave that to the step that refused; from
 * the trace data on, a run that does not throw ends in ConversionResult::conversionErrorHandling.
 */
#include "clientops/ConversionRun.h"

#include <exception>

#include "client/base/ClientErrorTexts.h"
#include "clientops/ConversionChecks.h"
#include "clientops/ConversionResult.h"
#include "clientops/ConversionRunHost.h"
#include "clientops/ConversionTraceCore.h"
#include "common/CommonFunc.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "messages/core/MessageBase.h"

// A null resume means a new run. Otherwise its time stamp goes into the file selection, and the
// message itself goes on to the trace conversion.
int32_t ConversionRun::convertDataStandard(ConversionRunHost& host, const IConversionSet* requested,
                                           const std::string& target, const MessageBase* resume) {
  using ClientErrorTexts::clientText;
  // Stands outside the try block, so an exception from this check goes to the caller instead of
  // becoming error 51.
  if (!ConversionChecks::checkConversionConditions(host, requested, target)) return 0;
  ConversionSet& set = *ConversionSetRegistry::find(requested);
  try {
    // Empties the error list and the warnings, so it has to run before any step that may add to
    // them.
    host.resetConversionState();
    const std::string folder = CommonFunc::normalizePath(target);
    host.writeLog(LogLevel::Info, kLogTag,
                  std::string(resume != nullptr ? "Resume conversion" : "Convert data") +
                      " to target directory: " + folder);
    // Logged before selectFiles, which turns id spans into time spans in this same set; the log
    // thus shows the spans as they were requested.
    ConversionResult::conversionSetToLog(host, set);
    if (!ConversionChecks::checkConversionRequest(host, set)) return 0;
    const TraceFileSelection selection = host.selectFiles(set, resume != nullptr ? resume->getTimeStamp() : 0);
    // A list counts as empty when it has no tables or when all its tables are empty, so testing
    // the list's own size would not do.
    const auto empty = [](const std::vector<RdbTraceBlockTbl>& tables) {
      for (const RdbTraceBlockTbl& table : tables)
        if (!table.empty()) return false;
      return true;
    };
    if (empty(selection.blockTables) && empty(selection.cameraBlockTables) &&
        empty(selection.audioAndFilterBlockTables)) {
      host.writeLog(LogLevel::Error, kLogTag, "No trace files selected");
      host.setLastError(ConversionChecks::kErrorNothingSelected, "");
      host.showStatusText(clientText(ConversionResult::kTextNoData));
      host.sendRemoteControlText(ConversionResult::kRemoteCancelledError);
      return 0;
    }
    // The question is put only when the selection has files from a zip. This exit skips the final
    // judgement, so it sets the cancel flag, the texts and the last error itself.
    if (selection.fromZip && host.askQuestion(0) == nullptr) {
      host.writeLog(LogLevel::Error, kLogTag, "Conversion aborted");
      host.showStatusText(clientText(ConversionResult::kTextPasswordRequired));
      host.showStatusText(clientText(ConversionResult::kTextAborted));
      host.sendRemoteControlText(ConversionResult::kRemoteCancelledByUser);
      host.setConversionCancelled();
      host.setLastError(ConversionChecks::kErrorAborted, "Conversion cancelled: no password for the camera files");
      return -1;
    }
    host.announceTotalSize(selection.totalSize);
    if (!host.writeEventsFile(set, folder)) return -1;
    // Shared by the trace step and the camera and audio step, which set it through a reference;
    // the judgement reads it at the end.
    bool critical = false;
    ConversionTraceCore core(host);
    // A failure does not return here: the run still reaches the judgement, which reports what was
    // collected.
    if (!core.convertTraceData(set, selection, folder, critical, resume)) {
      host.sendRemoteControlText(ConversionResult::kRemoteCancelledError);
    } else if (resume == nullptr) {
      // A resumed run writes only what the interrupted one had not: a channel may be done.
      for (const std::string& text : core.unproducedOutputs())
        host.addConversionError(ConversionChecks::kErrorNothingSelected, text);
    }
    // A trace step that returned false without a critical error or a cancel does not keep the
    // camera and audio files from being converted.
    if (!host.isConversionCancelled() && !critical) host.convertCameraAndAudioData(set, selection, folder, critical);
    return ConversionResult::conversionErrorHandling(host, critical, folder);
  } catch (const std::exception& e) {
    // Set before the log line, which reads its text back from the host.
    host.setLastError(ConversionChecks::kErrorException, std::string("exception occurred! - ") + e.what());
    host.writeLog(LogLevel::Error, kLogTag, host.lastErrorText());
    host.sendRemoteControlText(ConversionResult::kRemoteCancelledError);
    return 0;
  }
}
