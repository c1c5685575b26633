/*
 * Hands out the TCLOG_TS description, built on the first call, and turns on the base's time
 * column. The extension equals that of TCLOG, so the id and not the file name tells them apart.
 */
#include "formats/text/TraceClientTSFile.h"

const FormatInfo& TraceClientTSFile::formatDescription() {
  static const FormatInfo description = [] {
    FormatInfo info;
    info.setExtension("_TC.trc");
    info.setId("TCLOG_TS");
    info.setBinary(false);
    info.setMultipleChannelSupport(false);
    info.setDescriptionNames({{"de", "Trace Client Format plus Zeitstempel(*.trc)"},
                              {"en", "Trace Client Format plus time stamp (*.trc)"}});
    // The description lists no channel types.
    return info;
  }();
  return description;
}

TraceClientTSFile::TraceClientTSFile() : TCFileBase(true) { formatInfo_ = formatDescription(); }
