#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class MessageBase;

// The Ethernet frame a trace message carries, as both packet writers store it. A frame comes in
// up to three spans, so that a MOST150 packet is written without a copy of its data:
//   Ethernet record of the spy protocols (SpyMode, Spy+)  the frame bytes as recorded
//   MII record                                            the frame bytes as recorded
//   MOST150 Ethernet packet (kind 2)                      6 bytes of the target address, least
//                                                         significant byte first; the packet's
//                                                         data; its 32-bit CRC, most significant
//                                                         byte first
// Other Ethernet protocols carry no whole frame (datagrams, DLT, text) and cannot be stored;
// other MOST150 kinds carry none and are passed over. A marker is told apart, since both writers
// tell the conversion of it once their file has frames.
struct CapturedFrame {
  enum class Kind {
    Frame,        // the spans below hold the frame
    NotWritable,  // a record of a frame-carrying ID that holds no frame the capture can store
    NoFrame,      // a message that carries no frame and is passed over
    Marker,       // a marker; its number is in markerNumber
  };

  std::array<uint8_t, 6> head{};
  size_t headSize = 0;
  const uint8_t* body = nullptr;  // borrowed from the message
  size_t bodySize = 0;
  std::array<uint8_t, 4> tail{};
  size_t tailSize = 0;
  uint16_t markerNumber = 0;

  uint64_t length() const { return uint64_t{headSize} + bodySize + tailSize; }
  // Copies the spans one after the other; out has room for length() bytes.
  uint8_t* copyTo(uint8_t* out) const;
  // Hands the spans one after the other to write(bytes, size), for a frame too long to copy
  // at once; empty spans are left out.
  template <class Write>
  void eachSpan(Write write) const {
    if (headSize > 0) write(head.data(), headSize);
    if (bodySize > 0) write(body, bodySize);
    if (tailSize > 0) write(tail.data(), tailSize);
  }
};

// Takes the frame of the message apart into frame; the kind says what was found. frame borrows
// from the message and is valid while the message is.
CapturedFrame::Kind captureFrameOf(const MessageBase& message, CapturedFrame& frame);

// A packet writer's step on a message that passed its filter: whether frame now holds a frame
// to store. A marker goes to tell(number) once the file has frames (nothing in the file shows
// it, and before the first frame it is not reported either); a record that holds no frame the
// capture can store goes to report(); a message without a frame is passed over.
template <class Tell, class Report>
bool frameToStore(const MessageBase& message, bool fileHasFrames, CapturedFrame& frame, Tell&& tell, Report&& report) {
  switch (captureFrameOf(message, frame)) {
    case CapturedFrame::Kind::Frame:
      return true;
    case CapturedFrame::Kind::Marker:
      if (fileHasFrames) tell(frame.markerNumber);
      return false;
    case CapturedFrame::Kind::NotWritable:
      report();
      return false;
    case CapturedFrame::Kind::NoFrame:
      return false;
  }
  return false;
}
