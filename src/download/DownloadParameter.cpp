#include "download/DownloadParameter.h"

#include <utility>

DownloadParameter::DownloadParameter(std::string id, RdbTraceBlock block, FtpConnectionSettings settings)
    : fileId(std::move(id)), traceBlock(std::move(block)), connectionSettings(std::move(settings)) {}
