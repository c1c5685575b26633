// The CCP/XCP measurement file reader on a file of 5,000 signals, beside a bare validating SAX2
// parse of the same file with the same schema and no handler work.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "XmlBenchSupport.h"
#include "ccpxcp/files/CCPXCPMeasurement.h"
#include "common/ClientLogHandler.h"
#include "common/XercesPlatformGuard.h"
#include "common/XmlSafety.h"
#include "config/ConfigConsoleLog.h"

namespace {

// Generates one large measurement XML, then times CCPXCPMeasurement reading it against a bare
// validating parse of the same file. The text is built bottom up: measurementText lays out the
// devices, signalText fills their lists and conversions adds the rules the signals refer to.
// benchFiles writes the result once per process, together with copies of the schemas, and the
// benchmark uses those files in every iteration. Both parses validate, so any change to the
// generated text must still satisfy CCPXCPMeasurement.xsd, or the run ends in an error instead of
// a figure.
constexpr int kSignals = 5000;
// Handed to reportLimit as the goal: the reader may take up to twice the time of the bare parse.
constexpr double kReaderTarget = 2.0;

// signalText picks from these with i % 8, so adding or removing a name means changing that divisor
// too.
const char* const kDataTypes[] = {"UBYTE", "SBYTE", "UWORD", "SWORD", "ULONG", "SLONG", "FLOAT32_IEEE", "A_UINT64"};

// One signal as an A2L export gives it: cyclic inside a DAQ list, some polled; addresses, types,
// ranges, units and conversions vary.
std::string signalText(int i, bool cyclic, int odt) {
  // The number i makes the name and short name unique across the file. The run of 'v' after it is
  // 2 to 10 characters long, so names differ in length as well.
  const std::string n = std::to_string(i);
  std::string s = "<signal><signalNo>" + n + "</signalNo><name>Signal_" + n + "_" + std::string(i % 9 + 2, 'v') +
                  "</name><shortName>s" + n + "</shortName><dataType>" + kDataTypes[i % 8] + "</dataType>";
  if (i % 11 == 0) s += "<startCondition><condition>deviceConnected</condition></startCondition>";
  // Polling intervals step through 10, 20, ... 100 as i grows: signal 400 gets 10, signal 409 gets
  // 100.
  s += cyclic ? "<execution><mode>cyclic</mode></execution>"
              : "<execution><mode>polling</mode><interval>" + std::to_string(10 * (i % 10 + 1)) +
                    "</interval></execution>";
  char address[16];
  // Four bytes per signal keep the addresses distinct: signal 3 gets 4000000C. Eight hex digits
  // and the terminator fit well inside the 16 characters.
  std::snprintf(address, sizeof address, "%08X", 0x40000000u + static_cast<unsigned>(i) * 4u);
  s += std::string("<address><addressU32>") + address + "</addressU32><extension>0</extension></address>";
  // The minimum lies between -99.5 and -0.5 and the maximum starts at 1000, so the range is never
  // empty or reversed.
  s += "<minValue>-" + std::to_string(i % 100) + ".5</minValue><maxValue>" + std::to_string(1000 + i) +
       "</maxValue><physUnit>" + (i % 3 ? "km/h" : "degC") + "</physUnit><comment>measured value " + n + "</comment>";
  // The caller raises odt after every seven signals, and i % 7 differs for any seven consecutive
  // i, so no element number repeats within one ODT. It need not begin at 0: a device's second list
  // starts at i = 100, whose element number is 2.
  if (cyclic)
    s += "<odtNo>" + std::to_string(odt) + "</odtNo><odtElementNo>" + std::to_string(i % 7) + "</odtElementNo>";
  if (i % 5 == 0)
    s += "<bitMask><mask>0F0</mask><signExtend>true</signExtend><shift direction=\"right\">4</shift></bitMask>";
  // Refers to CM_0 to CM_19, the ids conversions() writes; the 20 here and the loop bound there
  // must stay equal.
  s += "<compuMethodRef>CM_" + std::to_string(i % 20) + "</compuMethodRef>";
  if (!cyclic)
    s += "<defEventChNo>1</defEventChNo><availEventChNo>1</availEventChNo><availEventChNo>2</availEventChNo>";
  return s + "</signal>\n";
}

std::string conversions() {
  std::string s = "<compuMethods>";
  for (int k = 0; k < 20; ++k) {
    const std::string id = "CM_" + std::to_string(k);
    // Every fourth conversion (3, 7, 11, 15, 19) points to a value table, the others are linear.
    // The factor is joined as text, so k = 1 gives 0.2 and k = 9 gives 0.10, the same value as k =
    // 0.
    if (k % 4 == 3)
      s += "<conversion><id>" + id + "</id><compuMethodTab><unit>-</unit><compuTabRef>VT_" + std::to_string(k) +
           "</compuTabRef></compuMethodTab></conversion>";
    else
      s += "<conversion><id>" + id + "</id><compuMethodLinear><format>%8.2</format><unit>u" + std::to_string(k) +
           "</unit><factor>0." + std::to_string(k + 1) + "</factor><offset>-" + std::to_string(k) +
           "</offset></compuMethodLinear></conversion>";
  }
  s += "</compuMethods><compuTabs>";
  // Visits exactly the k for which a VT_ reference was written above, so each reference finds its
  // table.
  for (int k = 3; k < 20; k += 4) {
    s += "<conversion><id>VT_" + std::to_string(k) + "</id><compuTabVerbal><defaultValue>?</defaultValue>";
    for (int r = 0; r < 6; ++r)
      s += "<compuTabRow><inValue>" + std::to_string(r) + "</inValue><outValue>state " + std::to_string(r) +
           "</outValue></compuTabRow>";
    s += "</compuTabVerbal></conversion>";
  }
  return s + "</compuTabs>";
}

// Ten devices, CCP and XCP by turns, each with four DAQ lists of signals and polled signals.
std::string measurementText() {
  // The root's namespace comes from the shared constant rather than a literal, so the generated
  // file follows it if it changes.
  std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qdng:CCPXCPMeasurement xmlns:qdng=\"") +
                     kConfigurationNamespaceUri + "\">\n";
  // Runs on across all devices, so signal numbers never restart and names stay unique in the whole
  // file.
  int signal = 0;
  // 500 signals per device: 100 polled and four lists of 100. The divisions here and below must
  // come out even, otherwise the file holds fewer than kSignals signals.
  const int perDevice = kSignals / 10;
  for (int device = 0; device < 10; ++device) {
    const bool xcp = device % 2 == 1;
    text +=
        std::string(xcp ? "<XCPDevice>" : "<CCPDevice>") + "<deviceID>" + std::to_string(device + 1) + "</deviceID>";
    if (xcp)
      text +=
          "<daqConfigType>DYNAMIC</daqConfigType><maxDaq>4</maxDaq><maxEventChannel>3</maxEventChannel>"
          "<identificationFieldType>RELATIVE_ODT_ABSOLUTE_DAQ_BYTE</identificationFieldType>";
    text += "<startCondition><condition>loggerStartup</condition></startCondition><measurement>";
    const int polled = perDevice / 5;
    for (int list = 0; list < 4; ++list) {
      // The list number doubles as its event channel number, so lists 0 to 3 need the four
      // channels written at the end of the device.
      const std::string no = std::to_string(list);
      text += xcp ? "<xcpDaq><daqNo>" + no + "</daqNo><name>DAQ" + no +
                        "</name><transportID>1</transportID>"
                        "<daqLength>8</daqLength><eventChNo>" +
                        no +
                        "</eventChNo><direction>DAQ</direction>"
                        "<maxOdt>8</maxOdt><maxOdtEntry>7</maxOdtEntry><priority>1</priority>\n"
                  : "<ccpDaq><daqNo>" + no + "</daqNo><name>DAQ" + no +
                        "</name><transportID>1</transportID>"
                        "<daqLength>8</daqLength><eventChNo>" +
                        no + "</eventChNo><firstPID>" + std::to_string(list * 8) +
                        "</firstPID><prescaler>1</prescaler>\n";
      for (int k = 0; k < (perDevice - polled) / 4; ++k) text += signalText(signal++, true, k / 7);
      text += xcp ? "</xcpDaq>\n" : "</ccpDaq>\n";
    }
    for (int k = 0; k < polled; ++k) text += signalText(signal++, false, 0);
    text += "</measurement>";
    text += xcp ? "<canDAQTransport><transportID>1</transportID><id>1793</id><idType>standard</idType>"
                  "<idFixed>true</idFixed></canDAQTransport>"
                : "<ccpDAQTransport><transportID>1</transportID><id>1793</id><idType>standard</idType>"
                  "</ccpDAQTransport>";
    for (int channel = 0; channel < 4; ++channel)
      text += xcp ? "<xcpEventChannel><eventChNo>" + std::to_string(channel) + "</eventChNo><name>E" +
                        std::to_string(channel) +
                        "</name><timeCycle>10</timeCycle><timeUnit>1MS</timeUnit>"
                        "</xcpEventChannel>"
                  : "<ccpEventChannel><eventChNo>" + std::to_string(channel) + "</eventChNo><name>E" +
                        std::to_string(channel) +
                        "</name><timeFactor>10</timeFactor><scaleUnit>3</scaleUnit>"
                        "</ccpEventChannel>";
    // Each device carries its own full set of conversions; the same ids therefore recur from
    // device to device.
    text += conversions();
    text += xcp ? "</XCPDevice>\n" : "</CCPDevice>\n";
  }
  return text + "</qdng:CCPXCPMeasurement>\n";
}

struct BenchFiles {
  std::filesystem::path folder;
  LoggerConfigPaths paths;
  size_t bytes = 0;
};

// The function-local static does the work on the first call only; later calls return the same
// object, so pointers into it stay valid until the process exits.
const BenchFiles& benchFiles() {
  static const BenchFiles files = [] {
    BenchFiles f;
    f.folder = benchsupport::scratchFolder("ccpxcp_measurement_bench");
    for (const char* name : {"Globals.xsd", "CANTypes.xsd", "CCPXCPMeasurement.xsd"})
      std::filesystem::copy_file(std::filesystem::path(KRNX_BENCH_SCHEMA_DIR) / name, f.folder / name,
                                 std::filesystem::copy_options::overwrite_existing);
    const std::string text = measurementText();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything parses it. Binary mode keeps its size equal to text.size().
    std::ofstream(f.folder / "CCPXCPMeasurement.xml", std::ios::binary) << text;
    f.bytes = text.size();
    f.paths.schemaDirectory = f.folder.string() + "/";
    f.paths.instanceDirectory = f.paths.schemaDirectory;
    f.paths.schemaFile = "CCPXCPMeasurement.xsd";
    f.paths.instanceFile = "CCPXCPMeasurement.xml";
    XmlSafety::setDefaultSchemaFolder(f.paths.schemaDirectory);
    // Drops the console messages from here on for the whole process, so printing them does not add
    // to the reader's time.
    ConfigConsoleLog::setSink([](bool, const std::string&) {});
    return f;
  }();
  return files;
}

// The bare parse and the reader one after the other in each iteration, so that both see the same
// load of a shared machine; the limit is the bare parse's rate over the same iterations.
void BM_CcpXcpMeasurementReader(benchmark::State& state) {
  // The first call generates the files, which is why it stands before the loop.
  const BenchFiles& files = benchFiles();
  // Lives across all iterations, so Xerces start-up and shutdown are not part of any measured
  // time.
  XercesPlatformGuard platform;
  double seconds = 0;
  double bareSeconds = 0;
  size_t signals = 0;
  for (auto _ : state) {
    const double bare = benchsupport::bareValidatingParseSeconds(files.paths.schemaDirectory, "CCPXCPMeasurement.xsd",
                                                                 files.folder / "CCPXCPMeasurement.xml");
    if (bare < 0) state.SkipWithError("the generated file did not validate");
    bareSeconds += bare;
    const auto start = std::chrono::steady_clock::now();
    // The constructor does the whole read. The clock stops right after it, so the validity check,
    // the counting and the destructor are not timed.
    const CCPXCPMeasurement reader(&files.paths);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!reader.isValid()) state.SkipWithError("the generated file did not read");
    // Reset in each iteration, so the counter shows the signals of one file and not the sum over
    // the runs.
    signals = 0;
    for (uint64_t i = 0; i < reader.getNumberOfDevices(); ++i) signals += reader.getDeviceByIndex(i)->signals.size();
    seconds += took.count();
    // With UseManualTime only this value counts as the iteration's time; the bare parse in the
    // same iteration stays out of it.
    state.SetIterationTime(took.count());
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(files.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["file_mb"] = static_cast<double>(files.bytes) / 1e6;
  state.counters["signals"] = static_cast<double>(signals);
  // Both rates divide the same total bytes by their own summed seconds, so their quotient is the
  // ratio of the times. A sum of zero gives a rate of 0 instead of a division by zero.
  benchsupport::reportLimit(state, bareSeconds > 0 ? bytes / bareSeconds : 0, seconds > 0 ? bytes / seconds : 0,
                            kReaderTarget);
}
BENCHMARK(BM_CcpXcpMeasurementReader)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
