#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The first channel number per bus kind that one logger's channels get in the client's
// numbering, and optionally a mainboard number that readers stamp on its messages. In a cluster
// the later members start above 1 so that the channels of all members never overlap; the
// cluster table stores the same twelve numbers in columns of the same names.
//
// A first number of 1 means no shift; setting 0 stores 1.
class ChannelStartOffsets {
 public:
  int32_t getCANOffset() const { return canOffset_; }
  void setCANOffset(int32_t value) { canOffset_ = normalised(value); }
  int32_t getLINOffset() const { return linOffset_; }
  void setLINOffset(int32_t value) { linOffset_ = normalised(value); }
  int32_t getSerialOffset() const { return serialOffset_; }
  void setSerialOffset(int32_t value) { serialOffset_ = normalised(value); }
  // Ethernet channels below 100.
  int32_t getEthernetOffset() const { return ethernetOffset_; }
  void setEthernetOffset(int32_t value) { ethernetOffset_ = normalised(value); }
  int32_t getAnalogOffset() const { return analogOffset_; }
  void setAnalogOffset(int32_t value) { analogOffset_ = normalised(value); }
  int32_t getGpioOffset() const { return gpioOffset_; }
  void setGpioOffset(int32_t value) { gpioOffset_ = normalised(value); }
  // Ethernet channels 100 and above, and the channels of container records.
  int32_t getEthernetFPGAEOffset() const { return ethernetFpgaeOffset_; }
  void setEthernetFPGAEOffset(int32_t value) { ethernetFpgaeOffset_ = normalised(value); }
  int32_t getCameraOffset() const { return cameraOffset_; }
  void setCameraOffset(int32_t value) { cameraOffset_ = normalised(value); }
  int32_t getFlexRayOffset() const { return flexRayOffset_; }
  void setFlexRayOffset(int32_t value) { flexRayOffset_ = normalised(value); }
  int32_t getCCPXCPOffset() const { return ccpXcpOffset_; }
  void setCCPXCPOffset(int32_t value) { ccpXcpOffset_ = normalised(value); }
  int32_t getTTYOffset() const { return ttyOffset_; }
  void setTTYOffset(int32_t value) { ttyOffset_ = normalised(value); }
  int32_t getMIIOffset() const { return miiOffset_; }
  void setMIIOffset(int32_t value) { miiOffset_ = normalised(value); }

  // 0: none; otherwise the module index that readers give every message of this logger.
  int32_t getMainboardNumber() const { return mainboardNumber_; }
  void setMainboardNumber(int32_t value) { mainboardNumber_ = value; }

  // Whether any of the twelve first numbers shifts channels (2 or more); the mainboard number
  // plays no part. Inline and without a branch per number: record readers ask it per record.
  bool hasOffsets() const {
    using Words = int32_t __attribute__((vector_size(16)));
    constexpr size_t kFirst = offsetof(ChannelStartOffsets, canOffset_);
    static_assert(offsetof(ChannelStartOffsets, miiOffset_) == kFirst + 11 * sizeof(int32_t),
                  "the twelve first numbers lie side by side");
    const auto* bytes = reinterpret_cast<const unsigned char*>(this) + kFirst;
    Words first[3];
    std::memcpy(first, bytes, sizeof first);
    const Words shifts = (first[0] > 1) | (first[1] > 1) | (first[2] > 1);
    uint64_t halves[2];
    std::memcpy(halves, &shifts, sizeof halves);
    return (halves[0] | halves[1]) != 0;
  }

 private:
  static int32_t normalised(int32_t value) { return value == 0 ? 1 : value; }

  int32_t canOffset_ = 1;
  int32_t linOffset_ = 1;
  int32_t serialOffset_ = 1;
  int32_t ethernetOffset_ = 1;
  int32_t analogOffset_ = 1;
  int32_t gpioOffset_ = 1;
  int32_t ethernetFpgaeOffset_ = 1;
  int32_t cameraOffset_ = 1;
  int32_t flexRayOffset_ = 1;
  int32_t ccpXcpOffset_ = 1;
  int32_t ttyOffset_ = 1;
  int32_t miiOffset_ = 1;
  int32_t mainboardNumber_ = 0;
};
