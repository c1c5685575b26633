#include "client/OutputFormatRegistration.h"

#include <map>
#include <string>
#include <vector>

#include "conversion/base/FormatRegistry.h"
#include "conversion/ts/DynamicTSFileCreator.h"
#include "conversion/ts/TSFile.h"
#include "device/base/ChannelTypeCodes.h"
#include "formats/blf/BLFFile.h"
#include "formats/text/APNFile.h"
#include "formats/text/AscHexFile.h"
#include "formats/text/CANCorderFile.h"
#include "formats/text/EthRawFile.h"
#include "formats/text/GNLogFile.h"
#include "formats/text/QXDMLogFile.h"
#include "formats/text/ImgFile.h"
#include "formats/text/Op2File.h"
#include "formats/text/EsoTraceFile.h"
#include "formats/text/DLTFile.h"
#include "formats/text/QdASCIIFile.h"
#include "formats/text/RawSerialFile.h"
#include "formats/text/SerialDebugFile.h"
#include "formats/text/StaFile.h"
#include "formats/text/TraceClientFile.h"
#include "formats/text/TraceClientTSFile.h"
#include "tracefiles/XQDTraceFile.h"

namespace outputformats {

template <class Writer>
ostrelin::IConversionFile* newWriter() {
  return new Writer();
}

// A format that the client converts itself, without a writer of the registry.
FormatInfo describeWithoutWriter(const std::string& id, const std::string& extension, int32_t channelType,
                                 const std::string& english, const std::string& german) {
  FormatInfo info;
  info.setId(id);
  info.setExtension(extension);
  info.setBinary(true);
  info.setMultipleChannelSupport(false);
  info.setDescriptionNames({{"de", german}, {"en", english}});
  info.setSupportedChannels({channelType});
  return info;
}

}  // namespace outputformats

void registerOutputFormats() {
  registerFormat(QdASCIIFile::formatDescription(), &outputformats::newWriter<QdASCIIFile>);
  registerFormat(BLFFile::formatDescription(), &outputformats::newWriter<BLFFile>);
  registerFormat(GNLogFile::formatDescription(), &outputformats::newWriter<GNLogFile>);
  registerFormat(CANCorderFile::formatDescription(), &outputformats::newWriter<CANCorderFile>);
  registerFormat(APNFile::formatDescription(), &outputformats::newWriter<APNFile>);
  registerFormat(AscHexFile::formatDescription(), &outputformats::newWriter<AscHexFile>);
  registerFormat(EthRawFile::formatDescription(), &outputformats::newWriter<EthRawFile>);
  registerFormat(StaFile::formatDescription(), &outputformats::newWriter<StaFile>);
  registerFormat(TraceClientFile::formatDescription(), &outputformats::newWriter<TraceClientFile>);
  registerFormat(TraceClientTSFile::formatDescription(), &outputformats::newWriter<TraceClientTSFile>);
  registerFormat(RawSerialFile::formatDescription(), &outputformats::newWriter<RawSerialFile>);
  registerFormat(SerialDebugFile::formatDescription(), &outputformats::newWriter<SerialDebugFile>);
  registerFormat(Op2File::formatDescription(), &outputformats::newWriter<Op2File>);
  registerFormat(ImgFile::formatDescription(), &outputformats::newWriter<ImgFile>);
  registerFormat(EsoTraceFile::formatDescription(), &outputformats::newWriter<EsoTraceFile>);
  // Without a parent log identity.
  registerFormat(DLTFile::formatDescription(), &outputformats::newWriter<DLTFile>);
  registerFormat(XQDTraceFile::formatDescription(), &outputformats::newWriter<XQDTraceFile>);
  // One TS writer per streaming channel, made while converting.
  registerFormat(TSFile::formatDescription(), &createDynamicTSFileCreator);
  registerFormat(QXDMLogFile::formatDescription(), &outputformats::newWriter<QXDMLogFile>);
  registerFormat(outputformats::describeWithoutWriter("MPEG4_BLOCKS", ".mpeg4", CH_CAMERA,
                                                      "MPEG4 - Video format, separate files",
                                                      "MPEG4 - Video Format, einzelne Blöcke"),
                 nullptr);
  registerFormat(outputformats::describeWithoutWriter("MPEG4_JOINED", ".mpeg4", CH_CAMERA,
                                                      "MPEG4 - Video format, one file",
                                                      "MPEG4 - Video Format, eine Datei"),
                 nullptr);
  registerFormat(outputformats::describeWithoutWriter("FILTER_FORMAT", ".*", CH_COMPLEXFILTER, "No Format changes",
                                                      "Format wird beibehalten"),
                 nullptr);
}
