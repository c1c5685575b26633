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
// span, a split and analog messages leave for calls of their own.
class SpanFileRouter {
 public:
  SpanFileRouter(OutputFileWriter& writer, OutputFilesHost& host) : writer_(writer), host_(host) {}

  void writeMessageToSpanFiles(const MessageBase& message, const std::vector<ConversionSpan>& spans,
                               TraceFileManager& manager, std::vector<bool>& closed,
                               std::vector<uint64_t>& nextSplit, const std::string& timeZone) {
    const uint64_t t = message.getTimeStamp();
    const uint16_t id = message.getMessageId();
    // The spans stay as they are while a message is routed.
    const ConversionSpan* const first = spans.data();
    const size_t count = spans.size();
    for (size_t i = 0; i < count; ++i) {
      const ConversionSpan& span = first[i];
      if (t < span.start) continue;
      if (t > span.end) {
        if (!closed[i]) closeSpan(i, manager, closed);
        continue;
      }
      if ((t >= nextSplit[i] && host_.isMidnightSplittingActive()) || id == MSGID_TIMEJUMP)
        split(t, manager, nextSplit[i], timeZone);
      const auto spanIndex = static_cast<int32_t>(i);
      const bool written = id == MSGID_ANALOG ? writer_.writeAnalogMessage(manager, spanIndex, message)
                                              : writer_.writeMessage(manager, spanIndex, message);
      if (!written) fail();
    }
  }

  // The first instant (µs UTC, whole seconds) of the local day after the day of t, in the POSIX
  // time zone; empty or "n/a" means the host's zone.
  static uint64_t getNextLocalMidnight(uint64_t t, const std::string& timeZone);

 private:
  [[noreturn, gnu::cold]] void fail();
  // The first message after span i's end: its writers are closed, once.
  [[gnu::cold]] void closeSpan(size_t i, TraceFileManager& manager, std::vector<bool>& closed);
  // Every writer of the conversion into a finished part; nextSplit becomes the next midnight
  // after t.
  [[gnu::cold]] void split(uint64_t t, TraceFileManager& manager, uint64_t& nextSplit, const std::string& timeZone);

  OutputFileWriter& writer_;
  OutputFilesHost& host_;
};
