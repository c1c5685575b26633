// The firmware upload of an update against the simulated logger's FTP test server, beside the
// limit measured in the same run: a plain libcurl upload of the same bytes from memory to the
// same server. The goal is at least 80 % of the plain rate (ratio at most 1.25).
//
// The update runs as the client runs it (folder "/tmp/fwu<seconds>/", the upload with the
// update's settings, then the prepare request); the logger refuses the prepare, so the update
// ends there instead of waiting for a restart. The folder is removed between runs, outside the
// timed part, so that each run creates it as the first run does.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "communication/ftp/FtpAccount.h"
#include "communication/logger/KRNXLoggerCommunication.h"
#include "messages/core/MessageFactoryRegistration.h"
#include "protocol/ProtocolMessageFactories.h"
#include "simlogger/SimLoggerWithFtp.h"
#include "support/FtpTestServer.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPackageSize = 32u << 20;

void registerFirmwareBenchFactories() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerAllMessageFactories();
    registerProtocolMessageFactories();
  });
}

// Bytes shaped like a firmware package: compressed stretches (random), tables and padding
// (runs and repeated words), code (a small alphabet of instruction words). Seeded, so every
// run uploads the same file.
std::string firmwareLikeBytes(size_t size) {
  std::mt19937 random(20240611);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const size_t stretch = std::min<size_t>(size - bytes.size(), 4096 + random() % 61440);
    switch (random() % 4) {
      case 0:
      case 1:
        for (size_t i = 0; i < stretch; ++i) bytes.push_back(static_cast<char>(random()));
        break;
      case 2:
        bytes.append(stretch, static_cast<char>(random() % 2 ? 0x00 : 0xFF));
        break;
      default: {
        static const uint32_t kWords[] = {0xE92D4FF0, 0xE1A00000, 0xEB000010, 0xE8BD8FF0, 0xE59F3004, 0xE3A00001};
        for (size_t i = 0; i < stretch; ++i) {
          const uint32_t word = kWords[(i / 4 + random() % 3) % 6];
          bytes.push_back(static_cast<char>(word >> (8 * (i % 4))));
        }
        break;
      }
    }
  }
  return bytes;
}

// The plain upload: the same file from memory, nothing set but what the transfer needs.
struct PlainSource {
  const std::string* bytes;
  size_t at = 0;
};

extern "C" size_t firmwareBenchRead(char* buffer, size_t size, size_t count, void* userdata) {
  auto* source = static_cast<PlainSource*>(userdata);
  const size_t n = std::min(size * count, source->bytes->size() - source->at);
  std::memcpy(buffer, source->bytes->data() + source->at, n);
  source->at += n;
  return n;
}

bool plainUpload(uint16_t port, const std::string& remotePath, const std::string& bytes) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  const std::string url = "ftp://127.0.0.1:" + std::to_string(port) + remotePath;
  PlainSource source{&bytes};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, testsupport::FtpTestServer::kUser);
  curl_easy_setopt(curl, CURLOPT_PASSWORD, testsupport::FtpTestServer::kPassword);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, firmwareBenchRead);
  curl_easy_setopt(curl, CURLOPT_READDATA, &source);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return rc == CURLE_OK;
}

void BM_FirmwareUpload(benchmark::State& state) {
  registerFirmwareBenchFactories();
  const FtpAccount previousAccount = loggerFtpAccount();
  setLoggerFtpAccount({testsupport::FtpTestServer::kUser, testsupport::FtpTestServer::kPassword});
  // The prepare is refused at once: the update stops right after its upload.
  simlogger::SimLoggerWithFtp rig("request 0x40 ok text2 4711\nrequest 0x0e error 7 refused by the bench\n");
  testsupport::TempDir dir;
  const std::string bytes = firmwareLikeBytes(kPackageSize);
  const std::string package = dir.file("firmware.pkg");
  std::ofstream(package, std::ios::binary) << bytes;

  KRNXLoggerCommunication comm;
  LoggerConnectionInfo info;
  info.ipAddress = "127.0.0.1";
  info.tcpPort = rig.logger().port();
  info.ftpPort = rig.ftp().port();
  if (!comm.openConnection(info)) {
    state.SkipWithError("no connection to the simulated logger");
    setLoggerFtpAccount(previousAccount);
    return;
  }
  const std::filesystem::path uploads = rig.ftp().local("/tmp");
  const auto clearUploads = [&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(uploads, ec)) std::filesystem::remove_all(entry, ec);
  };

  // The limit, in the same run: a plain upload of the same bytes before each update, so that
  // both see the same machine load.
  double plainSeconds = 0;
  double updateSeconds = 0;
  int64_t failures = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!plainUpload(rig.ftp().port(), "/tmp/plain.pkg", bytes)) ++failures;
    plainSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    clearUploads();

    start = Clock::now();
    // False is expected (the prepare is refused); the upload must have landed whole.
    comm.startFirmwareUpdate(package, 3, false);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    updateSeconds += seconds;
    const auto landed = rig.uploads();
    if (landed.size() != 1 || std::filesystem::file_size(rig.ftp().local(landed[0])) != bytes.size()) ++failures;
    clearUploads();
  }
  setLoggerFtpAccount(previousAccount);

  const double mib = static_cast<double>(bytes.size()) / (1 << 20);
  const double updateRate = mib * static_cast<double>(state.iterations()) / updateSeconds;
  const double plainRate = mib * static_cast<double>(state.iterations()) / plainSeconds;
  state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
  state.counters["update_MiB_per_s"] = updateRate;
  state.counters["plain_MiB_per_s"] = plainRate;
  state.counters["failures"] = static_cast<double>(failures);
  // In bytes per second, the unit of the rate above.
  benchsupport::reportLimit(state, plainRate * (1 << 20), updateRate * (1 << 20), 1.25);
}
BENCHMARK(BM_FirmwareUpload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
