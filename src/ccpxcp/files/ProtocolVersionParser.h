#pragma once

#include "ccpxcp/files/VersionTextParser.h"

// The protocol version of a device in the configuration file.
class ProtocolVersionParser : public VersionTextParser<ccp_xcp::protocolVersion_t> {
 public:
  explicit ProtocolVersionParser(ccp_xcp::protocolVersion_t* target, const CCPXCPReaderBase* reader = nullptr)
      : VersionTextParser(target, "ProtocolVersionParser::parse", "Read unknown protocol version: ", reader) {}
};
