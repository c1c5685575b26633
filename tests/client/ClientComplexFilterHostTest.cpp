// The complex filter as a host uses it: a strict C host over the public headers filters an
// offline data set made from the mixed recording (with a speed ramp and a level beside it in
// one CAN frame, a door value on LIN and key presses), by edge and level filters over CAN
// signals, a LIN signal, an analog input and a function key, into every output format. An oracle of our own in Python
// computes the spans from the trace files alone (signals decoded with canmatrix) and compares
// every file: CSV rows with Python's csv module, QDT with the independent trace reader, MDF with
// the independent MDF reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "ComplexFilterSetFixture.h"
#include "platform/Process.h"
#include "support/MixedRecording.h"
#include "support/TraceRecords.h"

namespace ClientComplexFilterHostTest {

namespace {

namespace fs = std::filesystem;
using namespace complexfilterset;
using testsupport::TempDir;

struct Timed {
  uint64_t time;
  std::string json;
};

// The speed in bytes 0 and 1, the level in byte 2.
std::string speedFrame(unsigned speed, unsigned level) {
  char text[20];
  std::snprintf(text, sizeof text, "%02x%02x%02x00a1b2c3d4", speed & 0xFF, (speed >> 8) & 0xFF, level & 0xFF);
  return text;
}

// A triangle between 0 and 300 with a period of 10 s.
unsigned speedAt(uint64_t micros) {
  const uint64_t phase = micros % 10000000;
  return static_cast<unsigned>(phase < 5000000 ? phase * 300 / 5000000 : (10000000 - phase) * 300 / 5000000);
}

std::string linRecord(uint64_t time, uint8_t id, uint8_t value) {
  std::string payload = {0, 0};
  for (uint16_t v : {52, 1234, 700, 50, 2000}) {
    payload.push_back(static_cast<char>(v >> 8));
    payload.push_back(static_cast<char>(v));
  }
  payload.push_back(static_cast<char>(id));
  payload.push_back(2);
  payload.push_back(static_cast<char>(value));
  payload.push_back(static_cast<char>(0x5A));
  return tracerecords::rawRecord(time, 0x06, payload);
}

std::string keyRecord(uint64_t time, int state) {
  return R"({"kind": "system", "time": )" + std::to_string(time) + R"(, "subtype": 22, "text": "16 )" +
         std::to_string(state) + "\"}";
}

TEST(ComplexFilterHost, EveryOutputHoldsTheSpansTheOracleComputes) {
  TempDir dir;
  mixedrec::Options options;
  options.count = 12000;
  options.inputs = true;
  const std::vector<mixedrec::Item> items = mixedrec::recording(options);
  std::vector<Timed> records;
  for (const mixedrec::Item& item : items) records.push_back({item.time, item.json});
  const uint64_t start = items.front().time;
  const uint64_t end = items.back().time;
  // Beside the recording: the speed and a level every 50 ms, the door value every 100 ms, three
  // presses of the trigger key (the first is true at its first evaluation and starts no edge).
  // The level is 0 from the start, then 1 for a while, again shortly after a span and within a
  // post-time, and from near the end: every rise of it is an edge, the first one included.
  const auto level = [end, start](uint64_t micros) {
    const uint64_t ms = micros / 1000;
    return (ms >= 3000 && ms < 5000) || (ms >= 8000 && ms < 8500) || (ms >= 10000 && ms < 10500) ||
           (ms >= 15000 && ms < 15100) || micros + 1500000 >= end - start;
  };
  for (uint64_t t = start + 500; t < end; t += 50000)
    records.push_back(
        {t, seqtest::canRecord(t, 0, 0x321, speedFrame(speedAt(t - start), level(t - start) ? 1 : 0))});
  for (uint64_t t = start + 700, k = 0; t < end; t += 100000, ++k)
    records.push_back({t, linRecord(t, 33, static_cast<uint8_t>(k % 16))});
  for (const auto& [at, state] : std::vector<std::pair<uint64_t, int>>{
           {5000000, 1}, {5300000, 0}, {12000000, 1}, {12200000, 0}, {20000000, 1}, {20500000, 0}})
    records.push_back({start + at + 300, keyRecord(start + at + 300, state)});
  std::stable_sort(records.begin(), records.end(), [](const Timed& a, const Timed& b) { return a.time < b.time; });
  ModuleFile file{"mixed", {}, records.front().time, records.back().time,
                  {{"CAN", "0"}, {"LIN", "0"}, {"Analog", "0"}, {"Gpio", "0"}}};
  for (const Timed& r : records) file.records.push_back(r.json);
  const std::string set = dir.str() + "/set";
  ASSERT_NO_FATAL_FAILURE(writeSet(dir, set, {file}));

  const std::string signals =
      "<CANSignals>" + canSignal(1, "Speed", 0x321) +
      "<signal id=\"2\"><name>Level</name><channel>0</channel><valueType>unsigned</valueType><bits>8</bits>"
      "<unit>step</unit><scale>1</scale><offset>0</offset><positions><position><startBit>16</startBit>"
      "<canID>801</canID><message>Vehicle</message></position></positions></signal>"
      "</CANSignals><LINSignals><signal id=\"1\"><name>Door</name><channel>0</channel><startBit>0</startBit>"
      "<linID>33</linID><bits>8</bits><unit>step</unit><scale>1</scale></signal></LINSignals>"
      "<AnalogInputs><signal id=\"0\"><name>Supply</name><channel>0</channel><valueType>signed</valueType>"
      "<bits>32</bits><unit>mV</unit><scale>1</scale></signal></AnalogInputs>";
  const std::string filters =
      filterElement("speed_level_csv", false, "CSV", 100, 1, 1, "CAN.signal1 &gt; 150",
                    {{"CAN", 1}, {"LIN", 1}, {"Analog", 0}}) +
      filterElement("speed_edge_qdt", true, "QDT", 0, 0, 1, "CAN.signal1 &gt; 200", {}) +
      filterElement("door_level_mdf", false, "MDF_SORTED", 50, 0, 0, "LIN.signal1 &gt;= 8", {{"CAN", 1}}) +
      filterElement("supply_edge_mdfu", true, "MDF", 0, 0, 1, "AI.0 &gt; 13500", {{"CAN", 1}}) +
      filterElement("trigger_edge_raw", true, "RAW", 0, 2, 2, "RC.TRG == pressed", {}) +
      filterElement("level_edge_qdt", true, "QDT", 0, 0, 1, "CAN.signal2 == 1", {}) +
      filterElement("trigger_edge_qdt", true, "QDT", 0, 0, 1, "RC.TRG == pressed", {});
  const std::string settings = writeSettings(dir.str() + "/settings", "<isActive>true</isActive>" + signals + filters);
  // The schema of the settings: the library takes its own, and the settings carry a copy.
  for (const char* schema : {"ComplexFilter.xsd", "SignalConfiguration.xsd", "Globals.xsd", "CANTypes.xsd"})
    fs::copy_file(std::string(KRNX_SOURCE_TREE) + "/data/xsd/" + schema, settings + "/etc/" + schema);
  ASSERT_EQ(testsupport::runCommand("xmllint --noout --nonet --schema '" + settings + "/etc/ComplexFilter.xsd' '" +
                                    settings + "/etc/ComplexFilter.xml' 2>/dev/null"),
            0);

  const std::string target = dir.str() + "/out";
  platform::ProcessOptions host;
  host.arguments = {KRNX_FILTER_C_HOST, set, settings, target, dir.str() + "/lib"};
  host.timeout = std::chrono::seconds(300);
  const platform::ProcessResult ran = platform::runProcess(host);
  ASSERT_EQ(ran.exitCode, 0) << ran.standardOutput << ran.standardError;
  EXPECT_NE(ran.standardOutput.find("filter 1 error 0"), std::string::npos) << ran.standardOutput;

  const std::string spec = R"({"mainboard": "77", "signals": [
    {"key": "CAN.signal1", "kind": "can", "label": "Speed", "unit": "km/h", "bits": 16, "type": "unsigned",
     "scale": 1, "offset": 0, "channel": 0, "frame": 801, "start": 0},
    {"key": "CAN.signal2", "kind": "can", "label": "Level", "unit": "step", "bits": 8, "type": "unsigned",
     "scale": 1, "offset": 0, "channel": 0, "frame": 801, "start": 16},
    {"key": "LIN.signal1", "kind": "lin", "label": "Door", "unit": "step", "bits": 8, "type": "unsigned",
     "scale": 1, "offset": 0, "channel": 0, "frame": 33, "start": 0},
    {"key": "AI.0", "kind": "analog", "label": "AI.0", "unit": "mV", "bits": 32, "type": "signed",
     "scale": 1, "offset": 0, "channel": 0},
    {"key": "RC.TRG", "kind": "key", "label": "RC.TRG", "unit": "", "bits": 64, "type": "unsigned",
     "scale": 1, "offset": 0, "code": 16}],
   "filters": [
    {"name": "speed_level_csv", "infix": "speed_level_csv", "edge": false, "format": "CSV", "sample_ms": 100,
     "pre": 1, "post": 1, "event": ["CAN.signal1", ">", 150], "signals": ["CAN.signal1", "LIN.signal1", "AI.0"]},
    {"name": "speed_edge_qdt", "infix": "speed_edge_qdt", "edge": true, "format": "QDT", "sample_ms": 0,
     "pre": 0, "post": 1, "event": ["CAN.signal1", ">", 200], "signals": ["CAN.signal1"]},
    {"name": "door_level_mdf", "infix": "door_level_mdf", "edge": false, "format": "MDF", "sample_ms": 50,
     "pre": 0, "post": 0, "event": ["LIN.signal1", ">=", 8], "signals": ["CAN.signal1", "LIN.signal1"]},
    {"name": "supply_edge_mdfu", "infix": "supply_edge_mdfu", "edge": true, "format": "MDF", "sample_ms": 0,
     "pre": 0, "post": 1, "event": ["AI.0", ">", 13500], "signals": ["AI.0", "CAN.signal1"]},
    {"name": "trigger_edge_raw", "infix": "trigger_edge_raw", "edge": true, "format": "RAW", "sample_ms": 0,
     "pre": 2, "post": 2, "event": ["RC.TRG", "==", "pressed"], "signals": ["RC.TRG"]},
    {"name": "level_edge_qdt", "infix": "level_edge_qdt", "edge": true, "format": "QDT", "sample_ms": 0,
     "pre": 0, "post": 1, "event": ["CAN.signal2", "==", 1], "signals": ["CAN.signal2"]},
    {"name": "trigger_edge_qdt", "infix": "trigger_edge_qdt", "edge": true, "format": "QDT", "sample_ms": 0,
     "pre": 0, "post": 1, "event": ["RC.TRG", "==", "pressed"], "signals": ["RC.TRG"]}]})";
  testsupport::writeFile(dir.path() / "oracle.json", spec);
  std::string output;
  const int status = testsupport::runPython(
      dir, "'" + std::string(KRNX_SOURCE_TREE) + "/tests/support/complexfilteroracle.py' '" + dir.file("oracle.json") +
               "' '" + target + "' '" + set + "/data/mixed/t0.qdt'",
      &output);
  EXPECT_EQ(status, 0) << output;
  std::cout << output;
  for (const char* name : {"speed_level_csv", "speed_edge_qdt", "door_level_mdf", "supply_edge_mdfu", "trigger_edge_raw",
                           "level_edge_qdt", "trigger_edge_qdt"})
    EXPECT_NE(output.find(std::string("ok ") + name), std::string::npos) << output;
}

}  // namespace

}  // namespace ClientComplexFilterHostTest
