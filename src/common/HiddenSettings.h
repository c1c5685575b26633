#pragma once

#include <cstdint>
#include <functional>
#include <string>

class IniFile;

// The hidden settings: switches that no user interface shows, kept in "hidden.ini" in the
// product's data folder, $KRNX_COMMON_APPDATA_DIR/Ferrowyn_2_Client/ (/var/lib/... by default),
// beside "ftptimeouts.ini"; the public header KRNXClientLib.h lists every key. Every reader
// takes one process-wide mutex and reads the file again, so a changed file takes effect at the
// next read; a missing file or key gives the reader's default.

// Where the file lies; tests point it elsewhere with setHiddenSettingsFilePath (empty text:
// back to the product's data folder).
std::string hiddenSettingsFilePath();
void setHiddenSettingsFilePath(const std::string& path);

// Loads the file afresh and runs the reader on it under the process-wide mutex.
void readHiddenSettings(const std::function<void(const IniFile&)>& reader);

// Integer of a key of the unnamed section; a missing key or an empty value gives the default.
int32_t getHiddenInt(const std::string& key, int32_t def);

// SFP packet pacing, in the logger's delay unit: the delay an SFP client starts with and the
// limits its delay adjustment keeps to (-1: no upper limit).
int32_t getSFPStartDelay(int32_t def);
int32_t getSFPLowerDelayLimit(int32_t def);
int32_t getSFPUpperDelayLimit(int32_t def);
// The size of the delay adjustment's first step (it starts downwards).
int32_t getSFPDelayStep(int32_t def);
// The most bytes one extraction of an archive writes ("ArchiveExtractLimitMB", in MiB; values
// of 0 and below give the default of 16 GiB).
uint64_t getArchiveExtractLimitBytes();

// The guard word a logger expects in the ABORT that ends a download. Decimal or "0x" hex;
// values that are no 32-bit number give the default.
uint32_t getSFPAbortGuardWord(uint32_t def);
