#pragma once

#include <functional>
#include <string>

namespace platform {

// Where the log's debugger copy goes. There is no system debugger channel on Linux, so the
// text goes to standard error unless a sink is installed (tests hook it to see the copy).
using DebugOutputSink = std::function<void(const std::string& text)>;

// Hands the text, unchanged, to the installed sink; may be called from any thread. Calls are
// serialised, so one text is never interleaved with another.
void writeDebugOutput(const std::string& text);

// Installs a sink; an empty one restores the default (standard error). Returns the previous
// sink (empty for the default). The sink must not call writeDebugOutput itself.
DebugOutputSink setDebugOutputSink(DebugOutputSink sink);

}  // namespace platform
