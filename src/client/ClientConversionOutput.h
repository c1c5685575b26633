#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "clientops/OutputFileWriter.h"
#include "clientops/SpanFileRouter.h"

class KRNXClient;

// The client's part in writing a conversion's output files: the host the output writing runs
// against (the client's settings, cancel flag, last error, listeners and log) and the writing
// objects, which keep the client's list of temporary output files for its whole life.
class ClientConversionOutput final : public OutputFilesHost {
 public:
  explicit ClientConversionOutput(KRNXClient& client) : client_(client) {}

  OutputFileWriter& writer() { return writer_; }
  const OutputFileWriter& writer() const { return writer_; }
  SpanFileRouter& router() { return router_; }

  int32_t maxOutputSizeMB() override;
  bool isMidnightSplittingActive() override;
  bool isConversionCancelled() override;
  void setLastError(int32_t code, const std::string& text) override;
  std::string lastErrorText() override;
  void onStatusText(const std::string& text) override;
  void writeLog(LogLevel level, std::string_view method, std::string_view text) override;

 private:
  KRNXClient& client_;
  // The last error set through this host, for the text the routing's exception carries.
  int32_t errorCode_ = 0;
  std::string errorText_;
  OutputFileWriter writer_{*this};
  SpanFileRouter router_{writer_, *this};
};
