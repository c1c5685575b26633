#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "config/SignalConfigBase.h"

class BaseSignal;
class SignalFactory;
struct LoggerConfigPaths;
struct signalRegistry_t;

// The signals a complex-filter configuration made, owned by whoever needs them longer than the
// reader: destroyed (leaving their registry) with this object.
class ComplexFilterSignals {
 public:
  ComplexFilterSignals() = default;
  ~ComplexFilterSignals();
  ComplexFilterSignals(ComplexFilterSignals&& other) noexcept { swap(other); }
  // The signals held so far go with other.
  ComplexFilterSignals& operator=(ComplexFilterSignals&& other) noexcept {
    swap(other);
    return *this;
  }
  ComplexFilterSignals(const ComplexFilterSignals&) = delete;

  size_t size() const { return made_.size() + own_.size(); }
  void swap(ComplexFilterSignals& other) noexcept {
    std::swap(factory_, other.factory_);
    made_.swap(other.made_);
    own_.swap(other.own_);
  }

 private:
  friend class ComplexFilterConfigFile;
  SignalFactory* factory_ = nullptr;
  std::map<std::string, BaseSignal*> made_;        // by the installed factory
  std::vector<std::unique_ptr<BaseSignal>> own_;  // the key and input signals of events
};

// Reader of the complex filter configuration "ComplexFilter.xml" (schema "ComplexFilter.xsd",
// root element "ComplexFilterConfiguration"): the file-level settings, the filters in document
// order and, through the base, the signal definitions of its CAN, LIN, FlexRay, Ethernet,
// analog, digital, logger and GPS sections.
//
// A filter element holds index, filterIsActive, name, sampleRate (ms), edgeTriggering,
// filenameInfix, format (MDF, MDF_SORTED, CSV, RAW, QDT; letter case ignored), pre and post
// (seconds), event, and "item" elements (attributes "bus" and "signal") that name the signals
// it records: CAN n is "CAN.signal<n>", FlexRay "FLEXRAY.signal<n>", LIN "LIN.signal<n>",
// Analog "AI.<n>", GPIO "DI.<n>".
//
// Without signalsManagedByCaller a valid file's signals are made into the registry: those of
// its sections, and the function keys, digital and analog inputs its active filters' events
// name; busChannels then tells which channels of which bus they use. The reader owns what it
// made until takeSignals hands it over.
class ComplexFilterConfigFile : public SignalConfigBase {
 public:
  class FileFormatTypeParser;

  struct filter_t {
    uint32_t index = 0;
    bool active = false;
    std::string name;
    uint32_t sampleRate = 0;  // ms
    bool edgeTriggering = false;
    std::string fileInfix;
    int32_t format = 0;  // 0 MDF, 1 CSV, 2 RAW, 3 QDT
    uint32_t pre = 0;    // s
    uint32_t post = 0;   // s
    std::string event;
    std::vector<std::string> signals;
  };

  // registry: where the signals are made and looked up; null for the process-wide one.
  ComplexFilterConfigFile(bool signalsManagedByCaller, const LoggerConfigPaths* paths, signalRegistry_t* registry);
  ~ComplexFilterConfigFile() override;

  const std::vector<filter_t>& getFilters() const { return filters_; }
  const std::map<int32_t, std::set<uint8_t>>& getChannels() const { return busChannels_; }
  const std::string& getVersion() const { return version_; }
  bool getIsActive() const { return isActive_; }
  uint8_t getRingBufferSize() const { return ringBufferSize_; }
  // Problems the reader found beside the parse (a function key it does not know, an input
  // number out of range), as logged.
  const std::vector<std::string>& getProblems() const { return problems_; }

  // The signals this reader made, now the caller's.
  ComplexFilterSignals takeSignals();

  void dump(std::ostream& os) const override;
  void print(std::ostream& os) const { dump(os); }
  void setDefaults() override;
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attributes) override;
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;

  // The key codes of the function-key names: "RC.TRG" 16, "RC.F1" to "RC.F10" 1 to 10.
  static const std::map<std::string, int32_t>& keyConversionMap();
  // A pseudo-signal's definition from its name alone: key and name the name, 64 bits, scale 1.
  static inputSignalDef_t pseudoSignalDefinition(const std::string& name);

 private:
  void createKeyboardSignals();
  void createSignalsInEvent();
  void buildBusChannels();
  void problem(const char* method, const std::string& text);

  std::map<int32_t, std::set<uint8_t>> busChannels_;
  std::vector<filter_t> filters_;
  filter_t current_;
  std::string version_;
  bool isActive_ = false;
  uint8_t ringBufferSize_ = 50;
  signalRegistry_t* registry_;
  bool signalsManagedByCaller_;
  std::vector<std::unique_ptr<BaseSignal>> eventSignals_;
  // Channels of the inputs that only events name.
  std::set<uint8_t> eventDigitalChannels_;
  std::set<uint8_t> eventAnalogChannels_;
  std::vector<std::string> problems_;
};

std::ostream& operator<<(std::ostream& os, const ComplexFilterConfigFile& config);

// "MDF", "MDF_SORTED" 0, "CSV" 1, "RAW" 2, "QDT" 3, letter case ignored; any other text is an
// error that makes the file invalid.
class ComplexFilterConfigFile::FileFormatTypeParser : public AbstractParser {
 public:
  explicit FileFormatTypeParser(int32_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  int32_t* target_;
};
