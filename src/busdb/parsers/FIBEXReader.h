#pragma once

#include <memory>

#include "busdb/parsers/ModelFileReader.h"
#include "busdb/parsers/fibex/FIBEXRootParser.h"

namespace KRNXClientParser {

// The reader of a FIBEX document for one bus. The three readers differ only in the cluster
// parser they carry: every CLUSTER element becomes a cluster of the reader's bus, and clusters
// of other buses are then dropped as invalid (with an info problem naming their ID).
class FIBEXReader : public ModelFileReader {
 public:
  explicit FIBEXReader(std::unique_ptr<FIBEXRootParser> root);
};

// New readers, owned by the caller. Each registers the cluster parser of its bus, then the
// parsers of CHANNEL, ECU, PDU, FRAME, SIGNAL, CODING and UNIT.
std::unique_ptr<FIBEXReader> createFIBEXCanReader();
std::unique_ptr<FIBEXReader> createFIBEXFlexRayReader();
std::unique_ptr<FIBEXReader> createFIBEXLinReader();

}  // namespace KRNXClientParser
