// The signal configuration reader on a 10 MB file of 20,000 signals of every group, beside a
// bare validating SAX2 parse of the same file with the same schema and no handler work.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "XmlBenchSupport.h"
#include "common/XercesPlatformGuard.h"
#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"
#include "config/SignalConfigBase.h"

namespace {

// Generates one large signal configuration in a temporary folder, then times the reader on it
// against a plain validating parse of the same file. The text is built signal by signal, stored
// beside copies of its schemas, and kept with its paths in a static for the rest of the process.
// It is made before the timed loop, so its cost is in neither time. A normal process exit removes
// the folder again.
constexpr int kSignals = 20000;
// Largest accepted ratio of the bare parse's rate to the reader's: if the bare parse takes 100 ms,
// the reader may take 200 ms.
constexpr double kReaderTarget = 2.0;

// Loads the file in its constructor, so creating an object is the whole of the work being timed.
class BenchSignalReader : public SignalConfigBase {
 public:
  explicit BenchSignalReader(const LoggerConfigPaths* paths)
      : SignalConfigBase(8, "SignalConfiguration", false, paths, "") {
    // Has to come before readConfigFile(), which runs while this object is still being
    // constructed.
    parsers.emplace("SignalConfiguration", nullptr);
    readConfigFile();
  }
  void dump(std::ostream&) const override {}
};

// Signals as a signal database export gives them: mostly CAN with value descriptions, LIN,
// FlexRay and Ethernet with positions, and a few inputs; names and numbers vary.
std::string signalText(int i, int group) {
  // Everything below derives from i by remainders, with no random source, so each run produces the
  // same text.
  const std::string n = std::to_string(i);
  std::string s = "<signal id=\"" + n + "\"><name>Signal_" + n + "_" + std::string(i % 7 + 3, 'x') + "</name>";
  s += "<channel>" + std::to_string(i % 8) + "</channel><valueType>" + (i % 3 ? "unsigned" : "signed") +
       "</valueType><bits>" + std::to_string(i % 16 + 1) + "</bits><unit>" + (i % 2 ? "km/h" : "rpm") +
       "</unit><scale>0." + std::to_string(i % 97 + 1) + "</scale><offset>-" + std::to_string(i % 40) +
       "</offset><byteOrder>" + (i % 4 ? "littleEndian" : "bigEndian") + "</byteOrder>";
  switch (group) {
    case 0:
      // Little-endian signals start on a byte boundary and big-endian ones at bit 7 of their byte,
      // by the same i % 4 as the byte order above. With i = 8 that is 8 % 7 * 8 + 7 = 15. The
      // identifiers stop at 0x100 + 1499 = 0x6DB, which still fits the 11 bits of a standard
      // frame.
      s += "<positions><position><startBit>" + std::to_string(i % 7 * 8 + (i % 4 ? 0 : 7)) + "</startBit><canID>" +
           std::to_string(0x100 + i % 1500) + "</canID><cantype>" + (i % 5 ? "standard" : "extended") +
           "</cantype><message>Message_" + std::to_string(i / 10) + "</message></position></positions>";
      break;
    case 1:
      // Stays at 0 to 59, below the LIN identifiers kept for diagnostics and reserved use.
      s += "<startBit>" + std::to_string(i % 6 * 8) + "</startBit><linID>" + std::to_string(i % 60) + "</linID>";
      break;
    case 2:
      // The base cycle runs from 0 to 3 and so stays below the repetition of 4.
      s += "<updateBitAvailable>true</updateBitAvailable><positions><position><flexRayType>static</flexRayType>"
           "<slot>" + std::to_string(i % 2000 + 1) + "</slot><baseCycle>" + std::to_string(i % 4) +
           "</baseCycle><cycleRepetition>4</cycleRepetition><startBit>8</startBit><updateBit>2</updateBit>"
           "</position></positions>";
      break;
    case 3:
      // The last MAC octet is 10 to 99, so it has two digits, and the third IP octet ends at 249,
      // within a byte.
      s += "<positions><position><startBit>16</startBit><sourceMac>00:1a:2b:3c:4d:" + std::to_string(10 + i % 90) +
           "</sourceMac><sourceIp>10.0." + std::to_string(i % 250) + ".1</sourceIp><sourcePort>" +
           std::to_string(1000 + i % 5000) + "</sourcePort><destinationPort>30490</destinationPort>"
           "<ipProtocol>UDP</ipProtocol></position></positions>";
      break;
    // Analog inputs, group 4, get no position, only the common elements and the value table.
    default:
      break;
  }
  s += "<valueDescriptionTable>";
  // One to three entries: i = 5 gives 5 % 3 + 1 = 3, with the values 0, 1 and 2.
  for (int k = 0; k < i % 3 + 1; ++k)
    s += "<entry><value>" + std::to_string(k) + "</value><valueDescription>State " + std::to_string(k) +
         "</valueDescription></entry>";
  return s + "</valueDescriptionTable></signal>\n";
}

struct BenchFiles {
  std::filesystem::path folder;
  LoggerConfigPaths paths;
  size_t bytes = 0;
};

// Removed at exit; a plain global, so it outlives the exit handler.
std::string benchFolderToRemove;

// Takes the error code overload, because an exception leaving an exit handler would terminate the
// process.
void removeBenchFolder() {
  std::error_code ignored;
  if (!benchFolderToRemove.empty()) std::filesystem::remove_all(benchFolderToRemove, ignored);
}

const BenchFiles& benchFiles() {
  static const BenchFiles files = [] {
    BenchFiles f;
    // The process ID keeps benchmarks running at the same time out of each other's folders.
    f.folder = std::filesystem::temp_directory_path() / ("signal_config_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(f.folder);
    benchFolderToRemove = f.folder.string();
    for (const char* name : {"Globals.xsd", "CANTypes.xsd", "SignalConfiguration.xsd"})
      std::filesystem::copy_file(std::filesystem::path(KRNX_BENCH_SCHEMA_DIR) / name, f.folder / name,
                                 std::filesystem::copy_options::overwrite_existing);
    static const char* const kGroups[] = {"CANSignals", "LINSignals", "FlexRaySignals", "EthernetSignals",
                                          "AnalogInputs"};
    // Runs parallel to kGroups, and the shared index is also the group number that signalText
    // switches on, so all three must keep one order.
    static const int kShare[] = {12000, 3000, 2500, 2000, 500};
    std::string text = "<?xml version=\"1.0\"?>\n<SignalConfiguration xmlns=\"" + std::string(kConfigurationNamespaceUri) +
                       "\">\n";
    int id = 0;
    for (int g = 0; g < 5; ++g) {
      text += std::string("<") + kGroups[g] + ">\n";
      // The ID runs on across the groups, which keeps it unique in the file: CAN takes 0 to 11999,
      // LIN starts at 12000.
      for (int k = 0; k < kShare[g]; ++k) text += signalText(id++, g);
      text += std::string("</") + kGroups[g] + ">\n";
    }
    text += "</SignalConfiguration>\n";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything reads the file.
    std::ofstream(f.folder / "signals.xml", std::ios::binary) << text;
    f.bytes = text.size();
    f.paths.schemaDirectory = f.folder.string() + "/";
    f.paths.instanceDirectory = f.paths.schemaDirectory;
    f.paths.schemaFile = "SignalConfiguration.xsd";
    f.paths.instanceFile = "signals.xml";
    XmlSafety::setDefaultSchemaFolder(f.paths.schemaDirectory);
    // Drops the messages, so that printing them does not add to the reader's time.
    ConfigConsoleLog::setSink([](bool, const std::string&) {});
    std::atexit(removeBenchFolder);
    return f;
  }();
  return files;
}

// Each iteration runs the bare parse and the reader one after the other, so that both see the
// same load of a shared machine; the limit is the bare parse's rate over the same iterations.
void BM_SignalConfigurationReader(benchmark::State& state) {
  const BenchFiles& files = benchFiles();
  // Lives outside the loop: its setup is not timed, and it outlasts every reader.
  XercesPlatformGuard platform;
  double seconds = 0;
  double bareSeconds = 0;
  size_t definitions = 0;
  for (auto _ : state) {
    const double bare = benchsupport::bareValidatingParseSeconds(files.paths.schemaDirectory, "SignalConfiguration.xsd",
                                                                   files.folder / "signals.xml");
    if (bare < 0) state.SkipWithError("the generated file did not validate");
    bareSeconds += bare;
    const auto start = std::chrono::steady_clock::now();
    BenchSignalReader reader(&files.paths);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!reader.isValid()) state.SkipWithError("the generated file did not read");
    // Reported only, as a visible sign of signals lost by a change to the reader; the value is
    // that of the last iteration.
    definitions = reader.canSignalDefs.size() + reader.linSignalDefs.size() + reader.flexRaySignalDefs.size() +
                  reader.ethernetSignalDefs.size() + reader.analogInputDefs.size();
    seconds += took.count();
    state.SetIterationTime(took.count());  // the bare parse and the tables' destruction are not reading
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(files.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["file_mb"] = static_cast<double>(files.bytes) / 1e6;
  state.counters["definitions"] = static_cast<double>(definitions);
  // Both rates share the same bytes, so their ratio is that of the times: 0.5 s bare and 0.9 s
  // reading give 1.8.
  benchsupport::reportLimit(state, bareSeconds > 0 ? bytes / bareSeconds : 0, seconds > 0 ? bytes / seconds : 0,
                            kReaderTarget);
}
BENCHMARK(BM_SignalConfigurationReader)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
