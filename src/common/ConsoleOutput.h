#pragma once

#include <string>

#include "common/Mutex.h"

// The helpers of the foundation report their own failures as single lines on the standard
// error stream ("[ERROR] ...", a few "[WARNING] ..."), one writer at a time.
extern Mutex consoleOutputMutex;

// Writes one line (a line feed is added) to standard error under consoleOutputMutex.
void writeConsoleLine(const std::string& line);
