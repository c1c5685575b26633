// The GPS writers (GPX, NMEA) until their file holds 1 GiB, on a mix of 65,536 distinct GPS
// records of a drive (GGA, RMC, GSA, GSV and VTG sentences, a tenth of them from a combined-
// system receiver), whose time stamps move on before every pass. Memory: the resident set after
// the first 64 MiB of output and after 1 GiB; the writers keep nothing per record, so the two
// stay within 1 MiB (the target of rss_growth_MiB). Beside the rate, the limit measured in the
// same run on the same records: their sentence bytes put through a plain buffered write(2) into
// a file of its own; no target, the figure shows what the parsing and the XML cost. Limit and
// writer alternate pass by pass; opening and closing the files stay outside the timed parts.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "WriterBenchSupport.h"
#include "formats/gps/GPXFile.h"
#include "formats/gps/NMEAFile.h"
#include "messages/inputs/GPSTraceMessage.h"

namespace gpswritersbench {

constexpr size_t kDistinct = 65536;
constexpr uint64_t kFirstMeasure = 64ULL << 20;
constexpr uint64_t kOutput = 1ULL << 30;
constexpr double kGrowthTargetMiB = 1.0;

using namespace writerbench;

std::string withChecksum(const std::string& body) {
  unsigned sum = 0;
  for (const char c : body) sum ^= static_cast<unsigned char>(c);
  char digits[8];
  std::snprintf(digits, sizeof(digits), "*%02X\r\n", sum);
  return "$" + body + digits;
}

// A drive: ten records per second of a receiver, positions wandering, now and then satellite
// views and dilution of precision.
Messages gpsMix(std::vector<std::string>& sentences) {
  std::mt19937 random(20190305);
  Messages mix;
  uint64_t timeStamp = 1551773700ULL * 1000000ULL;
  double lat = 4807.038, lon = 1131.0;
  for (size_t i = 0; i < kDistinct; ++i) {
    timeStamp += 100000;
    lat += static_cast<double>(random() % 200) / 10000.0 - 0.01;
    lon += static_cast<double>(random() % 200) / 10000.0 - 0.01;
    const unsigned second = static_cast<unsigned>(timeStamp / 1000000 % 86400);
    char clock[16];
    std::snprintf(clock, sizeof(clock), "%02u%02u%02u.%02u", second / 3600, second / 60 % 60, second % 60,
                  static_cast<unsigned>(timeStamp / 10000 % 100));
    char position[48];
    std::snprintf(position, sizeof(position), "%09.4f,N,%010.4f,E", lat, lon);
    const std::string talker = random() % 10 == 0 ? "GN" : "GP";
    std::string body;
    switch (random() % 8) {
      case 0:
        body = talker + "GSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00";
        break;
      case 1:
        body = talker + "GSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1";
        break;
      case 2:
        body = talker + "VTG,054.7,T,034.4,M,005.5,N,010.2,K,A";
        break;
      case 3:
      case 4:
        body = talker + "GGA," + clock + "," + position + ",1,08,0.9,545.4,M,46.9,M,,";
        break;
      default:
        body = talker + "RMC," + clock + ",A," + position + ",22.4,84.4,050319,,,A";
    }
    sentences.push_back(withChecksum(body));
    mix.push_back(std::make_unique<GPSTraceMessage>(timeStamp, sentences.back()));
  }
  return mix;
}

template <class Writer>
void BM_GpsWriterToOneGiB(benchmark::State& state) {
  std::vector<std::string> sentences;
  Messages mix = gpsMix(sentences);
  const uint64_t span = spanOf(*mix.front(), *mix.back());
  const std::string path = (benchsupport::scratchFolder("gps_writers_bench") / "out").string();
  PlainLimitFile limitFile(path + ".limit");
  Tally tally;
  double records = 0;
  double residentFirst = 0;
  double residentLast = 0;
  for (auto _ : state) {
    Writer writer;
    if (!writer.open(path) || !limitFile.open()) {
      state.SkipWithError("output not opened");
      return;
    }
    double took = 0;
    residentFirst = 0;
    while (writer.getFileSize() < kOutput) {
      took += alternate(tally, mix, writer, [&] {
        for (const std::string& sentence : sentences) limitFile.file.put(sentence.data(), sentence.size());
      });
      records += static_cast<double>(mix.size());
      if (residentFirst == 0 && writer.getFileSize() >= kFirstMeasure) residentFirst = benchsupport::residentMiB();
      moveOn(mix, span);
    }
    residentLast = benchsupport::residentMiB();
    if (!writer.close() || !limitFile.close()) {
      state.SkipWithError(("output not finished: " + writer.getLastError()).c_str());
      return;
    }
    std::filesystem::remove(path);
    state.SetIterationTime(took);
  }
  tally.report(state, records, 0, "record");
  state.counters["rss_64MiB_MiB"] = residentFirst;
  state.counters["rss_1GiB_MiB"] = residentLast;
  state.counters["rss_growth_MiB"] = residentLast - residentFirst;
  state.counters["rss_growth_target_MiB"] = kGrowthTargetMiB;
}

BENCHMARK_TEMPLATE(BM_GpsWriterToOneGiB, GPXFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GpsWriterToOneGiB, NMEAFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace gpswritersbench
