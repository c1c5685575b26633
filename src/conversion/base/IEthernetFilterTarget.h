#pragma once

class EthernetConversionFilter;

namespace ostrelin {

// A writer that keeps only the Ethernet traffic a conversion set's filter lets through.
// Found with a dynamic_cast on the writer.
class IEthernetFilterTarget {
 public:
  // The writer keeps a copy.
  virtual void setEthernetFilters(const EthernetConversionFilter& filters) = 0;

 protected:
  ~IEthernetFilterTarget() = default;
};

}  // namespace ostrelin
