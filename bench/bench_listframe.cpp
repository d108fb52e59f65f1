// The list frame over 100,000 rows: a reload that keeps 10,000 ticks beside the same reload with
// none and beside a plain hash-set check of the ticks; ticking all rows by the tick column's title and a Shift range of 50,000 rows beside a plain
// walk of a clone reading the same keys; one screen painted with every row ticked beside none.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "listframe/Base_ListFrame.h"
#include "pubutils/qvPubUtils.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Application.h"
#include "services/core/ADOData.h"
#include "services/core/VariantList.h"

namespace {

constexpr int kRows = 100000;

RecordsetPtr MakeRows() {
  auto rs = Recordset::Create({{"L_ZTBH", ftInteger}, {"VC_FZR", ftWideString}, {"VC_NAME", ftWideString},
                               {"state", ftInteger}});
  rs->Reserve(kRows);
  for (int i = 1; i <= kRows; ++i)
    rs->AddRow({Variant(i / 10), Variant("user" + std::to_string(i)), Variant("账套" + std::to_string(i % 997)),
                Variant(i % 6)});
  return rs;
}

TGlobalMemoryVariant gBlock = BenchHostBlock();

// A list as a subclass makes it; each reload hands the dataset a fresh recordset over the rows,
// as a business call's answer would be.
class BenchFrame : public TBaseListFrame {
 public:
  BenchFrame() {
    for (const char* f : {"L_ZTBH", "VC_FZR", "VC_NAME", "state"}) ApplyColumnSpec(FindColumn(f, true), "Width=120");
    SetLookField("L_ZTBH;VC_FZR");
    OnRefresh = {this, &BenchFrame::DoRefresh};
    rows = MakeRows();
    resize(900, 600);
  }
  RecordsetPtr rows;
  TADODataSet ado;
  int Col(const char* f) { return FindColumn(f, false)->Index(); }

 private:
  void DoRefresh(TDataSet*& ds) {
    ado.SetRecordset(rows->Clone(false));
    ds = &ado;
  }
};

std::unique_ptr<BenchFrame> gFrame;

BenchFrame& Frame() {
  if (!gFrame) {
    GlobalMemoryVariant = &gBlock;
    gFrame = std::make_unique<BenchFrame>();
    gFrame->SetMultiSelect(true);
    gFrame->show();
    gFrame->RefreshList();
    Application()->processEvents();
  }
  return *gFrame;
}

void TickEvery(BenchFrame& f, int step) {
  f.SelectedList->Clear();
  auto clone = f.rows->Clone(true);
  int i = 0;
  for (clone->MoveFirst(); !clone->Eof(); clone->MoveNext(), ++i)
    if (i % step == 0) f.SelectedList->Add(f.ReadNodeID(*clone));
}

void BM_Reload_NoTicks(benchmark::State& state) {
  BenchFrame& f = Frame();
  f.SelectedList->Clear();
  for (auto _ : state) f.RefreshList();
}
BENCHMARK(BM_Reload_NoTicks)->Unit(benchmark::kMillisecond);

void BM_Reload_10000Ticks(benchmark::State& state) {
  BenchFrame& f = Frame();
  TickEvery(f, 10);
  for (auto _ : state) f.RefreshList();
  state.counters["ticks_kept"] = f.SelectedList->Count();
}
BENCHMARK(BM_Reload_10000Ticks)->Unit(benchmark::kMillisecond);

// The least any reload that keeps ticks must do: read the 100,000 rows' keys into a hash set and
// look each of the 10,000 ticks up in it. (The reload alone hands over a shared recordset and
// costs microseconds, so it is no measure of the pruning.)
void BM_PlainPrune_10000Ticks(benchmark::State& state) {
  BenchFrame& f = Frame();
  TickEvery(f, 10);
  const std::vector<Variant> ticks = f.SelectedList->Items();
  for (auto _ : state) {
    TVariantList rows;
    auto clone = f.rows->Clone(true);
    for (clone->MoveFirst(); !clone->Eof(); clone->MoveNext())
      rows.Add(Variant(std::vector<Variant>{TzxADOData::GetFieldValue(*clone, "L_ZTBH"),
                                            TzxADOData::GetFieldValue(*clone, "VC_FZR")}));
    int kept = 0;
    for (const Variant& t : ticks) kept += rows.Contains(t);
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_PlainPrune_10000Ticks)->Unit(benchmark::kMillisecond);

// The plain alternative of the walks: a clone read key by key, nothing else.
void PlainWalk(benchmark::State& state, long count) {
  BenchFrame& f = Frame();
  for (auto _ : state) {
    auto clone = f.rows->Clone(true);
    long n = 0;
    for (clone->MoveFirst(); !clone->Eof() && n < count; clone->MoveNext(), ++n) {
      Variant key(std::vector<Variant>{TzxADOData::GetFieldValue(*clone, "L_ZTBH"),
                                       TzxADOData::GetFieldValue(*clone, "VC_FZR")});
      benchmark::DoNotOptimize(key);
    }
  }
}
void BM_PlainWalk_100000(benchmark::State& state) { PlainWalk(state, kRows); }

// The same walk keeping every key in a vector: the floor of any walk that holds 100,000 keys.
void BM_PlainWalkKeepingKeys_100000(benchmark::State& state) {
  BenchFrame& f = Frame();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Variant> keys;
    state.ResumeTiming();
    auto clone = f.rows->Clone(true);
    for (clone->MoveFirst(); !clone->Eof(); clone->MoveNext())
      keys.push_back(Variant(std::vector<Variant>{TzxADOData::GetFieldValue(*clone, "L_ZTBH"),
                                                  TzxADOData::GetFieldValue(*clone, "VC_FZR")}));
    state.PauseTiming();
    keys.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlainWalkKeepingKeys_100000)->Unit(benchmark::kMillisecond);
void BM_PlainWalk_50000(benchmark::State& state) { PlainWalk(state, 50000); }
BENCHMARK(BM_PlainWalk_100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalk_50000)->Unit(benchmark::kMillisecond);

// Ticks every row by the tick column's title; with a sort the walk follows the order shown.
void TickAllByTitle(benchmark::State& state, const char* sort) {
  BenchFrame& f = Frame();
  TColumnEh* tick = f.FindColumn("_Select", false);
  f.ado.SetSort(sort);
  for (auto _ : state) {
    state.PauseTiming();
    f.SelectedList->Clear();
    state.ResumeTiming();
    f.GridTitleClick(tick);
  }
  state.counters["ticked"] = f.SelectedList->Count();
  f.ado.SetSort("");
}
void BM_TickAll_ByTitle(benchmark::State& state) { TickAllByTitle(state, ""); }
void BM_TickAll_ByTitle_Sorted(benchmark::State& state) { TickAllByTitle(state, "VC_NAME DESC"); }
BENCHMARK(BM_TickAll_ByTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickAll_ByTitle_Sorted)->Unit(benchmark::kMillisecond);

void BM_ShiftRange_50000(benchmark::State& state) {
  BenchFrame& f = Frame();
  TDBGridEh* g = f.DBGridEh1;
  f.ado.SetRecNo(50000);
  Application()->processEvents();
  QPoint p = g->CellRect(f.Col("VC_NAME") + g->IndicatorOffset(), 50000).center();
  for (auto _ : state) {
    state.PauseTiming();
    f.SelectedList->Clear();
    f.SelectAnchor = 1;
    state.ResumeTiming();
    f.GridMouseDown(g, mbLeft, {ssShift}, p.x(), p.y());
  }
  state.counters["ticked"] = f.SelectedList->Count();
}
BENCHMARK(BM_ShiftRange_50000)->Unit(benchmark::kMillisecond);

void Paint(benchmark::State& state, bool ticked) {
  BenchFrame& f = Frame();
  f.ado.SetRecNo(40000);
  if (ticked) TickEvery(f, 1);
  else f.SelectedList->Clear();
  QPixmap pm(f.DBGridEh1->size());
  for (auto _ : state) f.DBGridEh1->render(&pm);
  state.counters["ticks"] = f.SelectedList->Count();
}
void BM_PaintScreen_NoTicks(benchmark::State& state) { Paint(state, false); }
void BM_PaintScreen_100000Ticks(benchmark::State& state) { Paint(state, true); }
BENCHMARK(BM_PaintScreen_NoTicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreen_100000Ticks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gFrame.reset();
  return 0;
}
