// A simulated logger with a recording, for the tests that drive the client library as a host
// does. Those test programs link the shared library and nothing of its insides, so what needs
// the insides to make the logger (its reference database, configuration archives and trace
// files) is made here, in a process of its own.
//
// Usage: public_logger_rig
// Starts the simulated logger on 127.0.0.2 with its FTP server, which takes the account the
// library logs in with by default, and prints, one line each:
//   LOGGER key=value ...                     the logger's connection record
//   BLOCK id module path name start end local  every trace block it serves (times in µs UTC,
//                                            local: the file the logger serves it from)
//   FRAME time channel id data               every CAN frame recorded (id and data in hex)
//   READY
// then runs until its standard input closes. Exit status 1 when the logger could not be made.

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "communication/ftp/FtpAccount.h"
#include "communication/logger/LoggerTestSupport.h"
#include "device/ClusterTestSupport.h"
#include "device/MemberTestSupport.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbWrapper.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/TempDir.h"
#include "support/TestTime.h"
#include "tracefiles/SequencerTestSupport.h"

namespace LoggerRig {

namespace fs = std::filesystem;

constexpr const char* kDataRoot = "/var/opt/ostrelin/data/";
constexpr const char* kMainboard = "26";
constexpr int kBlocks = 3;
constexpr uint64_t kRecordsPerBlock = 40;
constexpr uint64_t kStep = 50000;  // 50 ms between frames
constexpr uint32_t kFrameId = 0x123;

std::string hexByte(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", value & 0xffu);
  return text;
}

int run() {
  testsupport::TempDir dir;
  std::vector<seqtest::FileSpec> specs;
  RdbTraceBlockTbl table;
  std::vector<std::string> frames;
  for (int b = 0; b < kBlocks; ++b) {
    const uint64_t id = static_cast<uint64_t>(b) + 1;
    seqtest::FileSpec spec;
    spec.name = "block" + std::to_string(id) + ".qdt";
    const uint64_t first = seqtest::kBaseTime + static_cast<uint64_t>(b) * kRecordsPerBlock * kStep;
    spec.fileTime = first;
    for (uint64_t r = 0; r < kRecordsPerBlock; ++r) {
      const uint64_t time = first + r * kStep;
      // The first byte counts the frames: the signal the tests' database reads from it.
      const std::string data = hexByte(static_cast<unsigned>(b * kRecordsPerBlock + r)) + "a0b1c2";
      spec.records.push_back(seqtest::canRecord(time, 0, kFrameId, data));
      frames.push_back("FRAME " + std::to_string(time) + " 0 " + hexByte(kFrameId >> 8) + hexByte(kFrameId) + " " + data);
    }
    specs.push_back(spec);
    RdbTraceBlock row;
    row.DataBaseEntryId = id;
    row.LoggerModuleName = "can0Logger0";
    row.FilePath = "can0/";
    row.DataStartTimeUTC = first;
    row.DataEndTimeUTC = first + (kRecordsPerBlock - 1) * kStep;
    row.FileName = "can0_Block0000" + std::to_string(id) + "_" + testsupport::utcFileTime(row.DataStartTimeUTC) + "_" +
                   testsupport::utcFileTime(row.DataEndTimeUTC) + ".qdt";
    row.TimeZone = "UTC0";
    row.CAN_CANextData = "0";
    table.push_back(row);
  }
  seqtest::writeFiles(dir, specs);
  for (size_t b = 0; b < table.size(); ++b) {
    const std::string local = dir.file(specs[b].name);
    if (!fs::exists(local)) return 1;
    table[b].DataFileSize = table[b].DataSize = fs::file_size(local);
  }
  RdbEventTbl events(2);
  events[0].DataBaseEntryId = 100;
  events[0].Type = EVENT_STARTUP;
  events[0].EventTimeUTC = seqtest::kBaseTime - 1000000;
  events[1].DataBaseEntryId = 101;
  events[1].Type = EVENT_SHUTDOWN;
  events[1].EventTimeUTC = seqtest::kBaseTime + 3600000000ull;
  const std::string rdb = dir.file("logger/rdb.sqlite");
  fs::create_directories(fs::path(rdb).parent_path());
  {
    RdbWrapper writer(nullptr);
    writer.setTables(table, events);
    if (!writer.saveToRdbFile(rdb, "1.4.0")) return 1;
  }

  clustertest::LoggerSpec spec{kMainboard, membertest::initialisationRules(dir, "", rdb) + "request 0x08 ok\n"};
  const FtpAccount account = defaultLoggerFtpAccount();
  simlogger::SimLoggerWithFtp sim(clustertest::clusterLoggerScript(spec), "127.0.0.2",
                                  testsupport::FtpTestAccount{account.user, account.password});
  for (size_t b = 0; b < table.size(); ++b) {
    const std::string served = sim.ftp().local(kDataRoot + table[b].FilePath.str() + table[b].FileName);
    fs::create_directories(fs::path(served).parent_path());
    fs::copy_file(dir.file(specs[b].name), served);
  }

  LoggerConnectionInfo info = loggertest::loggerAt(sim.logger().port(), sim.ftp().port());
  std::cout << "LOGGER ip=127.0.0.2 tcp=" << info.tcpPort << " ftp=" << info.ftpPort << " udp=" << info.udpPort
            << " sfp=" << info.sfpPort << " mbnr=" << kMainboard << " fw=" << spec.firmware
            << " name=logger" << kMainboard << " memberId=" << int(info.qlxMemberId)
            << " deviceType=" << int(info.deviceType) << " eth0=" << info.eth0Address << " eth1=" << info.eth1Address
            << "\n";
  for (size_t b = 0; b < table.size(); ++b) {
    const RdbTraceBlock& row = table[b];
    std::cout << "BLOCK " << row.DataBaseEntryId << " " << row.LoggerModuleName.str() << " " << row.FilePath.str()
              << " " << row.FileName << " " << row.DataStartTimeUTC << " " << row.DataEndTimeUTC << " "
              << sim.ftp().local(kDataRoot + row.FilePath.str() + row.FileName) << "\n";
  }
  for (const std::string& frame : frames) std::cout << frame << "\n";
  std::cout << "READY" << std::endl;

  // Until the test closes its end of the pipe.
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

}  // namespace LoggerRig

int main() {
  try {
    return LoggerRig::run();
  } catch (const std::exception& e) {
    std::cerr << "public_logger_rig: " << e.what() << "\n";
    return 1;
  }
}
