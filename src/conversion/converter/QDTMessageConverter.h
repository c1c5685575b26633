#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "client/base/IMessageConverter.h"
#include "client/settings/ClientPropertiesWrapper.h"
#include "common/Mutex.h"
#include "conversion/converter/ConverterWriters.h"
#include "conversion/text/MessageTextFormatter.h"

// The message converter that hosts create through the exported converter functions (see
// IMessageConverter). It owns its settings, its own text formatter and the writers handed to it.
//
// Every operation but tokenizeMessage runs under the converter's lock, so a column pass never
// sees half-changed settings and two threads may share one converter; tokenizeMessage touches
// only the message it is given and the list it makes. Different converters share only the
// column file's once-per-process flag and the read-only tables of the column pass.
//
// The first converter of a process writes the default table-column file (StreamingTableColumns.h).
// Its destructor closes the BLF and XQDT files still open, so that they are complete on disk.
class QDTMessageConverter : public IMessageConverter {
 public:
  // Without writers: BLF and XQDT operations do nothing, "CANOE" gives an empty text.
  QDTMessageConverter();
  explicit QDTMessageConverter(ConverterWriters writers);
  QDTMessageConverter(const QDTMessageConverter&) = delete;
  QDTMessageConverter& operator=(const QDTMessageConverter&) = delete;
  ~QDTMessageConverter() override;

  void setTimeZone(const char* timeZone) override;
  void setMeasurementStart(uint64_t timeStamp) override;
  void setClientProperties(const IClientProperties* properties) override;
  IKeyValueList* columnizeMessage(const MessageBase* message) override;
  const char* convertMessage(const MessageBase* message, const char* format) override;

  void convertMessageToBLF(const MessageBase* message) override;
  void openBLFFile(const char* path) override;
  int64_t getBLFFileSize() override;
  void closeBLFFile() override;

  void convertMessageToXQDT(const MessageBase* message) override;
  void openXQDTFile(const char* path) override;
  int64_t getXQDTFileSize() override;
  void closeXQDTFile() override;
  void setQdtVersion(const uint8_t* version) override;

  int64_t getSourceChannelID(const MessageBase* message) override;
  uint64_t getMsgTimeStamp(const MessageBase* message) override;
  IMessageList* tokenizeMessage(const MessageBase* message) override;

  // ECU byte orders by ECU (channel) number, true for least significant byte first, taken into
  // the text rendering; an ECU the converter knows already keeps its order.
  void addEcuByteOrders(const std::map<uint8_t, bool>& orders);

 private:
  ClientPropertiesWrapper settings_;
  Mutex lock_;
  std::unique_ptr<ostrelin::IAscConversionFile> asc_;
  MessageTextFormatter formatter_;
  std::unique_ptr<ostrelin::IConversionFile> blf_;
  std::unique_ptr<ostrelin::IConversionFile> xqdt_;
  // The text of the last convertMessage, which the host reads through the returned pointer.
  std::string convertedText_;
  // A POSIX time-zone rule; empty means UTC.
  std::string timeZone_;
  int64_t lastSourceChannel_ = 0;
  uint64_t lastTimeStamp_ = 0;
  // Reused from line to line.
  TextLine line_;
};
