#pragma once

#include <cstdint>

class IClientProperties;
class IKeyValueList;
class IMessageList;
class MessageBase;

// A message converter as hosts see it: turns single decoded trace messages into named columns,
// into one text line, into the PDUs a frame carries, or into a BLF or XQDT file that it keeps
// open. Every operation may be called from any thread; the converter serialises them. The order
// of the virtual operations is the order hosts compiled against, so it never changes.
//
// A null message never fails: no columns, an empty text, nothing written, 0 for channel and time
// stamp, an empty message list.
class IMessageConverter {
 public:
  // A POSIX time-zone rule for every later time column, text line, ASC line and written file;
  // empty (or null) means UTC.
  virtual void setTimeZone(const char* timeZone) = 0;
  // The measurement start (microseconds since 1970 UTC) that ASC lines and BLF files count their
  // times from. XQDT output is not affected.
  virtual void setMeasurementStart(uint64_t timeStamp) = 0;
  // Copies the settings; only objects the library made (ClientPropertiesWrapper) are taken.
  virtual void setClientProperties(const IClientProperties* properties) = 0;
  // The message's columns, owned by the caller until it releases them; null when the message's
  // kind is not shown as columns.
  virtual IKeyValueList* columnizeMessage(const MessageBase* message) = 0;
  // The ASC line for the format "CANOE" (exactly so written), else the text line. The text is
  // never null and stays valid until the next convertMessage or the converter's release.
  virtual const char* convertMessage(const MessageBase* message, const char* format) = 0;

  virtual void convertMessageToBLF(const MessageBase* message) = 0;
  virtual void openBLFFile(const char* path) = 0;
  virtual int64_t getBLFFileSize() = 0;
  virtual void closeBLFFile() = 0;

  virtual void convertMessageToXQDT(const MessageBase* message) = 0;
  virtual void openXQDTFile(const char* path) = 0;
  virtual int64_t getXQDTFileSize() = 0;
  virtual void closeXQDTFile() = 0;
  // The four version bytes of the XQDT file header, copied unchanged.
  virtual void setQdtVersion(const uint8_t* version) = 0;

  // The message's channel key (bus type × 256 + channel, mainboard number in the upper 32 bits;
  // -1 for a message without a channel).
  virtual int64_t getSourceChannelID(const MessageBase* message) = 0;
  // The message's time stamp in microseconds since 1970 UTC.
  virtual uint64_t getMsgTimeStamp(const MessageBase* message) = 0;
  // The PDUs the frame carries, each with its record bytes made, in a list the caller owns.
  virtual IMessageList* tokenizeMessage(const MessageBase* message) = 0;

  virtual ~IMessageConverter() = default;
};
