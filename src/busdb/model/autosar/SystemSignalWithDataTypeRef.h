#pragma once

#include <string>

namespace KRNXClientParser::Autosar {

// A system signal as its data type behaviour sees it: by the path of its data type.
class SystemSignalWithDataTypeRef {
 public:
  virtual ~SystemSignalWithDataTypeRef() = default;
  virtual std::string getDataTypeRef() const = 0;

 protected:
  SystemSignalWithDataTypeRef() = default;
  SystemSignalWithDataTypeRef(const SystemSignalWithDataTypeRef&) = default;
  SystemSignalWithDataTypeRef& operator=(const SystemSignalWithDataTypeRef&) = default;
};

}  // namespace KRNXClientParser::Autosar
