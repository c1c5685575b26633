// The exported functions of the message converter and of the messages it takes. Converters,
// messages and the lists a converter makes belong to the host until it gives them back; the
// library keeps a registry of each (ExportHandles) and refuses any other handle.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "KRNXClientLib/KRNXAccessors.h"
#include "client/ClientLoggerOperations.h"
#include "client/ClientMessageConverter.h"
#include "client/ClientPropertiesRegistry.h"
#include "client/ExportHandles.h"
#include "client/ExportSupport.h"
#include "client/KRNXClient.h"
#include "client/base/IKeyValueList.h"
#include "client/base/IMessageList.h"
#include "conversion/converter/QDTMessageConverter.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageFactory.h"

namespace converterexports {

using ExportSupport::guarded;
using ExportSupport::guardedVoid;
using ExportSupport::kEmpty;
using ExportSupport::logRefused;

// Every converter the exports make is the client's QDTMessageConverter.
std::shared_ptr<QDTMessageConverter> converterOf(const IMessageConverter* converter, const char* method) {
  std::shared_ptr<IMessageConverter> found = ExportHandles::converters().find(converter);
  if (!found) {
    logRefused(method, "Not a live message converter");
    return nullptr;
  }
  return std::static_pointer_cast<QDTMessageConverter>(std::move(found));
}

// Runs body with the converter, or gives failed for a handle that is not a live converter.
template <typename Result, typename Body>
Result withConverter(IMessageConverter* converter, const char* method, Result failed, Body&& body) {
  return guarded(method, failed, [&]() -> Result {
    const std::shared_ptr<QDTMessageConverter> c = converterOf(converter, method);
    return c ? body(*c) : failed;
  });
}

template <typename Body>
void withConverterVoid(IMessageConverter* converter, const char* method, Body&& body) {
  guardedVoid(method, [&] {
    if (const std::shared_ptr<QDTMessageConverter> c = converterOf(converter, method)) body(*c);
  });
}

// Runs body with the converter and a message, which may be null (each operation has its answer
// for that); failed when either handle is refused.
template <typename Result, typename Body>
Result withMessage(IMessageConverter* converter, const MessageBase* message, const char* method, Result failed,
                   Body&& body) {
  return withConverter(converter, method, failed, [&](QDTMessageConverter& c) -> Result {
    if (message == nullptr) return body(c, nullptr);
    const ExportHandles::MessageRef m = ExportHandles::message(message, method);
    return m.message != nullptr ? body(c, m.message) : failed;
  });
}

// Takes a list the converter made into the host's keeping.
IKeyValueList* handOver(IKeyValueList* list) {
  if (list == nullptr) return nullptr;
  // The list ends through its own release, which deletes it.
  return ExportHandles::keyValueLists().add(
      std::shared_ptr<IKeyValueList>(list, [](IKeyValueList* l) { l->release(); }));
}

IMessageList* handOver(IMessageList* list) {
  if (list == nullptr) return nullptr;
  return ExportHandles::messageLists().add(std::shared_ptr<IMessageList>(list));
}

}  // namespace converterexports

extern "C" {

// ---- lifetime

IMessageConverter* getMessageConverter(void) {
  return converterexports::guarded(
      "getMessageConverter", static_cast<IMessageConverter*>(nullptr), []() -> IMessageConverter* {
        return ExportHandles::converters().add(std::shared_ptr<IMessageConverter>(newClientMessageConverter()));
      });
}

void releaseMessageConverter(IMessageConverter* converter) {
  converterexports::guardedVoid("releaseMessageConverter", [&] {
    if (converter == nullptr) return;
    // Destroyed (its files closed) here, or when the last call still working on it returns.
    if (!ExportHandles::converters().take(converter))
      converterexports::logRefused("releaseMessageConverter", "Not a live message converter: nothing released");
  });
}

MessageBase* getQDLibMsgBase(const uint8_t* record, int length) {
  return converterexports::guarded("getQDLibMsgBase", static_cast<MessageBase*>(nullptr), [&]() -> MessageBase* {
    if (record == nullptr) return nullptr;
    if (length < 0) {
      converterexports::logRefused("getQDLibMsgBase", "Negative record length " + std::to_string(length));
      return nullptr;
    }
    std::unique_ptr<MessageBase> message = createMessage(record, static_cast<size_t>(length));
    if (!message) return nullptr;
    return ExportHandles::messages().add(std::shared_ptr<MessageBase>(std::move(message)));
  });
}

void releaseQDLibMsgBase(MessageBase* message) {
  converterexports::guardedVoid("releaseQDLibMsgBase", [&] {
    if (message == nullptr) return;
    // A message of a list is the list's: it is not found here and stays.
    if (!ExportHandles::messages().take(message))
      converterexports::logRefused("releaseQDLibMsgBase", "Not a message made by getQDLibMsgBase: nothing released");
  });
}

int getQDLibMsgRawDataSize(const MessageBase* message) {
  return converterexports::guarded("getQDLibMsgRawDataSize", 0, [&]() -> int {
    const ExportHandles::MessageRef m = ExportHandles::message(message, "getQDLibMsgRawDataSize");
    // The length word counts the bytes after it.
    return m.message != nullptr ? static_cast<int>(m.message->getLength() + 2) : 0;
  });
}

const uint8_t* createQDLibMsgByteArray(MessageBase* message) {
  return converterexports::guarded(
      "createQDLibMsgByteArray", static_cast<const uint8_t*>(nullptr), [&]() -> const uint8_t* {
        const ExportHandles::MessageRef m = ExportHandles::message(message, "createQDLibMsgByteArray");
        if (m.message == nullptr) return nullptr;
        // A message that cannot be a record (too long for its length word) leaves its buffer as
        // it was: no pointer then, rather than one to bytes that are not this record.
        if (m.message->updateByteArray(false, false) == 0 || m.message->getByteArray().empty()) {
          converterexports::logRefused("createQDLibMsgByteArray", "The message cannot be written as a record");
          return nullptr;
        }
        return m.message->getByteArray().data();
      });
}

// ---- configuration of a converter

void setTimeZoneToConverter(IMessageConverter* converter, const char* timeZone) {
  converterexports::withConverterVoid(converter, "setTimeZoneToConverter",
                                      [&](QDTMessageConverter& c) { c.setTimeZone(timeZone); });
}

void setMeasurementStart(IMessageConverter* converter, uint64_t timeStamp) {
  converterexports::withConverterVoid(converter, "setMeasurementStart",
                                      [&](QDTMessageConverter& c) { c.setMeasurementStart(timeStamp); });
}

void setClientPropertiesToConverter(IMessageConverter* converter, const IClientProperties* properties) {
  converterexports::withConverterVoid(converter, "setClientPropertiesToConverter", [&](QDTMessageConverter& c) {
    if (properties == nullptr || !ClientPropertiesRegistry::holds(properties)) {
      converterexports::logRefused("setClientPropertiesToConverter", "Not a live settings object: nothing copied");
      return;
    }
    c.setClientProperties(properties);
  });
}

void setQdtVersion(IMessageConverter* converter, const uint8_t* version) {
  converterexports::withConverterVoid(converter, "setQdtVersion",
                                      [&](QDTMessageConverter& c) { c.setQdtVersion(version); });
}

void gatherConversionInformationFromClient(IMessageConverter* converter, IKRNXFunctions* client) {
  converterexports::guardedVoid("gatherConversionInformationFromClient", [&] {
    if (client == nullptr || converter == nullptr) return;
    KRNXClient* c = ExportSupport::clientOf(client, "gatherConversionInformationFromClient");
    const std::shared_ptr<QDTMessageConverter> target =
        converterexports::converterOf(converter, "gatherConversionInformationFromClient");
    if (c == nullptr || !target) return;
    target->addEcuByteOrders(c->loggerOperations().gatherEcuByteOrders());
  });
}

// ---- one message

const char* convertMessage(IMessageConverter* converter, const MessageBase* message, const char* format) {
  return converterexports::withMessage(
      converter, message, "convertMessage", converterexports::kEmpty,
      [&](QDTMessageConverter& c, const MessageBase* m) { return c.convertMessage(m, format); });
}

IKeyValueList* columnizeMessage(IMessageConverter* converter, const MessageBase* message) {
  return converterexports::withMessage(
      converter, message, "columnizeMessage", static_cast<IKeyValueList*>(nullptr),
      [&](QDTMessageConverter& c, const MessageBase* m) { return converterexports::handOver(c.columnizeMessage(m)); });
}

IMessageList* tokenizeMessage(IMessageConverter* converter, const MessageBase* message) {
  return converterexports::withMessage(
      converter, message, "tokenizeMessage", static_cast<IMessageList*>(nullptr),
      [&](QDTMessageConverter& c, const MessageBase* m) { return converterexports::handOver(c.tokenizeMessage(m)); });
}

uint64_t getMsgTimeStamp(IMessageConverter* converter, const MessageBase* message) {
  return converterexports::withMessage(
      converter, message, "getMsgTimeStamp", uint64_t{0},
      [&](QDTMessageConverter& c, const MessageBase* m) { return c.getMsgTimeStamp(m); });
}

int64_t getSourceChannelID(IMessageConverter* converter, const MessageBase* message) {
  return converterexports::withMessage(
      converter, message, "getSourceChannelID", int64_t{0},
      [&](QDTMessageConverter& c, const MessageBase* m) { return c.getSourceChannelID(m); });
}

// ---- the converter's BLF and extended trace files

void openBLFFile(IMessageConverter* converter, const char* path) {
  converterexports::withConverterVoid(converter, "openBLFFile", [&](QDTMessageConverter& c) { c.openBLFFile(path); });
}

void convertMessageToBLF(IMessageConverter* converter, const MessageBase* message) {
  converterexports::withMessage(converter, message, "convertMessageToBLF", 0,
                                [&](QDTMessageConverter& c, const MessageBase* m) {
                                  c.convertMessageToBLF(m);
                                  return 0;
                                });
}

int64_t getBLFFileSize(IMessageConverter* converter) {
  return converterexports::withConverter(converter, "getBLFFileSize", int64_t{0},
                                         [](QDTMessageConverter& c) { return c.getBLFFileSize(); });
}

void closeBLFFile(IMessageConverter* converter) {
  converterexports::withConverterVoid(converter, "closeBLFFile", [](QDTMessageConverter& c) { c.closeBLFFile(); });
}

void openXQDTFile(IMessageConverter* converter, const char* path) {
  converterexports::withConverterVoid(converter, "openXQDTFile", [&](QDTMessageConverter& c) { c.openXQDTFile(path); });
}

void convertMessageToXQDT(IMessageConverter* converter, const MessageBase* message) {
  converterexports::withMessage(converter, message, "convertMessageToXQDT", 0,
                                [&](QDTMessageConverter& c, const MessageBase* m) {
                                  c.convertMessageToXQDT(m);
                                  return 0;
                                });
}

int64_t getXQDTFileSize(IMessageConverter* converter) {
  return converterexports::withConverter(converter, "getXQDTFileSize", int64_t{0},
                                         [](QDTMessageConverter& c) { return c.getXQDTFileSize(); });
}

void closeXQDTFile(IMessageConverter* converter) {
  converterexports::withConverterVoid(converter, "closeXQDTFile", [](QDTMessageConverter& c) { c.closeXQDTFile(); });
}

}  // extern "C"
