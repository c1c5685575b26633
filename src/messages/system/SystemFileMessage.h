#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "messages/system/SystemMessage.h"

// The file summary record (system subtype FILE): one recorded data file of a logger module.
// The system text stays empty.
//
// Record payload (after the 14-byte header):
//   14  1           subtype 13
//   15  8           DataBaseEntryId (0 when we build it; carried, never printed)
//   23  8           Block
//   31  8           DataFileSize, bytes
//   39  8           DataSize, bytes
//   47  8           StartTime
//   55  8           EndTime
//   63  27 x (1+n)  27 texts, each a length byte and its bytes, in FileText order
// The six numbers are kept in their 48 record bytes, so writing copies them back unchanged.
// Each text holds at most 255 bytes; a longer one is refused when written.
class SystemFileMessage : public SystemMessage {
 public:
  enum FileText {
    START_GPS = 0,
    END_GPS,
    LG_MOD_NAME,
    DATA_FILE,
    TIME_ZONE,
    CFG_BU_FILE,
    CAN_CANEXT_CH,
    MOST25_CH,
    SERIAL_CH,
    ETHERNET_CH,
    FLEXRAY_CH,
    LIN_CH,
    APIX_CH,
    MOST150_CH,
    CAMERA_CH,
    ANALOG_CH,
    GPIO_CH,
    AUDIO_CH,
    CCPXCP_CH,
    DIAG_CH,
    GPS_CH,
    ECL_CH,
    CLASS_CH,
    COMPLEX_FILTER,
    TTY_CH,
    MII_CH,
    COMMENT,
    FILE_TEXT_COUNT
  };

  // Every text "n/a" but the four given; first value 0.
  SystemFileMessage(uint64_t timeStamp, const std::string& moduleName, const std::string& dataFile,
                    uint64_t dataFileSize, uint64_t dataSize, uint64_t startTime, uint64_t endTime, uint64_t block,
                    const std::string& timeZone, const std::string& cfgBackupFile);
  // From a record's payload (the bytes after the subtype byte). Fails with
  // InvalidMessageException code 3 when a field runs past the payload.
  SystemFileMessage(uint64_t timeStamp, const uint8_t* payload, size_t payloadLength);
  SystemFileMessage(const SystemFileMessage& other);
  ~SystemFileMessage() override;

  std::unique_ptr<MessageBase> clone() const override;
  // Writes nothing and returns 0 (with an error line) when the capacity is short or a text
  // does not fit its length byte.
  uint32_t writeToByteArray(uint8_t*& cursor, size_t capacity, bool withSync) const override;
  // 13 + 48 + 27 + the text lengths.
  uint32_t getLength() const override;
  std::ostream& print(std::ostream& os) const override;

  const std::string& getFileText(FileText which) const { return texts_.at(which); }
  void setFileText(FileText which, const std::string& text) { texts_.at(which) = text; }
  const std::string& getStartGPS() const { return texts_[START_GPS]; }
  const std::string& getEndGPS() const { return texts_[END_GPS]; }
  const std::string& getModuleName() const { return texts_[LG_MOD_NAME]; }
  const std::string& getDataFile() const { return texts_[DATA_FILE]; }
  const std::string& getTimeZone() const { return texts_[TIME_ZONE]; }
  const std::string& getCfgBackupFile() const { return texts_[CFG_BU_FILE]; }
  const std::string& getComment() const { return texts_[COMMENT]; }

  // The reference-database entry the file belongs to (the first number; 0 when we build one).
  uint64_t getDataBaseEntryId() const;
  void setDataBaseEntryId(uint64_t id);
  uint64_t getBlock() const;
  uint64_t getDataFileSize() const;
  uint64_t getDataSize() const;
  uint64_t getStartTime() const;
  uint64_t getEndTime() const;

  // The label a text prints with ("LG-Mod-Name", "CAN_CANext Ch", ...).
  static const char* fileTextLabel(FileText which);

 private:
  static constexpr size_t kNumberBytes = 48;

  uint64_t number(size_t index) const;

  std::array<uint8_t, kNumberBytes> numbers_{};
  std::array<std::string, FILE_TEXT_COUNT> texts_;
};
