#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "config/AnalogToCANPseudoSettings.h"

class AnalogTraceMessage;
class CANExtTraceMessage;
class CanDataBase;
class CanDBMessage;

// Turns analog samples into CAN frames, so that a CAN tool reading a BLF or ASC file sees an
// analog input as a signal of a CAN message. Each analog port may name a CAN channel, a CAN
// identifier and a bus database file; the frame carries the sample's raw value in the place of a
// signal of that database message (the first one of at least 32 bits by start bit).
//
// The BLF and ASC writers each own one. Their setAnalogToCanPseudoSettings
// (conversion/base/IPseudoCanSettingsTarget.h, called by the message converter and by the writer
// manager) hands its settings on to setSettings; for an analog record with at least one port
// entry they call convertAnalogMessage and write the frame that comes back, or report the record
// as not written when none does.
//
// Databases are loaded once per path and stay loaded until the converter goes: a database file
// that changes on disk is not read again. Used by its writer's thread only.
class AnalogToCANPseudoConverter {
 public:
  AnalogToCANPseudoConverter();
  ~AnalogToCANPseudoConverter();
  AnalogToCANPseudoConverter(const AnalogToCANPseudoConverter&) = delete;
  AnalogToCANPseudoConverter& operator=(const AnalogToCANPseudoConverter&) = delete;

  // Keeps a copy of the settings. When they switch pseudo messages on, every active port's
  // database is made its CAN channel's database, in ascending port order (so of two ports on one
  // channel the higher one's database wins); a file that cannot be loaded is logged and skipped.
  // Databases and channels of earlier calls stay.
  void setSettings(const AnalogToCANPseudoSettings& settings);

  // Makes the channel use the database of the path (compared as text), loading the file unless
  // this converter loaded it before. False, and the channel left as it was, when the file cannot
  // be loaded.
  bool addDatabase(const std::string& path, uint8_t channel);

  // The CAN frame of the record's first port entry, or none: no entry, no active settings for
  // its port, no database for the port's channel, no message with the port's identifier, a
  // message without data or without a signal that can carry the value. The caller owns the frame.
  std::unique_ptr<CANExtTraceMessage> convertAnalogMessage(const AnalogTraceMessage& message) const;

  // The frame of one raw value through one database message: the message's identifier and data
  // length, the value in the place of the message's carrying signal, every other bit 0.
  static std::unique_ptr<CANExtTraceMessage> buildFrame(const CanDBMessage& message, uint8_t channel,
                                                        uint64_t timeStamp, int32_t value);

  // The database a channel's frames use, or none.
  const CanDataBase* getChannelDatabase(uint8_t channel) const;
  // How many database files this converter holds.
  size_t getLoadedDatabaseCount() const { return fileDatabases_.size(); }
  const AnalogToCANPseudoSettings& getSettings() const { return settings_; }

 private:
  std::map<uint8_t, const CanDataBase*> channelDatabases_;  // borrowed from fileDatabases_
  std::map<std::string, std::unique_ptr<CanDataBase>> fileDatabases_;
  AnalogToCANPseudoSettings settings_;
};
