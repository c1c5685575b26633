#include "clientops/ComplexFilterRun.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>

#include "client/base/ClientErrorTexts.h"
#include "clientops/ComplexFilterFileWriterListener.h"
#include "clientops/ComplexFilterProgressThread.h"
#include "clientops/ComplexFilterRunHost.h"
#include "clientops/ConversionRunHost.h"
#include "common/CommonFunc.h"
#include "common/FileSystem.h"
#include "common/LoggerConfigPaths.h"
#include "common/XmlSafety.h"
#include "conversion/sets/ConversionSet.h"
#include "device/base/Channel.h"
#include "filter/complex/ComplexFilterConfigFile.h"
#include "filter/complex/ComplexFilterEdge.h"
#include "filter/complex/ComplexFilterLevel.h"
#include "filter/complex/ComplexFilterTraceWorker.h"
#include "filter/complex/FunctionKey.h"
#include "filter/expression/ExpParser.h"
#include "filter/signals/BaseSignal.h"
#include "filter/signals/SignalRegistry.h"
#include "filter/writers/FileWriterBase.h"
#include "filter/writers/FileWriterRegistry.h"
#include "platform/KnownFolders.h"
#include "tracefiles/TraceFileSelection.h"
#include "tracefiles/TraceSequencer2.h"

namespace complexfilterrun {

using ClientErrorTexts::clientText;

constexpr size_t kMaxTargetLength = 247;
constexpr int32_t kErrorCreateFolder = 20;
constexpr int32_t kErrorPathTooLong = 26;
constexpr int32_t kErrorNotInitialised = 29;
constexpr int32_t kErrorConversionErrors = 32;
constexpr int32_t kErrorNothingSelected = 34;
constexpr int32_t kErrorDiskSpace = 57;
constexpr int32_t kTextNoData = 16;
constexpr int32_t kTextConversionAborted = 14;
constexpr const char* kSchemaFile = "ComplexFilter.xsd";

// The signal decoders keep their signals in process-wide tables: two runs must not decode at once.
std::mutex& runMutex() {
  static std::mutex mutex;
  return mutex;
}

// The target as an absolute path: a leading "~" is the home folder, "." and ".." resolved.
std::string absoluteTarget(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) {
    const char* home = std::getenv("HOME");
    if (home != nullptr) p = std::string(home) + p.substr(1);
  }
  return CommonFunc::normalizePath(p);
}

// Folders and files removed on every way out of the run.
class FolderCleanup {
 public:
  ~FolderCleanup() {
    CommonFunc::removeDirectories(folders);
    for (const std::string& file : files) std::remove(file.c_str());
  }
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

}  // namespace complexfilterrun

bool ComplexFilterRun::createComplexFilters(ComplexFilterRunHost& host, const ComplexFilterConfigFile& config,
                                            const std::string& targetFolder, signalRegistry_t* signals,
                                            ComplexFilterRegistry* filters, FileWriterRegistry* writers,
                                            Setup& setup) {
  ConversionRunHost& run = host.conversion();
  if (!config.getIsActive()) return true;
  std::string target = targetFolder;
  appendPathSeparator(target);
  removeTrailingSeparator(target);
  std::string working = run.workingFolder();
  removeTrailingSeparator(working);
  const std::vector<ComplexFilterConfigFile::filter_t>& list = config.getFilters();
  for (size_t n = 0; n < list.size(); ++n) {
    const ComplexFilterConfigFile::filter_t& f = list[n];
    if (!f.active) continue;
    const uint64_t rate = static_cast<uint64_t>(f.sampleRate) * 1000;
    std::unique_ptr<ComplexFilterBase> filter;
    try {
      if (f.edgeTriggering) {
        filter = std::make_unique<ComplexFilterEdge>(f.name, rate, f.fileInfix, f.format, signals, filters, writers);
      } else {
        filter = std::make_unique<ComplexFilterLevel>(f.name, rate, f.fileInfix, f.format, signals, filters, writers);
      }
    } catch (const std::exception& e) {
      setup.error = e.what();
      return false;
    }
    FileWriterBase* writer = filter->getWriter();
    if (writer == nullptr) {
      setup.error = "filter '" + f.name + "': no output format " + std::to_string(f.format);
      return false;
    }
    writer->setDirectories(target, working);
    for (const std::string& key : f.signals)
      if (BaseSignal* signal = BaseSignal::findSignal(key, signals)) filter->addSignal(signal);
    filter->setIndex(static_cast<int32_t>(f.index));
    const bool compiled = filter->addEvent(f.event);
    filter->addPostTime(f.post);
    filter->addPreTime(f.pre);
    if (!compiled) {
      setup.error = "filter '" + f.name + "': event does not compile: " + filter->getParser()->getCompileError();
      return false;
    }
    if (!filter->getParser()->getUnknownSignals().empty()) {
      setup.error = "filter '" + f.name + "': event names a signal the configuration does not define: " +
                    filter->getParser()->getUnknownSignals().front().substr(0, 200);
      return false;
    }
    const std::string folder = platform::createUniqueFolder(target, "tmp_filter_#" + std::to_string(n + 1) + "_");
    if (folder.empty()) {
      setup.error = "cannot create a temporary folder in " + target;
      return false;
    }
    setup.folders.push_back(folder);
    writer->setDataDirectory(folder);
    writer->setFilePrefix("krnx" + host.mainboardNumber() + "_" + f.fileInfix);
    FileHeaderInfo info;
    info.serialNumber = host.mainboardNumber();
    info.hostName = writer->getFilePrefix();
    info.loggerName = host.loggerName();
    info.softwareVersion = host.softwareVersion();
    info.configuration = config.getFilePath();
    info.mdfVersion = "4.10";
    info.filterName = f.name;
    writer->setHeaderInfo(info);
    setup.filters.push_back(std::move(filter));
  }
  return true;
}

int32_t ComplexFilterRun::filterSignals(ComplexFilterRunHost& host, const std::string& settingsPath,
                                        const std::string& targetPath) {
  using namespace complexfilterrun;
  ConversionRunHost& run = host.conversion();
  if (run.initState() != 2) {
    run.writeLog(LogLevel::Error, kLogTag, "Not initialised!");
    run.setLastError(kErrorNotInitialised, "");
    return 0;
  }
  run.showStatusText(clientText(kTextStarted));
  host.resetFileExistsAnswers();
  const std::string target = absoluteTarget(targetPath);
  if (target.size() > kMaxTargetLength) {
    run.setLastError(kErrorPathTooLong, target);
    return 0;
  }
  run.writeLog(LogLevel::Info, kLogTag, "Filter data to target directory: " + target);
  if (!CommonFunc::createDirectories(target)) {
    run.writeLog(LogLevel::Error, kLogTag, "Failed to create target directory: " + target);
    run.setLastError(kErrorCreateFolder, target);
    return 0;
  }

  // The settings: a folder, or a ".zip" archive unpacked safely into a folder of the run. An
  // archive that is not unpacked whole fails the run: a refused entry may be the very file
  // the run would otherwise take from an earlier entry, or leave out.
  FolderCleanup settingsCleanup;
  std::string settings = settingsPath;
  if (settings.size() >= 4 && settings.compare(settings.size() - 4, 4, ".zip") == 0) {
    const std::string folder = platform::createUniqueFolder(run.workingFolder(), "filterConfig");
    if (!folder.empty()) settingsCleanup.folders.push_back(folder);
    bool aborted = false;
    std::string why = "cannot create a folder for it in " + run.workingFolder();
    if (folder.empty() || !CommonFunc::extractArchive(settingsPath, folder, aborted, 0, nullptr, &why)) {
      const std::string text = "Failed to unpack the settings archive " + settingsPath + ": " + why;
      run.writeLog(LogLevel::Error, kLogTag, text);
      run.setLastError(kErrorNoFilters, text);
      return 0;
    }
    settings = folder;
  }
  appendPathSeparator(settings);
  LoggerConfigPaths paths;
  paths.configurationClass = 8;
  paths.instanceFile = "ComplexFilter.xml";
  paths.schemaFile = kSchemaFile;
  paths.instanceDirectory = settings + "etc/";
  // Our own schema where it is installed; the settings' copy only where it is not, since a
  // schema from outside decides what passes as valid.
  const std::string ownSchemas = XmlSafety::defaultSchemaFolder();
  paths.setSchemaDirectory(CommonFunc::pathExists(ownSchemas + kSchemaFile) ? ownSchemas : settings + "etc/");

  std::lock_guard<std::mutex> running(runMutex());
  signalRegistry_t signals;
  ComplexFilterSignals runSignals;
  std::optional<ComplexFilterConfigFile> reader;
  reader.emplace(false, &paths, &signals);
  runSignals = reader->takeSignals();
  if (reader->getFilters().empty()) {
    // A file that did not read (a schema not found, a parse error) says why beside the settings.
    const std::string why = reader->isValid() ? std::string() : reader->getFailureReason();
    run.writeLog(LogLevel::Error, kLogTag, "No filters in configuration included" + (why.empty() ? "" : ": " + why));
    run.setLastError(kErrorNoFilters, why.empty() ? settingsPath : settingsPath + "\n" + why);
    return 0;
  }
  const std::map<int32_t, std::set<uint8_t>> channels = reader->getChannels();

  // Declared in this order so that they go in reverse: the writers' files first (with their
  // filters), then the folders, then the registries and the signals.
  FolderCleanup filterFolders;
  FileWriterRegistry writers;
  writers.enableBlockCounter();
  ComplexFilterRegistry filters;
  Setup setup;
  const bool built =
      createComplexFilters(host, *reader, targetPath, &signals, &filters, &writers, setup);
  filterFolders.folders = setup.folders;
  // The counter that numbers the run's files lives in the working folder for the run only.
  const std::string counterFile = writers.counterFile();
  if (!counterFile.empty()) filterFolders.files.push_back(counterFile);
  if (!built || setup.filters.empty()) {
    const std::string why = built ? "no active filter" : setup.error;
    run.writeLog(LogLevel::Error, kSetupTag, why);
    run.setLastError(kErrorNoFilters, why);
    return 0;
  }
  reader.reset();

  ConversionSet set;
  for (const auto& [bus, numbers] : channels) {
    for (const uint8_t number : numbers) {
      const Channel channel(bus, number, 0, "");
      set.addChannel(channel.getChType(), number, "QDASC", -1, 1, -1, false, static_cast<uint8_t>(-1));
    }
  }
  set.addRdbIdRange(0, UINT64_MAX);
  const TraceFileSelection selection = run.selectFiles(set, 0);
  bool nothing = true;
  for (const RdbTraceBlockTbl& table : selection.blockTables) nothing = nothing && table.empty();
  for (const RdbTraceBlockTbl& table : selection.cameraBlockTables) nothing = nothing && table.empty();
  for (const RdbTraceBlockTbl& table : selection.audioAndFilterBlockTables) nothing = nothing && table.empty();
  if (nothing) {
    run.writeLog(LogLevel::Error, kLogTag, "No trace files selected");
    run.setLastError(kErrorNothingSelected, "");
    run.showStatusText(clientText(kTextNoData));
    return 0;
  }
  if (selection.fromZip && run.askQuestion(0) == nullptr) {
    run.writeLog(LogLevel::Error, kLogTag, "Conversion aborted");
    run.showStatusText(clientText(kTextConversionAborted));
    run.setConversionCancelled();
    return -1;
  }
  const uint64_t total = selection.selectedSize;
  run.announceTotalSize(total);

  TraceSequencer2 sequencer(run.logParent(), run.workingFolder(), nullptr, nullptr);
  sequencer.setJumboFramesSupported(run.jumboFrames());
  if (!run.initialiseSequencer(sequencer, selection.blockTables)) {
    run.writeLog(LogLevel::Error, kLogTag, "Initialisation of sequencer failed");
    run.setLastError(kErrorInitialisation, "");
    return 0;
  }
  FileWriterBase::setTimeZone(sequencer.getCurrentTimeZone(), &writers);

  ComplexFilterTraceWorker worker(sequencer, &signals, &filters, &writers);
  ComplexFilterProgressThread progress(host, sequencer, total, target, worker);
  ComplexFilterFileWriterListener listener(host, worker, target, writers);
  for (FileWriterBase* writer : writers.writers()) writer->addListener(&listener);
  progress.start();
  worker.filterAvailableData();
  progress.stopReporting();
  progress.join();
  progress.reportProgress();

  bool critical = false;
  std::vector<ComplexFilterRunHost::ErrorEntry> errors;
  for (const auto& entry : sequencer.getErrors(critical)) errors.push_back(entry);
  if (progress.isDiskFull()) errors.emplace_back(kErrorDiskSpace, target);
  host.setConversionErrors(errors);
  const auto cancelled = [&run] {
    // The open files are discarded with their writers, the folders with what is left in them.
    run.writeLog(LogLevel::Info, kLogTag, "Filtering filtering cancelled by user");
    run.showStatusText(clientText(kTextAborted));
    return -1;
  };
  if (progress.isCancelled() || listener.isCancelled()) return cancelled();
  if (!errors.empty() && critical) {
    run.writeLog(LogLevel::Error, kLogTag, "Filtering cancelled with critical error");
    run.showStatusText(clientText(kTextAbortedError));
  } else {
    run.writeLog(LogLevel::Info, kLogTag, "Filtering finished");
    run.showProgress(100, "");
    run.showStatusText(clientText(kTextFinished));
  }
  if (!errors.empty()) {
    run.setLastError(kErrorConversionErrors, "");
    return 0;
  }
  // A cancel answer to an overwrite question of the last files leaves the rest unwritten.
  for (FileWriterBase* writer : writers.writers()) {
    if (listener.isCancelled()) break;
    writer->closeNoLock();
  }
  if (listener.isCancelled()) return cancelled();
  // Files that could not be completed or moved are not where the caller expects them.
  const std::vector<std::string> failures = writers.failures();
  setup.filters.clear();
  FunctionKey::releaseInstance();
  if (!failures.empty()) {
    for (const std::string& failure : failures) errors.emplace_back(kErrorConversionErrors, failure);
    host.setConversionErrors(errors);
    run.writeLog(LogLevel::Error, kLogTag, "Filter output incomplete: " + failures.front());
    run.setLastError(kErrorConversionErrors, failures.front());
    return 0;
  }
  return 1;
}
