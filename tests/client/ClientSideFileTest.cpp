// The client's side file of a conversion: messages the writers refuse, copied as lines of the
// maker's ASCII format and read back by the independent reader (tests/support/qdascread.py);
// its parts and their names, the first-part name, the empty file that is deleted, and what is
// reported when the folder does not play along.
#include "client/ClientSideFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ClientTestSupport.h"
#include "messages/MessageTestSupport.h"
#include "messages/core/MessageFactory.h"
#include "messages/core/MessageIds.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace ClientSideFileTest {
namespace {

using clienttest::ClientHandle;
using testsupport::TempDir;
namespace fs = std::filesystem;

// 05.03.2021 14:07:09.042199 UTC.
constexpr uint64_t kStamp = 1614953229ULL * 1000000ULL + 42199;
constexpr uint64_t kSecond = 1000000;

// Refused message number i: a CAN frame on the logger's second CAN channel, id 0x100 + i, one
// data byte i, i seconds after kStamp.
std::unique_ptr<MessageBase> frame(int i) {
  msgtest::Bytes payload{1 /* channel */, 0 /* received */, 0, 1 /* DLC */};
  msgtest::append32(payload, 0x100 + static_cast<uint32_t>(i));
  payload.push_back(static_cast<uint8_t>(i));
  const msgtest::Bytes record = msgtest::buildRecord(MSGID_CAN_EXT, kStamp + static_cast<uint64_t>(i) * kSecond, payload);
  auto message = createMessage(record.data(), record.size());
  if (!message || message->getMessageId() != MSGID_CAN_EXT) throw std::runtime_error("frame not decoded");
  return message;
}

// The reader's line for message i as the n-th line of its file: the time column holds tenths
// of milliseconds.
std::string readLine(int n, int i) {
  char text[96];
  std::snprintf(text, sizeof text, "line %d %llu 4 CAN #2\tRx   %03x  1 %02x", n,
                static_cast<unsigned long long>((kStamp + static_cast<uint64_t>(i) * kSecond) / 100 * 100), 0x100 + i,
                i);
  return text;
}

// What the independent reader makes of a file; "status N" at the end when it failed.
std::vector<std::string> readBack(const TempDir& dir, const std::string& file) {
  std::string output;
  const int status = testsupport::runPython(dir, std::string("'") + KRNX_QDASCREAD_SCRIPT + "' '" + file + "'", &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (status != 0) lines.push_back("status " + std::to_string(status));
  return lines;
}

// The reader's lines of a file that holds the messages given, after its header line, which is
// stamped with the first of them.
std::vector<std::string> expectedFile(const std::vector<int>& messages) {
  std::vector<std::string> lines{"header " + std::to_string((kStamp + static_cast<uint64_t>(messages.front()) * kSecond) / 100 * 100) +
                                 " Ostrelin-ASCII-Format Ostrelin Tavrelo v1.6.2"};
  for (size_t n = 0; n < messages.size(); ++n) lines.push_back(readLine(static_cast<int>(n + 1), messages[n]));
  return lines;
}

std::vector<std::pair<int32_t, std::string>> conversionErrors(KRNXClient& client) {
  std::vector<std::pair<int32_t, std::string>> entries;
  int32_t code = 0;
  std::string text;
  for (int64_t i = 0; client.conversionErrors().at(i, code, text); ++i) entries.emplace_back(code, text);
  return entries;
}

// ---- the names of a split ------------------------------------------------------------------

TEST(SideFile, SplitNamesFirstAndLaterParts) {
  const struct {
    const char* name;
    const char* fullPart;
    const char* nextPart;
  } cases[] = {
      {"/out/Conversion_x.txt", "/out/Conversion_x_#1.txt", "/out/Conversion_x_#2.txt"},
      {"/out/Conversion_x_#2.txt", "", "/out/Conversion_x_#3.txt"},
      {"/out/Conversion_x_#9.txt", "", "/out/Conversion_x_#10.txt"},
      {"/out/Conversion_x_#099.txt", "", "/out/Conversion_x_#100.txt"},
      {"/out/Conversion_x_#.txt", "", "/out/Conversion_x_#1.txt"},
      {"/out/C_#99999999999999999999.txt", "", "/out/C_#100000000000000000000.txt"},
      // A "#" or ".txt" in the folder is not the file's.
      {"/out/run#3/Conversion.txt", "/out/run#3/Conversion_#1.txt", "/out/run#3/Conversion_#2.txt"},
      {"C:\\run#3\\Conversion.txt", "C:\\run#3\\Conversion_#1.txt", "C:\\run#3\\Conversion_#2.txt"},
      {"/out.txt/Conversion", "/out.txt/Conversion_#1", "/out.txt/Conversion_#2"},
      {"/out/a.txt.txt", "/out/a.txt_#1.txt", "/out/a.txt_#2.txt"},
      {"Conversion.txt", "Conversion_#1.txt", "Conversion_#2.txt"},
  };
  for (const auto& c : cases) {
    const ClientSideFile::SplitNames names = ClientSideFile::splitNames(c.name);
    EXPECT_EQ(names.fullPart, c.fullPart) << c.name;
    EXPECT_EQ(names.nextPart, c.nextPart) << c.name;
  }
}

// ---- refused messages in parts -------------------------------------------------------------

TEST(SideFile, RefusedMessagesLandInPartsWithoutLoss) {
  clienttest::startLibrary();
  const struct {
    const char* what;
    int32_t partMiB;
    int messages;
    std::vector<std::pair<std::string, std::vector<int>>> files;
    const char* firstPart;  // after the folder; empty: no split
  } cases[] = {
      {"one part", 30, 3, {{"Conversion.txt", {0, 1, 2}}}, ""},
      {"0 MiB, one message: nothing to split yet", 0, 1, {{"Conversion.txt", {0}}}, ""},
      {"0 MiB: a split before every later message",
       0,
       4,
       {{"Conversion_#1.txt", {0}}, {"Conversion_#2.txt", {1}}, {"Conversion_#3.txt", {2}}, {"Conversion_#4.txt", {3}}},
       "Conversion_#1.txt\n..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ClientHandle client;
    client->session().settings().setMaxOutputSize(c.partMiB);
    ostrelin::ConversionFileListener& listener = *client;
    ASSERT_TRUE(client->openSideFile(dir.file("Conversion.txt")));
    for (int i = 0; i < c.messages; ++i) listener.onInvalidMessage("BLF", *frame(i));
    ASSERT_TRUE(client->closeSideFile());

    std::set<std::string> names;
    for (const auto& [name, messages] : c.files) {
      names.insert(name);
      EXPECT_EQ(readBack(dir, dir.file(name)), expectedFile(messages)) << name;
    }
    EXPECT_EQ(testsupport::treeOf(dir.path()), names);
    EXPECT_EQ(client->sideFileFirstPartName(), *c.firstPart ? dir.file(c.firstPart) : "");
    // Every refused message is counted as well.
    EXPECT_EQ(client->unwrittenMessages().counts(),
              (UnwrittenMessages::Counts{{"CAN #2", {{"BLF", c.messages}}}}));
    EXPECT_TRUE(conversionErrors(*client).empty());
  }
}

TEST(SideFile, APartGrowsBeyondItsSizeByOneMessageAtMost) {
  clienttest::startLibrary();
  TempDir dir;
  ClientHandle client;
  client->session().settings().setMaxOutputSize(1);
  ostrelin::ConversionFileListener& listener = *client;
  std::vector<std::unique_ptr<MessageBase>> frames;
  for (int i = 0; i < 256; ++i) frames.push_back(frame(i));
  ASSERT_TRUE(client->openSideFile(dir.file("Conversion.txt")));
  int written = 0;
  while (!fs::exists(dir.file("Conversion_#1.txt")) && written < 100000)
    listener.onInvalidMessage("BLF", *frames[static_cast<size_t>(written++ % 256)]);
  // The message that split the side file is the first of the second part.
  ASSERT_TRUE(client->closeSideFile());
  const std::string first = testsupport::readFile(dir.file("Conversion_#1.txt"));
  const size_t lastLine = first.rfind("\r\n", first.size() - 3) + 2;
  EXPECT_GT(first.size(), 1048576u);
  EXPECT_LE(lastLine, 1048576u);
  const std::vector<std::string> second = readBack(dir, dir.file("Conversion_#2.txt"));
  EXPECT_EQ(second, expectedFile({(written - 1) % 256}));
  const std::vector<std::string> firstRead = readBack(dir, dir.file("Conversion_#1.txt"));
  ASSERT_EQ(firstRead.size(), static_cast<size_t>(written));  // header and written - 1 lines
  EXPECT_EQ(firstRead.back(), readLine(written - 1, (written - 2) % 256));
  EXPECT_EQ(client->sideFileFirstPartName(), dir.file("Conversion_#1.txt") + "\n...");
}

// ---- life of a side file -------------------------------------------------------------------

TEST(SideFile, OnlyAConversionsSideFileTakesLinesAndAnEmptyOneIsDeleted) {
  clienttest::startLibrary();
  TempDir dir;
  auto client = std::make_unique<ClientHandle>();
  (*client)->session().settings().setMaxOutputSize(0);
  ostrelin::ConversionFileListener& listener = **client;

  // Outside a conversion a refused message is counted only.
  listener.onInvalidMessage("BLF", *frame(0));
  EXPECT_TRUE(testsupport::treeOf(dir.path()).empty());

  // No refused message: the side file goes again.
  ASSERT_TRUE((*client)->openSideFile(dir.file("Empty.txt")));
  ASSERT_TRUE((*client)->closeSideFile());
  EXPECT_TRUE(testsupport::treeOf(dir.path()).empty());
  listener.onInvalidMessage("BLF", *frame(1));
  EXPECT_TRUE(testsupport::treeOf(dir.path()).empty());

  // A new side file starts without the first-part name of the last one; one opened while
  // another is open finishes that one first.
  ASSERT_TRUE((*client)->openSideFile(dir.file("A.txt")));
  listener.onInvalidMessage("BLF", *frame(2));
  listener.onInvalidMessage("BLF", *frame(3));
  EXPECT_EQ((*client)->sideFileFirstPartName(), dir.file("A_#1.txt") + "\n...");
  ASSERT_TRUE((*client)->openSideFile(dir.file("B.txt")));
  EXPECT_EQ((*client)->sideFileFirstPartName(), "");
  listener.onInvalidMessage("BLF", *frame(4));

  // Released in the middle of a conversion: what the side file holds stays.
  client.reset();
  EXPECT_EQ(testsupport::treeOf(dir.path()), (std::set<std::string>{"A_#1.txt", "A_#2.txt", "B.txt"}));
  EXPECT_EQ(readBack(dir, dir.file("A_#2.txt")), expectedFile({3}));
  EXPECT_EQ(readBack(dir, dir.file("B.txt")), expectedFile({4}));
}

// ---- failures ------------------------------------------------------------------------------

TEST(SideFile, AFirstPartThatCannotBeRenamedKeepsItsDataAndName) {
  clienttest::startLibrary();
  TempDir dir;
  // The first part's new name is taken by a folder.
  testsupport::writeFile(dir.path() / "Conversion_#1.txt" / "keep", "x");
  testsupport::LogCapture log;
  ClientHandle client;
  client->session().settings().setMaxOutputSize(0);
  ostrelin::ConversionFileListener& listener = *client;
  ASSERT_TRUE(client->openSideFile(dir.file("Conversion.txt")));
  for (int i = 0; i < 3; ++i) listener.onInvalidMessage("BLF", *frame(i));
  ASSERT_TRUE(client->closeSideFile());

  EXPECT_EQ(readBack(dir, dir.file("Conversion.txt")), expectedFile({0}));
  EXPECT_EQ(readBack(dir, dir.file("Conversion_#2.txt")), expectedFile({1}));
  EXPECT_EQ(readBack(dir, dir.file("Conversion_#3.txt")), expectedFile({2}));
  EXPECT_EQ(testsupport::readFile(dir.path() / "Conversion_#1.txt" / "keep"), "x");
  EXPECT_EQ(client->sideFileFirstPartName(), dir.file("Conversion.txt") + "\n...");
  EXPECT_EQ(log.count("not renamed"), 1u);
  // Nothing was lost.
  EXPECT_TRUE(conversionErrors(*client).empty());
}

TEST(SideFile, AFolderThatGoesIsReportedByNameAndWritingResumesWhenItIsBack) {
  clienttest::startLibrary();
  TempDir dir;
  const fs::path out = dir.path() / "out";
  const std::string first = (out / "Conversion.txt").string();
  const std::string second = (out / "Conversion_#2.txt").string();
  testsupport::LogCapture log;
  ClientHandle client;
  ostrelin::ConversionFileListener& listener = *client;

  // The folder is not there yet: reported once, however many messages come.
  EXPECT_FALSE(client->openSideFile(first));
  listener.onInvalidMessage("BLF", *frame(0));
  listener.onInvalidMessage("BLF", *frame(1));
  EXPECT_EQ(conversionErrors(*client), (std::vector<std::pair<int32_t, std::string>>{{20, first}}));
  fs::create_directory(out);
  listener.onInvalidMessage("BLF", *frame(2));
  EXPECT_EQ(conversionErrors(*client).size(), 1u);

  // The folder goes while a part is open: the part is lost, the next cannot be made; both are
  // named in the error list and the log.
  client->session().settings().setMaxOutputSize(0);
  fs::remove_all(out);
  listener.onInvalidMessage("BLF", *frame(3));
  listener.onInvalidMessage("BLF", *frame(4));
  EXPECT_EQ(conversionErrors(*client),
            (std::vector<std::pair<int32_t, std::string>>{{20, first}, {23, first}, {20, second}}));
  EXPECT_EQ(log.count("Side file \"" + first + "\" not stored"), 1u);
  EXPECT_EQ(log.count("Side file \"" + second + "\" not created"), 1u);
  EXPECT_EQ(client->sideFileFirstPartName(), "");

  fs::create_directory(out);
  listener.onInvalidMessage("BLF", *frame(5));
  listener.onInvalidMessage("BLF", *frame(6));
  ASSERT_TRUE(client->closeSideFile());
  EXPECT_EQ(readBack(dir, second), expectedFile({5}));
  EXPECT_EQ(readBack(dir, (out / "Conversion_#3.txt").string()), expectedFile({6}));
  EXPECT_EQ(conversionErrors(*client).size(), 3u);
}

}  // namespace
}  // namespace ClientSideFileTest
