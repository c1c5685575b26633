/*
 * Hands out the TCLOG format description, built on the first call and shared by reference after
 * that, and constructs a trace file whose base writes its entry lines without a time column.
 */
#include "formats/text/TraceClientFile.h"

#include "device/base/ChannelTypeCodes.h"

const FormatInfo& TraceClientFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension("_TC.trc");
    info.setId("TCLOG");
    info.setBinary(false);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "Trace Client Format"}, {"en", "Trace Client Format"}});
    info.setSupportedChannels({CH_SERIAL});
    return info;
  }();
  return description;
}

TraceClientFile::TraceClientFile() : TCFileBase(false) { formatInfo_ = formatDescription(); }
