// Conversions through the client whose outputs write on threads of their own: a writer that
// fails among several (it throws, or it cannot finish a part when it is split by size) fails the
// run with an error that names it, and none of the outputs takes a final name, since none of
// them is complete; no temporary file stays.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "OfflineConversionFixture.h"
#include "device/base/ChannelTypeCodes.h"
#include "support/ScriptedLineWriter.h"

namespace ClientConversionPipelineTest {

namespace fs = std::filesystem;

constexpr uint64_t T0 = seqtest::kBaseTime;
constexpr uint32_t kSeed = 20261224;
using clienttest::kMainboard;

inline constexpr char kFailing[] = "TEST_FAILING_LINES";

testsupport::LineWriterScript& script() { return testsupport::lineWriterScript(kFailing); }

class ClientConversionPipeline : public clienttest::OfflineConversion {
 protected:
  void SetUp() override {
    clienttest::OfflineConversion::SetUp();
    testsupport::registerScriptedLineWriter<kFailing>();
    script().reset();
  }
  void TearDown() override {
    script().reset();
    clienttest::OfflineConversion::TearDown();
  }

  // CAN frames on the image's first CAN channel at random gaps, seeded.
  void offerFrames(int count) {
    std::mt19937 rng(kSeed);
    std::vector<std::string> records;
    uint64_t t = T0 + 1000;
    for (int i = 0; i < count; ++i) {
      t += 1 + rng() % 5000;
      std::vector<uint8_t> data(rng() % 9);
      for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
      records.push_back(seqtest::canRecord(t, 0, static_cast<uint32_t>(rng() % 0x800), clienttest::hexOf(data, false)));
    }
    offerBlocks({{records, T0 + 1000, t, 0}}, "can", nullptr, "",
                [](RdbTraceBlock& block) { block.CAN_CANextData = RdbText("0"); });
  }
};

TEST_F(ClientConversionPipeline, AFailingWriterAmongSeveralFailsTheRunNamingItAndNoOutputTakesAFinalName) {
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  ASSERT_NO_FATAL_FAILURE(offerFrames(3000));
  for (const char* format : {"BLF", "CANOE", "MDF_BUS_LOG_4_10", kFailing})
    set_->addChannel(CH_CAN, 0, format, 1, 1, kMainboard, false, 0);
  set_->addRdbIdRange(0, ~uint64_t{0});
  settings().setMaxOutputSize(1);

  struct Case {
    const char* name;
    bool throws;
    int32_t code;
    std::string named;  // in the error's text
  };
  const Case cases[] = {
      {"the writer throws", true, 51, std::string(kFailing) + " refused write 1000"},
      {"its part cannot be finished at a split", false, 23, ".lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script().reset();
    if (c.throws) {
      script().throwAt = 1000;
    } else {
      // A part is split after 17 lines, and it cannot be finished.
      script().bytesPerLine = 65536;
      script().failClose = true;
    }
    target = dir_.str() + "/out" + std::to_string(&c - cases);
    EXPECT_EQ(krnx().convertData(set_, target.c_str()), 0);
    const ErrorInfo error = client().getLastError();
    EXPECT_EQ(error.code, c.code) << error.text;
    EXPECT_NE(std::string(error.text).find(c.named), std::string::npos) << error.text;
    if (!c.throws) {
      // By the final name the part would have had, not by its temporary file.
      EXPECT_NE(std::string(error.text).find("/Trace_"), std::string::npos) << error.text;
      EXPECT_EQ(std::string(error.text).find("tmp_krnx_trace_"), std::string::npos) << error.text;
    }
    // No output is complete, so none is named; nothing half-written stays.
    for (const auto& entry : fs::directory_iterator(target)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.rfind("Trace", 0), std::string::npos) << name;
      EXPECT_EQ(name.rfind("tmp_krnx_trace_", 0), std::string::npos) << name;
    }
    for (size_t i = 0; i < krnx().getNumConversionErrors(); ++i)
      EXPECT_EQ(std::string(krnx().getConversionError(static_cast<int32_t>(i)).text).find("Complete outputs"),
                std::string::npos);
  }
}

}  // namespace ClientConversionPipelineTest
