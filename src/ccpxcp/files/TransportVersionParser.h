#pragma once

#include "ccpxcp/files/VersionTextParser.h"

// The transport-layer version of a transport in the configuration file.
class TransportVersionParser : public VersionTextParser<ccp_xcp::transportVersion_t> {
 public:
  explicit TransportVersionParser(ccp_xcp::transportVersion_t* target, const CCPXCPReaderBase* reader = nullptr)
      : VersionTextParser(target, "TransportVersionParser::parse", "Read unknown transport version: ", reader) {}
};
