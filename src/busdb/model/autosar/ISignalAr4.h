#pragma once

#include <memory>
#include <string>
#include <vector>

#include "busdb/model/ChildList.h"
#include "busdb/model/ReferrableMap.h"
#include "busdb/model/TypeIds.h"
#include "busdb/model/autosar/AutosarSignal.h"
#include "busdb/model/autosar/CompuMethod.h"
#include "busdb/model/autosar/DataConstr.h"
#include "busdb/model/autosar/ISignal.h"
#include "busdb/model/autosar/SwBaseType.h"
#include "busdb/model/autosar/SwDataDefPropsConditional.h"

namespace KRNXClientParser::Autosar {

class SystemSignalAr4;

// A release 4 I-SIGNAL: the signal the builders read, with its length and its data definition
// properties (or, failing those, its system signal's), which name its computation method, data
// constraint and unit. Valid with a length above 0. Every answer looks its sources up anew.
class ISignalAr4 : public ISignal, public AutosarSignal {
 public:
  static constexpr int32_t kTypeId = TypeId::AUTOSAR_I_SIGNAL_AR4;
  ISignalAr4();
  ~ISignalAr4() override;
  bool isValid() const override { return length_ > 0; }
  bool keepChild(IValidateable* child) override { return keepOwned(swDataDefProps_, child); }

  std::string getShortName() const override { return ISignal::getShortName(); }
  std::string_view shortNameView() const override { return ISignal::shortName(); }
  std::string getId() const override { return ISignal::getId(); }
  // 1 without a computation method.
  double getFactor(const ReferrableMap& map) const override;
  // Positive infinity without a data constraint.
  double getMaximum(const ReferrableMap& map) const override;
  // 0 without a data constraint.
  double getMinimum(const ReferrableMap& map) const override;
  double getOffset(const ReferrableMap& map) const override;
  // The computation method's unit; where it names none, the unit of the data definition
  // properties; empty without either.
  std::string getUnitName(const ReferrableMap& map) const override;
  // As the base type of its properties (or its system signal's) says where it states a sign,
  // otherwise when the minimum is 0 or more (isUnsignedCoding).
  bool isUnsigned(const ReferrableMap& map) const override;
  int32_t getLength() const override { return length_; }
  TextTable getTextTable(const ReferrableMap& map) const override;
  // The answers above, each source looked up once.
  AutosarSignalCoding getCoding(const ReferrableMap& map) const override;

  // The hashes prefetchSources made: the system signal's ID and the computation method and data
  // constraint references of the signal's own first properties (none where they hold none).
  struct SourceHashes {
    ReferrableMap::IdHash systemSignal;
    ReferrableMap::IdHash compuMethod;
    ReferrableMap::IdHash dataConstr;
  };
  // Starts fetching the slots of what getCoding looks up first: the system signal and the
  // references of the signal's own first properties (see ReferrableMap::prefetch).
  SourceHashes prefetchSources(const ReferrableMap& map) const;
  // getCoding with the hashes prefetchSources gave for this signal, so that no ID is hashed again.
  AutosarSignalCoding getCoding(const ReferrableMap& map, const SourceHashes& hashes) const;

  // The system signal is registered and of static length.
  bool hasStaticLengthSystemSignal(const ReferrableMap& map) const;
  // The same with the hash prefetchSources gave.
  bool hasStaticLengthSystemSignal(const ReferrableMap& map, ReferrableMap::IdHash systemSignalHash) const;
  const CompuMethod* getCompuMethod(const ReferrableMap& map) const;
  const DataConstr* getDataConstr(const ReferrableMap& map) const;

  void setLength(int32_t length) { length_ = length; }
  std::vector<SwDataDefPropsConditional*> getSwDataDefProps() const { return pointersOf(swDataDefProps_); }

 private:
  // The map and, once asked for, the system signal, for the questions of one answer: the
  // system signal is looked up at most once however many of its properties they read.
  struct Sources {
    const ReferrableMap& map;
    const SourceHashes* hashes = nullptr;  // where prefetchSources made them
    bool systemSignalSought = false;
    const SystemSignalAr4* systemSignal = nullptr;
  };
  const SystemSignalAr4* systemSignalOf(Sources& sources) const;
  // The properties that answer for the wanted reference: the signal's first ones when they hold
  // it, else the first ones of its system signal, else none.
  const SwDataDefPropsConditional* findProps(Sources& sources,
                                             bool (SwDataDefPropsConditional::*holds)() const) const;
  const CompuMethod* compuMethodOf(Sources& sources) const;
  const DataConstr* dataConstrOf(Sources& sources) const;
  // The base type the properties name, found as the computation method is; none without one.
  const SwBaseType* baseTypeOf(Sources& sources) const;
  // The unit name given the signal's computation method (or none).
  std::string unitNameWith(const CompuMethod* method, Sources& sources) const;
  AutosarSignalCoding codingOf(Sources& sources) const;

  int32_t length_ = 0;
  OwnedChildren<SwDataDefPropsConditional> swDataDefProps_;
};

}  // namespace KRNXClientParser::Autosar
