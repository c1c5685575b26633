#include "ccpxcp/RatFuncCompuMethod.h"

namespace ccp_xcp {

namespace {

// Exact: a NaN is never zero.
bool isZero(double value) { return value == 0.0; }

}  // namespace

void RatFuncCompuMethod::init() {
  CompuMethodBase::init();
  type = RAT_FUNC;
  coeffA = coeffB = coeffC = coeffD = coeffE = coeffF = 0.0;
}

std::unique_ptr<CompuMethodBase> RatFuncCompuMethod::clone() const {
  auto copy = std::make_unique<RatFuncCompuMethod>();
  copy->copyBaseFields(*this);
  copy->coeffA = coeffA;
  copy->coeffB = coeffB;
  copy->coeffC = coeffC;
  copy->coeffD = coeffD;
  copy->coeffE = coeffE;
  copy->coeffF = coeffF;
  return copy;
}

bool RatFuncCompuMethod::isEqual(const CompuMethodBase& other) const {
  if (!CompuMethodBase::isEqual(other)) return false;
  const auto* o = dynamic_cast<const RatFuncCompuMethod*>(&other);
  return o != nullptr && coeffA == o->coeffA && coeffB == o->coeffB && coeffC == o->coeffC && coeffD == o->coeffD &&
         coeffE == o->coeffE && coeffF == o->coeffF;
}

bool RatFuncCompuMethod::isLinear() const {
  return isZero(coeffA) && isZero(coeffD) && isZero(coeffE) && !isZero(coeffB) && !isZero(coeffF);
}

double RatFuncCompuMethod::getLinearFactor() const { return isLinear() ? coeffF / coeffB : 0.0; }

double RatFuncCompuMethod::getLinearOffset() const { return isLinear() ? -coeffC / coeffB : 0.0; }

bool RatFuncCompuMethod::isInvertible() const {
  return isZero(coeffA) && isZero(coeffD) && !(isZero(coeffE) && isZero(coeffF)) &&
         (!isZero(coeffB) || !isZero(coeffE));
}

std::ostream& operator<<(std::ostream& os, const RatFuncCompuMethod& method) {
  return os << "[DEBUG] ccp_xcp::RatFuncCompuMethod\n"
            << static_cast<const CompuMethodBase&>(method) << "\ncoeffA = " << method.coeffA
            << "\ncoeffB = " << method.coeffB << "\ncoeffC = " << method.coeffC << "\ncoeffD = " << method.coeffD
            << "\ncoeffE = " << method.coeffE << "\ncoeffF = " << method.coeffF
            << "\nisLinear = " << int{method.isLinear()};
}

}  // namespace ccp_xcp
