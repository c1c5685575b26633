#include "protocol/QDPResponseGetAvailableCameras.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HandWrittenResponseTestSupport.h"
#include "protocol/QDPNames.h"

namespace qdp_response_get_available_cameras_test {

namespace {

using qdptest::Bytes;
using qdptest::decoded;
using qdptest::okLine;
using qdptest::printed;
using qdptest::statusLine;
using R = QDPResponseGetAvailableCameras;
using Camera = R::cameraInfo_t;

const char* const kName = "QDPID_GET_AVAILABLE_CAMERAS";

const Bytes kExample = {0x01, 'x', 0x01, 'y', 0x01,                                               // texts, N
                        0x00, 0x02, 0x02, 0x05, 'f', 'r', 'o', 'n', 't', 0x04, 'r', 'e', 'a', 'r',  // camera 2
                        0x01, 0x01};                                                              // one value

TEST(QDPResponseGetAvailableCameras, DecodesAndPrints) {
  const struct {
    const char* name;
    Bytes payload;
    bool valid;
    std::string text1;
    std::string text2;
    std::vector<Camera> cameras;
    std::string part;
  } cases[] = {
      {"example", kExample, true, "x", "y", {{2, {"front", "rear"}, {1}}}, "x y [2:front-1,rear-0]"},
      {"one byte", {0x01}, false, "", "", {}, "  []"},
      {"nothing", {}, false, "", "", {}, "  []"},
      {"ends inside the second text", {0x01, 'x', 0x05, 'y'}, true, "x", "", {}, "x  []"},
      {"no camera count", {0x00, 0x00}, true, "", "", {}, "  []"},
      {"two announced, one present", {0x00, 0x00, 0x02, 0x00, 0x07, 0x01, 0x01, 'a'}, true, "", "", {{7, {"a"}, {}}},
       "  [7:a-0]"},
      {"two cameras with values",
       {0x00, 0x00, 0x02, 0x00, 0x01, 0x01, 0x01, 'a', 0x00, 0x02, 0x00, 0x01, 0x05, 0x02, 0x06, 0x07, 0xEE},
       true, "", "", {{1, {"a"}, {5}}, {2, {}, {6, 7}}}, "  [1:a-5 | 2:]"},
      {"name cut off keeps the camera", {0x00, 0x00, 0x01, 0x00, 0x03, 0x02, 0x01, 'a', 0x05, 'b'}, true, "", "",
       {{3, {"a"}, {}}}, "  [3:a-0]"},
      {"camera id cut off", {0x00, 0x00, 0x01, 0x00}, true, "", "", {}, "  []"},
      {"name count missing", {0x00, 0x00, 0x01, 0x00, 0x03}, true, "", "", {}, "  []"},
      {"more names announced than present", {0x00, 0x00, 0x01, 0x00, 0x03, 0x03, 0x01, 'a'}, true, "", "",
       {{3, {"a"}, {}}}, "  [3:a-0]"},
      {"more values than names", {0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 'a', 0x03, 0x09, 0x08, 0x07}, true, "",
       "", {{1, {"a"}, {9, 8, 7}}}, "  [1:a-9]"},
      {"value block cut off", {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x09}, true, "", "", {{1, {}, {9}}},
       "  [1:]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(QDPSTATUS_OK, c.payload);
    EXPECT_EQ(r->isValid(), c.valid);
    EXPECT_EQ(r->getText1(), c.text1);
    EXPECT_EQ(r->getText2(), c.text2);
    EXPECT_EQ(r->getCameras(), c.cameras);
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), okLine(kName, c.payload) + c.part);
    qdptest::expectEveryPrefixSafe<R>(QDPSTATUS_OK, c.payload);
  }
}

TEST(QDPResponseGetAvailableCameras, OtherStatusesKeepTheirPayloadUndecoded) {
  const struct {
    const char* name;
    uint8_t status;
    Bytes payload;
    std::string line;
  } cases[] = {
      {"error", QDPSTATUS_ERROR, {0x0C, 0x01, 'x', 0x01, 'y'},
       statusLine(kName, "QDPSTATUS_ERROR] [ERR_FILE_NOT_FOUND] [x] 01 79")},
      {"progress", QDPSTATUS_PROGRESS, {0x01, 0x01, 'y', 0x01, 0x00},
       statusLine(kName, "QDPSTATUS_PROGRESS] [ 1%] [y] 01 00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decoded<R>(c.status, c.payload);
    EXPECT_TRUE(r->isValid());
    EXPECT_TRUE(r->getText1().empty());
    EXPECT_TRUE(r->getCameras().empty());
    EXPECT_EQ(r->getPayloadBytes(), c.payload);
    EXPECT_EQ(printed(*r), c.line);
    qdptest::expectEveryPrefixSafe<R>(c.status, c.payload);
  }
}

TEST(QDPResponseGetAvailableCameras, CameraTextForm) {
  const struct {
    Camera camera;
    const char* text;
  } cases[] = {
      {{2, {"front", "rear"}, {1}}, "2[front:1,rear:0]"},
      {{65535, {}, {4}}, "65535[]"},
      {{0, {"a"}, {255, 3}}, "0[a:255]"},
  };
  for (const auto& c : cases) {
    qdptest::OddStream s;
    s.os << c.camera;
    s.expectUnchanged();
    EXPECT_EQ(s.os.str(), c.text);
  }
}

TEST(QDPResponseGetAvailableCameras, EncodesWhatItDecodes) {
  auto built = decoded<R>(QDPSTATUS_OK, {});
  built->getText1() = "x";
  built->getText2() = "y";
  built->getCameras() = {{2, {"front", "rear"}, {1}}};
  built->encodePayload();
  EXPECT_EQ(built->getPayloadBytes(), kExample);

  const auto again = createHandWrittenResponse(QDPMessageBase::QDPID_GET_AVAILABLE_CAMERAS, QDPSTATUS_OK,
                                               kExample.data(), kExample.size());
  const auto* typed = dynamic_cast<const R*>(again.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getCameras(), built->getCameras());

  // Appended behind what is stored.
  auto received = decoded<R>(QDPSTATUS_OK, kExample);
  received->encodePayload();
  Bytes twice = kExample;
  twice.insert(twice.end(), kExample.begin(), kExample.end());
  EXPECT_EQ(received->getPayloadBytes(), twice);
}

TEST(QDPResponseGetAvailableCameras, WhatTheOneByteFieldsCannotStateIsRefused) {
  const struct {
    const char* name;
    std::string text1;
    std::vector<Camera> cameras;
  } cases[] = {
      {"text over 255 bytes", std::string(256, 't'), {}},
      {"256 cameras", "", std::vector<Camera>(256)},
      {"256 names", "", {{1, std::vector<std::string>(256, "n"), {}}}},
      {"name over 255 bytes", "", {{1, {std::string(256, 'n')}, {}}}},
      {"256 values", "", {{1, {}, std::vector<uint8_t>(256, 1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decoded<R>(QDPSTATUS_OK, {0x00, 0x00});
    r->getText1() = c.text1;
    r->getCameras() = c.cameras;
    EXPECT_THROW(r->encodePayload(), std::length_error);
    EXPECT_EQ(r->getPayloadBytes(), (Bytes{0x00, 0x00}));
  }
}

}  // namespace

}  // namespace qdp_response_get_available_cameras_test
