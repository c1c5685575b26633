#include "protocol/QDPResponseGetDeviceComponents.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_get_device_components_test {

namespace {

using qdptest::Bytes;
using qdptest::concat;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetDeviceComponents;
using Components = R::deviceComponents_t;

const char* const kName = "QDPID_GET_DEVICE_COMPONENTS";

Bytes prefixOf(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }

const Bytes kProduct = {0x00, 0x03, 'S', 'N', '1', 0x00, 0x00};  // "SN1", ""
const Bytes kBoards = {0x0A, 0x03, 0x00, 0x01, 0xE2, 0x40, 0xFF, 0xFF, 0xFF, 0xFF,   // 0x0a, 3, 123456, 4294967295
                       0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07};  // 0xff, 0, 0, 7
const Bytes kTexts = {0x00, 0x02, 'R', '1', 0x00, 0x01, 'I', 0x00, 0x01, 'B',
                      0x00, 0x02, 'H', 'D', 0x00, 0x02, 'X', '9'};  // R1, I, B, HD, X9
// 2 x 1000000000 bytes, 1 x 999999999 bytes
const Bytes kSizes = {0x02, 0x00, 0x00, 0x00, 0x00, 0x3B, 0x9A, 0xCA, 0x00,
                      0x01, 0x00, 0x00, 0x00, 0x00, 0x3B, 0x9A, 0xC9, 0xFF};
const Bytes kRequired = concat({kProduct, kBoards, kTexts});
const Bytes kFull = concat({kRequired, kSizes});

Components required() {
  Components c;
  c.productSN = "SN1";
  c.mbDeviceCode = 0x0A;
  c.mbHwVersion = 3;
  c.mbSN = 123456;
  c.mbAN = 4294967295u;
  c.extDeviceCode = 0xFF;
  c.extAN = 7;
  c.systemRelease = "R1";
  c.imageVersion = "I";
  c.bios = "B";
  c.hdModelName = "HD";
  c.hdSN = "X9";
  return c;
}
Components full() {
  Components c = required();
  c.storageCount = 2;
  c.storageSize = 1000000000;
  c.logicCount = 1;
  c.logicSize = 999999999;
  return c;
}
Components productOnly() {
  Components c;
  c.productSN = "SN1";
  return c;
}
Components upToImageVersion() {
  Components c = required();
  c.bios.clear();
  c.hdModelName.clear();
  c.hdSN.clear();
  return c;
}

const std::string kRequiredText =
    "[ProductSN=SN1] [ProductAN=] [MB_Device_Code=0x0a] [MB_HW_Version=0x03] [MB_SN=123456] [MB_AN=4294967295] "
    "[Ext_Device_Code=0xff] [Ext_HW_Version=0x00] [Ext_SN=0] [Ext_AN=7] [System_Release=R1] [Image_Version=I] "
    "[BIOS=B] [HD_Model_Name=HD] [HD_SN=X9] ";
const std::string kDefaultText =
    "[ProductSN=] [ProductAN=] [MB_Device_Code=0x00] [MB_HW_Version=0x00] [MB_SN=0] [MB_AN=0] "
    "[Ext_Device_Code=0x00] [Ext_HW_Version=0x00] [Ext_SN=0] [Ext_AN=0] [System_Release=] [Image_Version=] "
    "[BIOS=] [HD_Model_Name=] [HD_SN=] [Storage_Size=0x0GB] [Logic_Size=0x0GB]";

TEST(QDPResponseGetDeviceComponents, DecodesAndPrints) {
  const struct {
    const char* name;
    Bytes payload;
    bool valid;
    Components components;
    std::string part;
  } cases[] = {
      {"all fields", kFull, true, full(), kRequiredText + "[Storage_Size=2x1GB] [Logic_Size=1x0GB]"},
      {"ends after the hard disk", kRequired, true, required(), kRequiredText + "[Storage_Size=0x0GB] [Logic_Size=0x0GB]"},
      {"17 bytes after the hard disk", prefixOf(kFull, kFull.size() - 1), true, required(),
       kRequiredText + "[Storage_Size=0x0GB] [Logic_Size=0x0GB]"},
      {"trailing bytes", concat({kFull, {0x01, 0x02}}), true, full(), kRequiredText + "[Storage_Size=2x1GB] [Logic_Size=1x0GB]"},
      {"empty", {}, false, Components{}, kDefaultText},
      {"product serial longer than the rest", {0x00, 0x09, 'S', 'N'}, false, Components{}, kDefaultText},
      {"ends inside the board block", prefixOf(kFull, kProduct.size() + 19), false, productOnly(),
       "[ProductSN=SN1] [ProductAN=] [MB_Device_Code=0x00] [MB_HW_Version=0x00] [MB_SN=0] [MB_AN=0] "
       "[Ext_Device_Code=0x00] [Ext_HW_Version=0x00] [Ext_SN=0] [Ext_AN=0] [System_Release=] [Image_Version=] "
       "[BIOS=] [HD_Model_Name=] [HD_SN=] [Storage_Size=0x0GB] [Logic_Size=0x0GB]"},
      {"ends inside the BIOS text", prefixOf(kFull, kProduct.size() + kBoards.size() + 9), false, upToImageVersion(),
       "[ProductSN=SN1] [ProductAN=] [MB_Device_Code=0x0a] [MB_HW_Version=0x03] [MB_SN=123456] [MB_AN=4294967295] "
       "[Ext_Device_Code=0xff] [Ext_HW_Version=0x00] [Ext_SN=0] [Ext_AN=7] [System_Release=R1] [Image_Version=I] "
       "[BIOS=] [HD_Model_Name=] [HD_SN=] [Storage_Size=0x0GB] [Logic_Size=0x0GB]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getComponents(), c.components);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), okLine(kName, c.payload) + c.part);
    qdptest::expectEveryPrefixSafe<R>(QDPSTATUS_OK, c.payload);
  }
}

TEST(QDPResponseGetDeviceComponents, SizesInWholeGigabytes) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {999999999, "0"}, {1000000000, "1"}, {1999999999, "1"}, {UINT64_MAX, "18446744073"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Components components = required();
    components.storageCount = 1;
    components.storageSize = c.bytes;
    Bytes bytes;
    components.encode(bytes);
    const auto r = decoded<R>(QDPSTATUS_OK, bytes);
    EXPECT_EQ(r->getComponents().storageSize, c.bytes);
    EXPECT_EQ(printed(*r), okLine(kName, bytes) + kRequiredText + "[Storage_Size=1x" + c.text + "GB] [Logic_Size=0x0GB]");
  }
}

TEST(QDPResponseGetDeviceComponents, OtherStatusesKeepTheirPayloadUndecoded) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    std::string line;
  } cases[] = {
      {"error", QDPSTATUS_ERROR, {0x06, 0x00, 0x03, 'S', 'N', '1'},
       statusLine(kName, "QDPSTATUS_ERROR] [ERR_FUNCTION_SPECIFIC] [] 03 53 4e 31")},
      {"not available", QDPSTATUS_NOTAVAILABLE, kProduct,
       statusLine(kName, "QDPSTATUS_NOTAVAILABLE] [7] 00 03 53 4e 31 00 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_TRUE(r->isValid());
    EXPECT_EQ(r->getComponents(), Components{});
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetDeviceComponents, EncodesWhatItDecodes) {
  Bytes bytes{0xAA};
  full().encode(bytes);
  EXPECT_EQ(bytes, concat({{0xAA}, kFull}));

  Bytes onlyRequired;
  required().encode(onlyRequired);  // the trailing block is always written
  EXPECT_EQ(onlyRequired.size(), kFull.size());

  const auto again = createHandWrittenResponse(QDPMessageBase::QDPID_GET_DEVICE_COMPONENTS, QDPSTATUS_OK,
                                               kFull.data(), kFull.size());
  const auto* typed = dynamic_cast<const R*>(again.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getComponents(), full());

  Components tooLong = full();
  tooLong.hdSN.assign(65536, 'h');
  Bytes untouched{0x01};
  EXPECT_THROW(tooLong.encode(untouched), std::length_error);
  EXPECT_EQ(untouched, Bytes{0x01});
}

}  // namespace

}  // namespace qdp_response_get_device_components_test
