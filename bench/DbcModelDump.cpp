// Every property of the messages and signals of loaded CAN databases as text: the two files of
// the DBC reader's benchmark and any description files named on the command line. Two builds'
// dumps compared byte for byte show that a change of the model kept what it holds, what its
// lookups find, what its signals decode and the DBC text it writes.
//
//   dbc_model_dump OUTPUT_FOLDER [FILE...]
// writes OUTPUT_FOLDER/<name>.txt for each file, the benchmark's two as mixed.dbc and short.dbc.

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "DbcBenchText.h"
#include "busdb/CanDBMessage.h"
#include "busdb/CanDataBase.h"
#include "busdb/CanFDPositionField.h"
#include "busdb/CanPositionField.h"

namespace {

// Seventeen significant digits tell any two different finite doubles apart, so a change in the
// last bit of a factor or limit still shows: 0.1 prints as 0.10000000000000001. The longest such
// text has 24 characters, well within the buffer.
std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

void dumpField(std::string& out, const PositionField& field) {
  out += "    field type=" + std::to_string(field.getType()) + " start=" + std::to_string(field.getStartBit()) +
         " id=" + std::to_string(field.getMessageId()) + " pdu=" + std::to_string(field.getPduId()) +
         " pduBased=" + std::to_string(field.isPduBased()) + " message=\"" + field.getMessageName() +
         "\" transmitter=\"" + field.getTransmitter() + "\"";
  // The pointer form of the cast gives null for a field of another kind, so the CAN values are
  // left out there instead of throwing.
  if (const auto* can = dynamic_cast<const CanPositionField*>(&field))
    out += " canId=" + std::to_string(can->getCanId()) + " addressing=" + std::to_string(can->getAddressingMode());
  out += dynamic_cast<const CanFDPositionField*>(&field) ? " fd\n" : "\n";
}

// Appends one signal's block: stored properties first, then what is computed from them (decoded
// values, DBC line, clone). Lists keep the order the model returns, so a changed order shows as a
// difference too.
void dumpSignal(std::string& out, CanDBSignal& signal, const std::vector<std::vector<uint8_t>>& payloads) {
  out += "  signal \"" + signal.getName() + "\" bits=" + std::to_string(signal.getBitLength()) +
         " order=" + std::to_string(signal.getByteOrder()) + " little=" + std::to_string(signal.isLittleEndian()) +
         " type=" + std::to_string(signal.getValueType()) + " precision=" + std::to_string(signal.getPrecision()) +
         " factor=" + number(signal.getFactor()) + " offset=" + number(signal.getOffset()) +
         " min=" + number(signal.getMinimum()) + " max=" + number(signal.getMaximum()) + " unit=\"" +
         signal.getUnit() + "\" mux=" + std::to_string(signal.getMultiplexType()) + "/" +
         std::to_string(signal.getMultiplexValue()) + " fd=" + std::to_string(signal.isCanFd()) +
         " hash=" + std::to_string(signal.hash()) + "\n";
  out += "    receivers";
  for (const std::string& receiver : signal.getReceivers()) out += " \"" + receiver + "\"";
  out += "\n    comment \"" + signal.getComment() + "\"\n";
  for (const auto& [value, text] : signal.getValueDescriptions()) out += "    value " + number(value) + " \"" + text + "\"\n";
  out += "    fields " + std::to_string(signal.getPositionFieldCount()) + "\n";
  for (const PositionField* field : signal.getPositionFields()) dumpField(out, *field);
  // Prepared once and used for all payloads below; its result stands right after that of decode(),
  // so a disagreement between the two ways shows within a single dump.
  const DBSignal::Decoder decoder = signal.prepareDecoder();
  out += "    decoder valid=" + std::to_string(decoder.isValid());
  for (const auto& payload : payloads) {
    // The same bytes are offered as 64, 8 and 3 bytes long, to record the answers for signals
    // beyond the given length as well. In a 64-byte message of the mixed file, signal 9 starts at
    // bit 9 * 51 = 459, in byte 57, which only the full length reaches. Three payloads at three
    // sizes give nine brackets.
    for (const size_t size : {payload.size(), size_t{8}, size_t{3}}) {
      const std::optional<double> value = signal.decode(payload.data(), size);
      const std::optional<double> prepared = decoder.decode(payload.data(), size);
      uint64_t raw = 0;
      // The flag decides what is printed: a refused read appears as "-", distinct from a real raw
      // value of 0.
      const bool rawOk = signal.getRawValue(payload.data(), size, raw);
      uint64_t mux = 0;
      const bool muxOk = signal.getMultiplexerValue(mux, payload.data(), size);
      out += " [" + (value ? number(*value) : std::string("-")) + " " + (prepared ? number(*prepared) : std::string("-")) +
             " " + (rawOk ? std::to_string(raw) : std::string("-")) + " " + (muxOk ? std::to_string(mux) : std::string("-")) +
             "]";
    }
  }
  // A fixed pattern with bits set in both halves of the 64, converted without any payload; its
  // result ends the line of brackets.
  const std::optional<double> number0 = signal.rawToNumber(0x0123456789ABCDEFull);
  out += " num=" + (number0 ? number(*number0) : std::string("-")) + "\n";
  out += "    line " + signal.toDbcString() + "\n";
  // Hash, unit and receiver count are read from the copy, to be held against the original's lines
  // above, so the clone is not judged by operator== alone.
  const std::unique_ptr<DBSignal> copy = signal.clone();
  out += "    clone equal=" + std::to_string(*copy == signal) + " hash=" + std::to_string(copy->hash()) +
         " unit=\"" + copy->getUnit() + "\" receivers=" + std::to_string(copy->getReceivers().size()) + "\n";
}

void dumpMessage(std::string& out, CanDBMessage& message, const std::vector<std::vector<uint8_t>>& payloads) {
  // The switch name stays empty when the message has no multiplexer signal, as the pointer is
  // tested before its use.
  out += "message id=" + std::to_string(message.getId()) + " canId=" + std::to_string(message.getCanId()) +
         " name=\"" + message.getName() + "\" length=" + std::to_string(message.getLength()) + " transmitter=\"" +
         message.getTransmitter() + "\" extended=" + std::to_string(message.isExtended()) +
         " fd=" + std::to_string(message.isCanFd()) + " addressing=" + std::to_string(message.getAddressingMode()) +
         " multiplexed=" + std::to_string(message.isMultiplexed()) + " switch=\"" +
         (message.getMultiplexerSignal() ? message.getMultiplexerSignal()->getName() : std::string()) + "\"\n";
  out += "  nodes";
  for (const std::string& node : message.getNodeNames()) out += " \"" + node + "\"";
  out += "\n  comment \"" + message.getComment() + "\"\n";
  for (const auto& signal : message.getSignals()) {
    dumpSignal(out, *signal, payloads);
    // Looks the signal up by its own name, so that the name lookup is dumped beside the list it
    // should agree with.
    out += "  has=" + std::to_string(message.hasSignal(signal->getName())) + "\n";
  }
}

// Writes the dump even when loading fails, with loaded=0 in its first line; the return value only
// tells the caller of the failure.
bool dumpFile(const std::string& path, const std::filesystem::path& target) {
  CanDataBase db;
  const bool loaded = db.loadFile(path);
  // The fixed seed and the engine's standardised sequence give the same payloads for each file and
  // in each build; a varying seed would make the dumps incomparable.
  std::mt19937_64 random(11);
  std::vector<std::vector<uint8_t>> payloads(3, std::vector<uint8_t>(64));
  for (auto& payload : payloads)
    for (auto& byte : payload) byte = static_cast<uint8_t>(random());
  std::string out = "loaded=" + std::to_string(loaded) + " valid=" + std::to_string(db.isValid()) +
                    " messages=" + std::to_string(db.getMessageCount()) + "\n";
  for (CanDBMessage* message : db.getCanDBMessages()) {
    dumpMessage(out, *message, payloads);
    // Compares addresses, not contents: 1 means the lookup by id returned this very object, 0 that
    // it found another or none.
    out += "  found=" + std::to_string(db.getCanMessage(message->getId()) == message) + "\n";
  }
  out += "---- text\n" + db.toDbcString();
  std::ofstream(target, std::ios::binary) << out;
  return loaded;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dbc_model_dump OUTPUT_FOLDER [FILE...]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Must come before the streams below, which create files but no folders; an existing folder is
  // no error.
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths;
  const std::string mixed = (folder / "mixed.dbc").string();
  const std::string shortLines = (folder / "short.dbc").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before dumpFile reads it.
  std::ofstream(mixed, std::ios::binary) << dbcbenchtext::makeDbcText(30000);
  std::ofstream(shortLines, std::ios::binary) << dbcbenchtext::shortLinesText();
  paths.push_back(mixed);
  paths.push_back(shortLines);
  for (int i = 2; i < argc; ++i) paths.push_back(argv[i]);
  int failed = 0;
  for (const std::string& path : paths) {
    // Only the last part of the path counts: logs/a.dbc goes to a.dbc.txt in the output folder, so
    // the files given need distinct names.
    const std::filesystem::path name = std::filesystem::path(path).filename().string() + ".txt";
    // A file that fails is reported and counted, and the remaining ones are still dumped.
    if (!dumpFile(path, folder / name)) {
      std::fprintf(stderr, "not loaded: %s\n", path.c_str());
      ++failed;
    }
  }
  // Only the generated inputs go, once the loop has read them; their dumps mixed.dbc.txt and
  // short.dbc.txt stay.
  std::filesystem::remove(mixed);
  std::filesystem::remove(shortLines);
  return failed == 0 ? 0 : 1;
}
