#include "conversion/converter/QDTMessageConverter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "client/base/KeyValueList.h"
#include "client/base/MessageList.h"
#include "conversion/converter/StreamingTableColumns.h"
#include "conversion/text/MessageColumnFormatter.h"
#include "messages/can/CANTraceMessageBase.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"
#include "messages/ethernet/EthernetTraceMessage.h"
#include "messages/ethernet/MIITraceMessage.h"
#include "messages/ethernet/PduDataMessage.h"
#include "messages/flexray/FlexRayExtTraceMessage.h"

namespace messageconverter {

// Cuts the PDUs of a message of the class the factory makes for its ID; a message object of
// another class under that ID (made by hand, not decoded) carries no frame to cut.
template <class M, bool (*Extract)(const M&, PduMessageList&)>
void cutPdus(const MessageBase& message, PduMessageList& out) {
  if (const auto* frame = dynamic_cast<const M*>(&message)) Extract(*frame, out);
}

void cutPdusOf(const MessageBase& message, PduMessageList& out) {
  switch (message.getMessageId()) {
    case MSGID_ETHERNET_RX:
    case MSGID_ETHERNET_TX:
      cutPdus<EthernetTraceMessage, &extractPdusFromEthernet>(message, out);
      break;
    case MSGID_CAN_EXT:
      cutPdus<CANTraceMessageBase, &extractPdusFromCan>(message, out);
      break;
    case MSGID_MII:
      cutPdus<MIITraceMessage, &extractPdusFromMii>(message, out);
      break;
    case MSGID_FLEXRAY_EXT:
      cutPdus<FlexRayExtTraceMessage, &extractPdusFromFlexRay>(message, out);
      break;
    default:
      break;
  }
}

}  // namespace messageconverter

QDTMessageConverter::QDTMessageConverter() : QDTMessageConverter(ConverterWriters{}) {}

QDTMessageConverter::QDTMessageConverter(ConverterWriters writers)
    : asc_(std::move(writers.asc)), blf_(std::move(writers.blf)), xqdt_(std::move(writers.xqdt)) {
  const MutexLocker locker(lock_);
  streamingtablecolumns::writeOncePerProcess();
}

QDTMessageConverter::~QDTMessageConverter() {
  // A writer destroyed while open would throw its file away; a host that releases the converter
  // keeps what it wrote. Writers that are not open answer close with false and nothing else.
  if (blf_) blf_->close();
  if (xqdt_) xqdt_->close();
}

void QDTMessageConverter::setTimeZone(const char* timeZone) {
  const MutexLocker locker(lock_);
  timeZone_ = timeZone != nullptr ? timeZone : "";
  formatter_.setFormatterTimeZone(timeZone_);
  if (asc_) asc_->setTimeZone(timeZone_);
  if (blf_) blf_->setTimeZone(timeZone_);
  if (xqdt_) xqdt_->setTimeZone(timeZone_);
}

void QDTMessageConverter::setMeasurementStart(uint64_t timeStamp) {
  const MutexLocker locker(lock_);
  // XQDT files keep their own times: only the writers that count from the start are told.
  if (asc_) asc_->setTimeSpan(timeStamp, timeStamp);
  if (blf_) blf_->setTimeSpan(timeStamp, timeStamp);
}

void QDTMessageConverter::setClientProperties(const IClientProperties* properties) {
  // Only settings objects of the library carry everything that is copied; anything else a host
  // passes is left alone rather than read as one.
  const auto* wrapper = dynamic_cast<const ClientPropertiesWrapper*>(properties);
  if (wrapper == nullptr) return;
  const MutexLocker locker(lock_);
  settings_ = *wrapper;
  ostrelin::IPseudoCanSettingsTarget* targets[] = {asc_.get(), dynamic_cast<ostrelin::IPseudoCanSettingsTarget*>(blf_.get())};
  for (ostrelin::IPseudoCanSettingsTarget* target : targets) {
    if (target == nullptr) continue;
    target->setAnalogToCanPseudoSettings(settings_.getAnalogToCANPseudoSettings());
    target->setCanPseudoMsgSettings(settings_.getCANPseudoMsgSettings());
  }
}

IKeyValueList* QDTMessageConverter::columnizeMessage(const MessageBase* message) {
  const MutexLocker locker(lock_);
  if (message == nullptr) return nullptr;
  // The host owns the list from here and ends it with its release.
  return MessageColumnFormatter::columnize(*message, timeZone_).release();
}

const char* QDTMessageConverter::convertMessage(const MessageBase* message, const char* format) {
  const MutexLocker locker(lock_);
  convertedText_.clear();
  if (message == nullptr) return convertedText_.c_str();
  if (format != nullptr && std::strcmp(format, "CANOE") == 0) {
    if (asc_) convertedText_ = asc_->buildLine(*message);
  } else {
    line_.clear();
    formatter_.format(*message, line_);
    convertedText_.assign(line_.data(), line_.size());
  }
  return convertedText_.c_str();
}

void QDTMessageConverter::convertMessageToBLF(const MessageBase* message) {
  const MutexLocker locker(lock_);
  if (message != nullptr && blf_) blf_->write(*message);
}

void QDTMessageConverter::openBLFFile(const char* path) {
  const MutexLocker locker(lock_);
  // Whether it opened shows in the writer's later behaviour and file size.
  if (path != nullptr && blf_) blf_->open(path);
}

int64_t QDTMessageConverter::getBLFFileSize() {
  const MutexLocker locker(lock_);
  return blf_ ? static_cast<int64_t>(blf_->getFileSize()) : 0;
}

void QDTMessageConverter::closeBLFFile() {
  const MutexLocker locker(lock_);
  if (blf_) blf_->close();
}

void QDTMessageConverter::convertMessageToXQDT(const MessageBase* message) {
  const MutexLocker locker(lock_);
  if (message != nullptr && xqdt_) xqdt_->write(*message);
}

void QDTMessageConverter::openXQDTFile(const char* path) {
  const MutexLocker locker(lock_);
  if (path != nullptr && xqdt_) xqdt_->open(path);
}

int64_t QDTMessageConverter::getXQDTFileSize() {
  const MutexLocker locker(lock_);
  return xqdt_ ? static_cast<int64_t>(xqdt_->getFileSize()) : 0;
}

void QDTMessageConverter::closeXQDTFile() {
  const MutexLocker locker(lock_);
  if (xqdt_) xqdt_->close();
}

void QDTMessageConverter::setQdtVersion(const uint8_t* version) {
  const MutexLocker locker(lock_);
  auto* target = dynamic_cast<ostrelin::IHeaderVersionTarget*>(xqdt_.get());
  if (version == nullptr || target == nullptr) return;
  std::array<uint8_t, 4> bytes{};
  std::copy_n(version, bytes.size(), bytes.begin());
  target->setHeaderVersion(bytes);
}

int64_t QDTMessageConverter::getSourceChannelID(const MessageBase* message) {
  const MutexLocker locker(lock_);
  lastSourceChannel_ = message != nullptr ? message->getChannelKey() : 0;
  return lastSourceChannel_;
}

uint64_t QDTMessageConverter::getMsgTimeStamp(const MessageBase* message) {
  const MutexLocker locker(lock_);
  lastTimeStamp_ = message != nullptr ? message->getTimeStamp() : 0;
  return lastTimeStamp_;
}

IMessageList* QDTMessageConverter::tokenizeMessage(const MessageBase* message) {
  // No lock: only the message and the new list are touched.
  auto list = std::make_unique<MessageList>();
  if (message == nullptr) return list.release();
  PduMessageList pdus;
  messageconverter::cutPdusOf(*message, pdus);
  for (auto& pdu : pdus) {
    // The host reads each PDU's raw record through its byte image.
    pdu->updateByteArray(false, false);
    list->add(std::move(pdu));
  }
  return list.release();
}

void QDTMessageConverter::addEcuByteOrders(const std::map<uint8_t, bool>& orders) {
  const MutexLocker locker(lock_);
  for (const auto& [ecu, intel] : orders) formatter_.xcpIntelByteOrder().emplace(ecu, intel ? 1 : 0);
}
