#pragma once

#include <cstdint>
#include <string>

#include "busdb/model/autosar/TextTable.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

// What the database builders read of one signal: a release 4 I-signal, or a release 3 system
// signal. The answers that need the signal's computation method, unit or data constraint look
// them up in the document's ID map each time.
class AutosarSignal {
 public:
  virtual ~AutosarSignal() = default;

  virtual std::string getShortName() const = 0;
  // The short-name path.
  virtual std::string getId() const = 0;
  // Physical value = raw value * factor + offset.
  virtual double getFactor(const ReferrableMap& map) const = 0;
  virtual double getMaximum(const ReferrableMap& map) const = 0;
  virtual double getMinimum(const ReferrableMap& map) const = 0;
  virtual double getOffset(const ReferrableMap& map) const = 0;
  virtual std::string getUnitName(const ReferrableMap& map) const = 0;
  virtual bool isUnsigned(const ReferrableMap& map) const = 0;
  // In bits, as the document gives it.
  virtual int32_t getLength() const = 0;
  virtual TextTable getTextTable(const ReferrableMap& map) const = 0;

 protected:
  AutosarSignal() = default;
  AutosarSignal(const AutosarSignal&) = default;
  AutosarSignal& operator=(const AutosarSignal&) = default;
};

}  // namespace KRNXClientParser::Autosar
