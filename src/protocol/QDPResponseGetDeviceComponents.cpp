/*
 * Decodes one flat record of component data from a response payload, writes such a record back to
 * bytes, and prints it. The fields have no tags, so decodeRequired and encode must keep the same
 * order and widths. Decoding fills the record in place, which is why fields read before a cut
 * survive in an invalid response. The trailing storage and logic fields are optional when read but
 * always written by encode.
 */
#include "protocol/QDPResponseGetDeviceComponents.h"

#include "messages/core/StreamFormatGuard.h"
#include "protocol/PayloadValues.h"
#include "protocol/QDPNames.h"
#include "protocol/QDPPayloadCursor.h"

namespace {

// Everything up to hdSN; false at the first field that does not fit.
bool decodeRequired(QDPPayloadCursor& in, QDPResponseGetDeviceComponents::deviceComponents_t& c) {
  if (!in.readPrefixedText<2>(c.productSN) || !in.readPrefixedText<2>(c.productAN)) return false;
  // The eight board fields take 2 x (1 + 1 + 4 + 4) = 20 bytes. Checking them together means the
  // reads below cannot fail, and that a shorter rest sets none of them.
  if (!in.has(20)) return false;
  in.read(c.mbDeviceCode);
  in.read(c.mbHwVersion);
  in.read(c.mbSN);
  in.read(c.mbAN);
  in.read(c.extDeviceCode);
  in.read(c.extHwVersion);
  in.read(c.extSN);
  in.read(c.extAN);
  // The && chain reads the texts strictly in wire order and stops at the first that does not fit,
  // leaving the later ones unread.
  return in.readPrefixedText<2>(c.systemRelease) && in.readPrefixedText<2>(c.imageVersion) && in.readPrefixedText<2>(c.bios) &&
         in.readPrefixedText<2>(c.hdModelName) && in.readPrefixedText<2>(c.hdSN);
}

// Each division drops the remainder, so the result is rounded down: 500107862016 bytes give 500,
// and 999999999 give 0.
uint64_t wholeGigabytes(uint64_t bytes) { return bytes / 1000 / 1000 / 1000; }

}  // namespace

void QDPResponseGetDeviceComponents::deviceComponents_t::encode(std::vector<uint8_t>& bytes) const {
  // Collecting in a local buffer keeps the caller's bytes unchanged when a text is too long and
  // its appender throws.
  std::vector<uint8_t> out;
  appendString16(out, productSN);
  appendString16(out, productAN);
  appendUInt8(out, mbDeviceCode);
  appendUInt8(out, mbHwVersion);
  appendUInt32(out, mbSN);
  appendUInt32(out, mbAN);
  appendUInt8(out, extDeviceCode);
  appendUInt8(out, extHwVersion);
  appendUInt32(out, extSN);
  appendUInt32(out, extAN);
  // The list holds pointers, so the strings are not copied; its order is the wire order that
  // decodeRequired expects.
  for (const std::string* text : {&systemRelease, &imageVersion, &bios, &hdModelName, &hdSN}) {
    appendString16(out, *text);
  }
  appendUInt8(out, storageCount);
  appendUInt64(out, storageSize);
  appendUInt8(out, logicCount);
  appendUInt64(out, logicSize);
  bytes.insert(bytes.end(), out.begin(), out.end());
}

QDPResponseGetDeviceComponents::QDPResponseGetDeviceComponents(uint8_t status, const uint8_t* data, size_t length)
    : QDPMessageResponse(QDPID_GET_DEVICE_COMPONENTS, status, data, length) {
  if (getStatus() != QDPSTATUS_OK) return;
  if (getPayloadSize() == 0) {
    setInvalid();
    return;
  }
  QDPPayloadCursor in(getPayloadBytes());
  if (!decodeRequired(in, components_)) {
    setInvalid();
    return;
  }
  // The block is read whole or not at all (1 + 8 + 1 + 8 bytes): with 17 bytes left all four
  // fields stay 0.
  if (in.has(18)) {
    in.read(components_.storageCount);
    in.read(components_.storageSize);
    in.read(components_.logicCount);
    in.read(components_.logicSize);
  }
}

QDPResponseGetDeviceComponents::QDPResponseGetDeviceComponents(const QDPResponseGetDeviceComponents& other) =
    default;
QDPResponseGetDeviceComponents::~QDPResponseGetDeviceComponents() = default;

std::unique_ptr<MessageBase> QDPResponseGetDeviceComponents::clone() const {
  return std::make_unique<QDPResponseGetDeviceComponents>(*this);
}

std::ostream& QDPResponseGetDeviceComponents::print(std::ostream& os) const { return os << *this; }

std::ostream& operator<<(std::ostream& os, const QDPResponseGetDeviceComponents& response) {
  StreamFormatGuard guard(os);
  os.flags(std::ios_base::dec | std::ios_base::fixed);
  os.fill('0');
  os << static_cast<const QDPMessageResponse&>(response);
  if (response.getStatus() != QDPSTATUS_OK) return os;

  os.flags(std::ios_base::dec | std::ios_base::fixed | std::ios_base::internal);
  // Prints a byte as "0x" and two digits, 10 as 0x0a, and returns the stream so that output can be
  // chained. The width is set after "0x" because it applies only to the next item written. Decimal
  // is restored at the end, or the serial numbers that follow would print in hex.
  const auto hex2 = [&os](uint8_t value) -> std::ostream& {
    os << "0x";
    os.flags(std::ios_base::hex | std::ios_base::fixed | std::ios_base::internal);
    os.width(2);
    os << static_cast<unsigned>(value);
    os.flags(std::ios_base::dec | std::ios_base::fixed | std::ios_base::internal);
    return os;
  };
  const auto& c = response.getComponents();
  os << "[ProductSN=" << c.productSN << "] [ProductAN=" << c.productAN << "] [MB_Device_Code=";
  hex2(c.mbDeviceCode) << "] [MB_HW_Version=";
  hex2(c.mbHwVersion) << "] [MB_SN=" << c.mbSN << "] [MB_AN=" << c.mbAN << "] [Ext_Device_Code=";
  hex2(c.extDeviceCode) << "] [Ext_HW_Version=";
  hex2(c.extHwVersion) << "] [Ext_SN=" << c.extSN << "] [Ext_AN=" << c.extAN << "] [System_Release="
                       << c.systemRelease << "] [Image_Version=" << c.imageVersion << "] [BIOS=" << c.bios
                       << "] [HD_Model_Name=" << c.hdModelName << "] [HD_SN=" << c.hdSN << "] [Storage_Size="
                       << static_cast<unsigned>(c.storageCount) << "x" << wholeGigabytes(c.storageSize)
                       << "GB] [Logic_Size=" << static_cast<unsigned>(c.logicCount) << "x"
                       << wholeGigabytes(c.logicSize) << "GB]";
  return os;
}
