#pragma once

// An offline data set on disk for the complex-filter runs: the trace files of one or more
// modules written by the independent trace file writer, the reference database naming them
// with the channels they recorded, the logger's configuration, and a settings folder with a
// "ComplexFilter.xml". For programs that define KRNX_QDTWRITE_SCRIPT and KRNX_SOURCE_TREE.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "rdb/RdbEvent.h"
#include "rdb/RdbTraceBlock.h"
#include "rdb/RdbWrapper.h"
#include "support/TempDir.h"
#include "tracefiles/SequencerTestSupport.h"

namespace complexfilterset {

namespace fs = std::filesystem;

constexpr const char* kMainboard = "77";

// One trace file of one module: its records (independent writer's JSON) in time order, the
// channels it recorded per bus field of its row.
struct ModuleFile {
  std::string module;  // "can", "lin", ...
  std::vector<std::string> records;
  uint64_t first = 0;
  uint64_t last = 0;
  std::map<std::string, std::string> channels;  // "CAN", "LIN", "Analog", "Gpio" -> "0"
};

// The set in folder: etc/, versions.txt, rdb/rdb.sqlite and data/<module>/t<n>.qdt.
inline void writeSet(const testsupport::TempDir& scratch, const std::string& folder,
                     const std::vector<ModuleFile>& files,
                     const std::map<std::string, std::string>& configuration = configtest::wholeConfigurationFiles()) {
  for (const auto& [name, text] : configuration) testsupport::writeFile(folder + "/etc/" + name, text);
  testsupport::writeFile(folder + "/versions.txt", std::string("mb SN=") + kMainboard + "\nSystem SW=4.2.0.901\n");
  std::vector<seqtest::FileSpec> specs;
  for (size_t i = 0; i < files.size(); ++i) {
    seqtest::FileSpec spec;
    spec.name = "trace" + std::to_string(i) + ".qdt";
    spec.records = files[i].records;
    spec.fileTime = files[i].first;
    specs.push_back(spec);
  }
  ASSERT_NO_FATAL_FAILURE(seqtest::writeFiles(scratch, specs));
  RdbTraceBlockTbl table;
  for (size_t i = 0; i < files.size(); ++i) {
    const ModuleFile& f = files[i];
    const std::string name = "t" + std::to_string(i) + ".qdt";
    const std::string local = folder + "/data/" + f.module + "/" + name;
    fs::create_directories(fs::path(local).parent_path());
    fs::copy_file(scratch.file(specs[i].name), local, fs::copy_options::overwrite_existing);
    RdbTraceBlock row;
    row.DataBaseEntryId = i + 1;
    row.LoggerModuleName = f.module + "Logger0";
    row.FilePath = f.module + "/";
    row.FileName = name;
    row.DataStartTimeUTC = f.first;
    row.DataEndTimeUTC = f.last;
    row.DataFileSize = row.DataSize = fs::file_size(local);
    row.TimeZone = "UTC0";
    for (const auto& [bus, channel] : f.channels) {
      if (bus == "CAN") row.CAN_CANextData = RdbText(channel);
      if (bus == "LIN") row.LINData = RdbText(channel);
      if (bus == "Analog") row.AnalogData = RdbText(channel);
      if (bus == "Gpio") row.GpioData = RdbText(channel);
    }
    table.push_back(row);
  }
  RdbEventTbl events(2);
  events[0].DataBaseEntryId = 1000;
  events[0].Type = EVENT_STARTUP;
  events[0].EventTimeUTC = files.empty() ? 0 : files.front().first - 1000000;
  events[1].DataBaseEntryId = 1001;
  events[1].Type = EVENT_SHUTDOWN;
  events[1].EventTimeUTC = files.empty() ? 0 : files.front().last + 1000000;
  RdbWrapper writer(nullptr);
  writer.setTables(table, events);
  fs::create_directories(folder + "/rdb");
  ASSERT_TRUE(writer.saveToRdbFile(folder + "/rdb/rdb.sqlite", "1.4.0"));
}

// A settings folder holding etc/ComplexFilter.xml with the body inside the root element.
inline std::string writeSettings(const std::string& folder, const std::string& body) {
  testsupport::writeFile(folder + "/etc/ComplexFilter.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ComplexFilterConfiguration xmlns=\"" +
                             std::string(kConfigurationNamespaceUri) + "\">\n" + body +
                             "\n</ComplexFilterConfiguration>\n");
  return folder;
}

// A CAN signal definition of the configuration: a 16-bit little-endian value at bit 0 of the
// frame's identifier on channel 0.
inline std::string canSignal(int id, const std::string& name, uint32_t frameId) {
  return "<signal id=\"" + std::to_string(id) + "\"><name>" + name +
         "</name><channel>0</channel><valueType>unsigned</valueType><bits>16</bits><unit>km/h</unit><scale>1</scale>"
         "<offset>0</offset><positions><position><startBit>0</startBit><canID>" +
         std::to_string(frameId) + "</canID><message>Vehicle</message></position></positions></signal>";
}

// A filter element.
inline std::string filterElement(const std::string& name, bool edge, const std::string& format, uint32_t sampleMs,
                                 uint32_t pre, uint32_t post, const std::string& event,
                                 const std::vector<std::pair<std::string, int>>& items) {
  std::string text = "<Filter><filterIsActive>true</filterIsActive><name>" + name +
                     "</name><edgeTriggering>" + (edge ? "true" : "false") + "</edgeTriggering><filenameInfix>" +
                     name + "</filenameInfix><format>" + format + "</format><sampleRate>" +
                     std::to_string(sampleMs) + "</sampleRate><pre>" + std::to_string(pre) + "</pre><post>" +
                     std::to_string(post) + "</post><event>" + event + "</event><type>";
  for (const auto& [bus, id] : items) text += "<item bus=\"" + bus + "\" signal=\"" + std::to_string(id) + "\"/>";
  return text + "</type></Filter>";
}

}  // namespace complexfilterset
