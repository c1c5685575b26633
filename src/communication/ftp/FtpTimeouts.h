#pragma once

#include <cstdint>
#include <string>

// The time-outs of every FTP transfer, in seconds; process-wide. They are read once from
// "ftptimeouts.ini" when the library loads (keys before any section header), each key that
// is missing, empty or negative keeping its default.
struct FtpTimeouts {
  // Connecting and logging in, for every transfer and the connection check.
  int64_t connectTimeOut = 10;
  // Waiting for each answer of the server.
  int64_t ftpResponseTimeOut = 20;
  // A transfer that stays below 10 bytes per second for this long is given up as timed out.
  int64_t lowSpeedTimeOut = 10;
};

FtpTimeouts ftpTimeouts();
void setFtpTimeouts(const FtpTimeouts& timeouts);

// Loads the values from the file (the defaults for what it does not give). False when the
// file cannot be read; the defaults are in force then.
bool loadFtpTimeouts(const std::string& iniPath);

// Where the client keeps "ftptimeouts.ini": the product's folder in all users' application
// data.
std::string ftpTimeoutsFilePath();
