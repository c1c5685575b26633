#pragma once

#include <cstdint>

// One entry of a remote folder as a listing gives it. Callers provide arrays of them.
struct DirItem {
  static constexpr uint32_t kNoSize = 0xFFFFFFFF;
  static constexpr int kNameCapacity = 514;

  bool isDir = false;
  bool isLink = false;
  // The entry's name, terminated; names that do not fit are never listed.
  char name[kNameCapacity] = {};
  // Bytes; kNoSize when the listing gave none.
  uint32_t size = kNoSize;
};
