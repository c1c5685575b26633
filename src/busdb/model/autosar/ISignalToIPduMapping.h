#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "busdb/model/AbstractReferrableNoChilds.h"
#include "busdb/model/KeptText.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/AutosarSignal.h"
#include "busdb/model/autosar/ISignalAr4.h"

namespace KRNXClientParser::Autosar {

// Byte orders of PDUs in frames, signals in PDUs and selector fields.
inline constexpr int32_t kMostSignificantByteFirst = 0;  // big endian
inline constexpr int32_t kMostSignificantByteLast = 1;   // little endian
inline constexpr int32_t kOpaque = 2;                    // read as little endian
inline bool isLittleEndianByteOrder(int32_t byteOrder) {
  return byteOrder == kMostSignificantByteLast || byteOrder == kOpaque;
}

// An I-SIGNAL-TO-I-PDU-MAPPING: where a signal (release 3: an I-signal standing for system
// signals; release 4: an I-signal, or the I-signals of a group) lies in its PDU.
class ISignalToIPduMapping : public AbstractReferrableNoChilds {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_I_SIGNAL_TO_I_PDU_MAPPING;
  ISignalToIPduMapping();
  ~ISignalToIPduMapping() override;

  // The signals the mapping places: in a release 3 document the system signals of the I-signal
  // (which must resolve); in a release 4 one the I-signal, or else the group's I-signals, each
  // only with a system signal of static length. References that do not resolve raise
  // std::invalid_argument "Could not resolve XML reference".
  std::vector<AutosarSignal*> getAutosarSignals(const ReferrableMap& map) const;
  // The same, appended to signals: a builder's list used again costs no allocation per mapping.
  void appendAutosarSignals(const ReferrableMap& map, std::vector<AutosarSignal*>& signals) const;
  // What a builder looked up ahead of appendAutosarSignals, so that no ID is hashed twice: the
  // hash prefetchSignal gave and, where findISignalAr4 found a release 4 I-signal with it, that
  // signal and the hashes its prefetchSources gave for its sources.
  struct Prefetched {
    ReferrableMap::IdHash signal;
    ISignalAr4* iSignal = nullptr;
    ISignalAr4::SourceHashes sources;
  };
  // The same with what was looked up ahead.
  void appendAutosarSignals(const ReferrableMap& map, std::vector<AutosarSignal*>& signals,
                            const Prefetched& prefetched) const;
  // Starts fetching what appendAutosarSignals looks up first (see ReferrableMap::prefetch); the
  // hash stands for the I-signal reference, or the group's where the mapping names no I-signal.
  ReferrableMap::IdHash prefetchSignal(const ReferrableMap& map) const;
  // The release 4 I-signal the mapping names, without raising; none for a group, a release 3
  // document or a reference that does not resolve.
  const ISignalAr4* findISignalAr4(const ReferrableMap& map) const;
  // The same with the hash prefetchSignal gave.
  ISignalAr4* findISignalAr4(const ReferrableMap& map, ReferrableMap::IdHash signalHash) const;

  std::string_view getSignalRef() const { return signalRef_.view(); }
  void setSignalRef(std::string reference) { signalRef_.assign(std::move(reference)); }
  // A reference kept elsewhere that outlives the mapping (see KeptText).
  void setSignalRefView(std::string_view reference) { signalRef_.assignView(reference); }
  const std::string& getISignalGroupRef() const { return iSignalGroupRef_; }
  void setISignalGroupRef(std::string reference) { iSignalGroupRef_ = std::move(reference); }
  int32_t getPackingByteOrder() const { return packingByteOrder_; }
  void setPackingByteOrder(int32_t byteOrder) { packingByteOrder_ = byteOrder; }
  // -1 when the document gives none.
  int32_t getStartPosition() const { return startPosition_; }
  void setStartPosition(int32_t position) { startPosition_ = position; }
  bool isLittleEndian() const { return isLittleEndianByteOrder(packingByteOrder_); }

 private:
  KeptText signalRef_;
  std::string iSignalGroupRef_;
  int32_t packingByteOrder_ = kMostSignificantByteFirst;
  int32_t startPosition_ = -1;
};

}  // namespace KRNXClientParser::Autosar
