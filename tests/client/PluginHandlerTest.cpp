// Plug-ins of our own (tests/client/plugins) loaded from folders: conversion plug-ins whose
// formats join the registry, listener plug-ins that hear what a terminal detected, the error
// list, and every way a plug-in is refused. One build of a plug-in serves under many names:
// its file name is its format id or its listeners' name. Plug-ins stay loaded and formats stay
// registered for the life of the process, so every test uses names of its own.
#include "client/PluginHandler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LibraryStartOnce.h"
#include "PluginProbe.h"
#include "client/base/ClientLanguage.h"
#include "conversion/base/FormatRegistry.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tracefiles/XQDTraceFile.h"

namespace PluginHandlerTest {

namespace {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<int32_t, std::string>>;

// A folder of plug-ins: builds of tests/client/plugins copied under the names a test chooses.
class PluginFolder {
 public:
  // Copies the build "module" as "name"; the path of the copy.
  std::string add(const std::string& module, const std::string& name) {
    // Makes a real copy, because the Linux loader recognises an open library by its device and
    // inode: a link to the build would give the library already loaded, not a second one under the
    // new name. copy_file throws if the build is missing or the name is already taken in this
    // folder.
    fs::copy_file(fs::path(KRNX_TEST_PLUGIN_DIR) / (module + ".so"), dir_.path() / name);
    return file(name);
  }
  void addText(const std::string& name, const std::string& content) { testsupport::writeFile(dir_.path() / name, content); }
  // A named pipe: opening it for reading would wait for a writer that never comes.
  void addPipe(const std::string& name) { ASSERT_EQ(::mkfifo(file(name).c_str(), 0600), 0); }
  // The path the loaders name a plug-in by.
  std::string file(const std::string& name) const { return dir_.str() + "/" + name; }
  std::string str() const { return dir_.str(); }

 private:
  testsupport::TempDir dir_;
};

// Copies the current error list in order. The texts go into std::string because ErrorInfo holds
// only a pointer, and the next load of either kind empties the list.
Entries loadErrors() {
  Entries entries;
  for (int32_t i = 0; i < PluginHandler::getNumLoadPluginErrors(); ++i) {
    const ErrorInfo error = PluginHandler::getLoadPluginError(i);
    entries.emplace_back(error.code, error.text);
  }
  return entries;
}

// Matches the exact id. Formats stay registered, so a true result may stem from an earlier load
// under the same id, which is why ids are not reused between tests.
bool isListed(const std::string& id) {
  const FormatHandler list;
  for (uint64_t i = 0; i < list.getSize(); ++i)
    if (id == list.getFormat(static_cast<int32_t>(i))->getId()) return true;
  return false;
}

// Hears the listener plug-ins' listeners as "<listener> <second> <third>", from any thread.
class Recorder {
 public:
  // The probe keeps the address of this object, so a recorder must stay in place while deliveries
  // run. The mutex member already rules out copying and moving.
  Recorder() : probe_{&Recorder::heard, this} {}
  // Delivers the two values with this recorder as the probe; what the listeners heard.
  std::vector<std::string> deliver(uintptr_t second, uintptr_t third) {
    {
      // The lock ends with this block, before the delivery. heard() takes the same mutex, possibly
      // on this very thread, and std::mutex is not recursive, so holding it across the call would
      // deadlock.
      const std::lock_guard<std::mutex> lock(mutex_);
      lines_.clear();
    }
    // The first value carries the probe's address as an integer, which is how the listeners in the
    // plug-ins find their way back to this recorder. The other two are passed on as plain numbers.
    PluginHandler::onLoggerDetectedByTerminal(reinterpret_cast<uintptr_t>(&probe_), second, third);
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  // Static, so that it fits a plain function pointer; the recorder comes back through context.
  // Listener "L_B#0" with 7 and 9 becomes the line "L_B#0 7 9".
  static void heard(void* context, const char* listener, uintptr_t second, uintptr_t third) {
    auto* self = static_cast<Recorder*>(context);
    const std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back(std::string(listener) + " " + std::to_string(second) + " " + std::to_string(third));
  }

  PluginProbe probe_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class Plugins : public ::testing::Test {
 protected:
  // The library's own formats must be registered before any plug-in is loaded: the refusal tests
  // count on ids such as XQDT being taken already.
  Plugins() { clienttest::startLibraryOnce(); }
};

// ---- conversion plug-ins -------------------------------------------------------------------

TEST_F(Plugins, ConversionPluginFormatIsListedAndMakesWritersUntilLoadedAgain) {
  PluginFolder folder;
  const std::string file = folder.add("conversion_writer", "PLUG_GOOD.so");
  // The result says whether the load went through without an error entry, not how many plug-ins
  // were loaded. A folder with no plug-in at all also gives 1, and one refused plug-in beside a
  // good one gives 0.
  EXPECT_EQ(PluginHandler::loadConversionPlugins(folder.str()), 1);
  EXPECT_EQ(loadErrors(), Entries{});

  ASSERT_TRUE(isListed("PLUG_GOOD"));
  EXPECT_EQ(getFormatDescription("PLUG_GOOD", "en"), "Test format PLUG_GOOD");
  EXPECT_EQ(getFormatDescription("PLUG_GOOD", "de"), "Testformat PLUG_GOOD");
  EXPECT_FALSE(isMultiChannelFormat("PLUG_GOOD"));
  const FormatHandler list;
  for (uint64_t i = 0; i < list.getSize(); ++i) {
    const IFormatInfo* info = list.getFormat(static_cast<int32_t>(i));
    // The isListed assertion above ensures that one entry gets past this line; without it the loop
    // could end without having checked anything.
    if (std::string(info->getId()) != "PLUG_GOOD") continue;
    EXPECT_STREQ(info->getExtension(), ".plug");
    EXPECT_TRUE(info->isBinary());
    // Asserted because the two reads below use fixed indices.
    ASSERT_EQ(info->getNumSupportedChannelTypes(), 2);
    EXPECT_EQ(info->getChannelType(0), 1);
    EXPECT_EQ(info->getChannelType(1), 5);
  }

  const auto first = createOutputFormat("PLUG_GOOD");
  const auto second = createOutputFormat("PLUG_GOOD");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_STREQ(first->getFormatInfo().getId(), "PLUG_GOOD");

  // The format stays registered: the same folder again finds its id taken.
  testsupport::LogCapture log;
  // The id is now held by the plug-in's own first registration, so even the same file is refused
  // with code 84. The refusal takes nothing away: the format still makes writers afterwards.
  EXPECT_EQ(PluginHandler::loadConversionPlugins(folder.str()), 0);
  EXPECT_EQ(loadErrors(), (Entries{{84, file + ": Format ID already in use"}}));
  EXPECT_TRUE(log.contains("[PluginHandler::loadConversionPlugins] Format ID already reserved: " + file));
  EXPECT_NE(createOutputFormat("PLUG_GOOD"), nullptr);
}

// Each refused plug-in leaves one entry (or, when it is no library at all, a log line only); the
// folder's other plug-ins are still loaded.
TEST_F(Plugins, ConversionPluginRefusals) {
  // Modules that are no plug-in build.
  const std::string text = "(text)";
  // Markers for the module column. The loop compares against them to write a text file or make a
  // pipe where it would otherwise copy a build.
  const std::string pipe = "(pipe)";
  struct Case {
    const char* what;
    std::string module;
    const char* name;
    int32_t code;  // 0: no entry
    const char* entryTail;
    // The log line holds logBefore, the plug-in's path, then logAfter.
    const char* logBefore;
    const char* logAfter;
  };
  // For PLUG_THROWS.so the row expects the entry 83 "<path>: Invalid plugin DLL" and the log line
  // "Invalid format description in <path>: description not ready". The entry names only the kind
  // of failure; the cause is found in the log alone.
  const Case cases[] = {
      {"no getFormatInfo", "listeners_three", "PLUG_NO_INFO.so", 83, ": Invalid plugin DLL",
       "Missing exported function getFormatInfo in ", ""},
      {"null description, no factory: one entry", "conversion_null_description", "PLUG_NULL.so", 83,
       ": Invalid plugin DLL", "getFormatInfo returns nullptr pointer in ", ""},
      {"no factory", "conversion_no_factory", "PLUG_NO_FACTORY.so", 83, ": Invalid plugin DLL",
       "Missing exported function createNewTraceFile in ", ""},
      {"getFormatInfo throws", "conversion_throwing_description", "PLUG_THROWS.so", 83, ": Invalid plugin DLL",
       "Invalid format description in ", ": description not ready"},
      {"description without id", "conversion_no_id", "PLUG_NO_ID.so", 83, ": Invalid plugin DLL",
       "Invalid format description in ", ": the format has no id"},
      {"empty id", "conversion_empty_id", "PLUG_EMPTY_ID.so", 83, ": Invalid plugin DLL",
       "Invalid format description in ", ": the format id is empty"},
      {"extension leading out of the output folder", "conversion_escaping_extension", "PLUG_ESCAPING.so", 83,
       ": Invalid plugin DLL", "Invalid format description in ",
       ": the extension \"/../../x\" is no ending of a file name"},
      {"id of a built-in writer", "conversion_writer", "XQDT.so", 84, ": Format ID already in use",
       "Format ID already reserved: ", " (XQDT)"},
      // Built-in formats without a writer are the library's own as well.
      {"id of a built-in description", "conversion_writer", "FILTER_FORMAT.so", 84, ": Format ID already in use",
       "Format ID already reserved: ", " (FILTER_FORMAT)"},
      {"id of the camera blocks", "conversion_writer", "MPEG4_BLOCKS.so", 84, ": Format ID already in use",
       "Format ID already reserved: ", " (MPEG4_BLOCKS)"},
      {"not a library", text, "PLUG_TEXT.so", 0, "", "", " could not be loaded"},
      {"not a regular file", pipe, "PLUG_PIPE.so", 0, "", "", " could not be loaded (not a regular file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each row. In a shared one, the good plug-ins of earlier rows would be tried
    // again and add code 84 entries for ids already in use.
    PluginFolder folder;
    if (c.module == text)
      folder.addText(c.name, "not a shared library");
    else if (c.module == pipe)
      folder.addPipe(c.name);
    else
      folder.add(c.module, c.name);
    const std::string file = folder.file(c.name);
    // Sorts after the refused one.
    const std::string good = std::string("ZZ_") + std::string(c.name).substr(0, std::string(c.name).size() - 3);
    // Cutting the three characters of ".so" turns "XQDT.so" into the id "ZZ_XQDT". Deriving it
    // from the refused name keeps it different in every row, so it is never already registered.
    folder.add("conversion_writer", good + ".so");
    // Starts only now, so the count below covers just this load.
    testsupport::LogCapture log;

    const Entries expected = c.code == 0 ? Entries{} : Entries{{c.code, file + c.entryTail}};
    // A file that is no library leaves no entry and does not spoil the result; any other refusal
    // turns it to 0, even though the good plug-in was loaded.
    EXPECT_EQ(PluginHandler::loadConversionPlugins(folder.str()), expected.empty() ? 1 : 0);
    EXPECT_EQ(loadErrors(), expected);
    // Exactly one line: a plug-in with two defects, such as a null description and no factory, is
    // reported for the first one only.
    EXPECT_EQ(log.count(std::string("[PluginHandler::loadConversionPlugins] ") + c.logBefore + file + c.logAfter), 1u);
    EXPECT_TRUE(isListed(good));
  }
  // The built-in writer and its description stayed.
  EXPECT_NE(dynamic_cast<XQDTraceFile*>(createOutputFormat("XQDT").get()), nullptr);
  // Together with the cast above this shows that the plug-in named XQDT replaced neither the
  // writer nor the description; its own text would begin with "Test format".
  EXPECT_EQ(getFormatDescription("XQDT", "en"), "Extended Ostrelin Trace File");
  for (const char* id : {"PLUG_NO_FACTORY", "PLUG_THROWS", "PLUG_NO_ID", "PLUG_ESCAPING", ""})
    EXPECT_FALSE(isListed(id)) << id;
  // These ids are listed but have no writer, so a plug-in could slip its factory in without
  // displacing one. Neither a writer nor the plug-in's description may have arrived.
  for (const char* id : {"FILTER_FORMAT", "MPEG4_BLOCKS"}) {
    EXPECT_EQ(createOutputFormat(id), nullptr) << id;
    EXPECT_NE(getFormatDescription(id, "en"), std::string("Test format ") + id) << id;
  }
}

// Loading does not call the factory, so this plug-in is accepted and its failure shows only when a
// writer is requested. createOutputFormat then logs the exception's text and returns null; the
// exception does not reach the caller.
TEST_F(Plugins, FailingFactoryOfAPluginGivesNoWriter) {
  PluginFolder folder;
  folder.add("conversion_throwing_factory", "PLUG_FACTORY_THROWS.so");
  EXPECT_EQ(PluginHandler::loadConversionPlugins(folder.str()), 1);
  testsupport::LogCapture log;
  std::unique_ptr<ostrelin::IConversionFile> writer;
  EXPECT_NO_THROW(writer = createOutputFormat("PLUG_FACTORY_THROWS"));
  EXPECT_EQ(writer, nullptr);
  EXPECT_TRUE(log.contains("Writer of format PLUG_FACTORY_THROWS could not be created: licence expired"));
}

// The ending is compared without regard to case, so "PLUG_UPPER.SO" loads under the id PLUG_UPPER.
// Names ending in ".so.1" or ".dll" are passed over without an entry, and the result stays 1.
TEST_F(Plugins, OnlySharedLibraryNamesAreTriedInAnyLetterCase) {
  PluginFolder folder;
  folder.add("conversion_writer", "PLUG_UPPER.SO");
  folder.add("conversion_writer", "PLUG_VERSIONED.so.1");
  folder.add("conversion_writer", "PLUG_OTHER.dll");
  // A directory with a fitting name must not count as a failed plug-in either.
  fs::create_directory(folder.str() + "/PLUG_FOLDER.so");
  EXPECT_EQ(PluginHandler::loadConversionPlugins(folder.str()), 1);
  EXPECT_EQ(loadErrors(), Entries{});
  EXPECT_TRUE(isListed("PLUG_UPPER"));
  EXPECT_FALSE(isListed("PLUG_VERSIONED"));
  EXPECT_FALSE(isListed("PLUG_OTHER"));
}

// ---- both loaders ----------------------------------------------------------------------------

TEST_F(Plugins, MissingFolderGivesOneEntryToEitherLoader) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.path() / "plain.txt", "a file, not a folder");
  struct Case {
    const char* loader;
    int32_t (*load)(const std::string&);
  };
  // Both loaders have the same signature, so one loop covers them through function pointers. The
  // name is kept beside the pointer because each loader puts its own in the log line.
  const Case loaders[] = {{"PluginHandler::loadConversionPlugins", &PluginHandler::loadConversionPlugins},
                          {"PluginHandler::loadTavreloListenerPlugins", &PluginHandler::loadTavreloListenerPlugins}};
  for (const Case& c : loaders) {
    // The second path exists but is a file; it gets the same code 21 and the same text as a path
    // that does not exist.
    for (const std::string& folder : {dir.str() + "/absent", dir.str() + "/plain.txt"}) {
      SCOPED_TRACE(std::string(c.loader) + " " + folder);
      testsupport::LogCapture log;
      EXPECT_EQ(c.load(folder), 0);
      EXPECT_EQ(loadErrors(), (Entries{{21, folder + ": Path not found"}}));
      EXPECT_TRUE(log.contains(std::string("[") + c.loader + "] Path does not exist " + folder));
    }
  }
}

TEST_F(Plugins, EachLoadStartsWithAnEmptyErrorList) {
  testsupport::TempDir empty;
  testsupport::writeFile(empty.path() / "readme.txt", "no plug-ins here");
  EXPECT_EQ(PluginHandler::loadTavreloListenerPlugins(empty.str() + "/absent"), 0);
  // Makes sure there is an entry to discard; otherwise the zero below would prove nothing.
  ASSERT_EQ(PluginHandler::getNumLoadPluginErrors(), 1);
  // A load of the other kind discards the entry.
  EXPECT_EQ(PluginHandler::loadConversionPlugins(empty.str()), 1);
  EXPECT_EQ(PluginHandler::getNumLoadPluginErrors(), 0);
}

TEST_F(Plugins, ErrorOutsideTheListIsCodeZeroWithEmptyText) {
  testsupport::TempDir dir;
  EXPECT_EQ(PluginHandler::loadConversionPlugins(dir.str() + "/absent"), 0);
  ASSERT_EQ(PluginHandler::getNumLoadPluginErrors(), 1);
  // With one entry only index 0 is valid. The values test both neighbours of the range and both
  // ends of int32_t. The text must be non-null even here, so a caller can print it unchecked.
  for (const int32_t index : {-1, 1, INT32_MIN, INT32_MAX}) {
    const ErrorInfo error = PluginHandler::getLoadPluginError(index);
    EXPECT_EQ(error.code, 0) << index;
    ASSERT_NE(error.text, nullptr) << index;
    EXPECT_STREQ(error.text, "") << index;
  }
}

TEST_F(Plugins, EntriesInTheLibraryLanguage) {
  PluginFolder folder;
  const std::string file = folder.add("conversion_null_description", "PLUG_NULL_DE.so");
  // The language holds for the whole process. Load and reading both take place in German, so the
  // test does not depend on which of the two picks the text. English is restored before the
  // comparisons, as the other tests expect English entries.
  ClientLanguage::setLanguageID(ClientLanguage::kGerman);
  const int32_t result = PluginHandler::loadConversionPlugins(folder.str());
  const Entries entries = loadErrors();
  ClientLanguage::setLanguageID(ClientLanguage::kEnglish);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(entries, (Entries{{83, file + ": Ung\xC3\xBCltige Plugin-DLL"}}));
}

// ---- listener plug-ins ---------------------------------------------------------------------

TEST_F(Plugins, ListenersOfTheLastPluginThatOffersAnyHearEveryDetection) {
  Recorder recorder;
  PluginFolder folder;
  folder.add("listeners_three", "L_A.so");
  folder.add("listeners_three", "L_B.so");
  folder.add("listeners_none", "L_C.so");
  // A later plug-in's listeners replace the earlier ones and are not added to them: L_B displaces
  // L_A, and nothing of L_A is heard below.
  EXPECT_EQ(PluginHandler::loadTavreloListenerPlugins(folder.str()), 1);
  EXPECT_EQ(loadErrors(), Entries{});
  // L_C offers none, so L_B's stay; its null listener is left out.
  EXPECT_EQ(recorder.deliver(7, 9), (std::vector<std::string>{"L_B#0 7 9", "L_B#2 7 9"}));

  // A folder whose one plug-in offers no listeners leaves them.
  PluginFolder none;
  none.add("listeners_none", "L_D.so");
  EXPECT_EQ(PluginHandler::loadTavreloListenerPlugins(none.str()), 1);
  EXPECT_EQ(loadErrors(), Entries{});
  EXPECT_EQ(recorder.deliver(1, 2), (std::vector<std::string>{"L_B#0 1 2", "L_B#2 1 2"}));
}

TEST_F(Plugins, ListenerPluginRefusalsKeepTheListeners) {
  struct Case {
    const char* what;
    const char* module;  // null: a text file
    const char* name;
    // Chooses between the two entry texts; the code is 90 for both. Unlike the conversion loader,
    // this one also makes an entry for a file that is no library, and its text writes "dll" in
    // lower case.
    bool withCodeText;
    // The log line holds logBefore, the plug-in's path, then logAfter.
    const char* logBefore;
    const char* logAfter;
  };
  const Case cases[] = {
      {"no count", "conversion_writer", "L_NO_COUNT.so", true, "Missing exported function getNumOfTavreloListeners in ",
       ""},
      {"count throws", "listeners_throwing_count", "L_THROWING.so", true, "getNumOfTavreloListeners failed in ",
       ": count unknown"},
      {"no getter", "listeners_no_getter", "L_NO_GETTER.so", true, "Missing exported function getTavreloListener in ",
       ""},
      {"not a library", nullptr, "L_TEXT.so", false, "", " could not be loaded"},
  };
  Recorder recorder;
  PluginFolder kept;
  kept.add("listeners_three", "L_KEPT.so");
  // Loaded once, before the loop. Each row then delivers to these listeners, so a refusal that
  // cleared or replaced them would show in that very row.
  ASSERT_EQ(PluginHandler::loadTavreloListenerPlugins(kept.str()), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PluginFolder folder;
    // For the text case this only composes the path; the file itself is written on the next line.
    const std::string file = c.module != nullptr ? folder.add(c.module, c.name) : folder.file(c.name);
    if (c.module == nullptr) folder.addText(c.name, "not a shared library");
    testsupport::LogCapture log;
    EXPECT_EQ(PluginHandler::loadTavreloListenerPlugins(folder.str()), 0);
    const std::string text = c.withCodeText ? file + ": Invalid plugin dll" : file + " could not be loaded";
    EXPECT_EQ(loadErrors(), (Entries{{90, text}}));
    EXPECT_EQ(log.count(std::string("[PluginHandler::loadTavreloListenerPlugins] ") + c.logBefore + file + c.logAfter),
              1u);
    EXPECT_EQ(recorder.deliver(3, 4), (std::vector<std::string>{"L_KEPT#0 3 4", "L_KEPT#2 3 4"}));
  }
}

TEST_F(Plugins, ThrowingListenerIsLoggedAndTheOthersStillHear) {
  Recorder recorder;
  PluginFolder folder;
  folder.add("listeners_three", "L_THROWS_ONCE.so");
  ASSERT_EQ(PluginHandler::loadTavreloListenerPlugins(folder.str()), 1);
  testsupport::LogCapture log;
  // The special second value makes listener #0 throw. Only #2 is left in the result, since #1 is
  // the null listener, so delivery went on past the exception and did not pass it to the caller.
  EXPECT_EQ(recorder.deliver(kProbeThrowRequest, 5),
            (std::vector<std::string>{"L_THROWS_ONCE#2 " + std::to_string(kProbeThrowRequest) + " 5"}));
  EXPECT_TRUE(log.contains("A listener failed: listener broke"));
}

TEST_F(Plugins, ListenersForgottenAtUnloadHearNothing) {
  Recorder recorder;
  PluginFolder folder;
  folder.add("listeners_three", "L_FORGOTTEN.so");
  ASSERT_EQ(PluginHandler::loadTavreloListenerPlugins(folder.str()), 1);
  // Drops the listeners without another load, so a later detection finds nobody to call. The
  // recorder's empty result also shows that listeners of earlier tests do not come back.
  PluginHandler::clearTavreloListeners();
  EXPECT_EQ(recorder.deliver(1, 1), std::vector<std::string>{});
}

// Detections reach whole sets of listeners while another thread replaces them.
TEST_F(Plugins, DeliveriesDuringLoadsReachOnePluginsListenersWhole) {
  PluginFolder first;
  first.add("listeners_three", "L_RACE_A.so");
  PluginFolder second;
  second.add("listeners_three", "L_RACE_B.so");
  // Must come before the threads start: a delivery made earlier would reach no listeners, or those
  // of another test, and be counted as torn.
  ASSERT_EQ(PluginHandler::loadTavreloListenerPlugins(first.str()), 1);
  const std::vector<std::string> setA{"L_RACE_A#0 1 2", "L_RACE_A#2 1 2"};
  const std::vector<std::string> setB{"L_RACE_B#0 1 2", "L_RACE_B#2 1 2"};
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  auto deliverer = [&] {
    // One recorder for each thread. Its probe travels with the delivery, so lines heard on behalf
    // of the other thread cannot mix in and look like a torn set.
    Recorder recorder;
    bool last = false;
    while (!last) {
      // Read before the delivery, so each thread delivers once more after the flag is set, when
      // the last load is already complete.
      last = done.load();
      const std::vector<std::string> heard = recorder.deliver(1, 2);
      // Anything but one complete set counts: a mixture of both plug-ins, half a set, or nothing
      // at all, as would be heard if a load emptied the listeners before filling them again.
      if (heard != setA && heard != setB) torn.fetch_add(1);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) threads.emplace_back(deliverer);
  // Even rounds load the second folder and odd ones the first, so every round really changes the
  // set. Loading the same listener plug-in again succeeds, whereas a conversion plug-in would find
  // its id taken.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(PluginHandler::loadTavreloListenerPlugins(i % 2 == 0 ? second.str() : first.str()), 1);
  done.store(true);
  // Joined before the count is read and before the function ends, because the threads use done,
  // torn and both sets by reference.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace

}  // namespace PluginHandlerTest
