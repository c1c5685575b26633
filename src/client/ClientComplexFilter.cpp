// The client's complex-filter run: its side of the run (on top of the conversion run's host)
// and the entries behind the exported functions.

#include "client/KRNXClient.h"
#include "clientops/ComplexFilterRun.h"
#include "clientops/ComplexFilterRunHost.h"
#include "clientops/ConversionRunHost.h"
#include "clientops/GuardedOperation.h"
#include "common/CommonFunc.h"
#include "common/LibraryVersion.h"
#include "device/DeviceInterface.h"
#include "device/IImage.h"

namespace clientcomplexfilter {

constexpr const char* kFilterSignalsTag = "KRNXClient::filterSignals";
constexpr const char* kFromOfflineDataTag = "KRNXClient::filterSignalsFromOfflineData";

// The client as the host of one filter run; made for the run, on the thread that holds the
// client lock.
class Host final : public ComplexFilterRunHost {
 public:
  // The conversion host, session and error list are held by reference and must outlive the run.
  // Naming options and logger name are taken by value.
  Host(ConversionRunHost& conversion, ClientSession& session, ConversionErrorList& errors, bool fda,
       OutputNamingOptions naming, std::string loggerName)
      : conversion_(conversion),
        session_(session),
        errors_(errors),
        fda_(fda),
        naming_(std::move(naming)),
        loggerName_(std::move(loggerName)) {}

  ConversionRunHost& conversion() override { return conversion_; }
  // Replaces the list instead of adding to it: entries from before are dropped, and an empty
  // argument leaves it empty.
  void setConversionErrors(const std::vector<ErrorEntry>& errors) override {
    errors_.clear();
    for (const auto& [code, text] : errors) errors_.add(code, text);
  }
  int32_t askFileExists(const std::string& path) override { return session_.listeners().onFileExists(path.c_str()); }
  void resetFileExistsAnswers() override { session_.listeners().resetFileExistsAnswer(); }
  // The session keeps ownership of its listeners; the run must not delete the pointer.
  IDiskSpaceCheckListener* diskSpaceListener() override { return &session_.listeners(); }
  bool complexFilterFda() override { return fda_; }
  OutputNamingOptions namingOptions() override { return naming_; }
  // The number as decimal text, or "0" when the conversion has no device image.
  std::string mainboardNumber() override {
    const IImage* image = conversion_.deviceImage();
    return image != nullptr ? std::to_string(image->getMainboardNumber()) : std::string("0");
  }
  std::string loggerName() override { return loggerName_; }
  std::string softwareVersion() override { return libraryVersion(); }

 private:
  ConversionRunHost& conversion_;
  ClientSession& session_;
  ConversionErrorList& errors_;
  bool fda_;
  OutputNamingOptions naming_;
  std::string loggerName_;
};

}  // namespace clientcomplexfilter

// Returns 0 when the client is not initialised or the lock is not obtained, otherwise what the run
// returns. Null paths become empty strings, because building a std::string from null is undefined.
int32_t KRNXClient::filterSignals(const char* settingsPath, const char* targetPath) {
  GuardedOperationTexts texts;
  texts.method = clientcomplexfilter::kFilterSignalsTag;
  texts.unknownText = "Unknown exception occurred! ";
  texts.logUnknown = true;
  const std::string settings = settingsPath != nullptr ? settingsPath : "";
  const std::string target = targetPath != nullptr ? targetPath : "";
  return runGuarded(texts, [this, &settings, &target] {
    // Refused before the lock is asked for, as the conversion is.
    if (session_.initState() != 2) {
      session_.logError(clientcomplexfilter::kFilterSignalsTag, "Not initialised!");
      // Only this refusal sets error 29; when the lock is refused, this method sets no error of
      // its own.
      session_.setLastError(29, "");
      return 0;
    }
    // Lives until the lambda returns, so the lock covers the whole filter run and not just the
    // reading of the settings below.
    const ClientSession::Lock lock(session_);
    if (!lock) return 0;
    // Read once after the lock is taken and handed to the host by value, so the run works with one
    // set of options. Only the options are kept, so the time zone given here has no effect on
    // them.
    const OutputNamingOptions naming = cameraNaming("UTC0").getOptions();
    const std::string loggerName = cameraImageLoggerName();
    const bool fda = session_.complexFilterFDA().load();
    // The conversion host is lent for the duration of the callback, so the filter host that refers
    // to it is built inside.
    return withConversionRunHost([&](ConversionRunHost& conversion) {
      clientcomplexfilter::Host host(conversion, session_, conversionErrors_, fda, naming, loggerName);
      return ComplexFilterRun::filterSignals(host, settings, target);
    });
  });
}

// Opens an offline data set and filters it in one call. It leaves the client with that data set
// loaded, since nothing is closed or restored afterwards.
int32_t KRNXClient::filterSignalsFromOfflineData(const char* dataSetPath, const char* settingsPath,
                                                 const char* targetPath) {
  const std::string settings = settingsPath != nullptr ? settingsPath : "";
  // Checked before the data set is touched, so a wrong settings path leaves the client's current
  // data set and state as they were.
  if (!CommonFunc::pathExists(settings)) {
    session_.logError(clientcomplexfilter::kFromOfflineDataTag, "Filter settings file not found: " + settings);
    session_.setLastError(ComplexFilterRun::kErrorSettingsNotFound, settings);
    return 0;
  }
  // Order matters: initialize works on the data set just given and is skipped if that was refused,
  // and filterSignals demands init state 2. No lock is held here, as filterSignals takes its own.
  if (setOfflineData(dataSetPath) == 0 || initialize() == 0) return 0;
  return filterSignals(settingsPath, targetPath);
}
