#pragma once

#include <sstream>
#include <string>

// The debug text a model object's stream output writes.
namespace ccpxcptest {

template <class T>
std::string text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace ccpxcptest
