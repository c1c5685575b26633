#include "ccpxcp/StandardOutput.h"

#include <cstdio>
#include <mutex>

namespace ccp_xcp {

namespace {

std::mutex standardOutputMutex;
StandardOutputSink standardOutputSink;

}  // namespace

void writeStandardOutputLine(std::string_view line) {
  const std::lock_guard<std::mutex> lock(standardOutputMutex);
  if (standardOutputSink) {
    standardOutputSink(std::string(line));
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

StandardOutputSink setStandardOutputSink(StandardOutputSink sink) {
  const std::lock_guard<std::mutex> lock(standardOutputMutex);
  std::swap(sink, standardOutputSink);
  return sink;
}

}  // namespace ccp_xcp
