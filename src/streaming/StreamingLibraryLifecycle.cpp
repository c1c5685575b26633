// Runs the streaming library's start-up and shut-down when the shared library is loaded and
// unloaded. A shared library cannot refuse to be loaded here: when its client library is too
// old, the start-up logs why and leaves the library unusable (no streaming object is made).

#include "streaming/StreamingLibrary.h"

namespace {

__attribute__((constructor)) void onLoad() { StreamingLibrary::startup(); }
__attribute__((destructor)) void onUnload() { StreamingLibrary::shutdown(); }

}  // namespace
