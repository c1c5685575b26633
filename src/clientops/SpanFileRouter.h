#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientops/OutputFileWriter.h"
#include "conversion/sets/ConversionSpan.h"
#include "messages/core/MessageBase.h"
#include "messages/core/MessageIds.h"

class TraceFileManager;

// The conversion's routing of each message to the writers of the time spans that hold it.
//
// For span i (start and end in µs UTC, both inclusive) a message before the start passes it by;
// a message after the end closes the span's writers once (closed[i]); a message inside is
// written to the span's writers, after the files have been split when midnight splitting is on
// and the message reached nextSplit[i], or when the message is a time jump. Overlapping spans
// each get the message, in span order. Analog messages are written one sample at a time.
//
// A split ends every open writer of the conversion in a finished part and starts a new one;
// nextSplit[i] then becomes the start of the local day after the message's, in the logger's
// time zone (the host's when it is unknown), so that splits fall on real local midnights also
// on days of 23 or 25 hours.
//
// A write or split that fails throws QdSimpleException with the client's last error text; the
// spans after it are not visited. The state vectors belong to the conversion and have one entry
// per span. One thread: the converting one.
//
// Inline, so that the converting loop keeps its registers across the routing of a message: a
// message inside its span and before the next split goes straight to its writers; closing a
// span, a split, markers, time jumps and analog messages leave for calls of their own. A
// conversion of one span, the usual one, checks only that span's bounds and next split.
class SpanFileRouter {
 public:
  SpanFileRouter(OutputFileWriter& writer, OutputFilesHost& host) : writer_(writer), host_(host) {}

  void writeMessageToSpanFiles(const MessageBase& message, const std::vector<ConversionSpan>& spans,
                               TraceFileManager& manager, std::vector<bool>& closed,
                               std::vector<uint64_t>& nextSplit, const std::string& timeZone) {
    const uint16_t id = message.getMessageId();
    // Markers, analog messages and time jumps take the long way; every other message is routed
    // here with nothing of it but its time, and nothing of a span but its bounds and next split.
    // One test of the bits those three IDs have (0x00, 0x12, 0x82) sorts out nearly every other.
    if ((id & ~kApartBits) == 0) [[unlikely]] {
      if (id == MSGID_MARKER || id == MSGID_ANALOG || id == MSGID_TIMEJUMP)
        return writeEachSpan(message, spans, manager, closed, nextSplit, timeZone);
    }
    const uint64_t t = message.getTimeStamp();
    // One span, as a conversion of one selection has: its index is known, so is the table the
    // writers are looked up in.
    if (spans.size() == 1) [[likely]] {
      const ConversionSpan& span = spans.front();
      if (t < span.start) return;
      // Past midnight with splitting off, every message asks the setting, as the loop does.
      if (t > span.end || (t >= nextSplit.front() && host_.isMidnightSplittingActive())) [[unlikely]]
        return writeEachSpan(message, spans, manager, closed, nextSplit, timeZone);
      if (!writer_.writePlainMessage(manager, 0, message)) [[unlikely]] fail();
      return;
    }
    // The spans stay as they are while a message is routed.
    const ConversionSpan* span = spans.data();
    const ConversionSpan* const last = span + spans.size();
    uint64_t* split = nextSplit.data();
    for (int32_t i = 0; span != last; ++span, ++split, ++i) {
      if (t < span->start) continue;
      if (t > span->end) [[unlikely]] {
        if (!closed[static_cast<size_t>(i)]) closeSpan(static_cast<size_t>(i), manager, closed);
        continue;
      }
      if (t >= *split) [[unlikely]] splitAtMidnight(t, manager, *split, timeZone);
      if (!writer_.writePlainMessage(manager, i, message)) [[unlikely]] fail();
    }
  }

  // The first instant (µs UTC, whole seconds) of the local day after the day of t, in the POSIX
  // time zone; empty or "n/a" means the host's zone.
  static uint64_t getNextLocalMidnight(uint64_t t, const std::string& timeZone);

 private:
  static constexpr uint16_t kApartBits = MSGID_MARKER | MSGID_ANALOG | MSGID_TIMEJUMP;

  [[noreturn, gnu::cold]] void fail();
  // The first message after span i's end: its writers are closed, once.
  [[gnu::cold]] void closeSpan(size_t i, TraceFileManager& manager, std::vector<bool>& closed);
  // Every writer of the conversion into a finished part; nextSplit becomes the next midnight
  // after t.
  [[gnu::cold]] void split(uint64_t t, TraceFileManager& manager, uint64_t& nextSplit, const std::string& timeZone);
  // A message at or after the span's next split: a split when midnight splitting is on.
  [[gnu::cold]] void splitAtMidnight(uint64_t t, TraceFileManager& manager, uint64_t& nextSplit,
                                     const std::string& timeZone);
  // The message through every span with every check: markers, analog messages, time jumps, and
  // a single span's message after its end or at its next split.
  [[gnu::cold]] void writeEachSpan(const MessageBase& message, const std::vector<ConversionSpan>& spans,
                                   TraceFileManager& manager, std::vector<bool>& closed,
                                   std::vector<uint64_t>& nextSplit, const std::string& timeZone);

  OutputFileWriter& writer_;
  OutputFilesHost& host_;
};
