#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "HandWrittenRequestSupport.h"
#include "protocol/QDPRequestSetupUsbClient.h"
#include "protocol/QDPRequestSetupWlan.h"
#include "protocol/QDPRequestTerminateNasAccess.h"

namespace {

using hwtest::Bytes;
using hwtest::join;
using hwtest::text;

// ---- WLAN

using Wlan = QDPRequestSetupWlan;

hwtest::FieldCheck<Wlan> wlanFields(uint8_t enable, uint8_t mode, const std::string& ssid, const std::string& ip,
                                    const std::string& mask, const std::string& pw) {
  return [=](const Wlan& r) {
    EXPECT_EQ(r.getEnable(), enable);
    EXPECT_EQ(r.getOpMode(), mode);
    EXPECT_EQ(r.getSsid(), ssid);
    EXPECT_EQ(r.getIp(), ip);
    EXPECT_EQ(r.getMask(), mask);
    EXPECT_EQ(r.getPw(), pw);
  };
}

const Bytes kWlanPayload{0x01, 0x02, 0x00, 0x04, 0x61, 0x62, 0x63, 0x64, 0x00, 0x01,
                         0x31, 0x00, 0x01, 0x32, 0x00, 0x02, 0x70, 0x77};

Bytes wlanPayload(uint8_t enable, uint8_t mode, const std::string& ssid, const std::string& ip,
                  const std::string& mask, const std::string& pw) {
  Bytes b{enable, mode};
  for (const std::string* t : {&ssid, &ip, &mask, &pw}) {
    b.push_back(static_cast<uint8_t>(t->size() >> 8));
    b.push_back(static_cast<uint8_t>(t->size()));
    b.insert(b.end(), t->begin(), t->end());
  }
  return b;
}

TEST(QDPRequestSetupWlan, EncodesTheSettingsAndHidesThePassword) {
  hwtest::expectEncodes<Wlan>(
      "QDPID_SETUP_WLAN", true,
      {
          {"master", [] { return Wlan(1, 2, "abcd", "1", "2", "pw"); }, kWlanPayload,
           wlanFields(1, 2, "abcd", "1", "2", "pw"),
           "[ON][WIFI_OP_MODE_MASTER][ssid=abcd][ip=1][mask=2][pw=<hidden>]"},
          {"managed", [] { return Wlan(1, 1, "net", "192.168.0.1", "255.255.255.0", "s3cr3t!"); },
           wlanPayload(1, 1, "net", "192.168.0.1", "255.255.255.0", "s3cr3t!"),
           wlanFields(1, 1, "net", "192.168.0.1", "255.255.255.0", "s3cr3t!"),
           "[ON][WIFI_OP_MODE_MANAGED][ssid=net][ip=192.168.0.1][mask=255.255.255.0][pw=<hidden>]"},
          {"unknown mode", [] { return Wlan(1, 0, "", "", "", ""); }, wlanPayload(1, 0, "", "", "", ""),
           wlanFields(1, 0, "", "", "", ""), "[ON][WIFI_OP_UNKNOWN][ssid=][ip=][mask=][pw=<hidden>]"},
          {"mode without name", [] { return Wlan(1, 9, "x", "", "", "p"); }, wlanPayload(1, 9, "x", "", "", "p"),
           wlanFields(1, 9, "x", "", "", "p"), "[ON][unknown][ssid=x][ip=][mask=][pw=<hidden>]"},
          {"off", [] { return Wlan(0, 0, "", "", "", ""); }, Bytes{0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
           wlanFields(0, 0, "", "", "", ""), "[OFF]"},
          {"enable 2 is off", [] { return Wlan(2, 2, "abcd", "1", "2", "pw"); },
           wlanPayload(2, 2, "abcd", "1", "2", "pw"),
           wlanFields(2, 2, "abcd", "1", "2", "pw"), "[OFF]"},
      });
}

TEST(QDPRequestSetupWlan, DecodesReceivedPayloads) {
  hwtest::expectDecodes<Wlan>(
      "QDPID_SETUP_WLAN", true,
      {
          {"9 bytes", Bytes(kWlanPayload.begin(), kWlanPayload.begin() + 9), false, wlanFields(1, 2, "", "", "", ""),
           "[ON][WIFI_OP_MODE_MASTER][ssid=][ip=][mask=][pw=<hidden>]"},
          {"cut after the mask", Bytes(kWlanPayload.begin(), kWlanPayload.begin() + 14), true,
           wlanFields(1, 2, "abcd", "1", "2", ""), "[ON][WIFI_OP_MODE_MASTER][ssid=abcd][ip=1][mask=2][pw=<hidden>]"},
          // Three bytes left for a one-byte text: its length and the byte, so it is read.
          {"one-byte ip last", Bytes(kWlanPayload.begin(), kWlanPayload.begin() + 11), true,
           wlanFields(1, 2, "abcd", "1", "", ""), "[ON][WIFI_OP_MODE_MASTER][ssid=abcd][ip=1][mask=][pw=<hidden>]"},
          {"ip past the end", {0x01, 0x02, 0x00, 0x00, 0x00, 0x05, 0x31, 0x32, 0x33, 0x34}, true,
           wlanFields(1, 2, "", "", "", ""), "[ON][WIFI_OP_MODE_MASTER][ssid=][ip=][mask=][pw=<hidden>]"},
          {"ssid past the end", {0x01, 0x02, 0x00, 0x09, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66}, false,
           wlanFields(1, 2, "", "", "", ""), "[ON][WIFI_OP_MODE_MASTER][ssid=][ip=][mask=][pw=<hidden>]"},
          {"off", Bytes(10, 0x00), true, wlanFields(0, 0, "", "", "", ""), "[OFF]"},
      });
}

TEST(QDPRequestSetupWlan, EveryPrefixDecodesSafely) {
  // From ten bytes on the ssid is complete and the later texts are optional.
  hwtest::expectPrefixes<Wlan>({{"master", kWlanPayload, {10, 11, 12, 13, 14, 15, 16, 17}}});
}

TEST(QDPRequestSetupWlan, ThePasswordAppearsInNoText) {
  const Wlan built(1, 1, "net", "10.0.0.1", "255.0.0.0", "s3cr3t!");
  const Bytes payload = built.getPayloadBytes();
  const Wlan decoded(payload.data(), payload.size());
  for (const QDPMessageRequest* r : {static_cast<const QDPMessageRequest*>(&built),
                                     static_cast<const QDPMessageRequest*>(&decoded)}) {
    const std::string all = qdptest::printed(*r) + r->toString() + r->clone()->toString();
    EXPECT_EQ(all.find("s3cr3t!"), std::string::npos);
    EXPECT_EQ(all.find("73 33 63"), std::string::npos);
  }
}

TEST(QDPRequestSetupWlan, TextsBeyondTheirLengthFieldAreRefused) {
  EXPECT_THROW(Wlan(1, 1, std::string(65536, 's'), "", "", ""), std::length_error);
  EXPECT_THROW(Wlan(1, 1, "", "", "", std::string(65536, 'p')), std::length_error);
}

// ---- USB client

using Usb = QDPRequestSetupUsbClient;

hwtest::FieldCheck<Usb> usbFields(uint8_t enable, const std::string& text1, const std::string& text2) {
  return [=](const Usb& r) {
    EXPECT_EQ(r.getEnable(), enable);
    EXPECT_EQ(r.getText1(), text1);
    EXPECT_EQ(r.getText2(), text2);
  };
}

const Bytes kUsbPayload{0x01, 0x00, 0x01, 0x41, 0x00, 0x01, 0x42};

TEST(QDPRequestSetupUsbClient, EncodesTheSwitchAndTexts) {
  hwtest::expectEncodes<Usb>(
      "QDPID_SETUP_USBCLIENT", false,
      {
          // Seven bytes hold both texts; a request this short is complete.
          {"on", [] { return Usb(1, "A", "B"); }, kUsbPayload, usbFields(1, "A", "B"), "[ON,A,B]"},
          {"on, empty texts", [] { return Usb(1, "", ""); }, {0x01, 0x00, 0x00, 0x00, 0x00}, usbFields(1, "", ""),
           "[ON,,]"},
          {"off", [] { return Usb(0, "", ""); }, {0x00, 0x00, 0x00, 0x00, 0x00}, usbFields(0, "", ""), "[OFF]"},
          {"enable 5 is off", [] { return Usb(5, "mass", "storage"); },
           join({{0x05, 0x00, 0x04}, text("mass"), {0x00, 0x07}, text("storage")}), usbFields(5, "mass", "storage"),
           "[OFF]"},
      });
}

TEST(QDPRequestSetupUsbClient, DecodesReceivedPayloads) {
  hwtest::expectDecodes<Usb>(
      "QDPID_SETUP_USBCLIENT", false,
      {
          {"with a tail", join({kUsbPayload, {0x00, 0x00, 0x00}}), true, usbFields(1, "A", "B"), "[ON,A,B]"},
          {"4 bytes", {0x01, 0x00, 0x00, 0x00}, false, usbFields(1, "", ""), "[ON,,]"},
          {"first text past the end", {0x01, 0x00, 0x03, 0x41, 0x42}, false, usbFields(1, "", ""), "[ON,,]"},
          {"second text past the end", {0x01, 0x00, 0x01, 0x41, 0x00, 0x05, 0x42}, true, usbFields(1, "A", ""),
           "[ON,A,]"},
          {"empty", {}, false, usbFields(0, "", ""), "[OFF]"},
      });
}

TEST(QDPRequestSetupUsbClient, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<Usb>({{"on", kUsbPayload, {5, 6}}});
}

TEST(QDPRequestSetupUsbClient, TextsBeyondTheirLengthFieldAreRefused) {
  EXPECT_THROW(Usb(1, std::string(65536, 'a'), ""), std::length_error);
  EXPECT_THROW(Usb(1, "", std::string(65536, 'b')), std::length_error);
}

// ---- end of NAS access

using Nas = QDPRequestTerminateNasAccess;

hwtest::FieldCheck<Nas> nasFields(uint8_t flags, bool urgent, uint8_t reason) {
  return [=](const Nas& r) {
    EXPECT_EQ(r.getFlags(), flags);
    EXPECT_EQ(r.isUrgent(), urgent);
    EXPECT_EQ(r.getReason(), reason);
  };
}

TEST(QDPRequestTerminateNasAccess, EncodesUrgencyAndReason) {
  hwtest::expectEncodes<Nas>(
      "QDPID_TERMINATE_NAS_ACCESS", false,
      {
          {"urgent, disk full", [] { return Nas(1, 3); }, {0x01, 0x03}, nasFields(1, true, 3),
           "[urgent] [reason: disk full]"},
          {"reason without name", [] { return Nas(0, 9); }, {0x00, 0x09}, nasFields(0, false, 9),
           "[not urgent] [reason: ]"},
          {"other flag bits", [] { return Nas(0xFE, 8); }, {0xFE, 0x08}, nasFields(0xFE, false, 8),
           "[not urgent] [reason: deact. in config]"},
      });
}

TEST(QDPRequestTerminateNasAccess, DecodesReceivedPayloads) {
  hwtest::expectDecodes<Nas>(
      "QDPID_TERMINATE_NAS_ACCESS", false,
      {
          {"urgent", {0x01, 0x03}, true, nasFields(1, true, 3), "[urgent] [reason: disk full]"},
          {"one byte", {0x01}, false, nasFields(1, true, 0), "[urgent] [reason: unknown]"},
          {"empty", {}, false, nasFields(0, false, 0), "[not urgent] [reason: unknown]"},
          {"tail ignored", {0x00, 0x06, 0x07}, true, nasFields(0, false, 6), "[not urgent] [reason: FW update]"},
      });
}

TEST(QDPRequestTerminateNasAccess, EveryPrefixDecodesSafely) {
  hwtest::expectPrefixes<Nas>({{"urgent", {0x01, 0x03}, {}}});
}

}  // namespace
