#include "simlogger/SimCameraBlocks.h"

#include <filesystem>
#include <stdexcept>

#include "platform/Process.h"

namespace simlogger {

namespace SimCameraBlocksDetail {

void run(std::vector<std::string> arguments, const std::string& what) {
  platform::ProcessOptions options;
  options.arguments = std::move(arguments);
  options.timeout = std::chrono::seconds(120);
  const platform::ProcessResult result = platform::runProcess(options);
  if (!result.succeeded())
    throw std::runtime_error("camera block " + what + ": " + result.error + result.standardError);
}

}  // namespace SimCameraBlocksDetail

std::vector<StoredCameraBlock> SimCameraBlocks::store(const std::string& localFolder,
                                                      const std::vector<CameraBlockSpec>& specs) {
  namespace fs = std::filesystem;
  fs::create_directories(localFolder);
  std::vector<StoredCameraBlock> stored;
  for (const CameraBlockSpec& spec : specs) {
    const fs::path video = fs::path(localFolder) / spec.name;
    SimCameraBlocksDetail::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=160x120:rate=25", "-frames:v", std::to_string(spec.frames), "-c:v",
                                "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-g", "25", "-f", "h264",
                                video.string()},
                               spec.name);
    StoredCameraBlock block{spec.name, 0, spec.frames};
    if (spec.zipped) {
      block.fileName = spec.name + ".zip";
      // -j: the entry is the bare name, as the logger packs it.
      SimCameraBlocksDetail::run({"zip", "-q", "-j", (fs::path(localFolder) / block.fileName).string(), video.string()},
                                 block.fileName);
      fs::remove(video);
    }
    block.fileSize = fs::file_size(fs::path(localFolder) / block.fileName);
    stored.push_back(block);
  }
  return stored;
}

}  // namespace simlogger
