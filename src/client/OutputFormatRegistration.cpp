#include "client/OutputFormatRegistration.h"

#include <map>
#include <string>
#include <vector>

#include "conversion/base/FormatRegistry.h"
#include "conversion/ts/DynamicTSFileCreator.h"
#include "conversion/ts/TSFile.h"
#include "device/base/ChannelTypeCodes.h"
#include "formats/asc/CANoeFile.h"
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
#include "formats/pcap/PCAPNGFile.h"
#include "formats/pcap/TCPDumpFile.h"
#include "formats/gps/GPXFile.h"
#include "formats/gps/KMLFile.h"
#include "formats/gps/KMZFile.h"
#include "formats/gps/NMEAFile.h"
#include "mdf/mdf33/MDFCANSignalFile.h"
#include "mdf/mdf33/MDFFile.h"
#include "mdf/ccpxcp/MDFCcpXcpSignalFile.h"
#include "mdf/mdf41/MDFBusLoggingFile_4_10.h"
#include "mdf/mdf41/MDFSignalLoggingFile_4_10.h"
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
  // In the order of the registry's table; callers see the formats in id order.
  registerFormat(QdASCIIFile::formatDescription(), &outputformats::newWriter<QdASCIIFile>);
  registerFormat(Op2File::formatDescription(), &outputformats::newWriter<Op2File>);
  registerFormat(CANoeFile::formatDescription(), &outputformats::newWriter<CANoeFile>);
  registerFormat(StaFile::formatDescription(), &outputformats::newWriter<StaFile>);
  registerFormat(GNLogFile::formatDescription(), &outputformats::newWriter<GNLogFile>);
  registerFormat(TraceClientFile::formatDescription(), &outputformats::newWriter<TraceClientFile>);
  registerFormat(TraceClientTSFile::formatDescription(), &outputformats::newWriter<TraceClientTSFile>);
  registerFormat(RawSerialFile::formatDescription(), &outputformats::newWriter<RawSerialFile>);
  registerFormat(ImgFile::formatDescription(), &outputformats::newWriter<ImgFile>);
  registerFormat(CANCorderFile::formatDescription(), &outputformats::newWriter<CANCorderFile>);
  registerFormat(APNFile::formatDescription(), &outputformats::newWriter<APNFile>);
  registerFormat(AscHexFile::formatDescription(), &outputformats::newWriter<AscHexFile>);
  registerFormat(TCPDumpFile::formatDescription(), &outputformats::newWriter<TCPDumpFile>);
  registerFormat(BLFFile::formatDescription(), &outputformats::newWriter<BLFFile>);
  // Without a parent log identity.
  registerFormat(DLTFile::formatDescription(), &outputformats::newWriter<DLTFile>);
  registerFormat(MDFFile::formatDescription(), &outputformats::newWriter<MDFFile>);
  registerFormat(MDFCANSignalFile::formatDescription(), &outputformats::newWriter<MDFCANSignalFile>);
  registerFormat(MDFCcpXcpSignalFile::formatDescription(), &outputformats::newWriter<MDFCcpXcpSignalFile>);
  registerFormat(GPXFile::formatDescription(), &outputformats::newWriter<GPXFile>);
  registerFormat(NMEAFile::formatDescription(), &outputformats::newWriter<NMEAFile>);
  registerFormat(KMLFile::formatDescription(), &outputformats::newWriter<KMLFile>);
  registerFormat(KMZFile::formatDescription(), &outputformats::newWriter<KMZFile>);
  registerFormat(SerialDebugFile::formatDescription(), &outputformats::newWriter<SerialDebugFile>);
  registerFormat(EthRawFile::formatDescription(), &outputformats::newWriter<EthRawFile>);
  registerFormat(EsoTraceFile::formatDescription(), &outputformats::newWriter<EsoTraceFile>);
  registerFormat(XQDTraceFile::formatDescription(), &outputformats::newWriter<XQDTraceFile>);
  // One TS writer per streaming channel, made while converting.
  registerFormat(TSFile::formatDescription(), &createDynamicTSFileCreator);
  registerFormat(MDFBusLoggingFile_4_10::formatDescription(), &outputformats::newWriter<MDFBusLoggingFile_4_10>);
  registerFormat(MDFSignalLoggingFile_4_10::formatDescription(), &outputformats::newWriter<MDFSignalLoggingFile_4_10>);
  registerFormat(QXDMLogFile::formatDescription(), &outputformats::newWriter<QXDMLogFile>);
  registerFormat(PCAPNGFile::formatDescription(), &outputformats::newWriter<PCAPNGFile>);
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
