#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <string>
#include <string_view>

#include "conversion/base/FormatInfo.h"
#include "conversion/base/ISerialChannelLimitedWriter.h"
#include "conversion/base/TraceFileBase.h"

class Channel;
class MessageBase;

// The VE-Rer log (GNLOG): one byte stream that interleaves the raw bytes of up to two serial
// channels and up to three Ethernet channels (received and sent frames apart) with a stream of
// comments. Every source has a one-character stream code; the two bytes 0xE6 <code> switch the
// stream that the following bytes belong to, and a byte 0xE6 of any stream is written as 0xE6
// 0xE6, so a reader never takes content for a switch.
//
//   stream  source
//   '1'     comments: the header, a time line per second, marks, logger system texts
//   '2' '6' the first and second serial channel registered
//   '0' 'a' 'c'  received frames of the first, second and third Ethernet channel registered
//   '3' 'A' 'C'  sent frames of the same channels
//   0x00    a channel that was never registered
//
// A file starts with its first message of any kind, a marker included:
//
//   E6 '1' "<FERROWYN Data Logger, Version >\n<Tavrelo, Version 5.0.4.10>\n"
//          "<hostname, ferrowyn>\n<logfile created>"
//          "\n~<<<time DD.MM.YYYY hh:mm:ss>\n"          (local time in the conversion's zone)
//   E6 '2' <serial bytes> ...
//   E6 '1' "\n~<<<time ...>\n" E6 '0' <frame bytes> ... (a new second: a new time line)
//   E6 '1' "<mark count=\"7\">"                          (no line end)
//   E6 '1' "2021-03-05 14:07:09.042199  [FERROWYN device] SYSTEM MSG  | [INFO] text\n"
//
// and ends with the last byte written; there is no trailer. A comment entry stays on its line:
// line ends inside a recorded text are shown as ".".
//
// The channel codes are handed out by registerChannel, in registration order, before the first
// message; they stay for the writer's life, over splits. Every file of a split starts with its
// own header. The file's name part after "_GNLog." is the two-digit year of its first message
// (year - 2000) and "aa", which the writer sets in its own description when the file starts.
// No message is reported as invalid; other message IDs are dropped.
class GNLogFile : public TraceFileBase, public ostrelin::ISerialChannelLimitedWriter {
 public:
  static constexpr uint8_t kEscape = 0xE6;
  static constexpr char kCommentStream = '1';
  static constexpr size_t kMaxSerialChannels = 2;
  static constexpr size_t kMaxEthernetChannels = 3;

  // The description of the format, filled on first use; its extension carries the year in
  // which that happened.
  static const FormatInfo& formatDescription();
  // "_GNLog.", year - 2000 in decimal, "aa".
  static std::string extensionForYear(int year);

  GNLogFile();

  void write(const MessageBase& message) override;

  // Gives a serial or Ethernet channel the next free code of its kind. False, and no code
  // given, once two serial or three Ethernet codes were handed out; other channels: true, no
  // effect. Registering one index twice gives it a further code, which counts as one more.
  bool registerChannel(const Channel& channel) override;

  // Room for a time line.
  static constexpr size_t kTimeLineCapacity = 64;
  // "\n~<<<time DD.MM.YYYY hh:mm:ss>\n" for the second (UTC) in the writer's zone, written to
  // text (kTimeLineCapacity); its size.
  size_t timeLineText(uint32_t second, char* text);

 private:
  // Stream code by channel index; 0: none. A table, as it is looked up for every record.
  using CodeMap = std::array<uint8_t, 256>;

  // The code of a channel; a channel never registered gets the entry 0.

  void startFile(const MessageBase& message);
  void timeLineCheck(uint64_t timeStamp);
  void selectStream(uint8_t code);
  // Bytes of the current stream, each 0xE6 doubled.
  void writeEscaped(const uint8_t* data, size_t size);
  void writeEscaped(std::string_view text) {
    writeEscaped(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  // One comment entry and its line end, kept on one line.
  void writeEntry(std::string text);
  void writeSystemEntry(const MessageBase& message);

  uint32_t lastTimeLineSecond_ = 0;
  uint32_t currentSecond_ = 0;
  uint8_t currentStream_ = 0;
  CodeMap serialCodes_{};
  CodeMap ethernetRxCodes_{};
  CodeMap ethernetTxCodes_{};
  size_t serialCodesGiven_ = 0;
  size_t ethernetCodesGiven_ = 0;
};
