// Reading a whole logger configuration archive, through the configuration source alone and
// through the configuration summary (every XML file parsed and merged), each against one plain
// sequential read of the same archive with libarchive.

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "config/ConfigSource.h"
#include "config/LoggerConfigInfo.h"

namespace {

constexpr int kXmlFiles = 40;
constexpr int kLargeEntries = 20;
constexpr size_t kLargeEntryBytes = 1 << 20;
constexpr double kTarget = 3.0;

// Channels in a file, and in all of them: each file's channels land in the high-speed CAN list.
int channelsOfFile(int n) { return 8 + n % 24; }
int channelsOfArchive() {
  int total = 0;
  for (int i = 0; i < kXmlFiles; ++i) total += channelsOfFile(i);
  return total;
}

// Channel files of a few kilobytes, each different, as a logger's etc folder holds them.
std::string channelFile(int n) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qdng:CANConfiguration xmlns:qdng=\"urn:q\">\n";
  for (int c = 0; c < channelsOfFile(n); ++c)
    xml << "  <HighSpeedCANInterface><channelID>" << c << "</channelID><name>Bus" << n << "_" << c
        << "</name><baudrate>" << 125000 * (1 + (n + c) % 8) << "</baudrate><containerID>" << (n * 31 + c) % 97
        << "</containerID></HighSpeedCANInterface>\n";
  xml << "</qdng:CANConfiguration>\n";
  return xml.str();
}

// An index file listing the names.
std::string indexFile(const std::vector<std::string>& names) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qdng:Configuration xmlns:qdng=\"urn:q\">\n";
  for (const std::string& name : names)
    xml += "  <ConfigurationFile><instance>" + name + "</instance></ConfigurationFile>\n";
  return xml + "</qdng:Configuration>\n";
}

// One megabyte that compresses about as well as recorded data or firmware images do: runs of
// text mixed with bytes from a simple generator.
std::string largeEntry(int n) {
  std::string bytes;
  bytes.reserve(kLargeEntryBytes);
  uint32_t state = 2463534242u + static_cast<uint32_t>(n);
  while (bytes.size() < kLargeEntryBytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    if (state % 4 == 0)
      bytes += "<Signal name=\"S" + std::to_string(state % 1000) + "\"/>";
    else
      bytes.push_back(static_cast<char>(state & 0xFF));
  }
  bytes.resize(kLargeEntryBytes);
  return bytes;
}

void addEntry(struct archive* a, const std::string& name, const std::string& data) {
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name.c_str());
  archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_write_header(a, e);
  archive_write_data(a, data.data(), data.size());
  archive_entry_free(e);
}

// The configuration archive, written once per process in the download's layout: index files
// and everything else under "/etc/". The one-megabyte entries are listed too (firmware images
// beside the XML files), so every entry is read; the summary logs them as no XML and goes on.
const std::string& archivePath() {
  static const std::string path = [] {
    // In the program's scratch folder, which goes with everything in it when the program ends.
    const std::string p = (benchsupport::scratchFolder("config_bench") / "configuration.zip").string();
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, p.c_str());
    std::vector<std::string> device;
    std::vector<std::string> firmware;
    for (int i = 0; i < kXmlFiles; ++i) device.push_back("Channels" + std::to_string(i) + ".xml");
    for (int i = 0; i < kLargeEntries; ++i) firmware.push_back("Image" + std::to_string(i) + ".bin");
    addEntry(a, "/etc/DeviceConfiguration.xml", indexFile(device));
    addEntry(a, "/etc/FirmwareConfiguration.xml", indexFile(firmware));
    // Interleaved, so that a reader cannot stop early.
    for (int i = 0; i < kXmlFiles; ++i) {
      addEntry(a, "/etc/Channels" + std::to_string(i) + ".xml", channelFile(i));
      if (i % 2 == 1) addEntry(a, "/etc/Image" + std::to_string(i / 2) + ".bin", largeEntry(i / 2));
    }
    archive_write_close(a);
    archive_write_free(a);
    return p;
  }();
  return path;
}

// The source layer reads no XML: the instance names are cut out of the index text as they are.
std::vector<std::string> listInstances(const std::string&, const std::string& bytes) {
  std::vector<std::string> names;
  const std::string open = "<instance>";
  for (size_t at = bytes.find(open); at != std::string::npos; at = bytes.find(open, at)) {
    at += open.size();
    const size_t end = bytes.find('<', at);
    if (end == std::string::npos) break;
    names.push_back(bytes.substr(at, end - at));
  }
  return names;
}

// Bytes of all entries read in one pass with libarchive alone.
uint64_t bareSequentialRead(const std::string& path) {
  struct archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  archive_read_open_filename(a, path.c_str(), 64 * 1024);
  struct archive_entry* e = nullptr;
  std::string data;
  uint64_t total = 0;
  char chunk[64 * 1024];
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    data.clear();
    for (la_ssize_t n; (n = archive_read_data(a, chunk, sizeof chunk)) > 0;) data.append(chunk, static_cast<size_t>(n));
    total += data.size();
  }
  archive_read_free(a);
  return total;
}

// Bytes per second of the bare read, best of three.
double bareBytesPerSecond(const std::string& path) {
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t bytes = bareSequentialRead(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::max(best, static_cast<double>(bytes) / seconds);
  }
  return best;
}

void BM_ConfigSourceWholeArchive(benchmark::State& state) {
  const std::string& path = archivePath();
  const double limit = bareBytesPerSecond(path);  // set-up, outside the timed loop
  uint64_t bytes = 0;
  size_t files = 0;
  double fastest = 0;  // the best run, as the limit takes its best run
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ConfigSource source;
    std::string error;
    if (!source.open(path, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::vector<ConfigSource::ListedFile> listed;
    std::vector<std::string> problems;
    source.readConfiguration(listInstances, listed, problems);
    files = listed.size();
    bytes = 0;
    for (const auto& file : listed) bytes += file.bytes.size();
    benchmark::DoNotOptimize(listed.data());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() > 0 && (fastest == 0 || took.count() < fastest)) fastest = took.count();
  }
  if (files != kXmlFiles + kLargeEntries) {
    state.SkipWithError("not every listed file was read");
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["files"] = static_cast<double>(files);
  // The bare read also takes the two index files: a few hundred bytes beside 20 MiB.
  benchsupport::reportLimit(state, limit, fastest > 0 ? static_cast<double>(bytes) / fastest : 0, kTarget);
}

// The whole summary: index files and channel files parsed, channels filed, every large entry
// read and refused as no XML. Measured against the bytes of all entries, as the limit is.
void BM_LoggerConfigInfoWholeArchive(benchmark::State& state) {
  const std::string& path = archivePath();
  const double limit = bareBytesPerSecond(path);
  const uint64_t bytes = bareSequentialRead(path);
  size_t channels = 0;
  double fastest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    LoggerConfigInfo info;
    if (!info.readFromPath(path)) {
      state.SkipWithError("configuration not read");
      return;
    }
    channels = info.getChannelList().size();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() > 0 && (fastest == 0 || took.count() < fastest)) fastest = took.count();
  }
  if (channels != static_cast<size_t>(channelsOfArchive())) {
    state.SkipWithError("not every channel was read");
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["channels"] = static_cast<double>(channels);
  benchsupport::reportLimit(state, limit, fastest > 0 ? static_cast<double>(bytes) / fastest : 0, kTarget);
}

}  // namespace

BENCHMARK(BM_ConfigSourceWholeArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoggerConfigInfoWholeArchive)->Unit(benchmark::kMillisecond);
