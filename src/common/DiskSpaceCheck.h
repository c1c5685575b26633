#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/IDiskSpaceCheckListener.h"

// Asks whether the volume that will receive `requiredBytes` at `path` has room for them.
// The volume is measured at the nearest existing folder of the path (a relative path counts
// from the current folder). Paths of network shares ("//" or "\\" at the start) are not
// checked and pass. With too little room the listener, when asking is on and one is given,
// decides: non-zero from onLowDiskSpace goes on; 0 sends it the "download aborted" status
// text and stops. `enough` tells whether the room was found to be sufficient; `text` goes
// to the listener unchanged. Returns whether the caller may go on. A failing query of an
// existing folder throws QdSimpleException.
bool checkAvailableDiskSpace(const std::string& path, uint64_t requiredBytes, bool& enough, const std::string& text,
                             bool askListener, IDiskSpaceCheckListener* listener);

// How the free bytes of a folder are measured: CommonFunc::getFreeDiskSpace (statvfs) unless
// a function is set, which tests use to stand for a disk of any size. An empty function goes
// back to statvfs. Process-wide; safe to set while checks run on other threads.
using FreeDiskSpaceFunction = std::function<int64_t(const std::string& folder)>;
void setFreeDiskSpaceFunction(FreeDiskSpaceFunction function);

// The status text of a refusal comes from the client's texts in the current language. The
// client installs its function at start-up; until then, and after setting null, the
// English text "Download aborted" is used.
using DownloadAbortedTextFunction = std::string (*)();
void setDownloadAbortedTextFunction(DownloadAbortedTextFunction function);
std::string downloadAbortedText();
