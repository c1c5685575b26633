#pragma once

#include <string>
#include <vector>

// Every fsync and fdatasync of the test program, SQLite's included, passes through SyncNotes.cpp
// and goes on to the kernel unchanged; while a Listener lives, the path of each file or folder
// synced is noted in order (a file synced under a temporary name shows under that name).
namespace syncnotes {

class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // Stops listening; the paths synced since the start.
  std::vector<std::string> stop();
};

}  // namespace syncnotes
