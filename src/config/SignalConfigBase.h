#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigFileBase.h"
#include "config/SignalFactory.h"
#include "filter/records/CANSignalDef.h"
#include "filter/records/EthernetSignalDef.h"
#include "filter/records/FlexRaySignalDef.h"
#include "filter/records/InputSignalDef.h"
#include "filter/records/LINSignalDef.h"

// Reader of signal-bearing configuration files. While a file is read it collects one
// definition per `signal` element into eight tables, one per bus group, keyed by the signal's
// id; afterwards the create operations turn the definitions into signal objects through the
// installed SignalFactory, and createMIIFilterPS derives port filters from the Ethernet ones.
//
// A signal is element-structured: every value is the text of a child element (see the table in
// the constructor), except the `id` attribute of `signal`. A group element (CANSignals,
// LINSignals, ...) selects the bus for the signals that follow it.
//
// Ownership: the reader destroys, in its destructor, the signals it created itself and that
// its registry still holds under their names, unless keepSignals was given. Signals of the
// same names that others created are never touched.
//
// Abstract: the concrete reader adds its own elements, implements dump and calls
// readConfigFile from its constructor.
class SignalConfigBase : public ConfigFileBase {
 public:
  class MACAddressParser;
  class IPAddressParser;
  class IPProtocolParser;

  // One port filter derived from an Ethernet (MII) position with protocol TCP or UDP. Ordered
  // (and made unique) by channel, source port and destination port only.
  struct miiFilterPS_t {
    std::string signal;
    uint8_t channel = 0;
    uint64_t sourceMac = 0;
    uint64_t destinationMac = 0;
    uint32_t sourceIp = 0;  // network order in memory
    uint32_t destinationIp = 0;
    uint16_t sourcePort = 0;  // 0: any
    uint16_t destinationPort = 0;
    bool vlan = false;
    uint16_t vlanId = 0;

    bool operator<(const miiFilterPS_t& other) const;
  };

  // registry: where created signals enter and are looked up; null for the process-wide one.
  SignalConfigBase(uint8_t configClass, const char* rootElement, bool keepSignals, const LoggerConfigPaths* paths,
                   std::string namePrefix, signalRegistry_t* registry = nullptr);
  ~SignalConfigBase() override;

  void setDefaults() override;
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attributes) override;
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;

  // Each walks its table(s) in id order and creates, through the installed factory, a signal
  // for every definition whose instance name the registry does not hold yet; a second call
  // creates nothing new. Without an installed factory nothing is created (one error line).
  void createCANSignals(bool sharedMemory);
  void createLINSignals(bool sharedMemory);
  void createFlexRaySignals(bool sharedMemory);
  void createEthernetSignals(bool sharedMemory);
  void createInputSignals(bool sharedMemory);  // digital inputs, then analog inputs
  void createLoggerSignals(bool sharedMemory);
  void createGPSSignals(bool sharedMemory);

  // Rebuilds miiFilters from ethernetSignalDefs and removes masked filters.
  void createMIIFilterPS();
  // Removes from filters every filter that its predecessor (same channel) masks with a port
  // of 0. Uses no reader state.
  static void optimizeMIIFilters(std::set<miiFilterPS_t>& filters);

  signalRegistry_t* getRegistry() const { return registry_; }

  // Hands the signals this reader created over to the caller, who gives each back through the
  // factory returned (null when none was created); the reader's destructor then leaves them.
  std::map<std::string, BaseSignal*> takeCreatedSignals(SignalFactory*& factory);

  // The definitions read, per bus group, by signal id.
  std::map<uint32_t, canSignalDef_t> canSignalDefs;
  std::map<uint32_t, linSignalDef_t> linSignalDefs;
  std::map<uint32_t, flexRaySignalDef_t> flexRaySignalDefs;
  std::map<uint32_t, ethernetSignalDef_t> ethernetSignalDefs;
  std::map<uint32_t, inputSignalDef_t> digitalInputDefs;
  std::map<uint32_t, inputSignalDef_t> analogInputDefs;
  std::map<uint32_t, inputSignalDef_t> loggerSignalDefs;
  std::map<uint32_t, inputSignalDef_t> gpsSignalDefs;
  std::set<miiFilterPS_t> miiFilters;

 protected:
  // Display name of the signal being completed: the group's key word up to "signal", the
  // channel and "__" (not for logger and GPS signals), the message and "__" when there is one,
  // the name; blanks become "_".
  std::string createName() const;
  // The text of the latest "name" element read (the signals' and any other element's).
  const std::string& currentNameText() const { return nameText; }

  std::string namePrefix;
  bool keepSignals;

 private:
  // Fields of one position element (or of position fields given directly in a signal).
  struct PositionFields {
    uint16_t startBit = 0;
    uint32_t frameId = 0;  // canID and linID
    std::string message;
    uint8_t cantype = 0;
    bool canFD = false;
    bool multiplexer = false;
    bool multiplexed = false;
    uint16_t mux = 0;
    bool hasPduId = false;
    uint8_t flexRayType = 0;
    uint16_t slot = 0;
    uint8_t baseCycle = 0;
    uint8_t cycleRepetition = 0;
    uint16_t updateBit = 0;
    uint8_t kind = 0;  // 0 plain, 1 IPDU, 2 SPDU, 3 SOME/IP
    uint64_t sourceMac = 0;
    uint64_t destinationMac = 0;
    uint32_t sourceIp = 0;
    uint32_t destinationIp = 0;
    uint16_t sourcePort = 0;
    uint16_t destinationPort = 0;
    uint16_t ipProtocol = 0;
    bool hasVlanID = false;
    uint16_t vlanID = 0;
    uint32_t pduID = 0;
    uint32_t messageID = 0;
    uint32_t serviceID = 0;
    uint32_t methodEventID = 0;
  };

  void registerVocabulary();
  void startGroup(uint32_t bus, const char* keyWord, bool prefixed);
  void resetSignal();
  void readId(const xercesc::Attributes& attributes);
  void completeSignal();
  template <typename Def>
  void fillCommon(Def& def);
  void rangeError(const std::string& instance) const;
  SignalFactory* factoryFor(const char* operation);
  template <typename Def, typename Create>
  void createFrom(const std::map<uint32_t, Def>& table, const char* operation, Create create);

  signalRegistry_t* registry_;
  // The signals this reader created, by instance name, and the factory that made them.
  std::map<std::string, BaseSignal*> created_;
  SignalFactory* createdBy_ = nullptr;

  // Reading state.
  static constexpr uint32_t kNoBus = 0xFFFFFFFF;
  uint32_t currentBus = kNoBus;
  std::string keyPrefix;
  uint32_t currentId = 0;
  std::string keyName;
  std::string nameText;
  std::string nameCopy;
  uint8_t channel = 0;
  std::string unit;
  uint32_t valueType = 0;
  uint8_t bits = 0;
  double scale = 1.0;
  double offset = 0.0;
  uint8_t byteOrder = 0;
  bool updateBitAvailable = false;
  std::vector<PositionFields> positions;
  std::map<uint64_t, std::string> valueDescriptions;
  std::string userDefinedName;
  PositionFields currentPosition;
  unsigned long long entryValue = 0;
  std::string entryText;
};

// "[signal,channel,sourceMac,destinationMac,sourceIp,destinationIp,sourcePort,destinationPort,
// vlan,vlanId]": MACs as colon-separated hexadecimal octets, the rest decimal, vlan 1 or 0.
std::ostream& operator<<(std::ostream& os, const SignalConfigBase::miiFilterPS_t& filter);

// Six colon-separated hexadecimal bytes, exactly 17 characters; any other text gives the
// all-ones 48-bit address. Accepts every text.
class SignalConfigBase::MACAddressParser : public AbstractParser {
 public:
  explicit MACAddressParser(uint64_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  uint64_t* target_;
};

// Dotted IPv4 text to the address in network byte order; all ones for a text that is no
// address. Accepts every text.
class SignalConfigBase::IPAddressParser : public AbstractParser {
 public:
  explicit IPAddressParser(uint32_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  uint32_t* target_;
};

// "TCP" 6, "UDP" 17, "NO" 0, letter case ignored; anything else is reported and refused.
class SignalConfigBase::IPProtocolParser : public AbstractParser {
 public:
  explicit IPProtocolParser(uint16_t* target) : target_(target) {}
  bool parseText(std::string_view text) override;

 private:
  uint16_t* target_;
};
