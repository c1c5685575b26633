#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "busdb/model/autosar/TextTable.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

class CompuMethod;

// What a database signal takes from an AUTOSAR signal, read at once (AutosarSignal::getCoding).
struct AutosarSignalCoding {
  double factor = 1.0;
  double offset = 0.0;
  double minimum = 0.0;
  double maximum = std::numeric_limits<double>::infinity();
  std::string unitName;
  bool isUnsigned = true;
  TextTable textTable;
  // Where set, the text table is this method's (CompuMethod::forEachValueText) and textTable is
  // empty: a signal of a large description then takes its texts without a table made between.
  const CompuMethod* textTableMethod = nullptr;
};

// What the database builders read of one signal: a release 4 I-signal, or a release 3 system
// signal. The answers that need the signal's computation method, unit or data constraint look
// them up in the document's ID map each time.
class AutosarSignal {
 public:
  virtual ~AutosarSignal() = default;

  virtual std::string getShortName() const = 0;
  // The same without a copy, valid while the signal lives: a builder compares it with the names
  // of its message for every signal it places.
  virtual std::string_view shortNameView() const = 0;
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
  // Every answer above that needs the map, each as its own operation gives it; a class may look
  // its sources up once for all of them.
  virtual AutosarSignalCoding getCoding(const ReferrableMap& map) const {
    AutosarSignalCoding coding;
    coding.factor = getFactor(map);
    coding.offset = getOffset(map);
    coding.minimum = getMinimum(map);
    coding.maximum = getMaximum(map);
    coding.unitName = getUnitName(map);
    coding.isUnsigned = isUnsigned(map);
    coding.textTable = getTextTable(map);
    return coding;
  }

 protected:
  AutosarSignal() = default;
  AutosarSignal(const AutosarSignal&) = default;
  AutosarSignal& operator=(const AutosarSignal&) = default;
};

}  // namespace KRNXClientParser::Autosar
