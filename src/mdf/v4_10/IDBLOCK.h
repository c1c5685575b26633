#pragma once

#include "mdf/v4_10/HeaderSection.h"

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

// The identification block: the first 64 bytes of every MDF 4.10 file, without a block header.
//   0  8  file identifier "MDF     "
//   8  8  format identifier "4.10    "
//   16 8  program identifier, 8 bytes as given
//   24 4  reserved
//   28 2  version number 410
//   30 34 reserved; zero also in the two unfinalized-flag words, so the file reads as finalized
namespace mdf_v4_10 {

class IDBLOCK : public BlockBase {
public:
  static constexpr uint64_t kSize = 64;
  static constexpr uint16_t kVersion = 410;

  // programIdentifier points to at least 8 bytes, copied as they are.
  explicit IDBLOCK(const char* programIdentifier);
  // Reads 64 bytes; on a short read the stream fails and the block has a program identifier
  // of eight zero bytes.
  explicit IDBLOCK(std::istream& in);

  std::string getFileIdentifier() const { return text(fileIdentifier_); }
  std::string getFormatIdentifier() const { return text(formatIdentifier_); }
  std::string getProgramIdentifier() const { return text(programIdentifier_); }
  uint16_t getVersionNumber() const { return versionNumber_; }

  uint64_t calcLength() const { return kSize; }

  friend std::ostream& operator<<(std::ostream& out, const IDBLOCK& block);

private:
  static std::string text(const std::array<char, 8>& bytes) { return std::string(bytes.data(), bytes.size()); }

  std::array<char, 8> fileIdentifier_{};
  std::array<char, 8> formatIdentifier_{};
  std::array<char, 8> programIdentifier_{};
  uint16_t versionNumber_ = kVersion;
  std::array<uint8_t, 34> trailing_{};
};

std::ostream& operator<<(std::ostream& out, const IDBLOCK& block);

} // namespace mdf_v4_10
