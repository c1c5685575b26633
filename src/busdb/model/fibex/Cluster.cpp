/*
 * Holds the checks common to the clusters of all buses and turns protocol text into the code that
 * isValid tests.
 */
#include "busdb/model/fibex/Cluster.h"

namespace KRNXClientParser::FIBEX {

Cluster::Cluster(int32_t typeId) : MappedAbstractReferrableNoChilds(typeId) {}

Cluster::~Cluster() = default;

// A fresh cluster fails on both counts until policy and protocol are set.
bool Cluster::isValid() const { return getBitCountingPolicy() != BitNumbering::kNoPolicy && protocol_ != kNoProtocol; }

int32_t Cluster::protocolFromText(std::string_view text) {
  // Case matters: "can" falls through to kNoProtocol.
  if (text == "CAN") return kCan;
  if (text == "FlexRay") return kFlexRay;
  if (text == "LIN") return kLin;
  return kNoProtocol;
}

}  // namespace KRNXClientParser::FIBEX
