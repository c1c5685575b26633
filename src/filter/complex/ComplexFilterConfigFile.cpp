/*
 * Reads the complex filter configuration from XML and turns it into filters, signals and channel
 * lists. The constructor ties element names to fields, those of a filter to the shared current_,
 * which startElement resets at each Filter and endElement copies into filters_. After a valid
 * read, and unless the caller manages the signals, it makes the configured signals, then those
 * that only an event names, and last the channels per bus. takeSignals then passes ownership of
 * the signals on.
 */
#include "filter/complex/ComplexFilterConfigFile.h"

#include <exception>
#include <mutex>
#include <sstream>

#include <xercesc/sax2/Attributes.hpp>

#include "common/XmlSafety.h"
#include "config/SignalFactory.h"
#include "filter/scanner/eventFlexer.h"
#include "filter/signals/AnalogSignal.h"
#include "filter/signals/BaseSignal.h"
#include "filter/signals/DigitalSignal.h"
#include "filter/signals/KeyboardSignal.h"
#include "messages/core/BusTypeNames.h"

namespace complexfilterconfigfile {

constexpr uint8_t kConfigurationKind = 8;
constexpr const char* kRootElement = "ComplexFilterConfiguration";

// A fixed set of four characters, so the result does not depend on the locale, as that of isspace
// would.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A signed 32-bit decimal number, blanks around it allowed.
bool parseSignalNumber(std::string text, int32_t& value) {
  while (!text.empty() && isBlank(text.back())) text.pop_back();
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  // One sign at most is taken: " -12 " gives -12, while "--12" fails at the second sign in the
  // digit loop.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Empty text, blanks alone or a sign alone end here. On each failure value keeps what it held.
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Tested after each digit, so v is at most 2147483648 before the next multiplication and
    // cannot overflow 64 bits, however long the text is. That one value above INT32_MAX is let
    // through because its negative is valid.
    if (v > (int64_t{1} << 31)) return false;
  }
  if (negative) v = -v;
  // Decides the edge case left open above: "-2147483648" passes, "2147483648" fails.
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// The reverse of FileFormatTypeParser, except that MDF_SORTED comes out as MDF, since both share
// code 0. An unknown code gives an empty name.
const char* formatName(int32_t format) {
  switch (format) {
    case 0: return "MDF";
    case 1: return "CSV";
    case 2: return "RAW";
    case 3: return "QDT";
    default: return "";
  }
}

template <typename Table>
void dumpTable(std::ostream& os, const char* heading, const char* none, const Table& table) {
  os << "[INFO] ==================== " << heading << " ============\n";
  if (table.empty()) os << "[INFO] " << none << "\n";
  for (const auto& [id, def] : table) os << "[INFO] " << def << "\n";
}

}  // namespace complexfilterconfigfile

// The two groups end differently: own_ holds signals that delete themselves, while made_ holds
// signals that must go back to the factory that made them. With a null factory_ the entries of
// made_ are left alone.
ComplexFilterSignals::~ComplexFilterSignals() {
  own_.clear();
  if (factory_ != nullptr)
    for (const auto& [name, signal] : made_) factory_->destroySignal(signal);
}

// Upper and lower case are equal, so "csv" gives 1. The codes are those of
// ComplexFilterBase::Format; there the sampling rate, not the name MDF_SORTED, chooses between the
// sorted and the unsorted writer. Unknown text leaves the target unchanged, so the filter keeps
// its default format.
bool ComplexFilterConfigFile::FileFormatTypeParser::parseText(std::string_view text) {
  static const std::pair<const char*, int32_t> kFormats[] = {
      {"MDF", 0}, {"MDF_SORTED", 0}, {"CSV", 1}, {"RAW", 2}, {"QDT", 3}};
  for (const auto& [name, code] : kFormats) {
    if (configfilebase_detail::equalsIgnoringCase(text, name)) {
      *target_ = code;
      return true;
    }
  }
  LogInstance().logError("ComplexFilterConfigFile::FileFormatTypeParser::parse",
                         "read unknown file format: " + std::string(text));
  return false;
}

const std::map<std::string, int32_t>& ComplexFilterConfigFile::keyConversionMap() {
  // A function-local static: built once, thread-safe, read only afterwards.
  static const std::map<std::string, int32_t> map = [] {
    std::map<std::string, int32_t> m{{"RC.TRG", 16}};
    // Gives RC.F1 to RC.F10 the codes 1 to 10. A key outside this map, such as RC.F11, gets no
    // signal and is reported as a problem by createKeyboardSignals.
    for (int32_t n = 1; n <= 10; ++n) m.emplace("RC.F" + std::to_string(n), n);
    return m;
  }();
  return map;
}

// Stands in for a configuration entry when a key or input is known only from an event's text.
// Scale 1 and offset 0 leave the value as it is read. The channel stays 0 for keys;
// createSignalsInEvent sets it for inputs.
inputSignalDef_t ComplexFilterConfigFile::pseudoSignalDefinition(const std::string& name) {
  inputSignalDef_t def;
  def.instance = def.signal = name;
  def.busType = 0;
  def.channel = 0;
  def.type = SVT_UNSIGNED;
  def.startbit = 0;
  def.bits = 64;
  def.scale = 1.0;
  def.offset = 0.0;
  def.endian = false;
  return def;
}

ComplexFilterConfigFile::ComplexFilterConfigFile(bool signalsManagedByCaller, const LoggerConfigPaths* paths,
                                                 signalRegistry_t* registry)
    : SignalConfigBase(complexfilterconfigfile::kConfigurationKind, complexfilterconfigfile::kRootElement,
                       signalsManagedByCaller, paths, "", registry),
      registry_(registry),
      signalsManagedByCaller_(signalsManagedByCaller) {
  const auto add = [this](const char* name, parseptr_t parser) { parsers.emplace(name, std::move(parser)); };
  // Containers are registered with an empty parser, as they have no field to fill.
  for (const char* container : {complexfilterconfigfile::kRootElement, "Filter", "item", "type"}) add(container, {});
  // The parsers keep the addresses of these fields, so current_ must remain the same object while
  // the file is read. This is why a new filter is assigned into it and not created elsewhere.
  add("index", std::make_shared<IntParser<uint32_t>>(&current_.index));
  add("sampleRate", std::make_shared<IntParser<uint32_t>>(&current_.sampleRate));
  add("edgeTriggering", std::make_shared<BoolParser>(&current_.edgeTriggering));
  add("filenameInfix", std::make_shared<StringParser>(&current_.fileInfix));
  add("format", std::make_shared<FileFormatTypeParser>(&current_.format));
  add("pre", std::make_shared<IntParser<uint32_t>>(&current_.pre));
  add("post", std::make_shared<IntParser<uint32_t>>(&current_.post));
  add("event", std::make_shared<StringParser>(&current_.event));
  add("filterIsActive", std::make_shared<BoolParser>(&current_.active));
  add("version", std::make_shared<StringParser>(&version_));
  add("isActive", std::make_shared<BoolParser>(&isActive_));
  add("ringBufferSize", std::make_shared<IntParser<uint8_t>>(&ringBufferSize_));
  // No exception of the read leaves the constructor: it is logged, and isValid below decides
  // whether anything is built from the result.
  try {
    readConfigFile();
  } catch (const std::exception& e) {
    LogInstance().logError("ComplexFilterConfigFile::ComplexFilterConfigFile",
                           std::string("STL exception received: ") + e.what());
  } catch (...) {
    LogInstance().logError("ComplexFilterConfigFile::ComplexFilterConfigFile", "unknown exception received");
  }
  // When the caller manages the signals, the event signals and busChannels_ are not built either.
  if (!isValid() || signalsManagedByCaller_) return;
  // The order matters. Configured signals come first, so that the event steps find them by name
  // and do not make them twice; buildBusChannels comes last because it needs the channels that
  // createSignalsInEvent collects.
  createCANSignals(false);
  createLINSignals(false);
  createFlexRaySignals(false);
  createInputSignals(false);
  createKeyboardSignals();
  createSignalsInEvent();
  buildBusChannels();
}

ComplexFilterConfigFile::~ComplexFilterConfigFile() = default;

ComplexFilterSignals ComplexFilterConfigFile::takeSignals() {
  ComplexFilterSignals signals;
  signals.made_ = takeCreatedSignals(signals.factory_);
  signals.own_ = std::move(eventSignals_);
  // A container that was moved from has no guaranteed content, so it is emptied explicitly.
  eventSignals_.clear();
  return signals;
}

// Does not throw: the caller skips the one key or input and goes on, and the text stays in
// problems_ beyond the log line.
void ComplexFilterConfigFile::problem(const char* method, const std::string& text) {
  LogInstance().logError(method, text);
  problems_.push_back(text);
}

void ComplexFilterConfigFile::setDefaults() {
  SignalConfigBase::setDefaults();
  // endElement only appends, so emptying the list here is what keeps the filters of an earlier
  // read out of the next one.
  filters_.clear();
}

void ComplexFilterConfigFile::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                           const xercesc::Attributes& attributes) {
  SignalConfigBase::startElement(uri, localname, qname, attributes);
  const std::u16string_view name(localname);
  if (name == u"item") {
    static const auto busName = XmlSafety::fromUtf8("bus");
    static const auto signalName = XmlSafety::fromUtf8("signal");
    const XMLCh* busText = attributes.getValue(busName.c_str());
    // throwParseError must not return, because the code below reads the pointer without a further
    // test.
    if (busText == nullptr) throwParseError("missing required attribute 'bus'");
    uint32_t bus = 0;
    BusIdParser parser(&bus);
    if (!parser.parseText(XmlSafety::toUtf8(busText))) throwParseError("invalid attribute value for attribute 'bus'");
    const XMLCh* signalText = attributes.getValue(signalName.c_str());
    if (signalText == nullptr) throwParseError("missing required attribute 'signal'");
    int32_t number = 0;
    if (!complexfilterconfigfile::parseSignalNumber(XmlSafety::toUtf8(signalText), number))
      throwParseError("invalid attribute value for attribute 'signal'");
    std::string key;
    // Builds the name under which the filter refers to its signal: bus CAN with number 7 gives
    // "CAN.signal7", an analog input 3 gives "AI.3". An unsupported bus leaves the key empty, so
    // that this item is dropped with a log line while the filter and its other items stay.
    switch (bus) {
      case BUSID_CAN: key = "CAN.signal" + std::to_string(number); break;
      case BUSID_FLEXRAY: key = "FLEXRAY.signal" + std::to_string(number); break;
      case BUSID_LIN: key = "LIN.signal" + std::to_string(number); break;
      case BUSID_ANALOG: key = "AI." + std::to_string(number); break;
      case BUSID_GPIO: key = "DI." + std::to_string(number); break;
      default:
        LogInstance().logError("ComplexFilterConfigFile::startElement", "unsupported bus id " + std::to_string(bus) +
                                                                          " (" + getBusTypeName(static_cast<int32_t>(bus)) +
                                                                          ")");
        break;
    }
    if (!key.empty()) current_.signals.push_back(key);
  } else if (name == u"Filter") {
    // Without this reset, an element that a filter omits would keep the value of the filter before
    // it, and the signal list would grow from filter to filter.
    current_ = filter_t{};
  }
}

void ComplexFilterConfigFile::endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) {
  SignalConfigBase::endElement(uri, localname, qname);
  if (std::u16string_view(localname) != u"Filter") return;
  current_.name = currentNameText();
  // Copied at the closing tag, when the filter's child elements have been read.
  filters_.push_back(current_);
}

void ComplexFilterConfigFile::createKeyboardSignals() {
  constexpr const char* kMethod = "ComplexFilterConfigFile::createKeyboardSignals";
  for (const filter_t& filter : filters_) {
    // An inactive filter stays in filters_ and in the dump, but no signals are made for its event.
    if (!filter.active) continue;
    const eventFlexer scan(filter.event);
    LogInstance().logInfo(kMethod, "event: '" + filter.event + "` has " + std::to_string(scan.functionKeys.size()) +
                                       " function keys");
    for (const std::string& key : scan.functionKeys) {
      if (keyConversionMap().count(key) == 0) {
        problem(kMethod, "key '" + key + "' not found in conversion map");
        continue;
      }
      // Looked up where it is made: the run's own registry.
      if (BaseSignal::findSignal(key, registry_) != nullptr) continue;
      eventSignals_.push_back(std::make_unique<KeyboardSignal>(pseudoSignalDefinition(key), false, registry_));
    }
  }
}

void ComplexFilterConfigFile::createSignalsInEvent() {
  constexpr const char* kMethod = "ComplexFilterConfigFile::createSignalsInEvent";
  for (const filter_t& filter : filters_) {
    if (!filter.active) continue;
    const eventFlexer scan(filter.event);
    // One routine serves both kinds of input. For an event that names AI.4 it makes an
    // AnalogSignal on channel 4 and notes 4 in eventAnalogChannels_, from where buildBusChannels
    // adds it to the analog bus.
    const auto make = [&](const std::map<int32_t, std::string>& inputs, const char* kind, bool digital) {
      LogInstance().logInfo(kMethod, "event: '" + filter.event + "` has " + std::to_string(inputs.size()) + " " +
                                         kind);
      for (const auto& [number, name] : inputs) {
        // An input found here needs no entry in the event channel sets either: a configured one
        // brings its channel through the signal definitions.
        if (BaseSignal::findSignal(name, registry_) != nullptr) continue;
        // The channel is one byte: a larger number would read another port's value.
        if (number < 0 || number > 255) {
          // Without the range test, input 300 would become channel 44 in the cast below.
          problem(kMethod, "input '" + name + "' out of range (0 to 255)");
          continue;
        }
        inputSignalDef_t def = pseudoSignalDefinition(name);
        def.channel = static_cast<uint8_t>(number);
        if (digital) {
          eventSignals_.push_back(std::make_unique<DigitalSignal>(def, false, registry_));
        } else {
          eventSignals_.push_back(std::make_unique<AnalogSignal>(def, false, registry_));
        }
        (digital ? eventDigitalChannels_ : eventAnalogChannels_).insert(def.channel);
      }
    };
    make(scan.digitalInputs, "digital inputs", true);
    make(scan.analogInputs, "analog inputs", false);
  }
}

void ComplexFilterConfigFile::buildBusChannels() {
  const auto add = [this](const auto& table, int32_t bus) {
    // The bus entry is made inside the loop, so a bus without definitions gets none, and dump can
    // tell from an empty busChannels_ that nothing is configured.
    for (const auto& [id, def] : table) busChannels_[bus].insert(def.channel);
  };
  add(canSignalDefs, BUSID_CAN);
  add(linSignalDefs, BUSID_LIN);
  add(flexRaySignalDefs, BUSID_FLEXRAY);
  add(digitalInputDefs, BUSID_GPIO);
  add(analogInputDefs, BUSID_ANALOG);
  add(loggerSignalDefs, BUSID_LOGGERINTERN);
  add(gpsSignalDefs, BUSID_GPS);
  // Inputs that only an event names are read from their channels as well.
  for (const uint8_t channel : eventDigitalChannels_) busChannels_[BUSID_GPIO].insert(channel);
  for (const uint8_t channel : eventAnalogChannels_) busChannels_[BUSID_ANALOG].insert(channel);
}

void ComplexFilterConfigFile::dump(std::ostream& os) const {
  using namespace complexfilterconfigfile;
  os << "[INFO] ================== Complex Filter configuration ==================\n";
  os << "[INFO] backup archive: " << getBackupArchive() << "\n";
  os << "[INFO] Active: " << (isActive_ ? "true" : "false") << "\n";
  // The conversion to unsigned matters for one-byte values: a stream prints uint8_t as a
  // character, so a size of 80 would appear as P. The channel numbers below are converted for the
  // same reason.
  os << "[INFO] ringBuffer size = " << unsigned{ringBufferSize_} << "%\n";
  os << "[INFO] Version: '" << version_ << "'\n";
  dumpTable(os, "CAN signal configuration", "no CAN signals configured", canSignalDefs);
  dumpTable(os, "LIN signal configuration", "no LIN signals configured", linSignalDefs);
  dumpTable(os, "FlexRay signal configuration", "no FlexRay signals configured", flexRaySignalDefs);
  dumpTable(os, "Digital input configuration", "no digital inputs configured", digitalInputDefs);
  dumpTable(os, "Analog input configuration", "no analog inputs configured", analogInputDefs);
  os << "[INFO] ==================== Filter configuration ===================\n";
  if (filters_.empty()) os << "[INFO] no filters configured\n";
  for (const filter_t& f : filters_) {
    os << "[INFO] [ Filter | index=" << f.index << " | name=" << f.name << " | active=" << (f.active ? "true" : "false")
       << " | sampleRate=" << f.sampleRate << " | trigger=" << (f.edgeTriggering ? "edge" : "level")
       << " | fileInfix=" << f.fileInfix << " | format=" << formatName(f.format) << " | pre=" << f.pre
       << " | post=" << f.post << " | event=" << f.event << " | ";
    for (size_t i = 0; i < f.signals.size(); ++i) os << (i == 0 ? "" : ",") << f.signals[i];
    os << "\n";
  }
  os << "[INFO] ==================== Busses and channels ===================\n";
  if (busChannels_.empty()) os << "[INFO] busChannels is empty\n";
  for (const auto& [bus, channels] : busChannels_) {
    os << "[INFO] ";
    printBusTypeName(os, bus);
    os << ": ";
    if (channels.empty()) os << "empty";
    for (const uint8_t channel : channels) os << unsigned{channel} << ' ';
    os << "\n";
  }
  os << "[INFO] ==================== End of configuration ====================\n";
}

std::ostream& operator<<(std::ostream& os, const ComplexFilterConfigFile& config) {
  config.print(os);
  return os;
}
