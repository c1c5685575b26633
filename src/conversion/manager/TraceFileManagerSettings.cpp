// What the writer manager hands each writer by its format: the rows below follow the format
// ids; a writer reached through a capability interface it does not implement gets nothing of
// that kind.

#include <algorithm>

#include "busdb/DataBase.h"
#include "client/base/ClientErrorTexts.h"
#include "client/base/ClientLanguage.h"
#include "common/CommonFunc.h"
#include "common/OutputNamingSettings.h"
#include "conversion/base/IBusChannelNameTarget.h"
#include "conversion/base/IConversionFile.h"
#include "conversion/base/IDigitalPseudoCanSettingsTarget.h"
#include "conversion/base/IEsoTraceWriterSettings.h"
#include "conversion/base/IEthernetFilterTarget.h"
#include "conversion/base/IGpsWriterSettings.h"
#include "conversion/base/IIsochronousChannelsTarget.h"
#include "conversion/base/IMdfWriterSettings.h"
#include "conversion/base/IPseudoCanSettingsTarget.h"
#include "conversion/base/IPseudoMessageSettingsTarget.h"
#include "conversion/base/ISerialChannelLimitedWriter.h"
#include "conversion/base/ITimeStampDigitsTarget.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "conversion/output/IConversionOutputOwner.h"
#include "conversion/sets/ConversionSet.h"
#include "device/DefaultDeviceInterface.h"
#include "device/IImage.h"
#include "device/QLXImage.h"
#include "device/base/ChannelNames.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/ChannelKey.h"
#include "messages/core/QDException.h"

namespace tracefilemanagersettings {

// Client texts of the manager's errors.
constexpr int32_t kTextEthernetChannelLimit = 17;
constexpr int32_t kTextSerialChannelLimit = 18;
constexpr int32_t kTextDatabaseNotOpened = 19;
constexpr int32_t kTextFlexRayDatabaseNotOpened = 222;
constexpr int32_t kTextMiiDatabaseNotOpened = 223;

// The device type of a cluster image, whose members each have a serial number.
constexpr int32_t kClusterDeviceType = 128;
constexpr const char* kManufacturer = "Harvold Ostrelin GmbH";
constexpr int32_t kEsoTraceNumber = 5;

// The pointer form of dynamic_cast gives null both for a null writer and for one that lacks the
// interface, so callers test the result before using it.
template <class Target>
Target* capability(ostrelin::IConversionFile* writer) {
  return dynamic_cast<Target*>(writer);
}

std::string orUndefined(std::string text) { return text.empty() ? "undefined" : text; }

// "Not able to open the CAN database for CAN #1" in the host's language: the bus and the channel
// the database was assigned to, numbered as the channel's display name numbers it.
std::string databaseNotOpenedText(const Channel& channel) {
  // FlexRay and MII have texts of their own; every other type falls to the CAN text. An index of 0
  // reads as number 1, and the index is widened to 64 bits before the addition so that the largest
  // one cannot overflow.
  const int32_t type = channel.getChType();
  const int32_t text = type == CH_FLEXRAY ? kTextFlexRayDatabaseNotOpened
                       : type == CH_MII   ? kTextMiiDatabaseNotOpened
                                          : kTextDatabaseNotOpened;
  return ClientErrorTexts::getLocalizedClientText(text) +
         formatChannelNumber(int64_t{channel.getIndex()} + 1, channel.getChannelType());
}

// Why the database at path did not serve the channel, from the load its writer made (none when
// the writer made none: it takes no database of that kind); empty when it loaded messages.
std::string databaseProblem(const Channel& channel, const std::string& path, bool accepted) {
  // The report belongs to the thread, not to the channel. The caller has to clear it, let the
  // writer load, and ask here on the same thread before anything else loads a database.
  const DataBase::LoadReport& load = DataBase::lastLoadOnThisThread();
  // Another path in the report means that this database was not loaded at all. That is no problem
  // when the writer said yes; when it said no, the refusal is the only reason there is to give.
  if (load.path != path) return accepted ? std::string() : "the writer of the output format refused it";
  // From here on the load did happen, and its result outweighs the writer's answer: a file that
  // failed to load is a problem even if the writer accepted it.
  if (!load.loaded) return load.error.empty() ? std::string("the file cannot be read") : load.error;
  if (load.messages > 0) return accepted ? std::string() : "the writer of the output format refused it";
  // Reached when the file was read but holds no message. This too counts as a problem despite a
  // yes from the writer, and the text names what was looked for on this type of channel.
  const int32_t type = channel.getChType();
  return std::string("the file describes no ") +
         (type == CH_FLEXRAY ? "FlexRay frame" : type == CH_MII ? "Ethernet PDU" : "CAN message");
}

}  // namespace tracefilemanagersettings

int32_t TraceFileManager::languageId() const {
  return owner_ != nullptr ? owner_->getLanguageID() : ClientLanguage::getLanguageID();
}

// Brings one channel's settings to the writer, then, for a writer just created, the settings that
// hold for the whole file. The per-channel part runs on every call, so a writer shared by several
// channels passes here once for each. False means that the channel could not be set up; except for
// a null wrapper, the cause has been logged and recorded as the manager's error.
bool TraceFileManager::setFormatSpecificSettings(ConversionFileWrapper* wrapper, const Channel& channel, bool created,
                                                 int32_t spanIndex, const std::string& folder,
                                                 const ConversionSet& set) {
  namespace tfs = tracefilemanagersettings;
  if (wrapper == nullptr) return false;
  ostrelin::IConversionFile* writer = writerOf(wrapper);
  const std::string formatId = wrapper->getFormatInfo().getId();
  const busid_t busType = channel.getChannelType();

  if (formatId == "GNLOG") {
    auto* limited = tfs::capability<ostrelin::ISerialChannelLimitedWriter>(writer);
    // The writer counts its channels itself and answers false for one too many. A writer without
    // this interface has no limit here.
    if (limited != nullptr && !limited->registerChannel(channel)) {
      const bool serial = busType == BUSID_SERIAL;
      fail(kErrorTooManyChannels,
           ClientErrorTexts::getLocalizedClientText(serial ? tfs::kTextSerialChannelLimit : tfs::kTextEthernetChannelLimit));
      logError("TraceFileManager::setFormatSpecificSettings",
               "Format: " + formatId + ", only " + (serial ? "2 serial" : "3 ethernet") + " channels per GNLog file allowed");
      return false;
    }
  }

  if (formatId == "BLF" || formatId == "CANOE") {
    // Ports count from 0, channel numbers from 1.
    const uint8_t number = channel.getLogicalNumber();
    // The test for 0 must come before the subtraction: number 1 asks for port 0, but 0 would
    // become -1 and, cast to uint16_t, port 65535.
    if (busType == BUSID_ANALOG && number > 0) {
      // Only the port of this channel decides whether the writer gets the settings, but it then
      // gets the complete set, not just the part for that port.
      const AnalogToCANPseudoSettings analog = clientProperties_.getAnalogToCANPseudoSettings();
      auto* target = tfs::capability<ostrelin::IPseudoCanSettingsTarget>(writer);
      if (target != nullptr && analog.isPortActive(static_cast<uint16_t>(number - 1)))
        target->setAnalogToCanPseudoSettings(analog);
    } else if (busType == BUSID_GPIO && number > 0) {
      const DigitalToCANPseudoSettings digital = clientProperties_.getDigitalToCANPseudoSettings();
      auto* target = tfs::capability<ostrelin::IDigitalPseudoCanSettingsTarget>(writer);
      if (target != nullptr && digital.isPortActive(static_cast<uint16_t>(number - 1)))
        target->setDigitalToCanPseudoSettings(digital);
    }
  }

  if (formatId == "MDF_CAN_SIG" || formatId == "MDF_SIG_LOG_4_10") {
    const int32_t type = channel.getChType();
    // Channels of other types carry no database and pass. A database that cannot be used ends the
    // call here, before a new file is initialised.
    if ((type == CH_CAN || type == CH_FLEXRAY || type == CH_MII) && !assignDatabases(channel, wrapper)) return false;
  } else if (formatId == "MDF_BUS_LOG_4_10") {
    assignBusChannelNames(channel, wrapper);
  } else if (formatId == "QDASC") {
    if (auto* target = tfs::capability<ostrelin::ITimeStampDigitsTarget>(writer))
      target->setTimeStampFractionDigits(microsecondTimeStamps_ ? 6 : 4);
  }

  // A writer that existed before is not initialised again; it keeps what it got when it was
  // created.
  if (created && !initNewTraceFile(formatId, wrapper, set, spanIndex, channel, folder)) return false;
  return true;
}

// Gives the writer each database assigned to the channel, matched by bus type and logical number,
// so one channel may have several. The first one that does not serve stops the loop and fails the
// channel. No assignment list, or none that matches, is a success.
bool TraceFileManager::assignDatabases(const Channel& channel, ConversionFileWrapper* wrapper) {
  if (databaseAssignments_ == nullptr) return true;
  for (const DatabaseAssignment& assignment : *databaseAssignments_) {
    const Channel& assigned = assignment.channel;
    if (assigned.getChannelType() != channel.getChannelType() ||
        assigned.getLogicalNumber() != channel.getLogicalNumber())
      continue;
    // The writer answers yes or no; the load it made on this thread tells why.
    DataBase::clearLastLoadOnThisThread();
    // The report has to be empty before this call. When two channels share one file, the report of
    // the first load would otherwise carry the same path and pass for the load of the second.
    const bool accepted = wrapper->addDatabase(channel.getChType(), assigned.getIndex(), assignment.path);
    const std::string problem = tracefilemanagersettings::databaseProblem(assigned, assignment.path, accepted);
    if (problem.empty()) {
      // A usable database may still have parts that were not taken over. They become warnings, and
      // the loop goes on with the next assignment.
      noteDatabaseLeftOut(assigned, assignment.path);
      continue;
    }
    // The path is tested only now, to tell a missing file from one that exists but was refused.
    // The text reads: bus and channel, a colon, the problem, then the path on a line of its own.
    fail(CommonFunc::pathExists(assignment.path) ? kErrorDatabaseRefused : kErrorDatabaseMissing,
         tracefilemanagersettings::databaseNotOpenedText(assigned) + ": " + problem + "\n" + assignment.path);
    logError("TraceFileManager::assignDatabases", lastErrorText_);
    return false;
  }
  return true;
}

// Turns the left-out parts of the load just made into warnings. It reads the same thread-bound
// report as databaseProblem, so it must run before the next load; a report for another path or a
// failed load adds nothing.
void TraceFileManager::noteDatabaseLeftOut(const Channel& channel, const std::string& path) {
  const DataBase::LoadReport& load = DataBase::lastLoadOnThisThread();
  if (load.path != path || !load.loaded) return;
  for (const std::string& what : load.leftOut) {
    std::string line = channel.getDisplayName() + ", " + path + ": " + what;
    // The same database is loaded again for each writer that needs it, so a line already listed is
    // not added twice.
    if (std::find(databaseWarnings_.begin(), databaseWarnings_.end(), line) == databaseWarnings_.end())
      databaseWarnings_.push_back(std::move(line));
  }
}

void TraceFileManager::assignBusChannelNames(const Channel& channel, ConversionFileWrapper* wrapper) {
  if (std::string(wrapper->getFormatInfo().getId()) != "MDF_BUS_LOG_4_10") return;
  auto* target = tracefilemanagersettings::capability<ostrelin::IBusChannelNameTarget>(writerOf(wrapper));
  if (target == nullptr) return;
  const uint32_t mainboard = channel.getMainboardNumber();
  // Without a mainboard number the key is built from the channel's index, otherwise from its
  // logical number plus the mainboard. Index 4 on mainboard 0 gives (type, 4, 0); logical number 2
  // on mainboard 3 gives (type, 2, 3).
  const int64_t key = mainboard == 0 ? makeChannelKey(channel.getChannelType(), channel.getIndex(), 0)
                                     : makeChannelKey(channel.getChannelType(), channel.getLogicalNumber(), mainboard);
  target->addBusChannelName(key, channel.getNameText());
}

// Chooses by format id what a new writer gets for its whole file. An id without a branch needs
// nothing and succeeds; only the ESO_TRACE branch can fail.
bool TraceFileManager::initNewTraceFile(const std::string& formatId, ConversionFileWrapper* wrapper,
                                        const ConversionSet& set, int32_t spanIndex, const Channel& channel,
                                        const std::string& folder) {
  namespace tfs = tracefilemanagersettings;
  ostrelin::IConversionFile* writer = writerOf(wrapper);
  // The flags are not independent: flexRay counts only together with mostAndFlexRay, which by
  // itself hands over just the MOST settings. So (false, true, false) means MOST alone.
  const auto pseudoMessages = [&](bool can, bool mostAndFlexRay, bool flexRay) {
    if (auto* target = tfs::capability<ostrelin::IPseudoCanSettingsTarget>(writer); target != nullptr && can)
      target->setCanPseudoMsgSettings(clientProperties_.getCANPseudoMsgSettings());
    if (auto* target = tfs::capability<ostrelin::IPseudoMessageSettingsTarget>(writer);
        target != nullptr && mostAndFlexRay) {
      target->setMostPseudoMsgSettings(clientProperties_.getMOSTPseudoMsgSettings());
      if (flexRay) target->setFlexRayPseudoMsgSettings(clientProperties_.getFlexRayPseudoMsgSettings());
    }
  };
  const auto ethernetFilters = [&] {
    if (auto* target = tfs::capability<ostrelin::IEthernetFilterTarget>(writer))
      target->setEthernetFilters(set.getEthernetFilters());
  };
  const auto isochronousChannels = [&] {
    if (auto* target = tfs::capability<ostrelin::IIsochronousChannelsTarget>(writer))
      target->setIsochronousChannels(clientProperties_.getIsochronousMost150Channels());
  };
  // Without names, the tester and logger fields keep the defaults of the settings structure.
  const auto gps = [&](bool withNames) {
    auto* target = tfs::capability<ostrelin::IGpsWriterSettings>(writer);
    if (target == nullptr) return;
    ostrelin::GpsWriterSettings settings;
    settings.satelliteTime = clientProperties_.isSatelliteTimeForGPSFormats();
    if (withNames) {
      settings.nameOfTester = clientProperties_.getNameOfTester();
      settings.loggerName = loggerName();
    }
    target->setGpsWriterSettings(settings);
  };
  auto* mdf = tfs::capability<ostrelin::IMdfWriterSettings>(writer);

  if (formatId == "CANOE") {
    pseudoMessages(true, true, true);
  } else if (formatId == "BLF") {
    pseudoMessages(true, true, true);
    ethernetFilters();
  } else if (formatId == "OP2") {
    pseudoMessages(false, true, false);
  } else if (formatId == "KML" || formatId == "KMZ") {
    gps(true);
  } else if (formatId == "NMEA" || formatId == "GPX") {
    gps(false);
  } else if (formatId == "IMG") {
    pseudoMessages(false, true, false);
    isochronousChannels();
  } else if (formatId == "TS") {
    isochronousChannels();
  } else if (formatId == "ESO_TRACE") {
    return initEsoTraceFile(spanIndex, wrapper, channel, folder);
  } else if (formatId == "MDF_CCP_XCP_SIG") {
    if (mdf != nullptr) {
      mdf->setLoggerName(loggerName());
      mdf->setOutputFolder(folder);
      // The writer gets the address of the manager's own member, not a copy, so the manager's
      // settings must stay alive for as long as the writer uses them.
      mdf->setClientProperties(&clientProperties_);
      mdf->setMainboardNumber(channel.getMainboardNumber());
    }
  } else if (formatId == "MDF_SIG_LOG_4_10") {
    if (mdf != nullptr) {
      mdf->setLoggerName(loggerName());
      mdf->setOutputFolder(folder);
      mdf->setClientProperties(&clientProperties_);
    }
  } else if (formatId == "MDF_BUS_LOG_4_10") {
    if (mdf != nullptr) mdf->setLoggerName(loggerName());
  } else if (formatId == "TCPDUMP" || formatId == "PCAPNG") {
    ethernetFilters();
  }
  return true;
}

// Enters the file for the logger's internal records, hands the writer its setup, then checks that
// the longest path it could produce is short enough, so that a conversion doesn't run into the
// limit later.
bool TraceFileManager::initEsoTraceFile(int32_t spanIndex, ConversionFileWrapper* wrapper, const Channel& channel,
                                        const std::string& folder) {
  namespace tfs = tracefilemanagersettings;
  if (wrapper == nullptr) return false;
  // The logger's own records (its system messages) belong into these files too.
  ConversionFileContainer& internal = spanChannelFiles_[spanIndex][kLoggerInternalChannelKey];
  // The lookup above creates the container for a span met for the first time. The test keeps a
  // wrapper from being entered twice in the same one.
  if (!internal.contains(wrapper)) internal.append(wrapper);
  markRoutesStale();

  auto* eso = tfs::capability<ostrelin::IEsoTraceWriterSettings>(writerOf(wrapper));
  // A writer without these settings still receives the internal records entered above; it only
  // skips the setup and the path check.
  if (eso == nullptr) return true;
  ostrelin::EsoTraceSetup setup;
  setup.folder = folder;
  setup.manufacturer = tfs::kManufacturer;
  if (deviceImage_ != nullptr) {
    std::string serial = deviceImage_->getDeviceSerialNumber();
    // For a cluster, the member's serial number replaces that of the image. If the image is not a
    // QLXImage, the image's own number stays.
    if (deviceImage_->getDeviceType() == tfs::kClusterDeviceType) {
      // A cluster's conversion zeroes the channels' mainboard numbers and keeps the recording
      // member's number as the saved one.
      if (const auto* cluster = dynamic_cast<const QLXImage*>(deviceImage_))
        serial = cluster->getSerialNumberOfMember(channel.getSavedMainboardNumber());
    }
    setup.deviceModelName = DefaultDeviceInterface::modelName(deviceImage_->getDeviceType());
    setup.serialNumber = tfs::orUndefined(serial);
    setup.softwareVersion = tfs::orUndefined(deviceImage_->getSystemSoftwareVersion());
  } else {
    setup.serialNumber = setup.softwareVersion = tfs::orUndefined("");
  }
  setup.nameOfTester = clientProperties_.getNameOfTester();
  setup.separatedTimeFormat = clientProperties_.isSeparatedTimeFormat() != 0;
  setup.number = tfs::kEsoTraceNumber;
  setup.languageId = languageId();
  setup.markerNumbersInFileNames = clientProperties_.isMarkerNumbersInFileNames() != 0;
  // The setup has to come before getLongestOutputPath, which is passed only the day folder and
  // must know the output folder and the name parts already.
  eso->setUp(setup);

  // The day folder as the wrappers would name it (the settings as they are) for time stamp 0.
  OutputNamingOptions options;
  // These options are filled in the same way as in the wrapper's dayFolder. A change to one of
  // them belongs in both, or the check below measures a different folder from the one used.
  options.convertedFilesInSubDirs = clientProperties_.isConvertedFilesInSubDirsActive() != 0;
  options.subfolderWithLoggerName = clientProperties_.isSubfolderWithLoggerName() != 0;
  options.alternativeLoggerNameActive = clientProperties_.isAlternativeLoggerNameActive() != 0;
  options.alternativeLoggerName = clientProperties_.getAlternativeLoggerName();
  options.language = setup.languageId == ClientLanguage::kGerman ? DayNameLanguage::German : DayNameLanguage::English;
  std::string subFolder;
  try {
    subFolder = OutputNamingSettings(options, loggerName(), "UTC0").getDayFolderName(0);
  } catch (const QDException&) {
    // If the name cannot be built, the length is checked without a day folder.
    subFolder.clear();
  }
  const std::string longest = eso->getLongestOutputPath(subFolder);
  // A path of exactly kMaxOutputPathLength already fails, the same bound that finalNameOf applies
  // to finished names.
  if (longest.size() < kMaxOutputPathLength) return true;
  logError("TraceFileManager::initEsoTraceFile", "Path of downloaded data would exceed max path length");
  fail(kErrorPathTooLong, longest);
  return false;
}
