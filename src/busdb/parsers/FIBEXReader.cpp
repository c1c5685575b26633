/*
 * Builds a reader for each bus through one helper, which puts the given cluster parser ahead of
 * seven parsers common to all. Ownership runs down a single chain: the list moves into the root
 * parser, that into the reader, and the reader's base keeps it in its walk node.
 */
#include "busdb/parsers/FIBEXReader.h"

#include <utility>
#include <vector>

#include "busdb/parsers/fibex/CanClusterParser.h"
#include "busdb/parsers/fibex/CodingParser.h"
#include "busdb/parsers/fibex/EcuParser.h"
#include "busdb/parsers/fibex/FIBEXChannelParser.h"
#include "busdb/parsers/fibex/FlexRayClusterParser.h"
#include "busdb/parsers/fibex/FrameParser.h"
#include "busdb/parsers/fibex/LinClusterParser.h"
#include "busdb/parsers/fibex/PduParser.h"
#include "busdb/parsers/fibex/SignalParser.h"
#include "busdb/parsers/fibex/UnitParser.h"

namespace KRNXClientParser {

namespace fibexreader_detail {

// Makes new parsers on every call: a walk stores its result and path in them through setReport, so
// two readers must not share one.
std::unique_ptr<FIBEXReader> readerWith(std::unique_ptr<IElementParser> clusterParser) {
  // Filled by push_back because a braced list would copy its elements, and a unique_ptr can only
  // be moved.
  std::vector<std::unique_ptr<IElementParser>> parsers;
  parsers.push_back(std::move(clusterParser));
  parsers.push_back(std::make_unique<FIBEX::FIBEXChannelParser>());
  parsers.push_back(std::make_unique<FIBEX::EcuParser>());
  parsers.push_back(std::make_unique<FIBEX::PduParser>());
  parsers.push_back(std::make_unique<FIBEX::FrameParser>());
  parsers.push_back(std::make_unique<FIBEX::SignalParser>());
  parsers.push_back(std::make_unique<FIBEX::CodingParser>());
  parsers.push_back(std::make_unique<FIBEX::UnitParser>());
  return std::make_unique<FIBEXReader>(std::make_unique<FIBEXRootParser>(std::move(parsers)));
}

}  // namespace fibexreader_detail

using namespace fibexreader_detail;

// The base's ParserNode owns the root parser from here on and limits its walk to kMaxDepth.
FIBEXReader::FIBEXReader(std::unique_ptr<FIBEXRootParser> root) : ModelFileReader(std::move(root)) {}

std::unique_ptr<FIBEXReader> createFIBEXCanReader() { return readerWith(std::make_unique<FIBEX::CanClusterParser>()); }

std::unique_ptr<FIBEXReader> createFIBEXFlexRayReader() {
  return readerWith(std::make_unique<FIBEX::FlexRayClusterParser>());
}

std::unique_ptr<FIBEXReader> createFIBEXLinReader() { return readerWith(std::make_unique<FIBEX::LinClusterParser>()); }

}  // namespace KRNXClientParser
