#pragma once

#include <cstdint>

#include "client/base/OnlineLoggerInfo.h"

// Plain records that the client exchanges with hosts. Their layout is the host's binary
// interface: never reorder or widen a field.

// KRNXErrCode, ErrorInfo and MemberValueRecord come with the public records header, which hosts
// share (through OnlineLoggerInfo.h).

// The loggers of a cluster as a host names them: a count and that many records (a cluster has
// at most 255 members). The client copies what it needs before the call returns.
struct QLXClusterList {
  uint8_t count;
  const OnlineLoggerInfo* members;
};

// The logger a firmware update is for, by its mainboard number (decimal text), and the path of
// the firmware package. The client reads both texts during the call only.
struct FirmwareUpdateRequest {
  const char* mainboardNumber;
  const char* packagePath;
};

// One entry of the download error list as getDownloadError hands it back: text is null when
// the index names no entry, else it points into the client until its next getDownloadError.
struct DownloadError {
  KRNXErrCode code;
  const char* text;
};
