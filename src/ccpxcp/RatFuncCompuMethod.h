#pragma once

#include <memory>
#include <ostream>

#include "ccpxcp/CompuMethodBase.h"

namespace ccp_xcp {

// A rational function that gives the raw value from the physical one:
// raw = (A*phys^2 + B*phys + C) / (D*phys^2 + E*phys + F).
class RatFuncCompuMethod : public CompuMethodBase {
 public:
  RatFuncCompuMethod() { RatFuncCompuMethod::init(); }

  std::unique_ptr<CompuMethodBase> clone() const override;
  void init() override;
  bool isEqual(const CompuMethodBase& other) const override;

  // A, D and E zero, B and F not: raw = (B*phys + C) / F, so phys = (F/B)*raw - C/B. Zero tests
  // are exact; a NaN never counts as zero.
  bool isLinear() const;
  // F/B and -C/B when linear, else 0.
  double getLinearFactor() const;
  double getLinearOffset() const;
  // A and D zero, E and F not both zero, B or E not zero: the function has the inverse
  // phys = (C - F*raw) / (E*raw - B).
  bool isInvertible() const;

  double coeffA;
  double coeffB;
  double coeffC;
  double coeffD;
  double coeffE;
  double coeffF;
};

// "[DEBUG] ccp_xcp::RatFuncCompuMethod", the common form, the six coefficients as
// "\ncoeffX = " and "\nisLinear = "; no line end.
std::ostream& operator<<(std::ostream& os, const RatFuncCompuMethod& method);

}  // namespace ccp_xcp
