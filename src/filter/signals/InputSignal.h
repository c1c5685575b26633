#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "filter/records/InputSignalDef.h"
#include "filter/signals/BaseSignal.h"

class AnalogTraceMessage;
class GpioTraceMessage;
class KeyboardMessage;
class SystemMessage;

// A signal whose value is not cut out of a bus frame: an analog or digital input, a
// remote-control key, a status value the logger reports about itself, or a GPS value. Besides
// its registry, every accepted input signal (GPS signals excepted) stands in one process-wide
// index, the input container, under its input key:
//   analog   0x0200000000000000 + qlxId * 2^16 + port
//   digital  0x0400000000000000 + qlxId * 2^16 + port
//   keyboard the key's id in remoteControlKeyIds (keyboard base + key code)
//   logger   the name's id in loggerSignalIds
// The decodeMessage operations compute a message's key and write its value into every signal
// under that key, whatever registry the signal belongs to, reporting the ids they wrote.
//
// Threads: the input container and the registries have no lock; constructing, destroying and
// decoding input signals happen on one thread at a time.
class InputSignal : public BaseSignal {
 public:
  // Signals in order of construction per input key. Read-only view, for diagnostics.
  using Container = std::map<uint64_t, std::vector<InputSignal*>>;

  ~InputSignal() override;

  const inputSignalDef_t& getInputDefinition() const { return d_inputDef; }

  // Each empties decodedIds, writes the message's value into the signals of its key and
  // returns whether one was written. Analog: the first port entry's value, by each signal's
  // value type (integer types the raw value, float and double the value times 10 to its
  // exponent). GPIO: data AND mask of the first entry. Keyboard: the key state. System:
  // status, start and timer texts as numbers, and the usage record's memory percentages. A
  // message without a port entry, of a key without signals or of another system type writes
  // nothing. The registry is not consulted: the input container serves every registry.
  static bool decodeMessage(const AnalogTraceMessage& message, std::vector<uint64_t>& decodedIds, uint8_t qlxId,
                            signalRegistry_t* registry);
  static bool decodeMessage(const GpioTraceMessage& message, std::vector<uint64_t>& decodedIds, uint8_t qlxId,
                            signalRegistry_t* registry);
  static bool decodeMessage(const KeyboardMessage& message, std::vector<uint64_t>& decodedIds,
                            signalRegistry_t* registry);
  static bool decodeMessage(const SystemMessage& message, std::vector<uint64_t>& decodedIds,
                            signalRegistry_t* registry);

  // Writes value into the signals of inputKey (only into those whose instance is name, when a
  // name is given) and appends their ids to decodedIds; true when one was written.
  static bool writeValue(uint64_t inputKey, uint64_t value, uint64_t timestamp, std::vector<uint64_t>& decodedIds,
                         signalRegistry_t* registry, const char* name);

  // Whether a raw record [first, end) (length word first, no sync word) would reach an input
  // signal, without decoding it: analog and GPIO records whose first port entry is an input
  // port, and keyboard records, by their key. Too short a record, another message ID, or no
  // input signal in the registry give false.
  static bool signalsInUse(const uint8_t* first, const uint8_t* end, uint8_t qlxId, signalRegistry_t* registry);

  static const Container& inputContainer();

 protected:
  // Constructed only as the base of a subclass; the subclass takes the id and registers.
  InputSignal(const inputSignalDef_t& def, bool sharedMemory, signalRegistry_t* registry);

  // Takes an id of the kind, enters the signal in inputSignals and byId. A duplicate id logs an
  // error line under className, leaves both maps as they were and marks the signal refused.
  bool takeInputId(uint64_t kindBase, const char* className);
  // Enters the signal in the input container under key.
  void enterInputContainer(uint64_t key);
  // The id of d_inputDef.instance in a pseudo-signal table; logs an error line under className
  // and gives null when the name is not there.
  const uint64_t* findPseudoId(const std::map<std::string, uint64_t, std::less<>>& table, const char* className);
  // Set the field in both copies of the definition, the input copy first.
  void setUnit(const std::string& unit);
  void setType(int32_t type);

  inputSignalDef_t d_inputDef;

 private:
  // The key the signal stands under in the input container, while it stands there.
  uint64_t d_inputKey = 0;
  bool d_inContainer = false;
};
