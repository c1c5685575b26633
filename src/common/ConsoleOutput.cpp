#include "common/ConsoleOutput.h"

#include <iostream>

Mutex consoleOutputMutex;

void writeConsoleLine(const std::string& line) {
  MutexLocker lock(consoleOutputMutex);
  std::cerr << line << '\n' << std::flush;
}
