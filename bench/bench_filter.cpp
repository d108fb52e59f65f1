// The find action over 100,000 loaded rows, "包含" on a text column and "大于" on a number column
// (the dialog, the walk deleting the failing records with the controls detached, the wait window),
// beside a plain walk of the same dataset evaluating the same two conditions over the same values.

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "dialogs/FilterDialog.h"
#include "listframe/Base_ListFrame.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Button.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/Edit.h"
#include "services/ui/qvComboBoxValue.h"

namespace {

constexpr int kRows = 100000;

RecordsetPtr MakeRows() {
  auto rs = Recordset::Create({{"VC_NAME", ftWideString}, {"AMOUNT", ftFloat}, {"L_ZTBH", ftInteger}});
  rs->Reserve(kRows);
  for (int i = 1; i <= kRows; ++i)
    rs->AddRow({Variant("账套" + std::to_string(i % 9973)), Variant(double(i % 1000) + 0.25), Variant(i)});
  return rs;
}

class BenchFrame : public TBaseListFrame {
 public:
  BenchFrame() {
    OnRefresh = {this, &BenchFrame::DoRefresh};
    ado.SetRecordset(MakeRows());
    RefreshList();
    FindColumn("VC_NAME", true)->Title()->SetCaption("名称");
    FindColumn("AMOUNT", true)->Title()->SetCaption("金额");
    FindColumn("L_ZTBH", true)->Title()->SetCaption("账套");
  }
  TADODataSet ado;

 private:
  void DoRefresh(TDataSet*& ds) { ds = &ado; }
};

// The user's two conditions: 名称 包含 "7", 金额 大于 500.
int ScriptedDialog(TForm* f) {
  auto* d = dynamic_cast<TSelectForm*>(f);
  auto choose = [](TqvComboBoxValue* box, const QString& caption) {
    int i = box->Items()->IndexOf(caption);
    box->setCurrentIndex(i);
    emit box->activated(i);
  };
  choose(d->ConditionBox(1), "包含");
  d->TextEditor(1)->SetText("7");
  d->ToolButton1->Click();
  choose(d->FieldBox(2), "金额");
  choose(d->ConditionBox(2), "大于");
  d->NumberEditor(2)->SetValue(500);
  d->BBtnOK->Click();
  return d->ModalResult();
}

std::unique_ptr<BenchFrame> gFrame;

void BM_Find_100000(benchmark::State& state) {
  if (!gFrame) gFrame = std::make_unique<BenchFrame>();
  Application()->ModalHook = ScriptedDialog;
  int64_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gFrame->ado.SetRecordset(MakeRows());
    state.ResumeTiming();
    gFrame->acFindExecute(gFrame->acFind);
    kept = gFrame->ado.RecordCount();
  }
  state.counters["kept"] = double(kept);
  Application()->ModalHook = nullptr;
}
BENCHMARK(BM_Find_100000)->Unit(benchmark::kMillisecond);

// The same two conditions over the same values: a walk of the dataset reading both fields' texts.
void BM_PlainLoop_100000(benchmark::State& state) {
  TADODataSet ds;
  ds.SetRecordset(MakeRows());
  TField* name = ds.FieldByName("VC_NAME");
  TField* amount = ds.FieldByName("AMOUNT");
  int64_t kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      double v = 0;
      bool pass = name->AsString().find('7') != std::string::npos && TextToFloat(amount->AsString(), v) && v > 500;
      kept += pass;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = double(kept);
}
BENCHMARK(BM_PlainLoop_100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // No settings file: the dialog neither restores nor saves a selection.
  setenv("QV_INI_FILE", "/nonexistent/qvLib.ini", 1);
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gFrame.reset();
  return 0;
}
