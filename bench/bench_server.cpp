// "Get_Ztfzrwh_List" for every one of 100,000 assignments on SQLite, answer XML included, beside
// the same SELECT stepped through the sqlite3 C API reading every column. Prints the ratio.
// Then a parameter text of 500,000 attributes: the server's answer (refused, the bound is 1,000),
// the parameter reader with its check for repeats, and pugixml parsing the same text; and one
// recordset row of 40,000 attributes through the recordset reader.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "platform/data/RecordsetXml.h"
#include "platform/data/XmlParams.h"
#include "server/Admin.h"
#include "server/BusinessServer.h"
#include "server/Schema.h"
#include "server/SqliteStore.h"

namespace {

// Both list benchmarks rely on kRows: it is the number of assignments seeded and also the row
// count they must get back, so a short or failed read is reported as an error instead of passing
// for a fast one. The two paths stay empty until MakeStore has run; the benchmarks that open the
// store read g_path, and main deletes g_dir at the end.
constexpr int kRows = 100000;
std::string g_dir, g_path;

void MakeStore() {
  // mkdtemp writes the generated name over the X's in place, so this has to be a writable array
  // and not a pointer to a literal.
  char tmpl[] = "/tmp/qvbench-server.XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_dir = tmpl;
  g_path = g_dir + "/bench.db";
  auto store = OpenStore("sqlite:" + g_path);
  EnsureSchema(*store);
  SeedData(*store, kRows, 2000, kRows);
}

void BM_GetZtfzrwhList(benchmark::State& state) {
  BusinessServer server(OpenStore("sqlite:" + g_path), kDemoOperator);
  std::string answer, error;
  for (auto _ : state) {
    // On success the return code is the number of rows, hence the comparison with kRows. The
    // server is built before the loop, so opening the store is not timed.
    int rc = server.Call("Get_Ztfzrwh_List", "<param FundID=\"\" FundName=\"\"/>", answer, error);
    if (rc != kRows) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(answer.data());
  }
  state.counters["bytes"] = static_cast<double>(answer.size());
}

void BM_RawSqliteSelect(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(g_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // Used only to build the SQL expression for the time column; the stepping below goes straight to
  // the C API.
  SqliteStore dialect(g_path);
  std::string sql = "SELECT l_ztbh, vc_fzr, vc_xgr, " + dialect.EpochSecondsOf("d_xgsj") + " FROM zt_fzr ORDER BY l_ztbh";
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  for (auto _ : state) {
    int64_t sum = 0;
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      sum += sqlite3_column_int64(s, 0);
      // Asks for both length and pointer so the text is really fetched. A NULL column adds 0, a
      // five-byte text 5 + 1 = 6.
      sum += sqlite3_column_bytes(s, 1) + (sqlite3_column_text(s, 1) ? 1 : 0);
      sum += sqlite3_column_bytes(s, 2) + (sqlite3_column_text(s, 2) ? 1 : 0);
      sum += sqlite3_column_int64(s, 3);
      ++rows;
    }
    // Rewinds the statement for the next iteration, which keeps the cost of preparing it out of
    // the timing.
    sqlite3_reset(s);
    if (rows != kRows) state.SkipWithError("row count");
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// <P FundID="1" A0="v" A1="v" ...>: n attributes in all, each name once.
std::string ManyAttributes(size_t n) {
  // FundID counts as the first attribute and numbering starts at A1: n = 3 gives FundID, A1 and
  // A2.
  std::string t = "<P FundID=\"1\"";
  for (size_t i = 1; i < n; ++i) t += " A" + std::to_string(i) + "=\"v\"";
  return t + "/>";
}

void BM_ParamText500kAttributes(benchmark::State& state) {
  BusinessServer server(OpenStore("sqlite:" + g_path), kDemoOperator);
  const std::string text = ManyAttributes(500000);
  std::string answer, error;
  for (auto _ : state) {
    int rc = server.Call("View_Ztfzrwh_item", text, answer, error);
    // Here refusal is the expected outcome: a negative code with any other message also counts as
    // an error.
    if (rc >= 0 || error.find("参数过多") == std::string::npos) state.SkipWithError(error.c_str());
  }
}

void BM_ReadXmlParameters500kAttributes(benchmark::State& state) {
  const std::string text = ManyAttributes(500000);
  for (auto _ : state) {
    XmlParameters p;
    std::string error;
    // Calls the reader directly, so the server's bound does not apply and all 500,000 attributes
    // must come back.
    if (!ReadXmlParameters(text, p, &error) || p.attributes.size() != 500000) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(p.attributes.data());
  }
}

void BM_Pugixml500kAttributes(benchmark::State& state) {
  const std::string text = ManyAttributes(500000);
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) state.SkipWithError("pugixml");
    benchmark::DoNotOptimize(doc.first_child().first_attribute());
  }
}

// One z:row of 40,000 attributes in a recordset of one column.
void BM_RecordsetRow40kAttributes(benchmark::State& state) {
  std::string xml =
      "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
      "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'>"
      "<s:ElementType name='row' content='eltOnly'><s:AttributeType name='c0'><s:datatype dt:type='string'/>"
      "</s:AttributeType><s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data><z:row";
  // The schema declares only c0 while the row carries c0 to c39999, so 39,999 names have no
  // column; the reader must still return one row.
  for (int i = 0; i < 40000; ++i) xml += " c" + std::to_string(i) + "='v'";
  xml += "/></rs:data></xml>";
  for (auto _ : state) {
    RecordsetPtr rs = ReadRecordsetXml(xml);
    if (!rs || rs->RecordCount() != 1) state.SkipWithError("recordset");
  }
}

// The shared unit matters: the reporter stores times in it, and main divides them and prints them
// as ms.
BENCHMARK(BM_GetZtfzrwhList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqliteSelect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParamText500kAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXmlParameters500kAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml500kAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsetRow40kAttributes)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregate rows such as mean or median are left out. With repetitions, a later run of the
    // same function overwrites the earlier one, so the last remains.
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
  // Has to come before the run, since the benchmarks open g_path.
  MakeStore();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto list = reporter.times.find("BM_GetZtfzrwhList"), raw = reporter.times.find("BM_RawSqliteSelect");
  // A benchmark filter can leave either entry out, in which case no ratio is printed. 50 ms
  // against 25 ms prints 2.00.
  if (list != reporter.times.end() && raw != reporter.times.end() && raw->second > 0)
    std::printf("Get_Ztfzrwh_List / raw sqlite3 SELECT: %.2f (target <= 2.5)\n", list->second / raw->second);
  auto params = reporter.times.find("BM_ParamText500kAttributes"), pugi = reporter.times.find("BM_Pugixml500kAttributes");
  if (params != reporter.times.end())
    std::printf("500,000-attribute parameter text answered in %.1f ms (target < 1000 ms)%s\n", params->second,
                pugi != reporter.times.end() ? (", pugixml parsing it: " + std::to_string(pugi->second) + " ms").c_str() : "");
  benchmark::Shutdown();
  std::error_code ec;
  // With the error_code overload, a failed removal neither throws nor changes the exit status.
  std::filesystem::remove_all(g_dir, ec);
  return 0;
}
