#include "protocol/QDPResponseGetPBVersionBase.h"

#include <sstream>

#include "messages/core/StreamFormatGuard.h"

namespace {

template <size_t N>
std::ostream& writeParts(std::ostream& os, const std::array<uint8_t, N>& parts) {
  for (size_t i = 0; i < N; ++i) {
    if (i != 0) os << ".";
    os << static_cast<unsigned>(parts[i]);
  }
  return os;
}

template <typename Version>
std::string decimalText(const Version& version) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << version;
  return os.str();
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const PBVersion2& version) { return writeParts(os, version.parts); }
std::ostream& operator<<(std::ostream& os, const PBVersion4& version) { return writeParts(os, version.parts); }
std::string versionToString(const PBVersion2& version) { return decimalText(version); }
std::string versionToString(const PBVersion4& version) { return decimalText(version); }

QDPResponseGetPBVersionBase::QDPResponseGetPBVersionBase(qdpMsgID_t requestId, uint8_t status, const uint8_t* data,
                                                         size_t length)
    : QDPMessageResponse(requestId, status, data, length) {}

QDPResponseGetPBVersionBase::QDPResponseGetPBVersionBase(const QDPResponseGetPBVersionBase& other) = default;
QDPResponseGetPBVersionBase::~QDPResponseGetPBVersionBase() = default;
