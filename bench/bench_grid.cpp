// The data grid over 100,000 rows: one screen scrolled and repainted, beside a QTableView over a
// QStandardItemModel holding the same texts; and the export of all rows to an .xlsx file.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QHeaderView>

#include <benchmark/benchmark.h>

#include "platform/data/DataSet.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Application.h"
#include "services/reports/RepActions.h"

namespace {

constexpr int kRows = 100000;
constexpr int kWidth = 900, kHeight = 600;
const int kWidths[] = {60, 160, 120, 90, 90};

RecordsetPtr MakeRows(int n = kRows) {
  auto rs = Recordset::Create({{"ID", ftInteger}, {"L_ZTBH", ftInteger}, {"VC_FZR", ftWideString},
                               {"N_JE", ftFloat}, {"D_RQ", ftDate}});
  rs->Reserve(size_t(n));
  for (int i = 1; i <= n; ++i)
    rs->AddRow({Variant(i), Variant(i % 50), Variant("user" + std::to_string(i % 997)), Variant(i * 0.25),
                Variant::FromDate(EncodeDate(2020 + i % 5, i % 12 + 1, i % 28 + 1))});
  return rs;
}

struct World {
  TADODataSet ds;
  TDataSource src;
  std::unique_ptr<QWidget> frame;
  TDBGridEh* grid = nullptr;  // owned by frame
  World() {
    ds.SetRecordset(MakeRows());
    src.SetDataSet(&ds);
    frame = std::make_unique<QWidget>();
    frame->resize(kWidth, kHeight);
    grid = new TDBGridEh(frame.get());
    grid->setObjectName("DBGridEh1");
    grid->resize(kWidth, kHeight);
    const char* names[] = {"ID", "L_ZTBH", "VC_FZR", "N_JE", "D_RQ"};
    for (int j = 0; j < 5; ++j) {
      TColumnEh* c = grid->Columns()->Add();
      c->SetFieldName(names[j]);
      c->SetWidth(kWidths[j]);
    }
    TColumnEh* zt = grid->Columns()->Items(1);
    for (int k = 0; k < 50; ++k) {
      zt->KeyList().Add(std::to_string(k));
      zt->PickList().Add("基金账套" + std::to_string(k));
    }
    grid->SetDataSource(&src);
    frame->show();
    QApplication::processEvents();
  }
};

// Widgets must go before the application object: both live until main releases them.
std::unique_ptr<World> g_world;
World& TheWorld() {
  if (!g_world) g_world = std::make_unique<World>();
  return *g_world;
}

// The same texts in Qt's own item model, shown by a plain QTableView of the same geometry.
struct Plain {
  QStandardItemModel model{kRows, 5};
  QTableView view;
  Plain() {
    World& w = TheWorld();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < 5; ++c) model.setItem(r, c, new QStandardItem(w.grid->CellText(c, r + 1)));
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(w.grid->rowHeight(0));
    for (int c = 0; c < 5; ++c) view.setColumnWidth(c, kWidths[c]);
    view.show();
    QApplication::processEvents();
  }
};

std::unique_ptr<Plain> g_plain;
Plain& ThePlain() {
  if (!g_plain) g_plain = std::make_unique<Plain>();
  return *g_plain;
}

// One step: scroll a screen further and paint the whole widget once.
void ScrollAndPaint(QAbstractItemView* v, QPixmap& target) {
  QScrollBar* sb = v->verticalScrollBar();
  int next = sb->value() + sb->pageStep();
  sb->setValue(next > sb->maximum() ? 0 : next);
  v->render(&target);
}

long ReadKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

void BM_ExportExcel100k(benchmark::State& state) {
  World& w = TheWorld();
  TRepExportExcel a;
  a.SetSource(w.frame.get());
  a.SetReportTitle("账套负责人维护");
  a.SetShowTitle(true);
  a.SetUseDisplayText(true);
  TRepExportExcel::ProgressThreshold = kRows * 10;  // no window in the measurement
  QString path = QDir::temp().filePath("bench_grid_export.xlsx");
  long before = 0, peak = 0;
  for (auto _ : state) {
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // restart the peak at the present size
    before = ReadKb("VmRSS:");
    if (!a.ExportTo(path)) state.SkipWithError(a.LastError().toStdString().c_str());
    peak = std::max(peak, ReadKb("VmHWM:"));
  }
  state.counters["peak_rss_MB"] = double(peak) / 1024.0;
  state.counters["export_extra_MB"] = double(peak - before) / 1024.0;
  state.counters["rows"] = kRows;
  std::remove(path.toLocal8Bit().constData());
}
BENCHMARK(BM_ExportExcel100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening n rows: the grid takes the row count and the current row, then paints one screen.
void BM_GridOpen(benchmark::State& state) {
  World& w = TheWorld();
  QPixmap pm(kWidth, kHeight);
  for (auto _ : state) {
    state.PauseTiming();
    RecordsetPtr rs = MakeRows(int(state.range(0)));
    state.ResumeTiming();
    w.ds.SetRecordset(rs);
    w.grid->render(&pm);
  }
}
BENCHMARK(BM_GridOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GridScrollRepaint(benchmark::State& state) {
  World& w = TheWorld();
  if (w.ds.RecordCount() != kRows) w.ds.SetRecordset(MakeRows());
  QPixmap pm(kWidth, kHeight);
  for (auto _ : state) ScrollAndPaint(w.grid, pm);
}
BENCHMARK(BM_GridScrollRepaint)->Unit(benchmark::kMicrosecond);

void BM_StandardModelScrollRepaint(benchmark::State& state) {
  Plain& p = ThePlain();
  QPixmap pm(kWidth, kHeight);
  for (auto _ : state) ScrollAndPaint(&p.view, pm);
}
BENCHMARK(BM_StandardModelScrollRepaint)->Unit(benchmark::kMicrosecond);

// Interleaved rounds of both, so that both see the same machine state; the ratio is the figure.
void PrintRatio() {
  World& w = TheWorld();
  Plain& p = ThePlain();
  QPixmap pm(kWidth, kHeight);
  using Clock = std::chrono::steady_clock;
  double grid = 0, plain = 0;
  for (int round = 0; round < 10; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < 30; ++i) ScrollAndPaint(w.grid, pm);
    auto t1 = Clock::now();
    for (int i = 0; i < 30; ++i) ScrollAndPaint(&p.view, pm);
    auto t2 = Clock::now();
    grid += std::chrono::duration<double, std::micro>(t1 - t0).count();
    plain += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  std::printf("scroll+repaint one screen: grid %.1f us, QStandardItemModel %.1f us, ratio %.2f (target <= 1.5)\n",
              grid / 300, plain / 300, grid / plain);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio();
  benchmark::Shutdown();
  g_plain.reset();
  g_world.reset();
  return 0;
}
