// Bulk changes at scale, each beside the plain alternative in the same run (bench/run prints the
// table): the preview of a 100,000-row .xlsx against reading that sheet with libzip and pugixml
// alone, and applying 100,000 imported rows on SQLite against plain inserts of the same rows in
// one transaction.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "server/Admin.h"
#include "server/BusinessServer.h"
#include "server/Schema.h"
#include "server/Store.h"
#include "services/core/AssignmentImport.h"
#include "services/core/SheetFile.h"

namespace {

// Sizes the seeded account sets, the sheet and the parameter lists, and is the count both of our
// benchmarks must report. The row labels and the number of sheets' rows named in main's table are
// plain text and do not follow it.
constexpr int kRows = 100000;
std::string gDir, gSheet, gSeeded;
int gCopy = 0;

// A fresh copy of the seeded store (100,000 account sets, 2,000 users, no assignments).
std::string FreshStore() {
  // The counter gives every apply run its own file, whichever benchmark asks. The copies stay in
  // gDir until main removes the directory.
  std::string path = gDir + "/copy" + std::to_string(gCopy++) + ".db";
  std::filesystem::copy_file(gSeeded, path, std::filesystem::copy_options::overwrite_existing);
  return path;
}

// Spreads the rows over the user codes u000001 to u002000. As 7919 and 2000 share no factor, any
// 2,000 consecutive rows hit each code once: row 1 gives 7919 % 2000 = 1919, so u001920, and row 2
// gives u001839. The product fits an int up to about row 271,000.
std::string Code(int i) {
  char code[16];
  std::snprintf(code, sizeof code, "u%06d", 1 + (i * 7919) % 2000);
  return code;
}

void Setup() {
  char tmpl[] = "/tmp/qvbench-bulk.XXXXXX";
  gDir = mkdtemp(tmpl);
  gSeeded = gDir + "/seeded.db";
  {
    // The block ends the store's life before FreshStore copies the database as a single file;
    // content still held in a side journal would not be in the copy.
    auto store = OpenStore("sqlite:" + gSeeded);
    EnsureSchema(*store);
    // With zero assignments seeded, each sheet row is a new one, which is what the preview's check
    // of adds against kRows relies on.
    SeedData(*store, kRows, 2000, 0);
  }
  // The sheet as the list's export writes it: a report title, the column titles, then the rows.
  gSheet = gDir + "/import.xlsx";
  lxw_workbook_options opts = {};
  // In this mode libxlsxwriter flushes each row as the next begins, so rows must be written in
  // ascending order. It also stores strings inline in the sheet instead of in a shared table, so
  // the plain reader needs no second part of the archive.
  opts.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(gSheet.c_str(), &opts);
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  worksheet_write_string(ws, 0, 0, "账套负责人维护", nullptr);
  worksheet_write_string(ws, 1, 0, "账套", nullptr);
  worksheet_write_string(ws, 1, 1, "负责人", nullptr);
  for (int i = 1; i <= kRows; ++i) {
    // Row indexes count from 0 and two title rows come first, so i = 1 lands on index 2, the
    // sheet's third row.
    worksheet_write_number(ws, static_cast<lxw_row_t>(i + 1), 0, i, nullptr);
    worksheet_write_string(ws, static_cast<lxw_row_t>(i + 1), 1, Code(i).c_str(), nullptr);
  }
  workbook_close(wb);
}

// The directory (account sets, holders, users) is the store's answer, loaded once before the
// clock runs; its time is printed beside the table.
double gDirectoryMs = -1;

void BM_Preview_Ours(benchmark::State& state) {
  auto server = OpenBusinessServer("sqlite:" + gSeeded, kDemoOperator, nullptr);
  ImportDirectory dir;
  std::string error;
  // Lets the directory loader ask the in-process server. It captures locals by reference, so it
  // must not outlive this function.
  TBusinessCall call = [&](const std::string& m, const std::string& p, std::string& a, std::string& e) {
    return server->Call(m, p, a, e);
  };
  auto d0 = std::chrono::steady_clock::now();
  if (!LoadImportDirectory(call, dir, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  server->Dictionary("用户列表", dir.users, &error);
  dir.level = server->FormGrant(kMaintenanceWindow);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - d0).count();
  // Keeps the fastest load over the repetitions; a negative value means none has been measured
  // yet.
  gDirectoryMs = gDirectoryMs < 0 ? ms : std::min(gDirectoryMs, ms);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::vector<ImportSourceRow> rows;
    if (!ReadImportFile(gSheet, rows, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    ImportPreview preview = BuildImportPreview(rows, dir);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    // A preview that finds anything but kRows additions did different work, so its time is turned
    // into an error and the table row fails.
    if (preview.adds != kRows) state.SkipWithError(("preview: " + preview.Summary()).c_str());
  }
}

// The sheet's cells read with the two libraries and nothing else.
void BM_Preview_LibzipPugixml(benchmark::State& state) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int err = 0;
    zip_t* z = zip_open(gSheet.c_str(), ZIP_RDONLY, &err);
    zip_stat_t st;
    zip_stat(z, "xl/worksheets/sheet1.xml", 0, &st);
    // Sized by the uncompressed length. pugixml then parses inside this buffer, so it must live as
    // long as doc and is declared before it.
    std::string xml(st.size, '\0');
    zip_file_t* f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
    zip_fread(f, xml.data(), st.size);
    zip_fclose(f);
    zip_close(z);
    pugi::xml_document doc;
    doc.load_buffer_inplace(xml.data(), xml.size());
    std::vector<std::vector<std::string>> rows;
    for (pugi::xml_node r : doc.child("worksheet").child("sheetData").children("row")) {
      rows.emplace_back();
      // Text cells keep their value under is/t and number cells under v: row 1 yields "1" from v
      // and "u001920" from is/t.
      for (pugi::xml_node c : r.children("c"))
        rows.back().emplace_back(c.child("is") ? c.child("is").child_value("t") : c.child_value("v"));
    }
    benchmark::DoNotOptimize(rows.size());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_Apply_Ours(benchmark::State& state) {
  std::string ids, to, from;
  // Builds three comma lists whose positions match. Three rows give "1,2,3",
  // "u001920,u001839,u001758" and ",,", the last being three empty previous holders.
  for (int i = 1; i <= kRows; ++i) {
    ids += (i > 1 ? "," : "") + std::to_string(i);
    to += (i > 1 ? "," : "") + Code(i);
    if (i > 1) from += ",";
  }
  const std::string params = "<Param FundID=\"" + ids + "\" FZR=\"" + to + "\" FZR_OLD=\"" + from + "\"/>";
  for (auto _ : state) {
    // An import changes the store, so each run starts from a new copy. Copying and opening stay
    // outside the clock.
    auto server = OpenBusinessServer("sqlite:" + FreshStore(), kDemoOperator, nullptr);
    std::string answer, error;
    auto t0 = std::chrono::steady_clock::now();
    int n = server->Call("Import_Ztfzrwh", params, answer, error);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (n != kRows) state.SkipWithError(("import: " + error).c_str());
  }
}

void BM_Apply_PlainInserts(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open(FreshStore().c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    // Takes the write lock at once and puts the inserts under one commit, instead of one commit
    // for each row.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO zt_fzr (l_ztbh, vc_fzr, vc_xgr, d_xgsj) VALUES (?, ?, 'admin', "
                       "strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'))",
                       -1, &st, nullptr);
    for (int i = 1; i <= kRows; ++i) {
      std::string code = Code(i);
      sqlite3_bind_int(st, 1, i);
      // SQLITE_TRANSIENT makes SQLite take its own copy, since code is destroyed at the end of
      // each pass while the binding remains.
      sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      // A stepped statement must be reset before it can be bound again.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The commit is timed too, as writing the transaction out is part of the cost being compared.
    int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    sqlite3_close(db);
    if (rc != SQLITE_OK) state.SkipWithError("commit failed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  using Fn = void (*)(benchmark::State&);
  const std::pair<const char*, Fn> benches[] = {{"BM_Preview_Ours", BM_Preview_Ours},
                                                {"BM_Preview_LibzipPugixml", BM_Preview_LibzipPugixml},
                                                {"BM_Apply_Ours", BM_Apply_Ours},
                                                {"BM_Apply_PlainInserts", BM_Apply_PlainInserts}};
  // Each repetition is a single iteration timed by the benchmark's own SetIterationTime. Three
  // repetitions feed BenchMin, and the resulting "min" aggregate is what BenchCollect stores in
  // ms.
  for (auto [name, fn] : benches)
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", BenchMin);
  BenchCollect c;
  benchmark::RunSpecifiedBenchmarks(&c);
  const BenchRow rows[] = {
      {"import preview of a 100,000-row .xlsx (read, columns, preview of every row)", "BM_Preview_Ours",
       "BM_Preview_LibzipPugixml", "libzip + pugixml reading the same sheet", 3.0},
      {"apply 100,000 imported rows on SQLite (one call, history included)", "BM_Apply_Ours", "BM_Apply_PlainInserts",
       "plain inserts of the same rows in one transaction", 2.0},
  };
  bool all = true;
  std::printf("\n| workload | ours | the alternative | ratio | target | result |\n|---|---|---|---|---|---|\n");
  for (const BenchRow& r : rows) {
    // Both sides need a minimum and no error. A benchmark left out by a command-line filter
    // therefore makes its row print -1.0 ms and FAIL.
    bool ok = c.ms.count(r.ours) && c.ms.count(r.theirs) && !c.errors.count(r.ours) && !c.errors.count(r.theirs);
    double a = ok ? c.Ms(r.ours) : -1, b = ok ? c.Ms(r.theirs) : -1;
    double ratio = ok ? a / b : 0;
    // For example, 450 ms against 200 ms is 2.25, which passes a target of 3.0 and fails one of
    // 2.0. Testing ok first keeps the placeholder ratio 0 from passing.
    bool pass = ok && ratio <= r.target;
    all = all && pass;
    std::printf("| %s | %.1f ms | %s: %.1f ms | %.2f | ≤ %.2f | %s |\n", r.workload, a, r.alternative, b, ratio, r.target,
                pass ? "pass" : "FAIL");
  }
  std::printf("\nThe preview's directory from the store (Get_fundinfo_ztfzr, Get_Ztfzrwh_List, users), loaded before "
              "the preview's clock: %.1f ms\n", gDirectoryMs);
  for (const auto& [name, why] : c.errors) std::printf("error in %s: %s\n", name.c_str(), why.c_str());
  std::filesystem::remove_all(gDir);
  benchmark::Shutdown();
  // The exit status lets a calling script see a missed target without reading the table.
  return all ? 0 : 1;
}
