#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "conversion/output/IConversionOutputOwner.h"
#include "tracefiles/TraceFileFormat.h"

class ConversionFileContainer;
class ConversionPipeline;
class ConversionFileWrapper;
class TraceFileMetaInfo;
struct EsoTraceChannelConfig;

// The way back from a run's output files to the client: every question and closing that an
// output file raises while it closes and renames its file is forwarded to the client, which
// outlives the run's files. While a pipeline runs, a call from a writer's thread is made on the
// converting thread.
class ConversionClientHandle final : public IConversionOutputOwner {
 public:
  explicit ConversionClientHandle(IConversionOutputOwner& client) : client_(client) {}
  ConversionClientHandle(const ConversionClientHandle&) = delete;
  ConversionClientHandle& operator=(const ConversionClientHandle&) = delete;
  ~ConversionClientHandle() = default;

  int32_t onOutputFileExists(const std::string& path) override;
  bool requestShorterFolder(size_t maxLength, std::string& folder) override;
  int32_t getLanguageID() const override { return client_.getLanguageID(); }
  bool closeAndRenameTraceFile(ConversionFileWrapper* wrapper) override;

  // Set by the pipeline for its life (null: none).
  void setPipeline(ConversionPipeline* pipeline) { pipeline_ = pipeline; }

 private:
  template <class Call>
  auto forward(Call&& call);

  IConversionOutputOwner& client_;
  ConversionPipeline* pipeline_ = nullptr;
};

// The operations that reach all output files of a run at once, or those of some formats,
// selected by the exact format id. Each walks the list in order and keeps no state.
class CCPXCPConfigFile;
class CCPXCPMeasurement;

namespace ConversionOutputFiles {

void attachClientHandle(const ConversionFileContainer& files, ConversionClientHandle& handle);

// True when a file needs the logger's configuration backups; formats receives (after being
// cleared) the id of every such file. XQDT files carry the backups' meta info; the CCP/XCP
// signal formats need the measurement set-up.
bool collectFormatsNeedingConfiguration(const ConversionFileContainer& files, std::set<std::string>& formats);

// Every file takes the zone text; writers whose headers carry a UTC offset take it from the
// zone's rules at their file's start.
void setTimeZoneOfOutputFiles(const ConversionFileContainer& files, const std::string& timeZone);

// Every Eso trace file with a channel takes the host and port that the trace header names for
// its first channel's logical number (mapped index while mapping is active, else offset +
// index - 1); a file whose channel the header does not name keeps what it had.
void forwardEsoTraceServers(const ConversionFileContainer& files, const std::vector<EsoTraceChannelConfig>& entries);

void setMetaInfoOfXqdtFiles(const ConversionFileContainer& files, const TraceFileMetaInfo& metaInfo);

// Every "MDF_CCP_XCP_SIG" file with a channel, of that mainboard (-1: of every one), takes the two
// CCP/XCP device files: the first time as the set-up of the ECU its first channel's index names,
// later as a configuration that may change it. The first file that cannot take them stops the
// walk; its error text lands in errorText and the result is false. A file whose ECU the device
// files do not describe (a channel the logger's list adds to make four) is passed over, as the
// signal-logging writer passes over such channels: it stays empty (hasNoSource).
bool forwardCcpXcpConfiguration(const ConversionFileContainer& files, int64_t mainboardNumber,
                                const CCPXCPMeasurement& measurement, const CCPXCPConfigFile& configuration,
                                std::string& errorText);
void setQdtVersionOfXqdtFiles(const ConversionFileContainer& files, const TraceFileFormat::VersionBytes& version);

// Whether the file's channels have no source in the logger's configuration, so that nothing of
// them can be recorded: a CCP/XCP measurement file of an ECU the device files do not describe.
bool hasNoSource(const ConversionFileWrapper& file);

}  // namespace ConversionOutputFiles
