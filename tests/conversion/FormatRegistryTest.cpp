// The process-wide format registry: what a registration enters, which writer an id gives, the
// format list in id order, and readers that meet registrations on other threads. The registry
// lives as long as the process, so every test enters formats under ids of its own.
#include "conversion/base/FormatRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "conversion/base/TraceFileBase.h"
#include "support/LogCapture.h"

namespace FormatRegistryTest {

namespace {

// With an empty name no names are set, so lookups fall back to the id. Otherwise "de" sorts before
// "en" and serves languages that are not listed.
FormatInfo describe(const std::string& id, const std::string& name = "", bool multi = true) {
  FormatInfo info;
  info.setId(id);
  info.setExtension(".reg");
  info.setMultipleChannelSupport(multi);
  if (!name.empty()) info.setDescriptionNames({{"de", name + " (de)"}, {"en", name}});
  return info;
}

// A writer that tells which factory made it.
class TagWriter final : public TraceFileBase {
 public:
  explicit TagWriter(int tag) : tag(tag) {}
  void write(const MessageBase&) override {}
  const int tag;
};

// The tag is a template argument, so each tag gives a separate plain function whose address can be
// registered as a factory. The caller takes ownership of the new object.
template <int Tag>
ostrelin::IConversionFile* makeWriter() {
  return new TagWriter(Tag);
}

ostrelin::IConversionFile* throwingFactory() { throw std::runtime_error("no licence left"); }
// An int is not derived from std::exception, so only a catch-all handler can stop it.
ostrelin::IConversionFile* throwingAnythingFactory() { throw 42; }

constexpr int kNoWriter = -1;

// The cast gives null both for an empty pointer and for a writer of another class, so kNoWriter
// covers the two. Real tags must therefore not be -1.
int tagOf(const std::unique_ptr<ostrelin::IConversionFile>& writer) {
  const auto* tagged = dynamic_cast<const TagWriter*>(writer.get());
  return tagged != nullptr ? tagged->tag : kNoWriter;
}

// Ids are copied into strings in list order, so the result is a snapshot that later registrations
// do not change.
std::vector<std::string> listedIds() {
  const FormatHandler list;
  std::vector<std::string> ids;
  for (uint64_t i = 0; i < list.getSize(); ++i) ids.emplace_back(list.getFormat(static_cast<int32_t>(i))->getId());
  return ids;
}

// The position holds only until a format with a smaller id is registered. For an absent id the -1
// can be passed on to getFormat, which answers it with null.
int32_t indexOf(const std::string& id) {
  const std::vector<std::string> ids = listedIds();
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return static_cast<int32_t>(i);
  return -1;
}

TEST(FormatRegistry, WriterOnlyForTheExactIdOfAFormatWithFactory) {
  registerFormat(describe("REG_CREATE"), &makeWriter<1>);
  // A null factory enters a description without a writer, so the id is listed but
  // createOutputFormat gives nothing for it.
  registerFormat(describe("REG_CREATE_PSEUDO"), nullptr);
  struct Case {
    const char* id;
    int tag;
  };
  const Case cases[] = {
      {"REG_CREATE", 1},
      {"reg_create", kNoWriter},   // ids are case-sensitive
      {"REG_CREATE ", kNoWriter},  // and matched whole
      {"REG_CREAT", kNoWriter},
      {"REG_CREATE_PSEUDO", kNoWriter},  // described only
      {"REG_NEVER_REGISTERED", kNoWriter},
      {"", kNoWriter},
  };
  for (const Case& c : cases) EXPECT_EQ(tagOf(createOutputFormat(c.id)), c.tag) << '"' << c.id << '"';
}

TEST(FormatRegistry, EveryCallMakesADistinctWriterWithItsOwnDescription) {
  registerFormat(describe("REG_DISTINCT", "Distinct"), &makeWriter<2>);
  const auto first = createOutputFormat("REG_DISTINCT");
  const auto second = createOutputFormat("REG_DISTINCT");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Both writers are still alive here, so equal addresses could not come from memory being reused.
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(&first->getFormatInfo(), &second->getFormatInfo());
}

// The first factory and the first description of an id stay; a description alone never blocks
// a later factory.
TEST(FormatRegistry, RegistrationKeepsTheFirstFactoryAndTheFirstDescription) {
  struct Step {
    const char* name;
    TraceFileFactory factory;
    bool accepted;
  };
  struct Case {
    const char* id;
    std::vector<Step> steps;
    const char* name;
    int tag;
  };
  // In the second row the description "pseudo" is entered without a factory. The later call is
  // accepted because the factory is still open, but its name "plugin" is dropped, which leaves
  // name "pseudo" with tag 2. Only a second factory is refused: a repeated bare description
  // returns true although it changes nothing.
  const Case cases[] = {
      {"REG_TWICE", {{"first", &makeWriter<1>, true}, {"second", &makeWriter<2>, false}}, "first", 1},
      {"REG_PSEUDO_THEN_WRITER", {{"pseudo", nullptr, true}, {"plugin", &makeWriter<2>, true}}, "pseudo", 2},
      {"REG_WRITER_THEN_PSEUDO", {{"first", &makeWriter<1>, true}, {"pseudo", nullptr, true}}, "first", 1},
      {"REG_PSEUDO_TWICE", {{"first", nullptr, true}, {"second", nullptr, true}}, "first", kNoWriter},
  };
  for (const Case& c : cases) {
    for (const Step& step : c.steps)
      EXPECT_EQ(registerFormat(describe(c.id, step.name), step.factory), step.accepted) << c.id << " " << step.name;
    EXPECT_EQ(getFormatDescription(c.id, "en"), c.name) << c.id;
    EXPECT_EQ(tagOf(createOutputFormat(c.id)), c.tag) << c.id;
    const std::vector<std::string> ids = listedIds();
    // A repeated registration must update the one entry, not add another with the same id.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::string(c.id)), 1) << c.id;
  }
}

TEST(FormatRegistry, RegistryKeepsItsOwnCopyOfTheDescription) {
  FormatInfo description = describe("REG_COPY", "Original");
  registerFormat(description, &makeWriter<1>);
  // The changes come after the registration, so they would show through if the registry held a
  // reference to this object.
  description.setDescriptionNames({{"en", "Changed"}});
  description.setMultipleChannelSupport(false);
  EXPECT_EQ(getFormatDescription("REG_COPY", "en"), "Original");
  EXPECT_TRUE(isMultiChannelFormat("REG_COPY"));
}

TEST(FormatRegistry, DescriptionAndMultiChannelFlagByIdWithFallbacks) {
  registerFormat(describe("REG_MULTI", "Multi", true), &makeWriter<1>);
  registerFormat(describe("REG_SINGLE", "Single", false), &makeWriter<1>);
  registerFormat(describe("REG_UNNAMED"), nullptr);
  struct Case {
    const char* id;
    const char* language;
    const char* description;
    bool multi;
  };
  // An unnamed format and an unknown id both answer with the id itself, so the text alone does not
  // tell them apart. In these rows the flag does: true for the unnamed one, false for the unknown.
  const Case cases[] = {
      {"REG_SINGLE", "en", "Single", false},
      {"REG_SINGLE", "de", "Single (de)", false},
      {"REG_SINGLE", "fr", "Single (de)", false},  // no such language: the first by code
      {"REG_MULTI", "en", "Multi", true},
      {"REG_UNNAMED", "en", "REG_UNNAMED", true},  // no names: the id
      {"REG_ABSENT", "en", "REG_ABSENT", false},   // unknown: the id unchanged
      {"reg_multi", "en", "reg_multi", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getFormatDescription(c.id, c.language), c.description) << c.id << " " << c.language;
    EXPECT_EQ(isMultiChannelFormat(c.id), c.multi) << c.id;
  }
}

// Byte order: digits, upper case, "_", lower case, then bytes from 0x80 up (UTF-8 letters), so
// a comparison of signed characters would misplace the last one.
TEST(FormatList, ListsEveryFormatOnceInAscendingByteOrderOfItsId) {
  const std::vector<std::string> ours = {"REG_LIST_a", "REG_LIST_\xC3\xA4", "REG_LIST__", "REG_LIST_B", "REG_LIST_9"};
  for (const std::string& id : ours) registerFormat(describe(id), nullptr);
  const std::vector<std::string> ids = listedIds();
  // A strictly smaller neighbour also rules out duplicates. strcmp compares bytes as unsigned,
  // which matches the order expected of the list.
  for (size_t i = 1; i < ids.size(); ++i)
    EXPECT_LT(std::strcmp(ids[i - 1].c_str(), ids[i].c_str()), 0) << ids[i - 1] << " / " << ids[i];
  std::vector<int32_t> positions;
  for (const std::string& id : ours) positions.push_back(indexOf(id));
  // The indexes refer to the order in ours, so the chain reads "9" < "B" < "_" < "a" < the UTF-8
  // letter. A missing id would be -1, and since the smallest position must be at least 0, the last
  // check proves that all five were found.
  EXPECT_GT(positions[1], positions[0]);
  EXPECT_GT(positions[0], positions[2]);
  EXPECT_GT(positions[2], positions[3]);
  EXPECT_GT(positions[3], positions[4]);
  EXPECT_GE(positions[4], 0);
}

TEST(FormatList, IndexOutsideTheListGivesNull) {
  registerFormat(describe("REG_BOUNDS"), nullptr);
  const FormatHandler list;
  const auto size = static_cast<int32_t>(list.getSize());
  ASSERT_GT(size, 0);
  EXPECT_NE(list.getFormat(0), nullptr);
  EXPECT_NE(list.getFormat(size - 1), nullptr);
  // The extreme values catch an index check that overflows or loses the sign, besides the plain
  // off-by-one at size.
  for (const int32_t index : {size, size + 1, -1, INT32_MIN, INT32_MAX})
    EXPECT_EQ(list.getFormat(index), nullptr) << index;
}

// Hosts keep the descriptions they were handed while formats keep arriving (ASan watches the
// old pointer).
TEST(FormatList, HandedOutDescriptionStaysValidWhileTheRegistryGrows) {
  registerFormat(describe("REG_KEPT", "Kept"), &makeWriter<1>);
  const FormatHandler list;
  const IFormatInfo* kept = list.getFormat(indexOf("REG_KEPT"));
  ASSERT_NE(kept, nullptr);
  // Ids that sort before it, so that its position moves.
  for (int i = 0; i < 200; ++i) registerFormat(describe("REG_GROW_" + std::to_string(1000 + i), "Grow"), nullptr);
  EXPECT_STREQ(kept->getId(), "REG_KEPT");
  EXPECT_STREQ(kept->getName("en"), "Kept");
  // The handler was made before the 200 registrations, yet it is asked with the new position. It
  // has to read the current registry, not a copy from its construction, and the entry must still
  // be the same object.
  EXPECT_EQ(list.getFormat(indexOf("REG_KEPT")), kept);
}

TEST(FormatRegistry, FailingFactoryGivesNoWriterAndALogLine) {
  struct Case {
    const char* id;
    TraceFileFactory factory;
  };
  const Case cases[] = {{"REG_THROWS_STD", &throwingFactory}, {"REG_THROWS_INT", &throwingAnythingFactory}};
  for (const Case& c : cases) {
    // A fresh capture for each case, so a line logged for the first id cannot satisfy the check
    // for the second.
    testsupport::LogCapture log;
    ASSERT_TRUE(registerFormat(describe(c.id), c.factory));
    // Declared outside the macro, because the statement inside it runs in a scope of its own and
    // the result is needed afterwards.
    std::unique_ptr<ostrelin::IConversionFile> writer;
    EXPECT_NO_THROW(writer = createOutputFormat(c.id));
    EXPECT_EQ(writer, nullptr);
    EXPECT_TRUE(log.contains(std::string("Writer of format ") + c.id + " could not be created")) << c.id;
  }
}

// Plug-ins may be loaded while conversions read the registry: readers on other threads see
// each registration whole or not at all.
TEST(FormatRegistryThreads, ReadersMeetRegistrationsWhole) {
  constexpr int kFormats = 300;
  registerFormat(describe("REG_THREAD_FIRST", "First"), &makeWriter<7>);
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  // Each reader counts what it finds wrong in an atomic, and the total is checked once after the
  // join.
  auto reader = [&] {
    const FormatHandler list;
    bool last = false;
    while (!last) {
      // The flag is read before the pass, not after it. Each reader thus makes one whole pass that
      // starts after the last registration, and at least one pass even if it starts late.
      last = done.load();
      // The size is taken once while entries may still be added. Nothing is removed, so an index
      // below it stays valid even when insertions shift the entries, though a format may then be
      // met twice.
      const uint64_t size = list.getSize();
      for (uint64_t i = 0; i < size; ++i) {
        const IFormatInfo* info = list.getFormat(static_cast<int32_t>(i));
        if (info == nullptr || info->getId() == nullptr) failures.fetch_add(1);
      }
      if (tagOf(createOutputFormat("REG_THREAD_FIRST")) != 7) failures.fetch_add(1);
      if (getFormatDescription("REG_THREAD_FIRST", "en") != "First") failures.fetch_add(1);
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
  for (int i = 0; i < kFormats; ++i) {
    const std::string id = "REG_THREAD_" + std::to_string(i);
    // The two remainders vary independently, so each pairing of channel flag and factory occurs: 0
    // is multi without a writer, 1 single with one, 2 multi with one, 3 single without.
    registerFormat(describe(id, id, i % 2 == 0), i % 3 == 0 ? nullptr : &makeWriter<8>);
  }
  // Must come before the joins, since the readers loop until they see it.
  done.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(failures.load(), 0);
  // With the readers gone, each entry is checked for its own flag and writer, so a registration
  // that was lost or mixed up with another shows by its id.
  for (int i = 0; i < kFormats; ++i) {
    const std::string id = "REG_THREAD_" + std::to_string(i);
    EXPECT_EQ(isMultiChannelFormat(id), i % 2 == 0) << id;
    EXPECT_EQ(tagOf(createOutputFormat(id)), i % 3 == 0 ? kNoWriter : 8) << id;
  }
}

}  // namespace

}  // namespace FormatRegistryTest
