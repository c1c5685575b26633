// The CCP/XCP measurement set-up on 50 devices of 1,000 signals each (CCP and XCP on CAN by
// turns): both client operations beside a bare validating parse of the two input files followed
// by a plain write of the files the operation made (the same bytes, stored as the operation
// stores them: a new file per output, the sequence file synced, each renamed into place), and
// the DBC step beside the DBC writer alone writing the same frames. Beside the ratio to that
// limit stands the ratio to the parse alone (parse_ratio).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "XmlBenchSupport.h"
#include "busdb/DBCGenerator.h"
#include "ccpxcp/setup/CCPXCPGenerator.h"
#include "common/ClientLogHandler.h"
#include "common/XercesPlatformGuard.h"
#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDevices = 50;
constexpr int kSignals = 1000;
constexpr int kPolled = 280;  // per device, in ten intervals; the others cyclic in four DAQ lists
constexpr int kListOdts = 60;  // 240 ODTs a device: XCP numbers at most 252 absolutely
constexpr double kOperationsTarget = 2.0;
constexpr double kDbcTarget = 1.5;

// Three elements fill an ODT's seven data bytes: UWORD, UBYTE, ULONG.
const char* const kOdtTypes[] = {"UWORD", "UBYTE", "ULONG"};

std::string hex8(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Kept short: 50,000 signals have to stay below the readers' 16 MiB input cap.
std::string signalText(int no, const char* type, const std::string& mode, int odt, int element, unsigned address) {
  std::string s = "<signal><signalNo>" + std::to_string(no) + "</signalNo><shortName>s" + std::to_string(no) +
                  "</shortName><dataType>" + type +
                  "</dataType><startCondition><condition>loggerStartup</condition></startCondition><execution>" +
                  mode + "</execution><address><addressU32>" + hex8(address) + "</addressU32></address>" +
                  (no % 5 == 0 ? "<maxValue>" + std::to_string(100 + no % 900) + "</maxValue><physUnit>km/h</physUnit>" : "");
  if (odt >= 0) s += "<odtNo>" + std::to_string(odt) + "</odtNo><odtElementNo>" + std::to_string(element) + "</odtElementNo>";
  if (no % 7 == 0) s += "<bitMask><mask>0FF0</mask></bitMask>";
  if (no % 5 == 1) s += "<compuMethodRef>CM_" + std::to_string(no % 4) + "</compuMethodRef>";
  return s + "</signal>\n";
}

std::string conversions() {
  std::string s = "<compuMethods>";
  for (int k = 0; k < 3; ++k)
    s += "<conversion><id>CM_" + std::to_string(k) + "</id><compuMethodLinear><unit>u</unit><factor>0." +
         std::to_string(k + 1) + "</factor><offset>-" + std::to_string(k) + "</offset></compuMethodLinear></conversion>";
  s += "<conversion><id>CM_3</id><compuMethodTab><compuTabRef>VT</compuTabRef></compuMethodTab></conversion>";
  s += "</compuMethods><compuTabs><conversion><id>VT</id><compuTabVerbal><defaultValue>?</defaultValue>";
  for (int r = 0; r < 6; ++r)
    s += "<compuTabRow><inValue>" + std::to_string(r) + "</inValue><outValue>state " + std::to_string(r) +
         "</outValue></compuTabRow>";
  return s + "</compuTabVerbal></conversion></compuTabs>";
}

std::string measurementText() {
  std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qdng:CCPXCPMeasurement xmlns:qdng=\"") +
                     kConfigurationNamespaceUri + "\">\n";
  for (int d = 0; d < kDevices; ++d) {
    const bool xcp = d % 2 == 1;
    text += std::string(xcp ? "<XCPDevice>" : "<CCPDevice>") + "<deviceID>" + std::to_string(d) + "</deviceID>";
    if (xcp)
      text +=
          "<daqConfigType>DYNAMIC</daqConfigType><maxDaq>8</maxDaq><maxEventChannel>2</maxEventChannel>"
          "<minDaq>0</minDaq><odtOptimisationType>DEFAULT</odtOptimisationType>"
          "<daqAddressExtensionType>FREE</daqAddressExtensionType>"
          "<identificationFieldType>ABSOLUTE_ODT_NUMBER</identificationFieldType>"
          "<odtEntrySizeGranularity>BYTE</odtEntrySizeGranularity><maxOdtEntrySizeDaq>8</maxOdtEntrySizeDaq>"
          "<overloadIndication>NO</overloadIndication><prescalerSupported>true</prescalerSupported>"
          "<timestampSupported>false</timestampSupported><timestampTicks>1</timestampTicks>"
          "<timestampFieldType>NO</timestampFieldType><timestampUnit>1MS</timestampUnit>";
    text += "<startCondition><condition>loggerStartup</condition></startCondition><measurement>";
    int no = d * kSignals;
    const unsigned base = 0x40000000u + static_cast<unsigned>(d) * 0x10000u;
    for (int list = 0; list < 4; ++list) {
      const std::string n = std::to_string(list);
      const int firstPid = list % 2 == 0 ? 0 : 70;
      text += std::string(xcp ? "<xcpDaq>" : "<ccpDaq>") + "<daqNo>" + n + "</daqNo><name>" +
              (xcp ? "Dyn_DAQ_" : "DAQ_") + n + "</name><transportID>" + std::to_string(list / 2 + 1) +
              "</transportID><eventChNo>0</eventChNo><firstPID>" + std::to_string(firstPid) + "</firstPID>" +
              (xcp ? "<direction>DAQ</direction><prescaler>1</prescaler><priority>0</priority>\n"
                   : "<prescaler>1</prescaler>\n");
      for (int odt = 0; odt < kListOdts; ++odt) {
        for (int e = 0; e < 3 && no < d * kSignals + kSignals - kPolled; ++e, ++no)
          text += signalText(no, kOdtTypes[e], "<mode>cyclic</mode>", odt, e, base + static_cast<unsigned>(no % kSignals) * 4u);
      }
      text += xcp ? "</xcpDaq>\n" : "</ccpDaq>\n";
    }
    for (; no < (d + 1) * kSignals; ++no)
      text += signalText(no, "UWORD", "<mode>polling</mode><interval>" + std::to_string(10 * (no % 10 + 1)) + "</interval>",
                         -1, 0, base + static_cast<unsigned>(no % kSignals) * 4u);
    text += "</measurement>";
    for (int t = 1; t <= 2; ++t) {
      const std::string id = std::to_string(0x400 + 2 * d + t - 1);
      text += xcp ? "<canDAQTransport><transportID>" + std::to_string(t) + "</transportID><id>" + id +
                        "</id><idType>standard</idType></canDAQTransport>"
                  : "<ccpDAQTransport><transportID>" + std::to_string(t) + "</transportID><id>" + id +
                        "</id><idType>standard</idType></ccpDAQTransport>";
    }
    text += xcp ? "<xcpEventChannel><eventChNo>0</eventChNo><name>E0</name><direction>DAQ</direction>"
                  "<maxDaqNo>255</maxDaqNo></xcpEventChannel>"
                : "<ccpEventChannel><eventChNo>0</eventChNo><name>E0</name></ccpEventChannel>";
    text += conversions();
    text += xcp ? "</XCPDevice>\n" : "</CCPDevice>\n";
  }
  return text + "</qdng:CCPXCPMeasurement>\n";
}

std::string configurationText() {
  std::string ccp = "<CCPConfig>";
  std::string xcp = "<XCPConfig>";
  for (int d = 0; d < kDevices; ++d) {
    const std::string tid = std::to_string(d + 1);
    const std::string ids = "<channel>0</channel><idMaster>" + std::to_string(0x100 + 2 * d) +
                            "</idMaster><idMasterType>standard</idMasterType><idSlave>" +
                            std::to_string(0x101 + 2 * d) + "</idSlave><idSlaveType>standard</idSlaveType>";
    if (d % 2 == 0)
      ccp += "<CCPTransport><transportID>" + tid + "</transportID><transportVersion>v1.0</transportVersion>" + ids +
             "</CCPTransport>";
    else
      xcp += "<CANTransport><transportID>" + tid + "</transportID><transportVersion>v1.0</transportVersion>" + ids +
             "<maxDLC>true</maxDLC></CANTransport>";
  }
  for (int d = 0; d < kDevices; ++d) {
    const std::string head = "<deviceID>" + std::to_string(d) + "</deviceID><transportID>" + std::to_string(d + 1) +
                             "</transportID><active>true</active><name>ECU_" + std::to_string(d) +
                             "</name><protocolVersion>" + (d % 2 == 0 ? "v2.1" : "v1.1") +
                             "</protocolVersion><commonByteOrder>" + (d % 4 < 2 ? "Intel" : "Motorola") +
                             "</commonByteOrder><protocolByteOrder>Intel</protocolByteOrder>";
    if (d % 2 == 0)
      ccp += "<CCPDevice>" + head +
             "<seedAndKey>true</seedAndKey><seedAndKeyFileName>sk.so</seedAndKeyFileName>"
             "<seedAndKeyFunctionName>key</seedAndKeyFunctionName><seedAndKeyFunctionType>2</seedAndKeyFunctionType>"
             "<optCmd>0C</optCmd><optCmd>0F</optCmd><optCmd>12</optCmd><optCmd>13</optCmd>"
             "<ecuAddress>" + std::to_string(0x200 + d) + "</ecuAddress></CCPDevice>";
    else
      xcp += "<XCPDevice>" + head +
             "<optCmd>D7</optCmd><optCmd>D8</optCmd><optCmd>D9</optCmd><optCmd>DA</optCmd><optCmd>DC</optCmd>"
             "<optCmd>F4</optCmd><maxCTO>8</maxCTO><maxDTO>8</maxDTO><addressGranularity>BYTE</addressGranularity>"
             "</XCPDevice>";
  }
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qdng:CCPXCPConfiguration xmlns:qdng=\"") +
         kConfigurationNamespaceUri + "\"><General><allActive>true</allActive></General>" + ccp + "</CCPConfig>" + xcp +
         "</XCPConfig></qdng:CCPXCPConfiguration>\n";
}

struct BenchFiles {
  fs::path folder;
  fs::path dbc;
  size_t bytes = 0;
};

const BenchFiles& benchFiles() {
  static const BenchFiles files = [] {
    BenchFiles f;
    f.folder = benchsupport::scratchFolder("ccpxcp_setup_bench");
    f.dbc = f.folder / "dbc";
    fs::create_directories(f.dbc);
    for (const char* name : {"Globals.xsd", "CANTypes.xsd", "CCPXCPMeasurement.xsd", "CCPXCPConfiguration.xsd"})
      fs::copy_file(fs::path(KRNX_BENCH_SCHEMA_DIR) / name, f.folder / name, fs::copy_options::overwrite_existing);
    const std::string measurement = measurementText();
    const std::string configuration = configurationText();
    std::ofstream(f.folder / "CCPXCPMeasurement.xml", std::ios::binary) << measurement;
    std::ofstream(f.folder / "CCPXCPConfiguration.xml", std::ios::binary) << configuration;
    f.bytes = measurement.size() + configuration.size();
    XmlSafety::setDefaultSchemaFolder(f.folder.string() + "/");
    // A failing run says why on the console when asked to.
    const bool log = std::getenv("KRNX_BENCH_LOG") != nullptr;
    ConfigConsoleLog::setSink([log](bool, const std::string& line) {
      if (log) std::fprintf(stderr, "%s\n", line.c_str());
    });
    ClientLogHandler::setWriteToCout(log);
    return f;
  }();
  return files;
}

double bareParseSeconds(const BenchFiles& files) {
  const std::string folder = files.folder.string() + "/";
  const double m =
      benchsupport::bareValidatingParseSeconds(folder, "CCPXCPMeasurement.xsd", files.folder / "CCPXCPMeasurement.xml");
  const double c = benchsupport::bareValidatingParseSeconds(folder, "CCPXCPConfiguration.xsd",
                                                            files.folder / "CCPXCPConfiguration.xml");
  return m < 0 || c < 0 ? -1 : m + c;
}

// The files an operation made: the DBC files, or the sequence file.
std::vector<std::pair<fs::path, std::string>> outputsOf(const BenchFiles& files, int64_t operation) {
  std::vector<std::pair<fs::path, std::string>> out;
  std::vector<fs::path> paths;
  if (operation == 0) {
    for (const auto& e : fs::directory_iterator(files.dbc))
      if (e.path().extension() == ".dbc") paths.push_back(e.path());
  } else if (operation == 1) {
    paths.push_back(files.folder / "CCPXCPSequence.xml");
  }
  for (const fs::path& p : paths) {
    std::string bytes(fs::file_size(p), '\0');
    std::ifstream(p, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.emplace_back(p, std::move(bytes));
  }
  return out;
}

// The least storing those bytes takes: per file a new file beside it, one write, a sync where
// the operation syncs (the sequence file), close and rename to "<name>.plain". Negative when a
// call failed.
double plainWriteSeconds(const std::vector<std::pair<fs::path, std::string>>& outputs, bool sync) {
  const auto start = benchsupport::Clock::now();
  for (const auto& [path, bytes] : outputs) {
    benchsupport::StoredFile file;
    if (!file.open(path.string() + ".plain") || !file.writes().write(bytes.data(), bytes.size()) ||
        !file.finish(sync ? benchsupport::StoredFile::Sync::file : benchsupport::StoredFile::Sync::none))
      return -1;
  }
  const double seconds = benchsupport::secondsSince(start);
  for (const auto& [path, bytes] : outputs) fs::remove(path.string() + ".plain");
  return seconds;
}

// Each operation as the client runs it (a generator, the parse, the files) beside the bare
// parse and the plain write of its files, one after the other in each iteration so all see the
// same load.
void BM_CcpXcpSetupOperations(benchmark::State& state) {
  const BenchFiles& files = benchFiles();
  XercesPlatformGuard platform;
  // 0 the DBC files, 1 the sequence file, 2 the parse alone (how much of either is the readers').
  const int64_t operation = state.range(0);
  double seconds = 0;
  double bareSeconds = 0;
  double writeSeconds = 0;
  for (auto _ : state) {
    const double bare = bareParseSeconds(files);
    if (bare < 0) state.SkipWithError("the generated files did not validate");
    bareSeconds += bare;
    const auto start = benchsupport::Clock::now();
    CCPXCPGenerator generator(files.folder.string(), "", false);
    generator.setDbcDirectory(files.dbc.string());
    FalseMeasureSignalList falseSignals;
    const bool done = generator.parseXmlFiles() && (operation == 2 || (operation == 0 ? generator.createDbcFiles(falseSignals)
                                                                                          : generator.createSequenceXmlFile()));
    const double took = benchsupport::secondsSince(start);
    if (!done) state.SkipWithError("the operation failed");
    seconds += took;
    state.SetIterationTime(took);
    const double written = plainWriteSeconds(outputsOf(files, operation), operation == 1);
    if (written < 0) state.SkipWithError("the plain write failed");
    writeSeconds += written;
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(files.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetLabel(operation == 0 ? "DBC files" : operation == 1 ? "sequence file" : "parse alone");
  state.counters["input_mb"] = static_cast<double>(files.bytes) / 1e6;
  const double limitSeconds = bareSeconds + writeSeconds;
  benchsupport::reportLimit(state, limitSeconds > 0 ? bytes / limitSeconds : 0, seconds > 0 ? bytes / seconds : 0,
                            kOperationsTarget);
  state.counters["parse_ratio"] = bareSeconds > 0 ? seconds / bareSeconds : 0;
  state.counters["write_ms"] = 1e3 * writeSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CcpXcpSetupOperations)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The DBC step of a parsed generator (frames built from the DAQ placement and written) beside
// the writer alone writing the frames that step builds, handed over as the step hands them,
// into files of the same names.
void BM_CcpXcpDbcFiles(benchmark::State& state) {
  const BenchFiles& files = benchFiles();
  XercesPlatformGuard platform;
  CCPXCPGenerator generator(files.folder.string(), "", false);
  generator.setDbcDirectory(files.dbc.string());
  if (!generator.parseXmlFiles()) state.SkipWithError("the parse failed");
  // The frames of every device, built once outside the timed loop for the writer alone.
  FalseMeasureSignalList falseSignals;
  if (!generator.createDbcFiles(falseSignals)) state.SkipWithError("the DBC files failed");
  std::vector<std::pair<std::string, CCPXCPGenerator::DbcMessages>> frames;
  for (const auto& [id, device] : generator.getCombinedDevices()) {
    frames.push_back({(files.dbc / CCPXCPGenerator::dbcFileName(*device)).string(), {}});
    if (!generator.makeDbcFrames(*device, falseSignals, frames.back().second)) state.SkipWithError("no frames");
  }
  double seconds = 0;
  double bareSeconds = 0;
  size_t written = 0;
  for (auto _ : state) {
    // The writer takes the frames over, as the step hands over those it built: the copies are
    // made before the clock starts, so the limit does not pay for frames the step never copies.
    std::vector<CCPXCPGenerator::DbcMessages> copies;
    for (const auto& [path, messages] : frames) copies.push_back(messages);
    const auto bare = benchsupport::Clock::now();
    for (size_t f = 0; f < frames.size(); ++f) {
      DBCGenerator writer;
      for (DBCCanMessage& m : copies[f]) writer.addMessage(std::move(m));
      if (!writer.createFile(frames[f].first + ".plain")) state.SkipWithError("the writer failed");
    }
    bareSeconds += benchsupport::secondsSince(bare);
    const auto start = benchsupport::Clock::now();
    if (!generator.createDbcFiles(falseSignals)) state.SkipWithError("the DBC files failed");
    const double took = benchsupport::secondsSince(start);
    seconds += took;
    state.SetIterationTime(took);
  }
  for (const auto& [path, messages] : frames) {
    written += fs::file_size(path);
    fs::remove(path + ".plain");
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(written);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["files"] = static_cast<double>(frames.size());
  benchsupport::reportLimit(state, bareSeconds > 0 ? bytes / bareSeconds : 0, seconds > 0 ? bytes / seconds : 0,
                            kDbcTarget);
}
BENCHMARK(BM_CcpXcpDbcFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
