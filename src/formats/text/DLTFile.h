#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/LogInstance.h"
#include "conversion/base/FormatInfo.h"
#include "conversion/base/TraceFileBase.h"

class MessageBase;
class SerialDataTraceMessage;
class EthernetTraceMessage;

// DLT_VRN: the DLT messages that serial and Ethernet channels carried, in the DLT storage file
// layout. The file has no header; it is a sequence of entries, each a 16-byte storage header and
// one DLT message as it came over the wire:
//
//   0  4  "DLT" 0x01
//   4  4  seconds since 1970 (UTC), little-endian; 0 for a message without time
//   8  4  microseconds of that second, little-endian; 0 for a message without time
//  12  4  ECU id of the record the message came from ("UNKN" when it is not 4 bytes)
//  16  n  the message: standard header (big-endian LEN at offset 2 counts the whole message),
//         optional ECU id, session id, time stamp, extended header, payload
//
// A reader finds each entry by the LEN of the one before, so only messages whose LEN equals
// the bytes written and covers the headers their header type announces are written; anything
// else would make a reader lose every later entry. Messages that cannot be written so go to
// the listeners as invalid (the record that brought them).
//
// Records hold any piece of a channel's byte stream. On a serial line each message follows the
// serial header "DLS" 0x01; on Ethernet messages follow each other without framing. The writer
// reassembles the messages per channel; a message gets the time stamp and ECU id of the record
// that brought its first bytes. Messages are written in the order they were completed, held
// back while an older message of some channel is still incomplete, unless the held-back
// messages grow beyond kQueueLimitBytes: then they go out without waiting, so that a channel
// that stops in the middle of a message cannot hold a whole conversion in memory.
//
// close (also at a split) resolves what is incomplete: a serial message that is complete but
// for a possible header at its end is written; a begun serial message and an Ethernet message
// not yet complete are reported as invalid (as a record of their bytes) and not written. The
// rest of such an Ethernet message, when it arrives, is passed over, so that the channel's
// messages in the next file are cut where they begin. Markers are not written; each is
// reported to the listeners, also before the first entry.
//
// Threads: none of its own; one conversion thread calls it.
class DLTFile : public TraceFileBase, public LogInstance {
 public:
  // One DLT message being assembled or waiting to be written.
  struct DLTMessage {
    uint64_t timeStamp = 0;  // UTC µs, of the record that brought its first bytes
    std::string ecuId;
    std::string data;             // from the first byte of the standard header on
    uint16_t expectedLength = 0;  // the LEN of the standard header; 0 while not known
    bool complete = false;
    // Ethernet: the record ID its first bytes came with, for the report of an unfinished one.
    uint16_t recordId = 0;

    bool isComplete() const { return data.size() >= expectedLength; }
  };

  // Held-back complete messages beyond this many bytes are written without waiting.
  static constexpr size_t kQueueLimitBytes = 8 * 1024 * 1024;

  // The description of the format, filled on first use.
  static const FormatInfo& formatDescription();

  // Log lines carry the parent's instance names; none without a parent.
  explicit DLTFile(const LogInstance* parent = nullptr);

  void write(const MessageBase& message) override;
  bool close() override;
  // The bytes of the entries let out so far: entries that still wait are not counted.
  uint64_t getFileSize() const override;

  // Writes one entry. False, and nothing written, when the time stamp's seconds do not fit the
  // 32-bit field. An ECU id that is not 4 bytes is logged and written as "UNKN".
  bool writeToOutfile(const DLTMessage& message);
  // The LEN of the standard header at the start of the bytes; 0 (and an error line in the
  // log) when there are fewer than 4.
  uint16_t getDLTMessageLengthFromDLTPayload(std::string_view bytes) const;
  // Whether the bytes end with "D", "DL" or "DLS" (tested in that order); the match is stored
  // in match when given.
  static bool endsWithPartialSerialHeader(std::string_view bytes, std::string* match = nullptr);
  // Whether a reader can find the message's end and headers: at least 4 bytes, a LEN equal to
  // the size and no smaller than the headers the header type announces.
  static bool isFramedMessage(std::string_view data);

 private:
  using ChannelKey = uint16_t;

  void addSerialRecord(const SerialDataTraceMessage& record);
  void addEthernetRecord(const EthernetTraceMessage& record);
  // A complete message cut from record: written at once when nothing waits before it, else
  // queued; refused (the record reported once) when it cannot be written as it is.
  void completeMessage(uint64_t timeStamp, const std::string& ecuId, std::string_view data, const MessageBase& record);
  // A framed message that waits for an older incomplete one.
  void queueEntry(uint64_t timeStamp, const std::string& ecuId, std::string_view data, size_t readable = 0);
  void flushCompleteMessages();
  // readable: how many bytes from data's first can be read (data's own at least; 0: those).
  void writeEntry(uint64_t timeStamp, const std::string& ecuId, std::string_view data, size_t readable = 0);
  // The 16 bytes of an entry's storage header.
  void putStorageHeader(char* header, uint64_t timeStamp, const std::string& ecuId);
  // The ECU id field of an ECU id that is not 4 bytes, logged.
  void putUnknownEcuId(char* field, const std::string& ecuId);
  // The first and last time stamps written move on to an entry's.
  void noteWritten(uint64_t timeStamp);
  // The oldest time stamp among pending messages that hold bytes; the largest value if none.
  uint64_t oldestPendingTime() const;
  // At close: what a pending entry still holds is finished or reported.
  void resolvePending(ChannelKey key, DLTMessage& pending);
  void reportOnce(const MessageBase& record);

  // Complete messages waiting in the queue, one after the other and of one time stamp. Their
  // entries are in the output already, in their place: the queue lets messages out only in the
  // order they were completed, so waiting changes when an entry counts as written (the file
  // size, the time stamps), never where it lies.
  struct QueuedMessages {
    uint64_t timeStamp;
    size_t count;  // messages
    size_t bytes;  // their bytes, storage headers not counted
  };

  // Per channel the bytes that are not yet a whole message; an entry without bytes holds
  // nothing. A few channels at most: a list in key order, which the look-up for the oldest
  // pending message, made for every message, walks faster than a tree.
  std::vector<std::pair<ChannelKey, DLTMessage>> pendingMessages_;
  // The channel's entry, made empty when it has none; valid until the next entry is made.
  DLTMessage& pendingFor(ChannelKey key);
  // Complete messages in the order they were completed, written from queueHead_ on; the size of
  // each from queuedSizesHead_ on, for the messages let out one by one beyond the limit.
  std::vector<QueuedMessages> queue_;
  size_t queueHead_ = 0;
  std::vector<uint16_t> queuedSizes_;
  size_t queuedSizesHead_ = 0;
  size_t queuedBytes_ = 0;  // bytes of the messages still waiting
  uint64_t heldBytes_ = 0;  // bytes of their entries in the output
  // Reused buffers: a serial channel's held bytes followed by a record's, and an Ethernet
  // message completed across records.
  std::string joined_;
  std::string completed_;
  // Per Ethernet channel: bytes still to come of a message that a close could not finish.
  std::map<ChannelKey, uint32_t> bytesToPassOver_;
  // The record of the current write call was reported already.
  const MessageBase* reported_ = nullptr;
};
