#pragma once

#include <ostream>

struct LoggerConfigPaths;

// Appends the record as one information line for the client log (no line end): namespace,
// schema, instance and kind always; folders, device paths and the trace folder when set.
std::ostream& printLoggerConfigPaths(std::ostream& os, const LoggerConfigPaths& paths);
