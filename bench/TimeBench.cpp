// Per-call cost of the time-zone conversions with a cached zone and of the time-stamp texts.

#include <benchmark/benchmark.h>

#include "common/TimeStampTexts.h"
#include "common/TimeZoneConversion.h"

namespace {

// Standard time is UTC+1, as a POSIX zone string counts hours west of Greenwich as positive;
// summer time runs from the last Sunday in March to the last Sunday in October.
const char* const kCet = "CET-1CEST,M3.5.0,M10.5.0/3";
// UTC-2, in summer UTC-1. The start hour of -1 puts the change at 23:00 on the Saturday before the
// last Sunday in March.
const char* const kNuuk = "<-02>2<-01>,M3.5.0/-1,M10.5.0/0";
constexpr int64_t k2024 = 1704067200;  // 2024-01-01 00:00:00 UTC
// Microseconds since 1970: 2023-11-14 22:13:20.123456 UTC.
constexpr uint64_t kSample = 1700000000123456ULL;

// Walks through one year in steps that hit every month, so that both DST states are measured.
int64_t stepThroughYear(int64_t i) { return k2024 + (i * 86413) % (366 * 86400); }

void BM_UtcToLocalTime(benchmark::State& state, const char* tz) {
  // Counts on across iterations so that successive calls get different times: i = 365 is still in
  // December, i = 366 wraps to 2024-01-01 01:19:18 UTC.
  int64_t i = 0;
  utcToLocalTime(k2024, tz);  // the zone and its year are cached from here on
  for (auto _ : state) benchmark::DoNotOptimize(utcToLocalTime(stepThroughYear(i++), tz));
}
BENCHMARK_CAPTURE(BM_UtcToLocalTime, cet, kCet);
BENCHMARK_CAPTURE(BM_UtcToLocalTime, nuuk, kNuuk);

void BM_UtcToLocalTimeYear2100(benchmark::State& state) {
  const int64_t t = 4118064000;  // 2100-07-01
  // Converts the same instant once untimed, so that first-use work stays out of the loop.
  utcToLocalTime(t, kCet);
  for (auto _ : state) benchmark::DoNotOptimize(utcToLocalTime(t, kCet));
}
BENCHMARK(BM_UtcToLocalTimeYear2100);

void BM_LocalTimeToUtc(benchmark::State& state, int isDst) {
  std::tm local = utcToLocalTime(k2024 + 180 * 86400, kCet);
  // Replaces the flag the conversion set. Day 180 falls in late June, so 1 agrees with kCet's
  // summer time, while -1 leaves the choice to the zone's rules.
  local.tm_isdst = isDst;
  for (auto _ : state) benchmark::DoNotOptimize(localTimeToUtc(local, kCet));
}
BENCHMARK_CAPTURE(BM_LocalTimeToUtc, flagGiven, 1);
BENCHMARK_CAPTURE(BM_LocalTimeToUtc, zoneDecides, -1);

void BM_TimestampToFileNameString(benchmark::State& state, const char* zone) {
  for (auto _ : state) benchmark::DoNotOptimize(timestampToFileNameString(kSample, false, zone));
}
BENCHMARK_CAPTURE(BM_TimestampToFileNameString, zone, kCet);
BENCHMARK_CAPTURE(BM_TimestampToFileNameString, host, "");

void BM_TimestampToDisplayString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(timestampToDisplayString(kSample, true, kCet));
}
BENCHMARK(BM_TimestampToDisplayString);

void BM_TimestampToIsoString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(timestampToIsoString(kSample, true));
}
BENCHMARK(BM_TimestampToIsoString);

void BM_TimestampToLogString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(timestampToLogString(kSample));
}
BENCHMARK(BM_TimestampToLogString);

void BM_TimestampToSecondsString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(timestampToSecondsString(kSample));
}
BENCHMARK(BM_TimestampToSecondsString);

void BM_IsoStringToTimestamp(benchmark::State& state) {
  // The same second as kSample in UTC, built outside the timed loop.
  const std::string text = "20231114_221320";
  for (auto _ : state) benchmark::DoNotOptimize(isoStringToTimestamp(text));
}
BENCHMARK(BM_IsoStringToTimestamp);

void BM_FormatTime(benchmark::State& state) {
  // Whole seconds are needed here, hence the division; converting before the loop leaves just the
  // formatting timed.
  const std::tm t = utcToLocalTime(kSample / 1000000, kCet);
  for (auto _ : state) benchmark::DoNotOptimize(formatTime(t, "%Y-%m-%d_%A"));
}
BENCHMARK(BM_FormatTime);

}  // namespace
