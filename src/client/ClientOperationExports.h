#pragma once

#include <string>

// Settings of the exports of the client's own operations (ClientOperationExports.cpp).
namespace ClientOperationExports {

// The mail address the crash message of a discovery cycle names for sending in the crash
// report; process-wide, any thread. The empty text goes back to the default.
void setSupportMailAddress(const std::string& address);
std::string supportMailAddress();

// The message the user gets (as an ERROR line of the log) when a discovery cycle crashed and its
// report went to the path (empty when none could be written).
std::string scanCrashMessage(const std::string& reportPath);

}  // namespace ClientOperationExports
