// Shared behaviour of the bus load, lost-message, temperature and ECL messages: each writer
// writes exactly getLength() + 2 bytes (+ 2 with the sync word) or nothing at all, and each
// printer gives the same line whatever the caller's stream format, which it leaves as it was.

#include <gtest/gtest.h>

#include "WriterCapacityCheck.h"

#include <array>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "messages/buslevel/BusLoadExtMessage.h"
#include "messages/buslevel/BusLoadMessage.h"
#include "messages/buslevel/ECLMessage.h"
#include "messages/buslevel/LostExtMessage.h"
#include "messages/buslevel/LostMessage.h"
#include "messages/core/QDException.h"
#include "messages/buslevel/TemperatureMessage.h"

namespace LoadLostEclWritersTest {

namespace {

constexpr uint64_t kTime = 1'781'529'502'123'456;

struct ClassCase {
  const char* name;
  std::function<std::unique_ptr<MessageBase>()> make;
};

class LoadLostEcl : public ::testing::TestWithParam<ClassCase> {};

TEST_P(LoadLostEcl, WritesExactlyItsRecordOrNothing) {
  const std::unique_ptr<MessageBase> message = GetParam().make();
  msgtest::expectWritesRecordOrNothing(*message);
}

TEST_P(LoadLostEcl, PrintKeepsTheCallersFormat) {
  const std::unique_ptr<MessageBase> message = GetParam().make();
  std::ostringstream clean;
  message->print(clean);

  std::ostringstream dirty;
  dirty << std::hex << std::uppercase << std::showbase << std::showpos << std::scientific << std::setfill('*');
  const std::ios::fmtflags flags = dirty.flags();
  message->print(dirty);
  EXPECT_EQ(dirty.str(), clean.str());
  EXPECT_EQ(dirty.flags(), flags);
  EXPECT_EQ(dirty.fill(), '*');
  EXPECT_EQ(message->toString(), clean.str());
}

INSTANTIATE_TEST_SUITE_P(
    Classes, LoadLostEcl,
    ::testing::Values(
        ClassCase{"BusLoadExtSingle", [] { return std::make_unique<BusLoadExtMessage>(kTime, 1, 0, 1, 57, BL_STD); }},
        ClassCase{"BusLoadExtFour",
                  [] { return std::make_unique<BusLoadExtMessage>(kTime, 4, 2, std::array<uint32_t, 4>{1, 2, 3, 4}); }},
        ClassCase{"BusLoadExtMost150",
                  [] { return std::make_unique<BusLoadExtMessage>(kTime, 8, 1, 1, 2, 3, 4, 5, 6, 3, 5); }},
        ClassCase{"BusLoadExtMost50",
                  [] { return std::make_unique<BusLoadExtMessage>(kTime, 9, 3, 1, 2, 3, 4, 5, 6, 3, 5); }},
        ClassCase{"BusLoadExtMost25",
                  [] { return std::make_unique<BusLoadExtMessage>(kTime, 3, 0, 1, 2, 3, 4, 0, 0, 0, 0); }},
        ClassCase{"BusLoadLoad", [] { return std::make_unique<BusLoadMessage>(kTime, 1, 0, 7); }},
        ClassCase{"BusLoadState", [] { return std::make_unique<BusLoadMessage>(kTime, 6, 0, 253); }},
        ClassCase{"BusLoadMost50", [] { return std::make_unique<BusLoadMessage>(kTime, 8, 3, 1, 2, 3, 4, 0, 0); }},
        ClassCase{"BusLoadMost150", [] { return std::make_unique<BusLoadMessage>(kTime, 7, 1, 1, 2, 3, 4, 5, 6); }},
        ClassCase{"LostExt",
                  [] { return std::make_unique<LostExtMessage>(kTime, 1, 0, kTime - 1'000'000, kTime, 42); }},
        ClassCase{"Lost", [] { return std::make_unique<LostMessage>(kTime, 5, 2, kTime - 1'000'000, kTime, 7); }},
        ClassCase{"Temperature", [] { return std::make_unique<TemperatureMessage>(-10, kTime); }},
        ClassCase{"EclShort", [] { return std::make_unique<ECLMessage>(ECL_START, 300, 0, kTime); }},
        ClassCase{"EclStp", [] { return std::make_unique<ECLMessage>(ECL_STP, 0x03, 9, kTime); }},
        ClassCase{"EclStr", [] { return std::make_unique<ECLMessage>(ECL_STR, 0x7D, 1000, kTime); }},
        ClassCase{"EclUnknownKind", [] { return std::make_unique<ECLMessage>(11, 1, 2, kTime); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace LoadLostEclWritersTest
