#pragma once

#include <string>

namespace platform {

// Checks of the paths an archive brings along, so that extraction never writes outside its
// target folder ("zip slip").

// Turns an entry name into a path relative to the target folder: "\" counts as a separator
// (archives made on Windows), "." parts and repeated separators are dropped, a trailing
// separator goes. Refuses names that are absolute or have a ".." part, with the reason in
// `reason`. An accepted name may come out empty (the entry "./" names the target itself).
bool makeSafeEntryPath(const std::string& name, std::string& relative, std::string& reason);

// A symbolic link may only point below its own folder: relative, without any ".." part.
// (".." is refused even where it would stay inside, since the parts it climbs over may be
// links themselves once other entries are written.)
bool isSafeLinkTarget(const std::string& target, std::string& reason);

}  // namespace platform
