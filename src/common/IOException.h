#pragma once

#include <string>
#include <system_error>

// Failure of a file, folder or stream operation: the C library's error number at the failure
// (or a fixed one) and a text. what() gives the text, ": " and the system's message for the
// number.
class IOException : public std::system_error {
 public:
  IOException(int errorNumber, const std::string& message)
      : std::system_error(errorNumber, std::system_category(), message) {}
  IOException(int errorNumber, const char* message)
      : std::system_error(errorNumber, std::system_category(), message ? message : "") {}
};
