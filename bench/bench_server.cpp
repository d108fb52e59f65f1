// "Get_Ztfzrwh_List" for every one of 100,000 assignments on SQLite, answer XML included, beside
// the same SELECT stepped through the sqlite3 C API reading every column. Prints the ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "server/Admin.h"
#include "server/BusinessServer.h"
#include "server/Schema.h"
#include "server/SqliteStore.h"

namespace {

// Also the row count both benchmarks check, so a short result marks the run as failed.
constexpr int kRows = 100000;
std::string g_dir, g_path;

// Must run before the benchmarks, which both open g_path. mkdtemp writes the final name over the
// XXXXXX, so the template has to be a writable array.
void MakeStore() {
  char tmpl[] = "/tmp/qvbench-server.XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_dir = tmpl;
  g_path = g_dir + "/bench.db";
  auto store = OpenStore("sqlite:" + g_path);
  EnsureSchema(*store);
  SeedData(*store, kRows, 2000, kRows);
}

void BM_GetZtfzrwhList(benchmark::State& state) {
  // Opened outside the timed loop, so the ratio leaves out the cost of connecting.
  BusinessServer server(OpenStore("sqlite:" + g_path), kDemoOperator);
  std::string answer, error;
  for (auto _ : state) {
    int rc = server.Call("Get_Ztfzrwh_List", "<param FundID=\"\" FundName=\"\"/>", answer, error);
    if (rc != kRows) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(answer.data());
  }
  state.counters["bytes"] = static_cast<double>(answer.size());
}

void BM_RawSqliteSelect(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // Used only to build the SQL text for the time column; the rows are read through db.
  SqliteStore dialect(g_path);
  std::string sql = "SELECT l_ztbh, vc_fzr, vc_xgr, " + dialect.EpochSecondsOf("d_xgsj") + " FROM zt_fzr ORDER BY l_ztbh";
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  for (auto _ : state) {
    int64_t sum = 0;
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      sum += sqlite3_column_int64(s, 0);
      // A NULL column adds 0, an empty string 1 and "abc" 4. The sum depends on every column, so
      // no read can be dropped as unused.
      sum += sqlite3_column_bytes(s, 1) + (sqlite3_column_text(s, 1) ? 1 : 0);
      sum += sqlite3_column_bytes(s, 2) + (sqlite3_column_text(s, 2) ? 1 : 0);
      sum += sqlite3_column_int64(s, 3);
      ++rows;
    }
    // Rewinds the statement, prepared once, so the next iteration steps from the first row again.
    sqlite3_reset(s);
    if (rows != kRows) state.SkipWithError("row count");
    benchmark::DoNotOptimize(sum);
  }
  // The statement goes first, because sqlite3_close refuses to close a connection that still has
  // one.
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// Both need the same unit: the reporter stores times scaled to it, and main divides them directly.
BENCHMARK(BM_GetZtfzrwhList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteSelect)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Aggregate rows such as mean are skipped; with repetitions the last one overwrites the earlier
  // times.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MakeStore();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark filter can leave either one out, and then no ratio is printed. Times of 50 ms and
  // 20 ms give 2.50.
  auto list = reporter.times.find("BM_GetZtfzrwhList"), raw = reporter.times.find("BM_RawSqliteSelect");
  if (list != reporter.times.end() && raw != reporter.times.end() && raw->second > 0)
    std::printf("Get_Ztfzrwh_List / raw sqlite3 SELECT: %.2f (target <= 2.5)\n", list->second / raw->second);
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload does not throw, so a failed cleanup leaves the exit code at 0.
  std::filesystem::remove_all(g_dir, ec);
  return 0;
}
