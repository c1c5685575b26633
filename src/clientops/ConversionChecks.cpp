#include "clientops/ConversionChecks.h"

#include <map>

#include "client/base/ClientErrorTexts.h"
#include "clientops/ConversionResult.h"
#include "clientops/ConversionRunHost.h"
#include "common/CommonFunc.h"
#include "conversion/base/FormatRegistry.h"
#include "conversion/manager/TraceFileManager.h"
#include "conversion/sets/ConversionSet.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "device/IImage.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/BusTypeNames.h"

namespace conversionchecks {

// The registered description of the format, or null when no writer of it can be made.
const IFormatInfo* writableFormat(const std::string& id) {
  const FormatHandler& formats = registeredFormatList();
  for (int32_t i = 0; i < static_cast<int32_t>(formats.getSize()); ++i) {
    const IFormatInfo* format = formats.getFormat(i);
    if (format == nullptr || id != format->getId()) continue;
    return createOutputFormat(id) != nullptr ? format : nullptr;
  }
  return nullptr;
}

bool takesChannelType(const IFormatInfo& format, int32_t code) {
  for (int32_t i = 0; i < format.getNumSupportedChannelTypes(); ++i)
    if (format.getChannelType(i) == code) return true;
  return false;
}

// The signal formats decode CAN, FlexRay and MII frames only through a bus database: without
// one they would write a file of no signal.
bool needsDatabase(const std::string& formatId, int32_t code) {
  return (formatId == "MDF_CAN_SIG" || formatId == "MDF_SIG_LOG_4_10") &&
         (code == CH_CAN || code == CH_FLEXRAY || code == CH_MII);
}

bool hasDatabase(const DatabaseAssignmentList* assignments, const Channel& channel) {
  if (assignments == nullptr) return false;
  for (const DatabaseAssignment& assignment : *assignments)
    if (assignment.channel.getChannelType() == channel.getChannelType() &&
        assignment.channel.getLogicalNumber() == channel.getLogicalNumber())
      return true;
  return false;
}

}  // namespace conversionchecks

bool ConversionChecks::isValidNamePattern(const std::string& pattern) {
  return !pattern.empty() && pattern.find_first_of(kForbiddenPatternCharacters) == std::string::npos;
}

bool ConversionChecks::checkConversionConditions(ConversionHost& host, const IConversionSet* set,
                                                 const std::string& target) {
  if (host.initState() == 0) {
    host.writeLog(LogLevel::Error, kLogTag, "KRNXClient instance not initialised");
    host.setLastError(kErrorNotInitialised, "");
    return false;
  }
  const std::string folder = CommonFunc::normalizePath(target);
  if (folder.size() > kMaxTargetLength) {
    host.setLastError(kErrorPathTooLong, folder);
    return false;
  }
  if (!CommonFunc::createDirectories(folder)) {
    host.writeLog(LogLevel::Error, kLogTag, "Failed to create target directory: " + folder);
    host.setLastError(kErrorCreateFolder, folder);
    return false;
  }
  if (ConversionSetRegistry::find(set) == nullptr) {
    host.setLastError(kErrorSetNotFound, "");
    return false;
  }
  if (host.isTraceCutterStorageActive()) {
    const std::string pattern = host.convertedTracesNamePattern();
    // Not a failure of the check: the run goes on and its result tells.
    if (!isValidNamePattern(pattern)) host.setLastError(kErrorNamePattern, pattern);
  }
  return true;
}

bool ConversionChecks::checkConversionRequest(ConversionRunHost& host, ConversionSet& set) {
  namespace h = conversionchecks;
  const auto refuse = [&host](int32_t code, const std::string& text) {
    host.writeLog(LogLevel::Error, kRequestLogTag, text);
    host.setLastError(code, text);
    host.showStatusText(ClientErrorTexts::clientText(ConversionResult::kTextAbortedError));
    host.sendRemoteControlText(ConversionResult::kRemoteCancelledError);
    return false;
  };
  if (const IImage* image = host.deviceImage()) {
    const std::vector<std::string> missing = set.missingChannels(*image);
    if (!missing.empty()) return refuse(kErrorNothingSelected, missing.front() + ": no such channel in the data");
    set.validate(*image);
  }
  std::map<std::string, const IFormatInfo*> formats;
  for (const ConversionSet::ChannelConvInfo& entry : set.getChannels()) {
    if (entry.formatId == TraceFileManager::kFilterFormatId) continue;
    const std::string channel = ConversionSet::describe(entry.channel);
    auto known = formats.find(entry.formatId);
    if (known == formats.end()) known = formats.emplace(entry.formatId, h::writableFormat(entry.formatId)).first;
    if (known->second == nullptr)
      return refuse(kErrorFormat, (entry.formatId.empty() ? std::string("An empty format id") : entry.formatId) +
                                      ": no such output format (for " + channel + ")");
    const int32_t code = entry.channel.getChType();
    if (!h::takesChannelType(*known->second, code))
      return refuse(kErrorFormat, entry.formatId + " takes no " + getBusTypeName(entry.channel.getChannelType()) +
                                      " channels (" + channel + ")");
    if (h::needsDatabase(entry.formatId, code) && !h::hasDatabase(host.databaseAssignments(), entry.channel))
      return refuse(kErrorFormat, entry.formatId + " needs a bus database for " + channel +
                                      " and none is assigned (assignDatabaseFile)");
  }
  return true;
}
