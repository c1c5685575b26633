#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simlogger {

// The camera recordings of the simulated logger: one file per camera block, H.264 made by
// ffmpeg from its test source (160x120, 25 frames a second, a key frame every second), stored
// plain or packed alone in a ".zip" archive, as a camera channel's blocks lie on a logger. The
// files go into a folder of the logger's FTP tree (FtpTestServer::local of the logger's data
// folder) or of an offline data set; the test builds the block rows from what comes back.
struct CameraBlockSpec {
  std::string name;     // file name of the video, e.g. "Cam1_0001.h264"
  int frames = 25;
  bool zipped = false;  // stored as name + ".zip" holding the video
};

struct StoredCameraBlock {
  std::string fileName;  // as stored (with ".zip" when zipped)
  uint64_t fileSize = 0;
  int frames = 0;
};

class SimCameraBlocks {
 public:
  // Writes the blocks into the local folder (created when missing). Throws std::runtime_error
  // when ffmpeg or zip fails.
  static std::vector<StoredCameraBlock> store(const std::string& localFolder,
                                              const std::vector<CameraBlockSpec>& specs);
};

}  // namespace simlogger
