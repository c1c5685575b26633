/*
 * Fills a DBCGenerator from plain message specs and builds, without asking the generator, the JSON
 * text that a reading of the written file must give. fillGenerator is the writing side.
 * expectedDump is the checking side and uses the modeldump helpers to form strings, numbers, lists
 * and signals. dumpWithCanmatrix runs the script on a real file and returns its JSON, so a test
 * can compare the two texts directly. That comparison is made on plain text, so key order, spacing
 * and number format here are all part of the contract.
 */
#include "busdb/DbcGenModel.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "support/TempDir.h"

namespace dbcgentest {

bool fillGenerator(DBCGenerator& generator, const std::vector<MessageSpec>& messages) {
  // Each setter call stands to the left of "&& ok", so it still runs after an earlier refusal, and
  // one refusal keeps the result false to the end.
  bool ok = true;
  DBCCanSignal signal;
  for (const MessageSpec& m : messages) {
    DBCCanMessage message;
    // The name rule refuses an empty name, so an empty field means "leave unset" and does not
    // count as a failure.
    if (!m.name.empty()) ok = message.setName(m.name) && ok;
    if (!m.comment.empty()) ok = message.setComment(m.comment) && ok;
    ok = message.setDlc(m.dlc) && ok;
    message.setId(m.id);
    if (!m.sender.empty()) ok = message.setSenderName(m.sender) && ok;
    for (const SignalSpec& s : m.signals) {
      // One signal object serves every message; without the clear, receivers and value texts of
      // the previous signal would carry over.
      signal.clear();
      if (!s.name.empty()) ok = signal.setName(s.name) && ok;
      ok = signal.setStartBit(s.startBit) && ok;
      ok = signal.setLength(s.length) && ok;
      signal.setByteOrder(s.intel);
      signal.setValueType(s.valueType);
      signal.setFactor(s.factor);
      signal.setOffset(s.offset);
      signal.setMinimum(s.minimum);
      signal.setMaximum(s.maximum);
      ok = signal.setUnit(s.unit) && ok;
      signal.setMultiplexType(s.multiplexType);
      ok = signal.setMultiplexValue(s.multiplexValue) && ok;
      for (const std::string& r : s.receivers) ok = signal.appendSignalReceiver(r) && ok;
      if (!s.comment.empty()) ok = signal.setComment(s.comment) && ok;
      for (const auto& [value, text] : s.values) ok = signal.setValueDescription(value, text) && ok;
      ok = message.appendSignal(signal) && ok;
    }
    ok = generator.addMessage(message) && ok;
  }
  return ok;
}

namespace modeldump {

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up are not negative and taken for control characters; UTF-8
  // passes through as it is.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t' || c == '\n' || c == '\r' || c == '\b' || c == '\f') {
      // Python's json module writes these five in their short form.
      out += '\\';
      out += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\b' ? 'b' : 'f';
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string number(double value) {
  char text[40];
  // 17 significant digits tell any two doubles apart: 0.1 gives 0.10000000000000001. The result is
  // a quoted string, not a JSON number.
  std::snprintf(text, sizeof text, "%.17g", value);
  return jsonText(text);
}

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + jsonText(items[i]);
  return out + "]";
}

std::string signalDump(const SignalSpec& s) {
  // Indexed by valueType without a check, so a spec must hold 0 to 3.
  static const char* const kTypes[] = {"signed", "unsigned", "float32", "float64"};
  std::string mux;
  if (s.multiplexType == 1) mux = "M";
  // Type 2 with value 5 gives "m5"; a signal that is not multiplexed keeps the empty text.
  if (s.multiplexType == 2) mux = "m" + std::to_string(s.multiplexValue);
  // Value texts of float and double signals are not in the file.
  std::map<uint32_t, std::string> values;
  // The map orders the texts by value, and emplace keeps the first text given for a value. The
  // pairs (3, on), (1, off), (3, x) come out as [["1","off"],["3","on"]].
  if (s.valueType < 2)
    for (const auto& [value, text] : s.values) values.emplace(value, text);
  std::string valueList = "[";
  for (const auto& [value, text] : values)
    valueList += (valueList.size() > 1 ? "," : "") + std::string("[") + jsonText(std::to_string(value)) + "," +
                 jsonText(text) + "]";
  valueList += "]";
  // Keys stand in alphabetical order with no spaces; a new key has to go in its sorted place.
  return "{\"attributes\":{},\"comment\":" + jsonText(s.comment) + ",\"factor\":" + number(s.factor) +
         ",\"intel\":" + (s.intel ? "true" : "false") + ",\"length\":" + std::to_string(s.length) +
         ",\"max\":" + number(s.maximum) + ",\"min\":" + number(s.minimum) + ",\"mux\":" + jsonText(mux) +
         ",\"name\":" + jsonText(s.name) + ",\"offset\":" + number(s.offset) + ",\"receivers\":" + list(s.receivers) +
         ",\"start\":" + std::to_string(s.startBit) + ",\"type\":" + jsonText(kTypes[s.valueType]) +
         ",\"unit\":" + jsonText(s.unit) + ",\"values\":" + valueList + "}";
}

}  // namespace modeldump

std::string expectedDump(const std::vector<MessageSpec>& messages) {
  using modeldump::list;
  using modeldump::jsonText;
  using modeldump::signalDump;
  // Nodes: senders and receivers in first-seen order, in the order the messages were added.
  std::vector<std::string> nodes;
  std::set<std::string> seen;
  auto collect = [&](const std::string& name) {
    if (!name.empty() && seen.insert(name).second) nodes.push_back(name);
  };
  // Sorting works on a copy; the caller's order is still needed for the nodes.
  std::vector<MessageSpec> sorted = messages;
  // Nodes are collected before the messages are sorted by id but after each message's signals are
  // sorted, so receivers count in the order the file lists the signals.
  for (MessageSpec& m : sorted) {
    collect(m.sender);
    // The file lists a message's signals from the highest start bit down.
    std::stable_sort(m.signals.begin(), m.signals.end(),
                     [](const SignalSpec& a, const SignalSpec& b) { return a.startBit > b.startBit; });
    for (const SignalSpec& s : m.signals)
      for (const std::string& r : s.receivers) collect(r);
  }
  // The sort is not stable, so the ids of a model must differ for the order to be defined.
  std::sort(sorted.begin(), sorted.end(), [](const MessageSpec& a, const MessageSpec& b) { return a.id < b.id; });
  std::string out = "{\"attributes\":{},\"messages\":[";
  for (size_t i = 0; i < sorted.size(); ++i) {
    const MessageSpec& m = sorted[i];
    out += i ? "," : "";
    out += "{\"attributes\":{},\"comment\":" + jsonText(m.comment) + ",\"dlc\":" + std::to_string(m.dlc) +
           ",\"id\":" + std::to_string(m.id) + ",\"name\":" + jsonText(m.name) +
           ",\"senders\":" + list(m.sender.empty() ? std::vector<std::string>{} : std::vector<std::string>{m.sender}) +
           ",\"signals\":[";
    for (size_t j = 0; j < m.signals.size(); ++j) out += (j ? "," : "") + signalDump(m.signals[j]);
    out += "]}";
  }
  out += "],\"nodes\":" + list(nodes) + ",\"value_tables\":{}}\n";
  return out;
}

std::string dumpWithCanmatrix(const std::string& dbcPath, const std::string& scratchFolder) {
  const std::string jsonPath = scratchFolder + "/dump.json";
  // Removes the result of an earlier run, which could otherwise be read as this one's.
  std::remove(jsonPath.c_str());
  // The script macro must be a string literal, as it is joined to its neighbours at compile time.
  const std::string command = "/usr/bin/python3 '" KRNX_DBCDUMP_SCRIPT "' '" + dbcPath + "' '" + jsonPath +
                              "' >'" + scratchFolder + "/dump.log' 2>&1";
  if (testsupport::runCommand(command) != 0) return "failed: " + testsupport::readFile(scratchFolder + "/dump.log");
  return testsupport::readFile(jsonPath);
}

}  // namespace dbcgentest
