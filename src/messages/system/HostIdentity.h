#pragma once

#include <string>

// The host's name, from the system; else the environment (HOSTNAME, then COMPUTERNAME); else
// empty.
std::string getComputerName();

// The name of the user running the process, from the user database; else the environment
// (USER, LOGNAME, then username); else empty.
std::string getUserName();
