#pragma once

#include <functional>
#include <string>
#include <string_view>

// The few lines the CCP/XCP side writes to standard output for a watching user (each event
// channel a host reads from a list, the received bytes of a verbose analysis): whole lines, one
// writer at a time. Tests take them through a sink.
namespace ccp_xcp {

using StandardOutputSink = std::function<void(const std::string& line)>;

// The line without its line end.
void writeStandardOutputLine(std::string_view line);
// Replaces the sink (an empty one restores standard output) and returns the previous one.
StandardOutputSink setStandardOutputSink(StandardOutputSink sink);

}  // namespace ccp_xcp
