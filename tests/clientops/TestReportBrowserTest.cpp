// A report with hostile names from the recording, opened in headless Chromium: it loads without
// a missing asset or a script error, no recorded text runs as script, its links and media
// resolve inside the report folder (Python's HTML parser), xmllint reads it, and a screenshot
// is kept in the build folder (artefacts/test-report.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "clientops/TestReportSupport.h"
#include "clientops/TestReportRun.h"
#include "conversion/sets/ConversionSetRegistry.h"
#include "platform/Process.h"

namespace TestReportBrowserTest {

namespace fs = std::filesystem;
using reporttest::ev;

// The page's assets as stand-ins: the logging script records every failed load and script
// error, and detectbrowser (called on load) writes the findings into the body's
// data-report-check attribute, "ok" when there are none.
constexpr const char* kCheckScript = R"js(
window.reportErrors = [];
window.addEventListener('error', function (e) {
  var t = e.target;
  if (t && t !== window && (t.src || t.href)) window.reportErrors.push('missing ' + (t.src || t.href));
  else window.reportErrors.push('script error ' + e.message);
}, true);
function detectbrowser() {
  var errors = window.reportErrors.slice();
  document.querySelectorAll('link[rel=stylesheet]').forEach(function (l) {
    if (!l.sheet) errors.push('missing ' + l.href);
  });
  document.querySelectorAll('img').forEach(function (img) {
    if (!img.complete || img.naturalWidth === 0) errors.push('missing ' + img.src);
  });
  if (typeof window.jQuery !== 'function' || typeof window.lightbox !== 'object') errors.push('scripts not loaded');
  if (window.pwned) errors.push('recorded text ran as script');
  document.body.setAttribute('data-report-check', errors.length ? errors.join(' ; ') : 'ok');
}
)js";

void writeAssets(const testsupport::TempDir& assets) {
  testsupport::writeFile(assets.file("html/qdvo_style.css"), "body { font-family: sans-serif; }\n");
  testsupport::writeFile(assets.file("html/lightbox/css/lightbox.css"), "img { border: 1px solid #888; }\n");
  // The check script takes the place of the logging library the page loads. Its error listener
  // uses the capture phase because load errors of images, scripts and style sheets do not bubble
  // up to the window.
  testsupport::writeFile(assets.file("html/log4javascript.js"), kCheckScript);
  testsupport::writeFile(assets.file("html/lightbox/js/jquery-1.11.0.min.js"), "window.jQuery = function () {};\n");
  testsupport::writeFile(assets.file("html/lightbox/js/lightbox.min.js"), "window.lightbox = {};\n");
}

std::string fileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path) {
    // std::isalnum is undefined for negative values, and a plain char above 0x7f may be negative.
    const unsigned char b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += c;
    } else {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 15];
    }
  }
  return url;
}

// Console messages go to standard error through --enable-logging=stderr, which the test searches
// afterwards. Chromium refuses to start as root with its sandbox on, hence --no-sandbox. The
// caller's arguments come last, and the run is limited to 120 seconds.
platform::ProcessResult chromium(const testsupport::TempDir& profile, const std::vector<std::string>& extra) {
  platform::ProcessOptions options;
  options.arguments = {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                       "--no-first-run", "--disable-background-networking", "--disable-component-update",
                       "--disable-sync", "--user-data-dir=" + profile.str(), "--enable-logging=stderr", "--v=0"};
  options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
  options.timeout = std::chrono::seconds(120);
  return platform::runProcess(options);
}

TEST(ReportInBrowser, HostileNamesRenderSafelyWithEveryAssetAndMediaFile) {
  ASSERT_EQ(platform::findProgram("/usr/bin/chromium").empty(), false)
      << "chromium (scripts/packages.txt) is needed";
  ASSERT_TRUE(testsupport::haveProgram("ffmpeg") && testsupport::haveProgram("xmllint"));
  testsupport::TempDir dir;
  testsupport::TempDir assets;
  writeAssets(assets);
  // The icon has to be a real picture: the check script counts an image with a natural width of 0
  // as missing.
  ASSERT_TRUE(reporttest::makeMedia(assets, assets.file("html/lightbox/img/qdvo_icon.png"), "png"));

  // Hostile texts in every place the recording fills: test name, failure text, occurrence,
  // position, and the names of the files a conversion leaves.
  const std::string hostileName = "<img src=x onerror=\"window.pwned=1\">\"../..\x01";
  reporttest::FakeHost host;
  RdbEvent marker = ev(3, EVENT_MARKER, 1709539260000000ull, "m1");
  marker.GPSPos = "48.1\" onmouseover=\"window.pwned=1";
  // The marker m1 comes 60 seconds after the start, m2 after 120 and the stop after 180, in
  // microseconds. Information events name their target in the second field: S is the drive, m1 the
  // first failure.
  host.eventList = {ev(1, EVENT_START_TESTDRIVE, 1709539200000000ull, "x|S"),
                 ev(2, EVENT_TESTDRIVE_INFO, 1709539200000001ull, "x|S|1|" + hostileName),
                 ev(6, EVENT_TESTDRIVE_INFO, 1709539200000004ull, "x|S|2|VIN \"4711\""),
                 marker,
                 ev(4, EVENT_TESTDRIVE_INFO, 1709539260000002ull, "x|m1|6|<script>window.pwned=1</script>"),
                 ev(5, EVENT_TESTDRIVE_INFO, 1709539260000003ull, "x|m1|7|'always' & <b>often</b>"),
                 ev(7, EVENT_MARKER, 1709539320000000ull, "m2"),
                 ev(8, EVENT_STOP_TESTDRIVE, 1709539380000000ull, "")};
  ConversionSet* set = ConversionSetRegistry::create();
  // Ten seconds either side of marker m1; the last argument is the marker's event id, 3, which
  // ties the span to the failure. The next span does the same for m2, id 7.
  set->addTimeSpan(1709539250000000ull, 1709539270000000ull, 3);
  set->addTimeSpan(1709539310000000ull, 1709539330000000ull, 7);
  bool mediaMade = true;
  // Plays the part of the conversion by leaving files whose names hold quotes, '#', '<' and '?'.
  // An ASSERT in here would only leave the lambda, so success is gathered in mediaMade and checked
  // after the run.
  host.convert = [&](const std::string& folder) {
    mediaMade = mediaMade && reporttest::makeMedia(dir, folder + "cam \"1\" #a.mpeg4", "h264") &&
                reporttest::makeMedia(dir, folder + "pic<1>?.jpeg", "jpeg") &&
                reporttest::makeMedia(dir, folder + "sub/two.JPEG", "jpeg") &&
                reporttest::makeMedia(dir, folder + "mic 'a'.wav", "wav");
  };
  TestReportRun run(host, assets.str());
  const int32_t result = run.run(set, dir.file("report"));
  // The set is freed before the first assertion on the result, because a failing ASSERT returns at
  // once and would leak it.
  ConversionSetRegistry::free(set);
  ASSERT_EQ(result, 1) << host.lastError;
  ASSERT_TRUE(mediaMade);

  // The drive's folder stays inside the target, its name made harmless.
  std::vector<fs::path> drives;
  for (const auto& entry : fs::directory_iterator(dir.path() / "report")) drives.push_back(entry.path());
  ASSERT_EQ(drives.size(), 1u);
  // '<', each quote, '>', the slash and the control byte 0x01 have each become an underscore. The
  // double dots stay, but without a slash they no longer climb out of the folder.
  EXPECT_EQ(drives[0].filename().string(), "Test_drive_#1_(_img src=x onerror=_window.pwned=1___.._.._)");
  const std::string page = (drives[0] / "report.html").string();
  const std::string html = testsupport::readFile(page);
  EXPECT_EQ(html.find("<script>window"), std::string::npos);
  EXPECT_EQ(html.find("<img src=x"), std::string::npos);
  // The checks above would also pass if the text were missing; this one proves it is there,
  // escaped, as the whole cell.
  EXPECT_NE(html.find("<td>&lt;script&gt;window.pwned=1&lt;/script&gt;</td>\n"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>&#39;always&#39; &amp; &lt;b&gt;often&lt;/b&gt;</td>\n"), std::string::npos);

  // Links and media: every one a file inside the drive's folder.
  const char* source = std::getenv("KRNX_SOURCE_DIR");
  // Building a string from a null pointer is undefined, so a missing variable has to stop the test
  // here.
  ASSERT_NE(source, nullptr) << "run through ctest, which sets KRNX_SOURCE_DIR";
  std::string output;
  EXPECT_EQ(testsupport::runPython(dir, std::string("\"") + source +
                                            "/tests/support/htmlreportcheck.py\" \"" + page + "\"",
                                   &output),
            0)
      << output;
  // The .mpeg4 file left by the conversion is expected as .mp4, while the .JPEG in a subfolder
  // keeps its name. The entry of failure 2 shows that the second span got its media as well.
  for (const char* media : {"ok failure_#1/data/cam \"1\" #a.mp4", "ok failure_#1/data/pic<1>?.jpeg",
                            "ok failure_#1/data/sub/two.JPEG", "ok failure_#1/data/mic 'a'.wav",
                            "ok failure_#2/data/mic 'a'.wav", "ok html/lightbox/js/lightbox.min.js",
                            "ok html/lightbox/img/qdvo_icon.png"})
    EXPECT_NE(output.find(media), std::string::npos) << media << "\n" << output;
  EXPECT_NE(output.find("scripts 1\n"), std::string::npos) << "only the page's own onload handler\n" << output;

  // xmllint's HTML parser: no error but its not knowing the HTML5 media elements.
  {
    platform::ProcessOptions options;
    options.arguments = {"xmllint", "--html", "--noout", page};
    const platform::ProcessResult lint = platform::runProcess(options);
    std::istringstream lines(lint.standardError);
    std::string line;
    std::vector<std::string> errors;
    const std::regex known("Tag (video|audio|source|nobr) invalid");
    while (std::getline(lines, line))
      if (line.find("parser error") != std::string::npos && !std::regex_search(line, known)) errors.push_back(line);
    EXPECT_TRUE(errors.empty()) << lint.standardError;
  }

  // The browser: the page's check says "ok"; no script error reaches the console.
  testsupport::TempDir profile;
  // --dump-dom prints the page after loading it and running its scripts, so the attribute set by
  // detectbrowser is in the output. If the handler never ran, the attribute is absent and the
  // check below fails.
  const platform::ProcessResult dom = chromium(profile, {"--dump-dom", fileUrl(page)});
  ASSERT_TRUE(dom.succeeded()) << dom.error << dom.standardError;
  EXPECT_NE(dom.standardOutput.find("data-report-check=\"ok\""), std::string::npos)
      << dom.standardOutput.substr(0, 2000);
  EXPECT_EQ(dom.standardError.find("Uncaught"), std::string::npos) << dom.standardError;

  const fs::path artefacts = fs::current_path() / "artefacts";
  fs::create_directories(artefacts);
  const fs::path shot = artefacts / "test-report.png";
  // A picture left by an earlier run would satisfy the size check below.
  fs::remove(shot);
  testsupport::TempDir profile2;
  const platform::ProcessResult screenshot =
      chromium(profile2, {"--window-size=1280,960", "--hide-scrollbars", "--screenshot=" + shot.string(),
                          fileUrl(page)});
  ASSERT_TRUE(screenshot.succeeded()) << screenshot.standardError;
  // fs::file_size throws for a missing file; taking 0 instead gives an ordinary test failure.
  EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 1000u) << shot;
}

}  // namespace TestReportBrowserTest
