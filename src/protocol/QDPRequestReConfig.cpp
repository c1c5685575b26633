/*
 * Encodes, decodes and prints the reconfiguration request. The base class handles the type and
 * flags bytes, so both constructors here start at offset 2 with the texts. The encoding
 * constructor appends them to the base's payload in wire order, and the decoding one walks the
 * same order with a cursor.
 */
#include "protocol/QDPRequestReConfig.h"

#include "protocol/PayloadValues.h"
#include "protocol/QDPPayloadCursor.h"

namespace {

const char* typeName(uint8_t type) {
  switch (type) {
    case 0:
      return "folder";
    case 1:
      return "zip";
    case 2:
      return "rm temp";
    default:
      return "unknown";
  }
}

}  // namespace

QDPRequestReConfig::QDPRequestReConfig(uint8_t type, bool rm, bool temp, const std::string& path,
                                       const std::string& extraText)
    : Base(type, (rm ? 0x01 : 0x00) | (temp ? 0x02 : 0x00),
           PayloadCapacity{2 + qdp_request_detail::prefixedTextSize(1, path) +
                           (extraText.empty() ? 0 : qdp_request_detail::prefixedTextSize(1, extraText))}),
      path_(path),
      extraText_(extraText) {
  // Type 1 with rm and temp set, path "/a" and no second text has flags 3 and 2 + 3 = 5 bytes: 1,
  // 3, 2, '/', 'a'.
  appendString(payload(), path_);
  if (!extraText_.empty()) appendString(payload(), extraText_);
}

QDPRequestReConfig::QDPRequestReConfig(const uint8_t* data, size_t length) : Base(data, length) {
  QDPPayloadCursor in(getPayloadBytes(), 2);
  // Three bytes are the least: type, flags and L1, which may be 0 for an empty path.
  if (getPayloadSize() < 3 || !in.readPrefixedText<1>(path_)) {
    setInvalid();
    return;
  }
  // The second text is optional, but one that is announced must be there whole.
  if (in.remaining() != 0 && !in.readPrefixedText<1>(extraText_)) setInvalid();
}

QDPRequestReConfig::QDPRequestReConfig(const QDPRequestReConfig& other) = default;
QDPRequestReConfig::~QDPRequestReConfig() = default;

std::unique_ptr<MessageBase> QDPRequestReConfig::clone() const { return std::make_unique<QDPRequestReConfig>(*this); }

std::ostream& QDPRequestReConfig::print(std::ostream& os) const {
  return qdp_request_detail::printRequest(os, *this, [&] {
    os.setf(std::ios_base::boolalpha);
    os << "[type=" << typeName(getType()) << "] [rm=" << rm() << "] [temp=" << temp() << "] [" << path_ << "]";
    if (!extraText_.empty()) os << " [" << extraText_ << "]";
  });
}
