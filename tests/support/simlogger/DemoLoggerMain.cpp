// The simulated logger as the demo's peer, with its embedded default recording:
//   demologger [--address 127.0.0.x] [--items N] [--folder DIR]
//              [--mainboard N] [--cluster NAME --channel-start N] [--no-discovery] [--ccpxcp]
//   demologger --silent [--address 127.0.0.x]
//
// It makes a seeded recording of every bus type the converters take (CAN and CAN FD, LIN,
// FlexRay, Ethernet, MOST, analog and digital inputs, serial, GPS fixes along a track, markers)
// as trace blocks of two modules, with the reference database and the configuration that a
// client downloads when it initialises, and serves them where a logger is found: discovery on
// UDP 11104, keep-alives on UDP 11001, its bus port 20010 and FTP on port 21 of the address,
// with the FTP account that clients use by default. Besides downloads it answers the logger
// operations a client offers (see loggerOperations) and keeps what they set: its clock, markers
// and info events in its reference database, its configuration, deletions. Its streaming ports
// (11300 on) stream the recording live: CAN, LIN and FlexRay on the first, Ethernet on the
// second, MOST on the third, the rest on the fourth (see streamingCommands).
//
// A member of a simulated cluster takes another mainboard number, the cluster's name and the
// first channel number its channels have in the cluster (its QLX.xml); one member of the
// cluster answers discovery for all, the others run with --no-discovery (one UDP port 11104 per
// machine).
//
// With --ccpxcp the recording also holds the CCP and XCP traffic of three measured ECUs (see
// support/CcpXcpRecording.h): the configuration names their CCP/XCP channels, and every block
// names a configuration backup, served in the logger's backup folder, that holds the two device
// files the ECUs were measured with.
//
// Everything is made below DIR (default: a fresh temporary folder, removed at the end):
//   DIR/recording/   the trace blocks as the logger serves them
//   DIR/expected.json
//                    what readers of converted files must find (see writeExpected)
//   DIR/ccpxcp/      with --ccpxcp: the two device files, frames-<device>.txt for the CCP/XCP
//                    oracle, notes.json (the ECU log notes: time, type, protocol, channel, text),
//                    markers.json (the recording's markers: time, number)
// With --silent it is a logger that has hung: every port of the address (bus, FTP, streaming,
// discovery, keep-alive) takes connections and datagrams and never answers; nothing is made.
// While a connection to its port 11400 is open it has gone away instead: it closes the
// connections it holds, and every new one at once.
//
// Standard output, one line each once the logger is up:
//   RECORDING <bytes> <items> <folder of the trace blocks>
//   LISTENING <address>
// It serves until SIGTERM, SIGINT or SIGHUP, then stops its servers and exits 0.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "communication/ftp/FtpAccount.h"
#include "device/base/ChannelTypeCodes.h"
#include "messages/core/BusTypeNames.h"
#include "platform/Process.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbWrapper.h"
#include "simlogger/LoggerScripts.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/CcpXcpRecording.h"
#include "support/MixedRecording.h"
#include "support/RecordingBlocks.h"
#include "support/TempDir.h"
#include "support/TestTime.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDataRoot = "/var/opt/ostrelin/data/";
constexpr const char* kFirmware = "4.2.0.901";
// Where a logger is reached: clients take these ports from nothing but the logger's kind.
constexpr uint16_t kBusPort = 20010;
constexpr uint16_t kFtpPort = 21;
constexpr uint16_t kDiscoveryPort = 11104;
constexpr uint16_t kKeepAlivePort = 11001;
// With --silent: a connection here makes the hung logger go away until it ends.
constexpr uint16_t kGonePort = 11400;
// Items per trace block of a module: blocks of a few MB, as a logger closes them.
constexpr size_t kItemsPerBlock = 40000;

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  // Nothing to do when the pipe is full: one byte already wakes the loop.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// The end signals wake the serving loop through signalPipe.
void catchEndSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
}

using Block = testsupport::RecordingBlock;
using testsupport::jsonText;

std::string writeRdb(const std::vector<Block>& blocks, const fs::path& path, uint64_t start, uint64_t end) {
  RdbTraceBlockTbl table;
  for (const Block& block : blocks) table.push_back(block.row);
  RdbEventTbl events(2);
  events[0].DataBaseEntryId = 1;
  events[0].Type = EVENT_STARTUP;
  events[0].EventTimeUTC = start - 1000000;
  events[1].DataBaseEntryId = blocks.size() + 2;
  events[1].Type = EVENT_SHUTDOWN;
  events[1].EventTimeUTC = end + 1000000;
  RdbWrapper writer(nullptr);
  writer.setTables(table, events);
  if (!writer.saveToRdbFile(path.string(), "1.4.0")) throw std::runtime_error("cannot write the reference database");
  return path.string();
}

std::string makeZip(const fs::path& zip, const std::vector<std::string>& specs) {
  std::vector<std::string> arguments = {"/usr/bin/python3",
                                        std::string(KRNX_SOURCE_TREE) + "/tests/support/offlinezip.py", "make",
                                        zip.string()};
  arguments.insert(arguments.end(), specs.begin(), specs.end());
  testsupport::runOrThrow(arguments, "making " + zip.filename().string());
  return zip.string();
}

// The disk the fill level is told of, in GiB.
constexpr uint32_t kDiskGiB = 64;

// Rules of the operations that set nothing the logger must keep (the state service of the
// simulated logger answers those that do: time, events, configuration, deletion, fill level).
std::string loggerOperations(const fs::path& loggerFiles) {
  const std::string report = makeZip(loggerFiles / "report.zip",
                                     {"messages.txt:=demo logger: started\ndemo logger: recording\n"});
  const std::string reportPath = "/tmp/report.zip";
  const std::string path = simscripts::text8(reportPath);
  return std::string("request 0x29 ok\n") +                          // LED
         "request 0x24 ok\n" +                                        // clear the fault memory
         "request 0x26 ok\n" +                                        // a line in the logger's log
         "request 0x01 ok\nrequest 0x02 ok\n" +                       // start and stop recording
         "request 0x35 ok " + simscripts::text8("UTC0") + "\n" +      // time zone
         "request 0x7d ok " + simscripts::text8("3.9.1.0") + "\n" +   // trace-file version
         "request 0x3e ok ; restart 2000\n" +                         // restart
         // A logger switched off is back once it is switched on again.
         "request 0x31 ok ; restart 5000\n" +
         // The bug report, prepared and then fetched by its size and over FTP.
         "request 0x0d write " + reportPath + " from " + report + " ; ok 00" + path + "\n" +
         "request 0x41 ok " + simscripts::hex32(static_cast<uint32_t>(fs::file_size(report))) + "\n" +
         // One logger: no offset to a cluster master.
         "destination RCPalmoServer\nrequest 0x59 ok 0000000000000000\n";
}

// What the converted files must hold, for the demo's check (tests/examples):
//   can        [channel, id, extended, fd, data hex] of every CAN frame, in time order
//   ethernetSpy  lengths of the Ethernet frames of the spied port
//   positions  [latitude, longitude] of the GPS fixes
//   counts     items per source name, and per deliberate frame error: linChecksumError,
//              linParityError, flexrayHeaderCrcError, flexrayFrameCrcError
void writeExpected(const std::vector<mixedrec::Item>& items, const fs::path& path) {
  using namespace mixedrec;
  static const char* kNames[kSourceCount] = {"can",    "canfd",  "lin",         "flexray", "ethernet",
                                             "ethernetSpy", "serial", "most25", "gps", "traceClient",
                                             "dlt",    "esoTrace", "analog",     "digital"};
  static const std::map<Fault, const char*> kFaults = {{Fault::kLinChecksum, "linChecksumError"},
                                                       {Fault::kLinParity, "linParityError"},
                                                       {Fault::kFlexRayHeaderCrc, "flexrayHeaderCrcError"},
                                                       {Fault::kFlexRayFrameCrc, "flexrayFrameCrcError"}};
  std::map<std::string, size_t> counts;
  for (const auto& [fault, name] : kFaults) counts[name] = 0;
  std::ostringstream can, spy, positions;
  for (const Item& item : items) {
    if (item.source == kMarker) {
      ++counts["marker"];
      continue;
    }
    ++counts[kNames[item.source]];
    if (item.fault != Fault::kNone) ++counts[kFaults.at(item.fault)];
    if (item.source == kCan || item.source == kCanFd) {
      can << (can.tellp() > 0 ? ",\n" : "") << "[" << int(sourceInfo(static_cast<Source>(item.source)).index) << ", "
          << item.id << ", " << (item.extended ? "true" : "false") << ", " << (item.source == kCanFd ? "true" : "false")
          << ", \"" << hexOf(item.data, false) << "\"]";
    } else if (item.source == kEthernetSpy) {
      spy << (spy.tellp() > 0 ? ", " : "") << item.data.size();
    } else if (item.source == kGps) {
      char pair[64];
      std::snprintf(pair, sizeof pair, "[%.6f, %.6f]", item.latitude, item.longitude);
      positions << (positions.tellp() > 0 ? ", " : "") << pair;
    }
  }
  std::ofstream out(path, std::ios::binary);
  out << "{\"counts\": {";
  bool first = true;
  for (const auto& [name, count] : counts) {
    out << (first ? "" : ", ") << jsonText(name) << ": " << count;
    first = false;
  }
  out << "},\n\"can\": [" << can.str() << "],\n\"ethernetSpy\": [" << spy.str() << "],\n\"positions\": ["
      << positions.str() << "]}\n";
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The CCP/XCP side of --ccpxcp: the two ECUs' traffic over the recording's time, the device
// files in DIR/ccpxcp/ with what the checks read, and the configuration backup holding them
// (with their schemas and the rest of the configuration, under etc/ as a logger archives it). Returns the
// backup's name; the traffic goes to `recorded`, its CCP/XCP configuration to `configuration`.
std::string makeCcpXcp(const std::vector<mixedrec::Item>& items, const fs::path& folder, const fs::path& loggerFiles,
                       const std::string& mainboard, std::vector<mixedrec::Item>& recorded,
                       std::map<std::string, std::string>& configuration) {
  const fs::path out = folder / "ccpxcp";
  fs::remove_all(out);
  fs::create_directories(out);
  // The measurement starts after the recording's first marker, so that an output holds a
  // marker from before its first measured value.
  const auto marker = std::find_if(items.begin(), items.end(),
                                   [](const mixedrec::Item& item) { return item.source == mixedrec::kMarker; });
  if (marker == items.end()) throw std::runtime_error("the recording has no marker to measure after");
  const uint64_t first = marker->time + 500;
  const uint64_t span = items.back().time > first ? items.back().time - first : 0;
  const int cycles = static_cast<int>(std::clamp<uint64_t>(span / 10000, 11, 1001) - 1);
  const ccpxcprec::Traffic traffic = ccpxcprec::traffic(first, cycles);
  recorded.insert(recorded.end(), traffic.items.begin(), traffic.items.end());
  std::stable_sort(recorded.begin(), recorded.end(),
                   [](const mixedrec::Item& a, const mixedrec::Item& b) { return a.time < b.time; });
  for (const auto& [device, frames] : traffic.frames) writeText(out / ("frames-" + std::to_string(device) + ".txt"), frames);
  std::ostringstream notes;
  notes << "[";
  for (const ccpxcprec::Note& note : traffic.notes)
    notes << (notes.tellp() > 1 ? ",\n" : "") << "[" << note.time << ", " << note.type << ", " << note.protocol << ", "
          << note.channel << ", " << jsonText(note.text) << "]";
  notes << "]\n";
  writeText(out / "notes.json", notes.str());
  std::ostringstream markers;
  for (const mixedrec::Item& item : items)
    if (item.source == mixedrec::kMarker)
      markers << (markers.tellp() > 0 ? ", " : "[") << "[" << item.time << ", " << item.id << "]";
  markers << "]\n";
  writeText(out / "markers.json", markers.str());

  const fs::path source = KRNX_SOURCE_TREE;
  // The Gearbox takes a name that would climb out of a folder and name others if it reached a
  // path as it stands.
  std::string devices = readText(source / "tests/ccpxcp/data/CCPXCPConfiguration.xml");
  const std::string gearbox = "<name>Gearbox</name>";
  const size_t named = devices.find(gearbox);
  if (named == std::string::npos) throw std::runtime_error("the fixtures have no Gearbox to rename");
  devices.replace(named, gearbox.size(), std::string("<name>") + ccpxcprec::kGearboxName + "</name>");
  std::string measurement = readText(source / "tests/ccpxcp/data/CCPXCPMeasurement.xml");
  const size_t oil = measurement.find("<name>OilPressure</name>");
  const size_t daqEnd = oil == std::string::npos ? oil : measurement.find("</xcpDaq>", oil);
  if (daqEnd == std::string::npos) throw std::runtime_error("the fixtures' Gearbox has no DAQ list to poll beside");
  measurement.insert(daqEnd + std::string("</xcpDaq>").size(), ccpxcprec::gearboxPolledSignal());
  writeText(out / "CCPXCPConfiguration.xml", devices);
  writeText(out / "CCPXCPMeasurement.xml", measurement);

  // The CCP/XCP channels of the logger's configuration: its devices, listed in the index.
  configuration["CCPXCPConfiguration.xml"] = devices;
  std::string& index = configuration["DeviceConfiguration.xml"];
  index.insert(index.rfind("</qdng:Configuration>"),
               "<ConfigurationFile><instance>CCPXCPConfiguration.xml</instance></ConfigurationFile>");

  // The backup holds the whole configuration, as a logger archives it, with the measurement.
  const std::string name = "cfgBackup[" + mainboard + "]_ccpxcp.zip";
  std::vector<std::string> specs = {"etc/CCPXCPMeasurement.xml=" + (out / "CCPXCPMeasurement.xml").string()};
  for (const auto& [file, text] : configuration) specs.push_back("etc/" + file + ":=" + text);
  for (const char* schema : {"Globals.xsd", "CANTypes.xsd", "CCPXCPConfiguration.xsd", "CCPXCPMeasurement.xsd"})
    specs.push_back(std::string("etc/") + schema + "=" + (source / "data/xsd" / schema).string());
  makeZip(loggerFiles / name, specs);
  return name;
}

struct Arguments {
  std::string address = "127.0.0.42";
  int items = 600000;
  std::string folder;
  std::string mainboard = "26";
  std::string cluster;
  int channelStart = 1;
  bool discovery = true;
  bool ccpXcp = false;
  bool silent = false;
};

// The streaming ports' configuration: every recorded source's channel on the port of its kind,
// and the recording's blocks as what they stream.
std::vector<std::string> streamingCommands(const mixedrec::Options& options, const std::vector<Block>& blocks) {
  std::vector<std::string> commands;
  for (const mixedrec::Source source : mixedrec::sourcesOf(options)) {
    const mixedrec::SourceInfo& info = mixedrec::sourceInfo(source);
    const int32_t bus = chTypeToChannelType(info.chType);
    const bool most = bus == BUSID_MOST25 || bus == BUSID_MOST150;
    const int number = most ? chTypeToSubKind(info.chType) : info.index;
    const int port = bus == BUSID_CAN || bus == BUSID_LIN || bus == BUSID_FLEXRAY ? 11300
                     : bus == BUSID_ETHERNET || bus == BUSID_MII                  ? 11301
                     : most                                                       ? 11302
                                                                                  : 11303;
    const std::string command = "stream channel " + std::to_string(bus) + " " + std::to_string(number) + " 1 " +
                                std::to_string(port);
    if (std::find(commands.begin(), commands.end(), command) == commands.end()) commands.push_back(command);
  }
  std::string recording = "stream recording";
  for (const Block& block : blocks) recording += " " + block.local;
  commands.push_back(recording);
  commands.push_back("stream listen 11300");
  return commands;
}

Arguments parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--address" && i + 1 < argc) {
      a.address = argv[++i];
    } else if (argument == "--items" && i + 1 < argc) {
      a.items = std::stoi(argv[++i]);
    } else if (argument == "--folder" && i + 1 < argc) {
      a.folder = argv[++i];
    } else if (argument == "--mainboard" && i + 1 < argc) {
      a.mainboard = argv[++i];
    } else if (argument == "--cluster" && i + 1 < argc) {
      a.cluster = argv[++i];
    } else if (argument == "--channel-start" && i + 1 < argc) {
      a.channelStart = std::stoi(argv[++i]);
    } else if (argument == "--no-discovery") {
      a.discovery = false;
    } else if (argument == "--ccpxcp") {
      a.ccpXcp = true;
    } else if (argument == "--silent") {
      a.silent = true;
    } else {
      throw std::runtime_error(
          "usage: demologger [--address 127.0.0.x] [--items N] [--folder DIR] [--mainboard N] [--cluster NAME "
          "--channel-start N] [--no-discovery] [--ccpxcp] | demologger --silent [--address 127.0.0.x]");
    }
  }
  // A peer for this machine only.
  if (a.address.rfind("127.", 0) != 0) throw std::runtime_error("the demo logger listens on 127.0.0.0/8 only");
  if (a.items < 300) throw std::runtime_error("--items: at least 300");
  return a;
}

// A socket of the given type bound to address:port (TCP ones listening); throws naming the port.
int boundSocket(const std::string& address, uint16_t port, int type) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, 64) != 0)) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(error));
  }
  return fd;
}

// The hung logger of --silent: connections are taken and what comes in is read and dropped (so
// that no sender blocks on a full window), and nothing is ever sent. While a connection to
// kGonePort is open, the logger has gone away: the connections it held are closed, and those
// it takes meanwhile are closed at once. Serves until the signal pipe wakes.
int serveSilently(const std::string& address) {
  enum class Kind { Signal, Listener, GoneListener, Connection, Datagram, Gone };
  std::vector<pollfd> waits{{signalPipe[0], POLLIN, 0}};
  std::vector<Kind> kinds{Kind::Signal};
  const auto add = [&](int fd, Kind kind) {
    waits.push_back({fd, POLLIN, 0});
    kinds.push_back(kind);
  };
  const auto drop = [&](size_t i) {
    ::close(waits[i].fd);
    waits[i].fd = -1;
  };
  for (const uint16_t port : {kBusPort, kFtpPort}) add(boundSocket(address, port, SOCK_STREAM), Kind::Listener);
  for (uint16_t port = 11300; port <= 11310; ++port) add(boundSocket(address, port, SOCK_STREAM), Kind::Listener);
  for (const uint16_t port : {kDiscoveryPort, kKeepAlivePort})
    add(boundSocket(address, port, SOCK_DGRAM), Kind::Datagram);
  add(boundSocket(address, kGonePort, SOCK_STREAM), Kind::GoneListener);
  bool gone = false;
  std::cout << "LISTENING " << address << std::endl;
  for (;;) {
    if (::poll(waits.data(), waits.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waits[0].revents != 0) break;
    for (size_t i = 1; i < waits.size(); ++i) {
      if (waits[i].fd < 0 || waits[i].revents == 0) continue;
      if (kinds[i] == Kind::Listener || kinds[i] == Kind::GoneListener) {
        const int connection = ::accept4(waits[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) continue;
        if (gone) {
          ::close(connection);
        } else if (kinds[i] == Kind::GoneListener) {
          gone = true;
          for (size_t held = 1; held < waits.size(); ++held)
            if (kinds[held] == Kind::Connection && waits[held].fd >= 0) drop(held);
          add(connection, Kind::Gone);
        } else {
          add(connection, Kind::Connection);
        }
        continue;
      }
      char chunk[4096];
      const ssize_t count = ::recv(waits[i].fd, chunk, sizeof chunk, 0);
      // A connection the peer closed is closed here too; datagram sockets never end.
      if (kinds[i] != Kind::Datagram && (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))) {
        drop(i);
        if (kinds[i] == Kind::Gone) gone = false;
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Arguments arguments = parse(argc, argv);
    if (arguments.silent) {
      catchEndSignals();
      return serveSilently(arguments.address);
    }
    std::optional<testsupport::TempDir> own;
    fs::path folder = arguments.folder;
    if (folder.empty()) {
      own.emplace();
      folder = own->path();
    }
    const fs::path recordingFolder = folder / "recording";
    const fs::path loggerFiles = folder / "logger";
    fs::remove_all(recordingFolder);
    fs::remove_all(loggerFiles);
    fs::create_directories(recordingFolder);
    fs::create_directories(loggerFiles);

    mixedrec::Options options;
    options.count = arguments.items;
    options.inputs = true;
    options.track = true;
    // Frames the bus formats cannot take would only fill the side file of unwritten messages.
    options.rawEthernet = false;
    const std::vector<mixedrec::Item> items = mixedrec::recording(options);
    std::map<std::string, std::string> configurationFiles = mixedrec::configurationFiles(options);
    std::vector<mixedrec::Item> recorded = items;
    const std::string backup = arguments.ccpXcp ? makeCcpXcp(items, folder, loggerFiles, arguments.mainboard, recorded,
                                                             configurationFiles)
                                                : std::string();
    std::vector<Block> blocks =
        testsupport::writeRecordingBlocks(recorded, recordingFolder, loggerFiles, kItemsPerBlock,
                                          std::string(KRNX_SOURCE_TREE) + "/tests/support/qdtwrite.py");
    if (!backup.empty())
      for (Block& block : blocks) block.row.CfgBackupFile = backup;
    writeExpected(items, folder / "expected.json");

    std::vector<std::string> configuration;
    if (!arguments.cluster.empty()) {
      // The member's place in the cluster: its name and where its channels start in the
      // cluster's numbering.
      const std::string start = std::to_string(arguments.channelStart);
      std::string starts;
      for (const char* element : {"CANChannelStart", "LINChannelStart", "serialChannelStart", "ethernetChannelStart",
                                  "fpgaEChannelStart", "FlexRayChannelStart", "MIIChannelStart"})
        starts += std::string("<") + element + ">" + start + "</" + element + ">";
      configurationFiles["QLX.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qdng:QLXConfiguration "
                         "xmlns:qdng=\"urn:q\"><QLXName>" + arguments.cluster + "</QLXName>" +
                         starts + "</qdng:QLXConfiguration>\n";
      // Listed in the configuration's index, so that a client reads it.
      std::string& index = configurationFiles["DeviceConfiguration.xml"];
      index.insert(index.rfind("</qdng:Configuration>"),
                   "<ConfigurationFile><instance>QLX.xml</instance></ConfigurationFile>");
    }
    for (const auto& [name, text] : configurationFiles) configuration.push_back(name + ":=" + text);
    simscripts::InitialisationFiles files;
    files.configuration = makeZip(loggerFiles / "config.zip", configuration);
    files.defaults = makeZip(loggerFiles / "default.zip", configuration);
    files.faultCodes = makeZip(loggerFiles / "fdb.zip", {"fdb.sqlite:=fdb", "KRNX_Firmware_faultCode.sqlite:=fc"});
    files.rdb = writeRdb(blocks, loggerFiles / "rdb.sqlite", items.front().time, items.back().time);
    // Closing the trace files (before a download) has nothing left to close.
    const std::string script =
        simscripts::loggerScript(arguments.mainboard, simscripts::versionsText(arguments.mainboard, kFirmware),
                                 "SN-" + arguments.mainboard) +
        simscripts::initialisationRules("", files) + "request 0x08 ok\n" + loggerOperations(loggerFiles);
    const auto markers = std::count_if(items.begin(), items.end(),
                                       [](const mixedrec::Item& item) { return item.source == mixedrec::kMarker; });

    const FtpAccount account = defaultLoggerFtpAccount();
    testsupport::FtpServerOptions ftp;
    ftp.serving = testsupport::FtpServing::ThreadPerConnection;
    ftp.address = arguments.address;
    ftp.port = kFtpPort;
    ftp.account = {account.user, account.password};
    simlogger::SimLoggerWithFtp sim(script, ftp, kBusPort);
    uint64_t bytes = 0;
    for (const Block& block : blocks) {
      const fs::path served = sim.ftp().local(kDataRoot + block.row.FilePath.str() + block.row.FileName);
      fs::create_directories(served.parent_path());
      std::error_code linked;
      fs::create_hard_link(block.local, served, linked);
      if (linked) fs::copy_file(block.local, served);
      bytes += block.row.DataFileSize;
    }
    if (!backup.empty()) {
      // Where a client fetches the backups that the blocks name.
      const fs::path served = sim.ftp().local(std::string("/var/opt/ostrelin/etc_backup/") + backup);
      fs::create_directories(served.parent_path());
      fs::copy_file(loggerFiles / backup, served, fs::copy_options::overwrite_existing);
    }
    // What the logger keeps: its clock, the events and blocks of its reference database (its
    // marker counter goes on from the recorded markers), its configuration, its disk.
    for (const std::string& command :
         {std::string("state clock"), "state rdb " + files.rdb + " " + kDataRoot + " " + std::to_string(markers),
          "state config " + files.configuration + " " + files.defaults, "state disk " + std::to_string(kDiskGiB)}) {
      if (!sim.logger().command(command)) throw std::runtime_error("the simulated logger refused \"" + command + "\"");
    }
    for (const std::string& command : streamingCommands(options, blocks))
      if (!sim.logger().command(command))
        throw std::runtime_error("the simulated logger's streaming did not start (\"" + command + "\")");
    if ((arguments.discovery && !sim.logger().command("udp listen " + std::to_string(kDiscoveryPort))) ||
        !sim.logger().command("udp keepalive " + std::to_string(kKeepAlivePort) + " " + arguments.address) ||
        (arguments.discovery &&
         !sim.logger().command("udp identity ip=" + arguments.address + " mbnr=" + arguments.mainboard +
                               " name=DemoLogger sn=SN-" + arguments.mainboard + " fw=" + kFirmware)))
      throw std::runtime_error("the simulated logger's discovery did not start (UDP port " +
                               std::to_string(kDiscoveryPort) + " or " + std::to_string(kKeepAlivePort) + " in use?)");

    catchEndSignals();

    std::cout << "RECORDING " << bytes << " " << items.size() << " " << recordingFolder.string() << "\n"
              << "LISTENING " << arguments.address << std::endl;
    for (;;) {
      pollfd wait{signalPipe[0], POLLIN, 0};
      if (::poll(&wait, 1, -1) > 0) break;
      if (errno != EINTR) break;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "demologger: " << e.what() << std::endl;
    return 2;
  }
}
