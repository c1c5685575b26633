#pragma once

#include <string>
#include <utility>
#include <vector>

#include "busdb/model/MappedAbstractReferrableNoChilds.h"
#include "busdb/model/autosar/ISignalToIPduMapping.h"

namespace KRNXClientParser {
class ReferrableMap;
}

namespace KRNXClientParser::Autosar {

class ContainerIPdu;
class ISignalIPdu;
class MultiplexedIPdu;
class NmPdu;
class SecuredIPdu;

// A reference to a PDU with the kind of PDU its DEST names: what a PDU triggering and a
// PDU-to-frame mapping share. The kind tests compare the whole DEST exactly; the resolutions look
// the reference up as the PDU class asked for and raise std::invalid_argument "Could not resolve
// XML reference" when it names nothing of that class, so callers test the kind first.
class PduRefContainer : public MappedAbstractReferrableNoChilds {
 public:
  ~PduRefContainer() override;

  virtual ContainerIPdu* getContainerIPdu(const ReferrableMap& map) const;
  virtual ISignalIPdu* getISignalIPdu(const ReferrableMap& map) const;
  virtual MultiplexedIPdu* getMultiplexedIPdu(const ReferrableMap& map) const;
  virtual NmPdu* getNmPdu(const ReferrableMap& map) const;
  virtual std::string getDest() const { return dest_; }
  virtual std::string getPduRef() const { return pduRef_; }
  virtual bool isContainerIPdu() const;
  virtual bool isISignalIPdu() const;
  virtual bool isMultiplexedIPdu() const;
  virtual bool isSecuredIPdu() const;
  virtual bool isNmPdu() const;

  SecuredIPdu* getSecuredIPdu(const ReferrableMap& map) const;
  // The mappings of the NM PDU when the kind is "NM-PDU", else of the signal PDU the reference
  // names; raises like the resolutions.
  std::vector<ISignalToIPduMapping*> getISignalToIPduMappings(const ReferrableMap& map) const;

  // The reference text and its DEST attribute (the PDU kind), as written.
  void setPduRef(std::string reference) { pduRef_ = std::move(reference); }
  void setDest(std::string dest) { dest_ = std::move(dest); }
  const std::string& dest() const { return dest_; }
  const std::string& pduRef() const { return pduRef_; }

 protected:
  explicit PduRefContainer(int32_t typeId) : MappedAbstractReferrableNoChilds(typeId) {}

 private:
  std::string dest_;
  std::string pduRef_;
};

}  // namespace KRNXClientParser::Autosar
