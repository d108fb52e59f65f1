// One keystroke of the searchable combo in local mode (filter 100,000 records on two list fields,
// fill the first 100 matches as items) beside a plain loop that tests the same substring over
// the same values.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "controls/qvComboBoxValueEn.h"

namespace {

constexpr int kRecords = 100000;

// The vectors hold the same values as the recordset's two text fields, so the plain loop and the
// combo search identical data.
struct Data {
  std::vector<std::string> codes, names;
  RecordsetPtr rs;
};

const Data& Records() {
  // Built on the first call and then shared. The benchmarks call Records() ahead of their loops,
  // which keeps the generation out of their times.
  static const Data d = [] {
    Data d;
    const char* family[] = {"Zhang", "Wang", "Li", "Zhao", "Chen", "Liu", "Yang", "Huang", "Zhou", "Wu"};
    const char* given[] = {"Wei", "Fang", "Na", "Min", "Jing", "Qiang", "Lei", "Yan", "Jun", "Tao", "Ming", "Hua"};
    std::vector<RsField> f(3);
    f[0] = {"l_id", ftInteger};
    f[1] = {"vc_code", ftWideString};
    f[2] = {"vc_name", ftWideString};
    d.rs = Recordset::Create(f);
    d.rs->Reserve(kRecords);
    for (int i = 1; i <= kRecords; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "U%06d", i);
      // The steps 7 and 13 share no factor with the list lengths 10 and 12, so every family and
      // every given name occurs. Record 1 is "Huang Fang 1".
      std::string name = std::string(family[(i * 7) % 10]) + " " + given[(i * 13) % 12] + " " + std::to_string(i % 977);
      d.codes.push_back(code);
      d.names.push_back(name);
      d.rs->AddRow({i, d.codes.back(), d.names.back()});
    }
    return d;
  }();
  return d;
}

// Recordsets keep the last few filtered orders; rewriting a value drops them, so that every
// iteration filters for real as a new keystroke does.
void DropCachedOrders() {
  static RecordsetPtr writable = Records().rs->Clone(false);
  // Writes back the value just read, so the data stay the same and only the kept orders go.
  writable->SetValue(0, writable->Value(0));
}

bool HasLetter(std::string_view s) {
  // Setting bit 0x20 turns 'Z' (0x5A) into 'z' (0x7A) and leaves '1' (0x31) as it is. Bytes of
  // multi-byte UTF-8 characters fall outside the range.
  return std::any_of(s.begin(), s.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// The same test as the filter's LIKE '%t%': ASCII letters in either case.
bool Contains(std::string_view hay, std::string_view needle, bool letters) {
  // Without a letter in the needle case cannot matter, so "12" takes the faster plain find.
  if (!letters) return hay.find(needle) != std::string_view::npos;
  // Only A to Z are folded, so "ZHAO" finds "Zhao" while all other bytes must match exactly.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                     [&](char a, char b) { return fold(a) == fold(b); }) != hay.end();
}

void BM_Keystroke(benchmark::State& state, const char* text) {
  const Data& d = Records();
  TqvComboBoxValueEn cb;
  cb.SetKeyField("l_id");
  cb.SetListFields({"vc_code", "vc_name"});
  cb.SetConnecttDBQuery(false);
  cb.SetSourceRecordset(d.rs);
  const QString t = QString::fromUtf8(text);
  for (auto _ : state) {
    state.PauseTiming();
    // Done with the timer paused: the drop is not part of a keystroke, but without it later
    // iterations could reuse the order built by the first.
    DropCachedOrders();
    state.ResumeTiming();
    cb.LoadItems(t);
    benchmark::DoNotOptimize(cb.Items()->Count());
  }
  // The combo stops at 100 items, so this holds only for texts with at least 100 matches. A new
  // text for BM_Keystroke has to meet that too.
  if (cb.Items()->Count() != 100) state.SkipWithError("expected 100 items");
  // BM_PlainLoop reports a counter of the same name; equal figures show that both sides found the
  // same records.
  state.counters["matches"] = cb.DataSet()->RecordCount();
}

void BM_PlainLoop(benchmark::State& state, const char* text) {
  const Data& d = Records();
  const std::string t = text;
  const bool letters = HasLetter(t);
  for (auto _ : state) {
    int matches = 0;
    // A record counts once even when both fields match, as record 12 does for "12" with its code
    // U000012 and its name ending in 12.
    for (size_t i = 0; i < d.codes.size(); ++i)
      if (Contains(d.codes[i], t, letters) || Contains(d.names[i], t, letters)) ++matches;
    benchmark::DoNotOptimize(matches);
    state.counters["matches"] = matches;
  }
}

// For reference: a real key press and a Backspace into a shown control, list opening included
// (two keystrokes per iteration).
void BM_TypeAndBackspace(benchmark::State& state) {
  const Data& d = Records();
  QWidget window;
  window.resize(400, 300);
  auto* cb = new TqvComboBoxValueEn(&window);
  cb->setGeometry(10, 10, 240, 24);
  cb->SetKeyField("l_id");
  cb->SetListFields({"vc_code", "vc_name"});
  cb->SetConnecttDBQuery(false);
  cb->SetSourceRecordset(d.rs);
  window.show();
  cb->setFocus();
  QKeyEvent press1(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
  // Leaves "1" in the control, the state each iteration starts from: typing 2 makes "12" and
  // Backspace returns to "1".
  QApplication::sendEvent(cb, &press1);
  for (auto _ : state) {
    state.PauseTiming();
    DropCachedOrders();
    state.ResumeTiming();
    QKeyEvent p2(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
    QApplication::sendEvent(cb, &p2);
    if (cb->Text() != "12") state.SkipWithError("typing failed");
    QKeyEvent b(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
    QApplication::sendEvent(cb, &b);
  }
  state.counters["items"] = cb->Items()->Count();
}

}  // namespace

BENCHMARK(BM_TypeAndBackspace)->Unit(benchmark::kMillisecond);
// Each text is registered for both functions, so that every keystroke time has its plain loop
// beside it.
BENCHMARK_CAPTURE(BM_Keystroke, digits, "12")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainLoop, digits, "12")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, letters, "an")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainLoop, letters, "an")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, upper, "ZHAO")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainLoop, upper, "ZHAO")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
  // before that. A value set by the caller is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
