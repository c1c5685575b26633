/*
 * Hands run-wide settings to the writers behind a conversion's output files, and carries the
 * writers' questions back to the client. Settings travel outwards: a format id picks the file, a
 * dynamic_cast reaches the concrete writer's own interface, and a file failing either test is
 * passed over. Questions travel inwards through ConversionClientHandle, whose methods share one
 * helper that picks the thread for the client call. The list walks keep nothing between calls; the
 * handle's pipeline pointer is the only state that changes how a call runs.
 */
#include "clientops/ConversionOutputFiles.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "clientops/ConversionPipeline.h"
#include "conversion/base/IEsoTraceWriterSettings.h"
#include "conversion/manager/ConversionFileContainer.h"
#include "conversion/output/ConversionFileWrapper.h"
#include "mdf/ccpxcp/MDFCcpXcpSignalFile.h"
#include "mdf/mdf41/MDFSignalLoggingFile_4_10.h"
#include "tracefiles/QdtFileCache.h"
#include "tracefiles/XQDTraceFile.h"

namespace conversionoutputfiles {

bool hasFormat(const ConversionFileWrapper& file, const char* id) {
  return std::strcmp(file.getFormatInfo().getId(), id) == 0;
}

// A return inside the visitor ends only that file's turn; the walk itself cannot be stopped early,
// so forwardCcpXcpConfiguration, which must stop at a failure, has its own loop.
template <class Visit>
void forEach(const ConversionFileContainer& files, Visit&& visit) {
  for (size_t p = 0; p < files.size(); ++p) visit(*files.at(p));
}

}  // namespace conversionoutputfiles

template <class Call>
auto ConversionClientHandle::forward(Call&& call) {
  if (pipeline_ == nullptr) return call();
  // Value-initialised because the call may throw while the converting thread serves it for a lane:
  // the pipeline then records the failure and releases the lane, which gets 0 or false from here.
  decltype(call()) result{};
  // Capturing by reference is sound because this returns only after the work has run, directly or
  // while the calling lane waits. The caller's arguments, such as the folder string the client may
  // fill in, stay alive just as long.
  pipeline_->runOnConvertingThread([&] { result = call(); });
  return result;
}

int32_t ConversionClientHandle::onOutputFileExists(const std::string& path) {
  return forward([&] { return client_.onOutputFileExists(path); });
}

bool ConversionClientHandle::requestShorterFolder(size_t maxLength, std::string& folder) {
  return forward([&] { return client_.requestShorterFolder(maxLength, folder); });
}

bool ConversionClientHandle::closeAndRenameTraceFile(ConversionFileWrapper* wrapper) {
  return forward([&] { return client_.closeAndRenameTraceFile(wrapper); });
}

namespace ConversionOutputFiles {

using conversionoutputfiles::forEach;
using conversionoutputfiles::hasFormat;

void attachClientHandle(const ConversionFileContainer& files, ConversionClientHandle& handle) {
  forEach(files, [&handle](ConversionFileWrapper& file) { file.setClient(&handle); });
}

bool collectFormatsNeedingConfiguration(const ConversionFileContainer& files, std::set<std::string>& formats) {
  formats.clear();
  bool needed = false;
  forEach(files, [&](ConversionFileWrapper& file) {
    // The MDF 4.1 signal writer needs them only for its CCP/XCP channels: without the device
    // files their traffic cannot be decoded.
    const bool signalLoggingEcus = hasFormat(file, "MDF_SIG_LOG_4_10") && [&file] {
      const auto* writer = dynamic_cast<const MDFSignalLoggingFile_4_10*>(&file.getWriter());
      return writer != nullptr && writer->hasCcpXcpChannels();
    }();
    // The first two formats count by id alone, whereas the MDF 4.1 one also depends on its
    // writer's channels.
    if (hasFormat(file, "XQDT") || hasFormat(file, "MDF_CCP_XCP_SIG") || signalLoggingEcus) {
      formats.insert(file.getFormatInfo().getId());
      needed = true;
    }
  });
  return needed;
}

void setTimeZoneOfOutputFiles(const ConversionFileContainer& files, const std::string& timeZone) {
  forEach(files, [&timeZone](ConversionFileWrapper& file) { file.setTimeZone(timeZone); });
}

void forwardEsoTraceServers(const ConversionFileContainer& files, const std::vector<EsoTraceChannelConfig>& entries) {
  forEach(files, [&entries](ConversionFileWrapper& file) {
    if (!hasFormat(file, "ESO_TRACE") || file.getChannels().empty()) return;
    auto* eso = dynamic_cast<ostrelin::IEsoTraceWriterSettings*>(&file.getWriter());
    if (eso == nullptr) return;
    const Channel& channel = file.getChannels().front();
    // With mapping inactive, offset 4 and index 1 give 4 + 1 - 1 = 4. The cast keeps the low 8
    // bits, so the sum is compared modulo 256.
    const uint8_t logical = channel.getMappingActive()
                                ? channel.getMappedChannelIndex()
                                : static_cast<uint8_t>(channel.getOffset() + channel.getIndex() - 1);
    // The first entry with the channel's number wins; later duplicates are ignored.
    for (const EsoTraceChannelConfig& entry : entries)
      if (entry.channelNumber == logical) {
        eso->setSource(entry.deviceIp, entry.devicePort);
        return;
      }
  });
}

void setMetaInfoOfXqdtFiles(const ConversionFileContainer& files, const TraceFileMetaInfo& metaInfo) {
  forEach(files, [&metaInfo](ConversionFileWrapper& file) {
    if (!hasFormat(file, "XQDT")) return;
    if (auto* xqdt = dynamic_cast<XQDTraceFile*>(&file.getWriter())) xqdt->setMetaInfo(metaInfo);
  });
}

// Files served before a failure keep the configuration they took, and errorText is written only on
// failure.
bool forwardCcpXcpConfiguration(const ConversionFileContainer& files, int64_t mainboardNumber,
                                const CCPXCPMeasurement& measurement, const CCPXCPConfigFile& configuration,
                                std::string& errorText) {
  for (size_t p = 0; p < files.size(); ++p) {
    ConversionFileWrapper& file = *files.at(p);
    if (hasFormat(file, "MDF_SIG_LOG_4_10")) {
      auto* writer = dynamic_cast<MDFSignalLoggingFile_4_10*>(&file.getWriter());
      if (writer == nullptr || !writer->hasCcpXcpChannels()) continue;
      // A set, so that each logger is configured once however many channels it has: channels on
      // mainboards 7, 7 and 9 give {7, 9} for -1 and {9} for 9.
      std::set<uint32_t> loggers;
      for (const Channel& channel : file.getChannels())
        if (mainboardNumber == -1 || int64_t{channel.getMainboardNumber()} == mainboardNumber)
          loggers.insert(channel.getMainboardNumber());
      for (const uint32_t logger : loggers) {
        // The file may hold channels of this logger without any being CCP/XCP; such a logger is no
        // failure.
        if (!writer->hasCcpXcpChannelOfLogger(logger)) continue;
        if (!writer->setCcpXcpConfiguration(logger, measurement, configuration)) {
          errorText = writer->getCcpXcpConfigurationErrors();
          return false;
        }
      }
      continue;
    }
    if (!hasFormat(file, "MDF_CCP_XCP_SIG") || file.getChannels().empty()) continue;
    auto* writer = dynamic_cast<MDFCcpXcpSignalFile*>(&file.getWriter());
    if (writer == nullptr) continue;
    if (mainboardNumber != -1 && mainboardNumber != int64_t{writer->getMainboardNumber()}) continue;
    const auto ecuId = static_cast<uint8_t>(file.getChannels().front().getIndex());
    // The ECU id is passed only to init; a writer already initialised gets just the new device
    // files.
    const bool taken = writer->isInitialized() ? writer->setNewXmlConfiguration(measurement, configuration)
                                               : writer->init(ecuId, measurement, configuration);
    if (!taken) {
      errorText = writer->getErrorText();
      return false;
    }
  }
  return true;
}

// False for every other format, including MDF 4.1 signal files with CCP/XCP channels.
bool hasNoSource(const ConversionFileWrapper& file) {
  if (!hasFormat(file, "MDF_CCP_XCP_SIG")) return false;
  const auto* writer = dynamic_cast<const MDFCcpXcpSignalFile*>(&file.getWriter());
  return writer != nullptr && writer->hasNoDevice();
}

void setQdtVersionOfXqdtFiles(const ConversionFileContainer& files, const TraceFileFormat::VersionBytes& version) {
  forEach(files, [&version](ConversionFileWrapper& file) {
    if (!hasFormat(file, "XQDT")) return;
    if (auto* xqdt = dynamic_cast<XQDTraceFile*>(&file.getWriter())) xqdt->setQdtVersion(version);
  });
}

}  // namespace ConversionOutputFiles
