// The data platform on a generated answer of 100,000 rows x 5 fields (integer, two texts with
// Chinese, numeric with scale 2, date-time), each measured beside the plain alternative in the
// same run. Prints the ratios, Locate's median and the memory of the loaded recordset.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include "platform/data/DataSet.h"
#include "platform/data/RecordsetXml.h"

namespace {

constexpr int kRows = 100000;

// Index r means the same row in ids, codes, names, the XML and the recordset. The Locate keys and
// the plain loops depend on that.
struct Data {
  std::string xml;
  std::vector<int> ids;
  std::vector<std::string> codes, names;
  RecordsetPtr rs;
};

Data& G() {
  static Data d;
  return d;
}

// Must run once, before anything reads G(). A second run would append to codes and names while ids
// is rebuilt.
void MakeData() {
  Data& d = G();
  std::vector<RsField> f(5);
  f[0] = {"l_id", ftInteger};
  f[1] = {"vc_code", ftWideString, 20};
  f[2] = {"vc_name", ftWideString, 60};
  f[3] = {"n_amount", ftBCD, 0, 18, 2};
  f[4] = {"d_time", ftDateTime};
  // The fixed seed repeats the same number sequence in each run, which keeps runs comparable.
  std::mt19937 rnd(12345);
  d.ids.resize(kRows);
  for (int i = 0; i < kRows; ++i) d.ids[i] = i + 1;
  // The ids stay a permutation of 1 to 100,000: unique, but out of order, so that the integer sort
  // has real work to do.
  std::shuffle(d.ids.begin(), d.ids.end(), rnd);
  RecordsetXmlWriter w(f);
  double day = EncodeDate(2020, 1, 1);
  for (int i = 0; i < kRows; ++i) {
    // Each code comes 20 times among the 100,000 rows, so in a key of id and code it is the id
    // that singles out the row.
    d.codes.push_back("ZT" + std::to_string(i % 5000));
    d.names.push_back("华夏基金" + std::to_string(rnd() % 100000) + "号");
    w.BeginRow();
    w.AddInt(d.ids[i]);
    w.AddText(d.codes.back());
    w.AddText(d.names.back());
    // The division is done in integers: 1234567 / 100 gives 12345. The second part runs from 10 to
    // 99, so there are always two decimals, as in "12345.47".
    w.AddText(std::to_string(rnd() % 10000000 / 100) + "." + std::to_string(10 + rnd() % 90));
    // The whole part adds 0 to 1999 days and the fraction is the time of day: 43200 / 86400.0 is
    // 0.5, which is noon.
    w.AddDate(day + (rnd() % 2000) + (rnd() % 86400) / 86400.0);
    w.EndRow();
  }
  d.xml = w.Finish();
  d.rs = ReadRecordsetXml(d.xml);
  // The benchmarks dereference rs without a check, so a failed load has to stop the program here.
  if (!d.rs) std::abort();
}

void BM_XmlToRecordSet(benchmark::State& state) {
  for (auto _ : state) {
    RecordsetPtr rs = ReadRecordsetXml(G().xml);
    benchmark::DoNotOptimize(rs);
  }
  state.counters["MB"] = static_cast<double>(G().xml.size()) / 1e6;
}

void BM_PugixmlAlone(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    // load_buffer parses a copy and leaves the source text alone, so the same XML serves every
    // iteration. The in-place variant would change it.
    pugi::xml_parse_result r = doc.load_buffer(G().xml.data(), G().xml.size(), pugi::parse_default, pugi::encoding_utf8);
    benchmark::DoNotOptimize(r);
  }
}

// The server's side: a 100,000-row answer written row by row.
void BM_WriteAnswer(benchmark::State& state) {
  const RecordsetPtr& rs = G().rs;
  for (auto _ : state) {
    std::string xml = WriteRecordsetXml(*rs);
    benchmark::DoNotOptimize(xml);
  }
}

// Orders once built are kept for clones that ask for the same one; rewriting a value drops them,
// so that every iteration measures a full sort or filter.
void DropCachedOrders() {
  static RecordsetPtr writable = G().rs->Clone(false);
  writable->SetValue(0, writable->Value(0));
}

void BM_SortInteger(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DropCachedOrders();
    state.ResumeTiming();
    // The clone is taken inside the timed part and keeps the sort order away from the shared
    // recordset.
    RecordsetPtr c = G().rs->Clone();
    c->SetSort("l_id DESC");
    benchmark::DoNotOptimize(c);
  }
}

void BM_StableSortIntegerPairs(benchmark::State& state) {
  for (auto _ : state) {
    // The row number travels with the key, so the result is a row order like the one a sorted
    // recordset needs. Filling the pairs is timed as well.
    std::vector<std::pair<int64_t, uint32_t>> v;
    v.reserve(kRows);
    for (uint32_t i = 0; i < kRows; ++i) v.emplace_back(G().ids[i], i);
    // Swapping the operands gives descending order, matching "l_id DESC".
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
    benchmark::DoNotOptimize(v);
  }
}

void BM_SortText(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    DropCachedOrders();
    state.ResumeTiming();
    RecordsetPtr c = G().rs->Clone();
    c->SetSort("vc_name");
    benchmark::DoNotOptimize(c);
  }
}

void BM_StableSortTextPairs(benchmark::State& state) {
  for (auto _ : state) {
    // The views point into G().names, so no text is copied; the names must not change while v is
    // in use.
    std::vector<std::pair<std::string_view, uint32_t>> v;
    v.reserve(kRows);
    for (uint32_t i = 0; i < kRows; ++i) v.emplace_back(G().names[i], i);
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(v);
  }
}

void BM_FilterLike(benchmark::State& state) {
  long count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DropCachedOrders();
    state.ResumeTiming();
    RecordsetPtr c = G().rs->Clone();
    c->SetFilter("vc_name like '%基金1%'");
    // The count is read while the timer runs, and the rows counter can be compared with the one
    // from BM_PlainSubstringLoop.
    count = c->RecordCount();
    benchmark::DoNotOptimize(c);
  }
  state.counters["rows"] = static_cast<double>(count);
}

void BM_PlainSubstringLoop(benchmark::State& state) {
  size_t count = 0;
  for (auto _ : state) {
    std::vector<uint32_t> keep;
    // The text matches names whose number begins with 1. Of the numbers 0 to 99999 these are 1 +
    // 10 + 100 + 1000 + 10000 = 11111, so about one row in nine is kept.
    for (uint32_t i = 0; i < kRows; ++i)
      if (G().names[i].find("基金1") != std::string::npos) keep.push_back(i);
    count = keep.size();
    benchmark::DoNotOptimize(keep);
  }
  state.counters["rows"] = static_cast<double>(count);
}

void BM_LocateTwoFields(benchmark::State& state) {
  TADODataSet ds;
  ds.SetRecordset(G().rs->Clone(false));
  std::mt19937 rnd(7);
  // The keys are built ahead of the loop so that creating the Variants is not timed. Both parts
  // come from one row, so each key has a match.
  std::vector<Variant> keys;
  for (int i = 0; i < 1024; ++i) {
    int r = static_cast<int>(rnd() % kRows);
    keys.push_back(Variant(std::vector<Variant>{G().ids[r], G().codes[r]}));
  }
  ds.Locate("l_id;vc_code", keys[0]);  // builds the index
  size_t k = 0;
  for (auto _ : state) {
    // The mask works as a modulo because 1024 is a power of two: when k reaches 1024 the index is
    // 0 again.
    bool found = ds.Locate("l_id;vc_code", keys[k++ & 1023]);
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_XmlToRecordSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortIntegerPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortTextPairs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSubstringLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateTwoFields)->Unit(benchmark::kNanosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// For a line such as "VmRSS:   12345 kB" the key's length is skipped, and atol passes the blanks
// and stops before the unit, giving 12345. The result is -1 if no line starts with the key.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// Median of single Locate calls after the first one built the index.
double LocateMedianNs() {
  TADODataSet ds;
  ds.SetRecordset(G().rs->Clone(false));
  std::mt19937 rnd(99);
  std::vector<Variant> keys;
  // One key builds the index and the other 20,000 are timed.
  for (int i = 0; i < 20001; ++i) {
    int r = static_cast<int>(rnd() % kRows);
    keys.push_back(Variant(std::vector<Variant>{G().ids[r], G().codes[r]}));
  }
  ds.Locate("l_id;vc_code", keys[0]);
  std::vector<double> ns;
  for (size_t i = 1; i < keys.size(); ++i) {
    auto t0 = std::chrono::steady_clock::now();
    bool found = ds.Locate("l_id;vc_code", keys[i]);
    auto t1 = std::chrono::steady_clock::now();
    // Every key was taken from an existing row, so a miss means the lookup is wrong and its time
    // would mean nothing.
    if (!found) std::abort();
    ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  // Puts the value that a full sort would place at index 10,000 there, without sorting the rest.
  // With 20,000 samples that is the upper of the two middle ones.
  std::nth_element(ns.begin(), ns.begin() + static_cast<long>(ns.size() / 2), ns.end());
  return ns[ns.size() / 2];
}

// Heap held by a loaded recordset, and the peak resident growth while loading it (the text being
// parsed included), both against the XML text's size.
void MeasureMemory(double& retainedRatio, double& peakRatio) {
  const std::string& xml = G().xml;
  // Hands free heap pages back to the system first. Otherwise the load could reuse pages that are
  // already resident and the peak growth would look too small.
  malloc_trim(0);
  size_t heapBefore = mallinfo2().uordblks;
  long rssBefore = StatusKb("VmRSS:");
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the peak (VmHWM) to the current size
  // rs has to stay alive until the heap is read again, or the memory it holds would not be
  // counted.
  RecordsetPtr rs = ReadRecordsetXml(xml);
  long hwm = StatusKb("VmHWM:");
  size_t heapAfter = mallinfo2().uordblks;
  retainedRatio = static_cast<double>(heapAfter - heapBefore) / static_cast<double>(xml.size());
  // The status figures are in kB, hence the factor 1024: a growth of 20,000 kB for a text of
  // 10,240,000 bytes gives 2.00.
  peakRatio = static_cast<double>(hwm - rssBefore) * 1024.0 / static_cast<double>(xml.size());
  std::printf("XML text: %.1f MB; loaded recordset holds %.1f MB; peak growth while loading %.1f MB\n", xml.size() / 1e6,
              (heapAfter - heapBefore) / 1e6, (hwm - rssBefore) * 1024.0 / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MakeData();
  double retained = 0, peak = 0;
  // Comes before the benchmarks, so that memory left over from their runs does not blur the
  // figures.
  MeasureMemory(retained, peak);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* a, const char* b) {
    auto x = reporter.times.find(a), y = reporter.times.find(b);
    // A benchmark left out by a filter has no entry, and the ratio then prints as -1.00. Times of
    // 30 and 20 ms give 1.50.
    return x != reporter.times.end() && y != reporter.times.end() && y->second > 0 ? x->second / y->second : -1.0;
  };
  std::printf("XmlToRecordSet / pugixml alone:              %.2f (target <= 2.0)\n", ratio("BM_XmlToRecordSet", "BM_PugixmlAlone"));
  std::printf("Sort integer / std::stable_sort of pairs:    %.2f (target <= 2.0)\n", ratio("BM_SortInteger", "BM_StableSortIntegerPairs"));
  std::printf("Sort text / std::stable_sort of pairs:       %.2f (target <= 2.0)\n", ratio("BM_SortText", "BM_StableSortTextPairs"));
  std::printf("Filter LIKE / plain substring loop:          %.2f (target <= 3.0)\n", ratio("BM_FilterLike", "BM_PlainSubstringLoop"));
  // This measurement runs here, after the benchmarks and whatever filter was given, because it
  // does not go through the reporter.
  std::printf("Locate on two fields, median:                %.0f ns (target <= 2000 ns)\n", LocateMedianNs());
  std::printf("Loaded recordset memory / XML size:          %.2f (target <= 3.0)\n", retained);
  std::printf("Peak growth while loading / XML size:        %.2f\n", peak);
  benchmark::Shutdown();
  // The targets are only printed: a missed one does not change the exit status.
  return 0;
}
