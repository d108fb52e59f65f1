#pragma once
// What the benchmark programs print their tables from: each benchmark's fastest repetition (or its
// only run), its error, and the rows that set ours beside an alternative.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// One line of a table: our benchmark, the alternative's, and the ratio ours must stay under.
struct BenchRow {
  const char* workload;
  const char* ours;
  const char* theirs;
  const char* alternative;
  double target;
};

// The fastest repetition: other work on a noisy machine only ever adds time.
inline double BenchMin(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

class BenchCollect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) errors[r.run_name.function_name] = r.error_message;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
        ms[r.run_name.function_name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !ms.count(r.run_name.function_name))
        single[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The "min" aggregate, else the single run; -1 for a benchmark that did not report.
  double Ms(const std::string& name) const {
    if (auto it = ms.find(name); it != ms.end()) return it->second;
    if (auto it = single.find(name); it != single.end()) return it->second;
    return -1;
  }
  std::map<std::string, double> ms, single;
  std::map<std::string, std::string> errors;
};
