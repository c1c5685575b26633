#pragma once

// What the load benchmarks of bus description files share: a generated description written once
// to the program's scratch folder, a timed load of it into a database beside a timed DOM parse of
// the same bytes (the limit: the reader's own first step), and a load of a description of twice
// the size beside one of the first (the time may grow linearly, not with the square). Included
// once per benchmark program, after BenchSupport.h.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/RapidXmlParse.h"

namespace descriptionload {

struct Description {
  std::string path;
  std::string text;
};

// The description of at least the given size, made by make(bytes) and written as name once.
template <class Make>
const Description& described(Description& d, const std::string& folder, const std::string& name, size_t bytes,
                             Make make) {
  if (d.path.empty()) {
    d.text = make(bytes);
    d.path = (benchsupport::scratchFolder(folder) / name).string();
    std::ofstream(d.path, std::ios::binary) << d.text;
  }
  return d;
}

// Seconds of one load of the file into a database; the database is dropped untimed. The heap
// allocations of the load (the database's own included) go to allocations when asked for.
template <class Database>
double loadSeconds(const Description& d, size_t* messages, uint64_t* allocations = nullptr) {
  auto database = std::make_unique<Database>();
  const uint64_t allocationsBefore = benchsupport::allocations();
  const auto start = benchsupport::Clock::now();
  const bool loaded = database->loadFile(d.path);
  const double seconds = benchsupport::secondsSince(start);
  if (allocations != nullptr) *allocations = benchsupport::allocations() - allocationsBefore;
  *messages = loaded ? database->getMessageCount() : 0;
  return seconds;
}

// Seconds of one parse of the same bytes into a DOM, as the reader parses them (in place, with
// its limits, in memory kept from parse to parse); the copy it parses is made untimed.
inline double parseSeconds(const Description& d) {
  std::string copy = d.text;
  ReusedMemory::Arena memory;
  rapidxml::xml_document<> document;
  std::string error;
  RapidXmlParse::Limits limits = RapidXmlParse::defaultLimits();
  limits.maxBytes = d.text.size();
  limits.memory = &memory;
  const auto start = benchsupport::Clock::now();
  const bool parsed = RapidXmlParse::parseInPlace(copy, document, error, limits);
  const double seconds = benchsupport::secondsSince(start);
  benchmark::DoNotOptimize(parsed);
  return seconds;
}

// Loads of the description per second beside parses of its bytes per second.
template <class Database>
void loadBesideParse(benchmark::State& state, const Description& d, double targetRatio) {
  std::vector<double> ratios;
  double load = 0, parse = 0;
  size_t messages = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    const double l = loadSeconds<Database>(d, &messages, &allocations);
    state.PauseTiming();
    const double p = parseSeconds(d);
    state.ResumeTiming();
    if (messages == 0) {
      state.SkipWithError("the description did not load");
      break;
    }
    load += l;
    parse += p;
    ratios.push_back(l / p);
  }
  const double iterations = double(state.iterations());
  state.counters["MB_per_s"] = load > 0 ? double(d.text.size()) * iterations / load / 1e6 : 0;
  state.counters["messages"] = double(messages);
  // What the model and the database cost the heap, per message of the database.
  state.counters["allocations_per_message"] = messages > 0 ? double(allocations) / double(messages) : 0;
  // The rate is loads per second; the limit, parses of the same bytes per second.
  benchsupport::reportLimit(state, parse > 0 ? iterations / parse : 0, load > 0 ? iterations / load : 0, targetRatio);
  state.counters["median_ratio"] = benchsupport::medianOf(ratios);
}

// Loads of the larger description per second beside loads of the smaller one; beside them, untimed,
// how much longer the DOM parse alone takes on the larger file.
template <class Database>
void largerBesideSmaller(benchmark::State& state, const Description& small, const Description& large,
                         double targetScaling) {
  std::vector<double> ratios, parseRatios;
  double smallSeconds = 0, largeSeconds = 0;
  size_t smallMessages = 0, largeMessages = 0;
  for (auto _ : state) {
    const double l = loadSeconds<Database>(large, &largeMessages);
    state.PauseTiming();
    const double s = loadSeconds<Database>(small, &smallMessages);
    parseRatios.push_back(parseSeconds(large) / parseSeconds(small));
    state.ResumeTiming();
    if (largeMessages < 2 * smallMessages - smallMessages / 10) {
      state.SkipWithError("the larger description holds too few messages");
      break;
    }
    largeSeconds += l;
    smallSeconds += s;
    ratios.push_back(l / s);
  }
  state.counters["bytes_ratio"] = double(large.text.size()) / double(small.text.size());
  // The rate is loads of the larger file per second, the limit loads of the smaller one: the
  // ratio is how many times longer the larger file takes.
  const double iterations = double(state.iterations());
  benchsupport::reportLimit(state, smallSeconds > 0 ? iterations / smallSeconds : 0,
                            largeSeconds > 0 ? iterations / largeSeconds : 0, targetScaling);
  state.counters["median_ratio"] = benchsupport::medianOf(ratios);
  // How the machine itself scales: the DOM parse alone of the two files, for comparison.
  state.counters["parse_ratio"] = benchsupport::medianOf(parseRatios);
}

}  // namespace descriptionload
