// The client's settings of the outside video converter reach the converters it makes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

#include "ClientTestSupport.h"
#include "clientops/FFMPEGConversionProcess.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace ClientVideoConversionTest {

// Writes the body behind a "#!/bin/sh" line and sets the execute bits, without which the file
// could not be started as a program. The returned path can be used as the converter setting.
std::string writeScript(const std::filesystem::path& path, const std::string& body) {
  testsupport::writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path.string();
}

// The program setting (or ffmpeg on PATH without one) and the time-out decide what runs, and
// the converter logs under the client's identity.
TEST(ClientVideoConversion, ConverterRunsWithTheClientsSettings) {
  clienttest::startLibrary();
  testsupport::TempDir dir;
  // The empty loop runs over the script's arguments and leaves the last one in $last, so the
  // script writes its output to whatever path the converter passes last.
  const std::string writer = "for last; do :; done\nprintf 'video' > \"$last\"\n";
  // The two working scripts differ only in the line they print to stderr, which tells from the log
  // which of them ran.
  const std::string setting = writeScript(dir.path() / "tools" / "converter", "echo 'by setting' >&2\n" + writer);
  writeScript(dir.path() / "bin" / "ffmpeg", "echo 'from PATH' >&2\n" + writer);
  // exec replaces the shell with sleep, so the process that was started is itself the one that
  // hangs, with no child behind it. Its 60 seconds are far beyond the 200 ms time-out.
  const std::string hanging = writeScript(dir.path() / "tools" / "hanging", "exec /bin/sleep 60\n");
  struct Case {
    const char* name;
    std::optional<std::string> program;
    std::optional<std::chrono::milliseconds> timeout;
    bool converts;
    std::string logged;
  } cases[] = {
      {"program from the setting", setting, std::nullopt, true, "ffmpeg: by setting"},
      {"no setting: ffmpeg on PATH", std::nullopt, std::nullopt, true, "ffmpeg: from PATH"},
      {"setting pointing nowhere", dir.file("tools/none"), std::nullopt, false,
       "Return value = -1 (program not found: " + dir.file("tools/none") + ")"},
      {"time-out of the setting", hanging, std::chrono::milliseconds(200), false, "No end within 200 ms"},
  };
  // PATH holds only the test's bin folder, so the ffmpeg found there is the script.
  testsupport::ScopedEnv path("PATH", dir.file("bin"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clienttest::ClientHandle client("", "CamHost", "CamSub");
    // An empty optional means the setter is not called at all, and the program then reads back as
    // an empty text.
    if (c.program) client->setVideoConverterProgram(*c.program);
    if (c.timeout) client->setVideoConverterTimeout(*c.timeout);
    EXPECT_EQ(client->videoConverterProgram(), c.program.value_or(""));
    testsupport::LogCapture log;
    std::unique_ptr<FFMPEGConversionProcess> converter = client->createVideoConversionProcess();
    // The input is only a name, as no file is created for it; the scripts look at nothing but
    // their last argument.
    converter->addInputFile(dir.file("in.h264"));
    converter->setOutputFile(dir.file("out.mp4"));
    EXPECT_EQ(converter->convertVideoToMP4(), c.converts) << converter->getLastError();
    EXPECT_EQ(std::filesystem::exists(dir.file("out.mp4")), c.converts);
    // Without this, the output of a converting case would still be there for the next one and make
    // a failed conversion look like a success.
    std::filesystem::remove(dir.file("out.mp4"));
    // Stays false when no line holds the expected text, so the one check below covers both the
    // message and the identity in its line.
    bool underClientIdentity = false;
    for (const std::string& line : log.lines())
      if (line.find(c.logged) != std::string::npos) underClientIdentity = line.find("[CamHost][CamSub]") != std::string::npos;
    EXPECT_TRUE(underClientIdentity) << c.logged;
  }
}

}  // namespace ClientVideoConversionTest
