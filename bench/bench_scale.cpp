// The window's hot paths over a store of 100,000 account sets, 2,000 users and 100,000
// assignments, each beside its alternative in this one process and run; prints one table
// (workload, ours, the alternative, ratio, target, pass/fail). Rows that need a fresh process
// (start-up, peak memory) start bench_scale_helper and qvhost. With QV_BENCH_PG set, also the
// PostgreSQL load of 8 client processes.
//
// Environment: QV_BENCH_STORE (SQLite file, 100,000 rows), QV_BENCH_DEMO (demo store for the
// start-up row), QV_BENCH_BIN (folder of qvhost and bench_scale_helper), QV_BENCH_PG (conninfo of
// a seeded PostgreSQL store, optional), QV_BENCH_PG_SECONDS (45: a third each without the
// triggers, with the history trigger, with the history and the change notice), QV_BENCH_PG_ONLY
// (only the PostgreSQL load), QV_BENCH_ROWS (the store's assignments, 100000), QV_BENCH_FIGURES
// (file to write our figures to), QV_BENCH_BASE (such a file from the 100,000-row store: each of
// our figures beside it, at most 11×).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "controls/qvComboBoxValueEn.h"
#include "dialogs/FilterDialog.h"
#include "maintenance/qvZTFZRWH_Carry.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "pubutils/qvPubUtils.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Application.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "services/core/ADOData.h"
#include "server/Store.h"
#include "services/dataaccess/DataAccess.h"
#include "services/reports/RepActions.h"
#include "services/core/VariantList.h"
#include "services/core/XmlOperator.h"
#include "services/ui/qvComboBoxValue.h"
#include "server/BusinessServer.h"

extern char** environ;

namespace {

std::string Env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

TGlobalMemoryVariant gBlock = BenchHostBlock();

// ---- the two sides' objects, made once ------------------------------------------------------

std::string gStorePath, gSelect;
long gRows = 100000;  // assignments (and account sets) in the store

// Our list, as the window shows it, over the store through the data-access library.
struct Ours {
  std::unique_ptr<TFram_ZTFZRWH_List> frame;
  QPixmap pm;
  Ours() {
    frame = std::make_unique<TFram_ZTFZRWH_List>();
    frame->FGetParams = AllRows;
    frame->resize(1125, 529);
    frame->show();
    QApplication::processEvents();
    pm = QPixmap(frame->DBGridEh1->size());
  }
  void LoadAndPaint() {
    frame->RefreshList();
    frame->DBGridEh1->render(&pm);
  }
  TColumnEh* Column(const char* f) { return frame->FindColumn(f, false); }
};

// QSqlQueryModel on the same SELECT, fetched to the end, shown in a QTableView.
struct Theirs {
  QSqlDatabase db;
  std::unique_ptr<QSqlQueryModel> model;
  QTableView view;
  QPixmap pm;
  Theirs() {
    db = QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(QString::fromStdString(gStorePath));
    if (!db.open()) std::abort();
    view.resize(1125, 529);
    view.show();
    QApplication::processEvents();
    pm = QPixmap(view.size());
  }
  void LoadAndPaint() {
    auto m = std::make_unique<QSqlQueryModel>();
    m->setQuery(QSqlQuery(QString::fromStdString(gSelect), db));
    while (m->canFetchMore()) m->fetchMore();
    view.setModel(m.get());
    model = std::move(m);
    view.render(&pm);
  }
};

std::unique_ptr<Ours> gOurs;
std::unique_ptr<Theirs> gTheirs;
Ours& O() {
  if (!gOurs) gOurs = std::make_unique<Ours>();
  return *gOurs;
}
Theirs& T() {
  if (!gTheirs) gTheirs = std::make_unique<Theirs>();
  if (!gTheirs->model) gTheirs->LoadAndPaint();
  return *gTheirs;
}

long Rows() { return O().frame->ADODataSet1->RecordCount(); }
void CheckRows(benchmark::State& state, long n) {
  if (n != gRows) state.SkipWithError(("rows: " + std::to_string(n)).c_str());
}

// ---- load ------------------------------------------------------------------------------------

long RawStep(sqlite3_stmt* s) {
  int64_t sum = 0;
  long rows = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    sum += sqlite3_column_int64(s, 0);
    sum += sqlite3_column_bytes(s, 1) + (sqlite3_column_text(s, 1) ? 1 : 0);
    sum += sqlite3_column_bytes(s, 2) + (sqlite3_column_text(s, 2) ? 1 : 0);
    sum += sqlite3_column_bytes(s, 3) + (sqlite3_column_text(s, 3) ? 1 : 0);
    ++rows;
  }
  sqlite3_reset(s);
  benchmark::DoNotOptimize(sum);
  return rows;
}

// The three loads take turns within each iteration (in a rotating order), so that a busy moment
// of the machine falls on all of them; each side's figure is its fastest turn.
std::map<std::string, double> gPairedMs;
std::map<std::string, std::string> gPairedBy;  // figure -> the benchmark that measured it in turns
double gStartToExit[2] = {-1, -1};                // qvhost, the minimal program: spawn to exit
double gStartTexts = -1;                          // the minimal program showing the window's texts

// Sides measured in turns, in a rotating order, `rounds` times; each side's figure is its fastest
// turn (a busy moment of the machine falls on every side alike and only ever adds time). A side
// runs its turn and returns the milliseconds it measured.
double Ms(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
template <class F>
std::function<double()> Timed(F f) {
  return [f] {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return Ms(t0);
  };
}
void InTurns(int rounds, const std::string& bench, const std::vector<std::string>& names,
             const std::vector<std::function<double()>>& sides) {
  std::vector<double> best(sides.size(), 1e18);
  for (int round = 0; round < rounds; ++round)
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t i = (size_t(round) + k) % sides.size();
      best[i] = std::min(best[i], sides[i]());
    }
  for (size_t i = 0; i < names.size(); ++i) {
    gPairedMs[names[i]] = best[i];
    gPairedBy[names[i]] = bench;
  }
}

void BM_Load_Paired(benchmark::State& state) {
  Ours& o = O();
  Theirs& t = T();
  sqlite3* db = nullptr;
  sqlite3_open_v2(gStorePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, gSelect.c_str(), -1, &s, nullptr);
  double best[3] = {1e9, 1e9, 1e9};
  long rows[3] = {0, 0, 0};
  int turn = 0;
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      int side = (turn + k) % 3;
      auto t0 = std::chrono::steady_clock::now();
      if (side == 0) {
        o.LoadAndPaint();
        rows[0] = Rows();
      } else if (side == 1) {
        t.LoadAndPaint();
        rows[1] = t.model->rowCount();
      } else {
        rows[2] = RawStep(s);
      }
      best[side] = std::min(best[side], std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    ++turn;
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  for (long n : rows) CheckRows(state, n);
  gPairedMs["BM_Load_Ours"] = best[0];
  gPairedMs["BM_Load_QSqlQueryModel"] = best[1];
  gPairedMs["BM_Load_RawSqlite"] = best[2];
  for (const char* n : {"BM_Load_Ours", "BM_Load_QSqlQueryModel", "BM_Load_RawSqlite"}) gPairedBy[n] = "BM_Load_Paired";
  state.counters["ours_ms"] = best[0];
  state.counters["qsqlquerymodel_ms"] = best[1];
  state.counters["raw_ms"] = best[2];
}

// The proxies' source: the same rows in Qt's in-memory item model (a QSqlQueryModel source reads
// every value through its query and is several times slower to sort and filter), and after them
// the person's name, which the list's 负责人 column shows and its find and sort work on.
constexpr int kShownNameColumn = 4;
QStandardItemModel& Items() {
  static QStandardItemModel* m = [] {
    QSqlQueryModel& q = *T().model;
    QHash<QString, QString> names;
    QSqlQuery users("SELECT vc_code, vc_name FROM qv_user", T().db);
    while (users.next()) names.insert(users.value(0).toString(), users.value(1).toString());
    auto* m = new QStandardItemModel(q.rowCount(), q.columnCount() + 1);
    for (int r = 0; r < q.rowCount(); ++r) {
      for (int c = 0; c < q.columnCount(); ++c) m->setItem(r, c, new QStandardItem(q.data(q.index(r, c)).toString()));
      m->setItem(r, kShownNameColumn, new QStandardItem(names.value(q.data(q.index(r, 1)).toString())));
    }
    return m;
  }();
  return *m;
}

// ---- sort by a title click (text column) -----------------------------------------------------

// Each round starts from the answer's order, so both sides sort for real.
// (a fresh answer each round: recordsets keep recent orders, a repeated sort would be free).
void BM_Sort_Ours(benchmark::State& state) {
  Ours& o = O();
  TColumnEh* c = o.Column("VC_FZR");
  for (auto _ : state) {
    state.PauseTiming();
    o.frame->RefreshList();
    state.ResumeTiming();
    o.frame->DBGridEh1->OnTitleBtnClick(o.frame->DBGridEh1, c->Index(), c);
  }
  if (o.frame->ADODataSet1->Sort().empty()) state.SkipWithError("not sorted");
  CheckRows(state, Rows());
  o.frame->ADODataSet1->SetSort("");
}

// The alternative sorts as a Chinese desktop would too: locale-aware, under zh_CN (QCollator).
void BM_Sort_QSortFilterProxyModel(benchmark::State& state) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  QSortFilterProxyModel proxy;
  proxy.setSortLocaleAware(true);
  proxy.setSourceModel(&Items());
  for (auto _ : state) {
    state.PauseTiming();
    proxy.sort(-1);
    state.ResumeTiming();
    proxy.sort(kShownNameColumn, Qt::AscendingOrder);
  }
  CheckRows(state, proxy.rowCount());
  QLocale::setDefault(before);
}

// ---- find: one "包含" condition --------------------------------------------------------------

const char* kFindText = "7";
double gFindAfterOk = -1;  // our find from the dialog's OK on, the fastest

int FindDialog(TForm* f) {
  auto* d = dynamic_cast<TSelectForm*>(f);
  auto choose = [](TqvComboBoxValue* box, const QString& caption) {
    int i = box->Items()->IndexOf(caption);
    box->setCurrentIndex(i);
    emit box->activated(i);
  };
  choose(d->FieldBox(1), "负责人");
  choose(d->ConditionBox(1), "包含");
  d->TextEditor(1)->SetText(kFindText);
  d->BBtnOK->Click();
  return d->ModalResult();
}

void BM_Find_Ours(benchmark::State& state) {
  Ours& o = O();
  // The dialog's making is part of the action; what follows its OK is the filtering alone.
  std::chrono::steady_clock::time_point ok;
  Application()->ModalHook = [&ok](TForm* f) {
    const int r = FindDialog(f);
    ok = std::chrono::steady_clock::now();
    return r;
  };
  long kept = 0;
  double filtering = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    o.frame->RefreshList();
    state.ResumeTiming();
    o.frame->acFindExecute(o.frame->acFind);
    kept = Rows();
    filtering = std::min(filtering, Ms(ok));
  }
  Application()->ModalHook = nullptr;
  state.counters["kept"] = double(kept);
  state.counters["after_ok_ms"] = filtering;
  gFindAfterOk = filtering;
  if (kept <= 0 || kept >= gRows) state.SkipWithError("the find kept all or none");
  o.frame->RefreshList();
}

// The same text filtered once over all rows, as ours: a fresh proxy each time (a proxy that
// showed every row before removes the rejected ones from its mapping one range after another,
// which costs it more than the filtering; and a proxy nobody asked for rows has filtered none),
// its rows counted, which makes it filter.
void BM_Find_setFilterFixedString(benchmark::State& state) {
  long kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto proxy = std::make_unique<QSortFilterProxyModel>();
    proxy->setSourceModel(&Items());
    proxy->setFilterKeyColumn(kShownNameColumn);
    state.ResumeTiming();
    proxy->setFilterFixedString(kFindText);
    kept = proxy->rowCount();
    state.PauseTiming();
    proxy.reset();
    state.ResumeTiming();
  }
  state.counters["kept"] = double(kept);
}

// ---- tick all, then reload keeping the ticks ---------------------------------------------------

// Reloads hand the list the rows already read, as a fresh answer would: the measured part is
// the ticking and the keeping, not the store.
class Rehand : public QObject {
 public:
  RecordsetPtr rows;
  TADODataSet* target = nullptr;
  void Refresh(TDataSet*& ds) {
    target->SetRecordset(rows->Clone(false));
    ds = target;
  }
};

void BM_TickReload_Ours(benchmark::State& state) {
  Ours& o = O();
  o.frame->RefreshList();
  Rehand r;
  r.rows = o.frame->ADODataSet1->Recordset()->Clone(true);
  r.target = o.frame->ADODataSet1.get();
  auto saved = o.frame->OnRefresh;
  o.frame->OnRefresh = {&r, &Rehand::Refresh};
  TColumnEh* tick = o.Column("_Select");
  long kept = 0;
  double tickMs = 1e18, reloadMs = 1e18;  // the fastest of each half, for the breakdown
  for (auto _ : state) {
    state.PauseTiming();
    o.frame->SelectedList->Clear();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    o.frame->GridTitleClick(tick);
    auto t1 = std::chrono::steady_clock::now();
    o.frame->RefreshList();
    kept = o.frame->SelectedList->Count();
    tickMs = std::min(tickMs, std::chrono::duration<double, std::milli>(t1 - t0).count());
    reloadMs = std::min(reloadMs, Ms(t1));
  }
  o.frame->OnRefresh = saved;
  o.frame->SelectedList->Clear();
  state.counters["kept"] = double(kept);
  state.counters["tick_ms"] = tickMs;
  state.counters["reload_ms"] = reloadMs;
  if (kept != gRows) state.SkipWithError("ticks lost");
}

struct KeyHash {
  size_t operator()(const std::pair<int64_t, std::string>& k) const {
    return std::hash<std::string>()(k.second) * 31 + std::hash<int64_t>()(k.first);
  }
};

void BM_TickReload_HashSetWalk(benchmark::State& state) {
  RecordsetPtr rows = O().frame->ADODataSet1->Recordset();
  int f0 = rows->FieldIndex("L_ZTBH"), f1 = rows->FieldIndex("VC_FZR");
  long kept = 0;
  for (auto _ : state) {
    std::unordered_set<std::pair<int64_t, std::string>, KeyHash> set;
    auto walk = rows->Clone(true);
    for (walk->MoveFirst(); !walk->Eof(); walk->MoveNext())
      set.emplace(walk->Value(f0).ToInt(), walk->Value(f1).ToString());
    kept = 0;
    auto again = rows->Clone(true);
    for (again->MoveFirst(); !again->Eof(); again->MoveNext())
      kept += set.count({again->Value(f0).ToInt(), again->Value(f1).ToString()});
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = double(kept);
}

// ---- export all rows to .xlsx ---------------------------------------------------------------

QString XlsxPath(const char* name) { return QDir::temp().filePath(QString("qvbench_%1_%2.xlsx").arg(getpid()).arg(name)); }

// Ours through the grid (display texts, typed cells), and the same cells (title, captions, every
// row's display texts) written by libxlsxwriter itself, in turns.
void BM_Export_Paired(benchmark::State& state) {
  Ours& o = O();
  TRepExportExcel a(o.frame.get());
  a.SetSource(o.frame->DBGridEh1);
  a.SetReportTitle("账套负责人维护");
  a.SetShowTitle(true);
  a.SetUseDisplayText(true);
  TRepExportExcel::ProgressThreshold = 100000000;  // no window in the measurement
  const QString ours = XlsxPath("ours");

  TDBGridEh* g = o.frame->DBGridEh1;
  std::vector<int> cols;
  std::vector<std::string> captions;
  for (int c = 0; c < g->Columns()->Count(); ++c) {
    TColumnEh* col = g->Columns()->Items(c);
    if (!col->Visible() || col->FieldName() == "_Select") continue;
    cols.push_back(c);
    captions.push_back(col->Title()->Caption().toStdString());
  }
  const long n = Rows();
  std::vector<std::string> cells;
  cells.reserve(size_t(n) * cols.size());
  for (long r = 1; r <= n; ++r)
    for (int c : cols) cells.push_back(g->CellText(c, int(r)).toStdString());
  const std::string plain = XlsxPath("plain").toStdString();

  bool failed = false;
  auto oursSide = [&] {
    if (!a.ExportTo(ours)) failed = true;
  };
  auto plainSide = [&] {
    lxw_workbook* wb = workbook_new(plain.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_write_string(ws, 0, 0, "账套负责人维护", bold);
    for (size_t c = 0; c < captions.size(); ++c) worksheet_write_string(ws, 1, lxw_col_t(c), captions[c].c_str(), bold);
    size_t k = 0;
    for (long r = 0; r < n; ++r)
      for (size_t c = 0; c < cols.size(); ++c) worksheet_write_string(ws, lxw_row_t(r + 2), lxw_col_t(c), cells[k++].c_str(), nullptr);
    if (workbook_close(wb) != LXW_NO_ERROR) failed = true;
  };
  // Over more rows each turn is seconds long: fewer of them.
  const int rounds = gRows > 100000 ? 3 : 7;
  for (auto _ : state)
    InTurns(rounds, "BM_Export_Paired", {"BM_Export_Ours", "BM_Export_libxlsxwriter"}, {Timed(oursSide), Timed(plainSide)});
  if (failed) state.SkipWithError(("export: " + a.LastError().toStdString()).c_str());
  QFile::remove(ours);
  std::remove(plain.c_str());
  state.counters["cells"] = double(cells.size());
  state.counters["ours_ms"] = gPairedMs["BM_Export_Ours"];
  state.counters["libxlsxwriter_ms"] = gPairedMs["BM_Export_libxlsxwriter"];
}

// ---- searchable combo keystroke in local mode -------------------------------------------------

struct ComboData {
  RecordsetPtr rs, writable;
  std::vector<std::string> codes, names;
};
const ComboData& Accounts() {
  static const ComboData d = [] {
    ComboData d;
    Variant result;
    std::string error;
    if (BussinessMethod("Get_fundinfo_ztfzr", "", result, error) < 0) std::abort();
    d.rs = XmlToRecordSet(result.ToString());
    d.writable = d.rs->Clone(false);
    int fc = d.rs->FieldIndex("l_ztbh"), fn = d.rs->FieldIndex("vc_name");
    auto w = d.rs->Clone(true);
    for (w->MoveFirst(); !w->Eof(); w->MoveNext()) {
      d.codes.push_back(w->Value(fc).ToString());
      d.names.push_back(w->Value(fn).ToString());
    }
    return d;
  }();
  return d;
}
const char* kKeys = "12";

// One keystroke (text typed) into the combo over the account sets, beside a plain substring loop
// over the same values, in turns (blocks of keystrokes, then of loops); `primed`: the list's
// pinyin is made before the first keystroke, as the operator's first typing does once.
void ComboTurns(benchmark::State& state, const char* keys, bool primed, const std::string& bench, const std::string& ours,
                const std::string& loop) {
  const ComboData& d = Accounts();
  TqvComboBoxValueEn cb;
  cb.SetKeyField("l_ztbh");
  cb.SetListFields({"l_ztbh", "vc_name"});
  cb.SetConnecttDBQuery(false);
  cb.SetSourceRecordset(d.rs);
  if (primed) cb.LoadItems(keys);
  const std::string t = keys;
  long matches = 0;
  constexpr int kBlock = 10;
  auto keystrokes = [&] {
    double ms = 0;
    for (int k = 0; k < kBlock; ++k) {
      d.writable->SetValue(0, d.writable->Value(0));  // drops the cached filtered orders: a new keystroke
      auto t0 = std::chrono::steady_clock::now();
      cb.LoadItems(keys);
      benchmark::DoNotOptimize(cb.Items()->Count());
      ms += Ms(t0);
    }
    return ms / kBlock;
  };
  auto loops = [&] {
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kBlock; ++k) {
      matches = 0;
      for (size_t i = 0; i < d.codes.size(); ++i)
        if (d.codes[i].find(t) != std::string::npos || d.names[i].find(t) != std::string::npos) ++matches;
      benchmark::DoNotOptimize(matches);
    }
    return Ms(t0) / kBlock;
  };
  for (auto _ : state) InTurns(25, bench, {ours, loop}, {keystrokes, loops});
  if (cb.Items()->Count() == 0) state.SkipWithError("no match");
  state.counters["matches"] = double(cb.DataSet()->RecordCount());
  state.counters["loop_matches"] = double(matches);
  state.counters["items"] = double(cb.Items()->Count());
  state.counters["ours_ms"] = gPairedMs[ours];
  state.counters["loop_ms"] = gPairedMs[loop];
}

// Typed Latin letters are also read as pinyin ("hx" finds 华夏...): the keystroke filters by the
// text and walks the pinyin of the records.
const char* kPinyinKeys = "hx";

void BM_Combo_Paired(benchmark::State& state) {
  ComboTurns(state, kKeys, false, "BM_Combo_Paired", "BM_Combo_Ours", "BM_Combo_SubstringLoop");
}
void BM_ComboPinyin_Paired(benchmark::State& state) {
  ComboTurns(state, kPinyinKeys, true, "BM_ComboPinyin_Paired", "BM_ComboPinyin_Ours", "BM_ComboPinyin_SubstringLoop");
}

// ---- start-up to the first painted window -------------------------------------------------------

int Spawn(const std::vector<std::string>& args, const std::string& out = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Bin(const char* name) { return Env("QV_BENCH_BIN") + "/" + name; }

// Both programs save their first painted window as a PNG (the only way to learn that it was
// painted); encoding that picture depends on what it shows, so its time, measured here on the very
// picture, is taken out of each start.
double PngEncodeMs(const std::string& file) {
  QImage img(QString::fromStdString(file));
  if (img.isNull()) return 0;
  double best = 1e9;
  for (int k = 0; k < 3; ++k) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    auto t0 = std::chrono::steady_clock::now();
    img.save(&buffer, "PNG");
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// One start: the clock runs from the spawn to the moment the program has written its picture
// (inotify sees the file closed), less the picture's encoding; what follows (teardown, exit) is
// not the start and is kept apart. -1 when the program failed or wrote no picture.
struct StartTimes {
  double toPicture = -1, toExit = -1;
};
StartTimes OneStart(const std::vector<std::string>& args, const std::string& shot, double encodeMs) {
  StartTimes t;
  const size_t slash = shot.rfind('/');
  const std::string dir = shot.substr(0, slash), name = shot.substr(slash + 1);
  std::remove(shot.c_str());
  int in = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (in < 0 || inotify_add_watch(in, dir.c_str(), IN_CLOSE_WRITE) < 0) {
    if (in >= 0) close(in);
    return t;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    close(in);
    return t;
  }
  double picture = -1;
  int status = 0;
  bool exited = false;
  while (picture < 0 && !exited) {
    pollfd p{in, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      const auto now = std::chrono::steady_clock::now();
      alignas(inotify_event) char buf[4096];
      ssize_t n = read(in, buf, sizeof buf);
      for (char* e = buf; n > 0 && e < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(e);
        if (ev->len > 0 && name == ev->name) picture = std::chrono::duration<double, std::milli>(now - t0).count();
        e += sizeof(inotify_event) + ev->len;
      }
    }
    if (picture < 0) exited = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!exited) waitpid(pid, &status, 0);
  const double all = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  close(in);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || picture < 0) return t;
  t.toPicture = std::max(0.0, picture - encodeMs);
  t.toExit = std::max(0.0, all - encodeMs);
  return t;
}

// The programs start in turns, in a rotating order; each side's figure is its fastest start. A
// third, the minimal program showing the texts of the window's first screen in its faces, tells
// how much of the difference any program drawing that text pays.
void BM_Start_Paired(benchmark::State& state) {
  char tmpl[] = "/tmp/qvbench-start.XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    state.SkipWithError("no folder for the pictures");
    return;
  }
  const std::string host = std::string(dir) + "/host.png", view = std::string(dir) + "/view.png",
                    texts = std::string(dir) + "/texts.png";
  const std::vector<std::string> sides[3] = {
      {Bin("qvhost"), "--store", "sqlite:" + Env("QV_BENCH_DEMO"), "--screenshot", host},
      {Bin("bench_scale_helper"), "emptyview", view},
      {Bin("bench_scale_helper"), "textview", Env("QV_BENCH_DEMO"), texts}};
  const std::string shots[3] = {host, view, texts};
  double encode[3] = {0, 0, 0}, toExit[3] = {1e9, 1e9, 1e9};
  bool failed = false;
  for (int k = 0; k < 3; ++k) {
    if (OneStart(sides[k], shots[k], 0).toPicture < 0) failed = true;
    encode[k] = PngEncodeMs(shots[k]);
  }
  std::vector<std::function<double()>> turns;
  for (int k = 0; k < 3; ++k)
    turns.push_back([&, k] {
      StartTimes t = OneStart(sides[k], shots[k], encode[k]);
      if (t.toPicture < 0) {
        failed = true;
        return 1e9;
      }
      toExit[k] = std::min(toExit[k], t.toExit);
      return t.toPicture;
    });
  for (auto _ : state)
    InTurns(15, "BM_Start_Paired", {"BM_Start_qvhost", "BM_Start_EmptyQTableView", "BM_Start_TextView"}, turns);
  if (failed) state.SkipWithError("a start failed or saved no picture");
  for (const std::string& f : shots) std::remove(f.c_str());
  rmdir(dir);
  state.counters["qvhost_ms"] = gPairedMs["BM_Start_qvhost"];
  state.counters["emptyview_ms"] = gPairedMs["BM_Start_EmptyQTableView"];
  state.counters["textview_ms"] = gPairedMs["BM_Start_TextView"];
  state.counters["qvhost_to_exit_ms"] = toExit[0];
  state.counters["emptyview_to_exit_ms"] = toExit[1];
  state.counters["png_ms"] = encode[0];
  gStartToExit[0] = toExit[0];
  gStartToExit[1] = toExit[1];
  gStartTexts = failed ? -1 : gPairedMs["BM_Start_TextView"];
}

// ---- peak memory (fresh processes) -------------------------------------------------------------

struct Mem {
  long peak = 0, held = 0, rows = 0;
};
Mem Probe(const std::vector<std::string>& args) {
  std::string out = QDir::temp().filePath(QString("qvbench_%1_mem.txt").arg(getpid())).toStdString();
  Mem m;
  if (Spawn(args, out) == 0) {
    std::ifstream f(out);
    f >> m.peak >> m.held >> m.rows;
  }
  std::remove(out.c_str());
  return m;
}
Mem gMemOurs, gMemTheirs;

void BM_Memory_Ours(benchmark::State& state) {
  for (auto _ : state) gMemOurs = Probe({Bin("bench_scale_helper"), "mem-ours", "sqlite:" + gStorePath});
  CheckRows(state, gMemOurs.rows);
  state.counters["peak_MiB"] = gMemOurs.peak / 1024.0;
  state.counters["held_MiB"] = gMemOurs.held / 1024.0;
}
void BM_Memory_QSqlQueryModel(benchmark::State& state) {
  for (auto _ : state) gMemTheirs = Probe({Bin("bench_scale_helper"), "mem-qsql", gStorePath, gSelect});
  CheckRows(state, gMemTheirs.rows);
  state.counters["peak_MiB"] = gMemTheirs.peak / 1024.0;
  state.counters["held_MiB"] = gMemTheirs.held / 1024.0;
}

// ---- the table -------------------------------------------------------------------------------

// The figures measured in turns come from their own clocks, not from a benchmark's run.
class Collect : public BenchCollect {
 public:
  double Ms(const std::string& name) const {
    if (auto it = gPairedMs.find(name); it != gPairedMs.end()) return errors.count(gPairedBy[name]) ? -1 : it->second;
    return BenchCollect::Ms(name);
  }
};

using Row = BenchRow;

const Row kRows[] = {
    {"load the list (RefreshList, all rows, first paint)", "BM_Load_Ours", "BM_Load_QSqlQueryModel",
     "QSqlQueryModel fetched to the end + QTableView", 0.5},
    {"the same load", "BM_Load_Ours", "BM_Load_RawSqlite", "raw sqlite3 stepping, every column", 1.6},
    {"sort by a title click (负责人, text, pinyin order)", "BM_Sort_Ours", "BM_Sort_QSortFilterProxyModel",
     "QSortFilterProxyModel::sort, locale-aware under zh_CN", 0.25},
    {"find: one \"包含\" condition over all rows", "BM_Find_Ours", "BM_Find_setFilterFixedString",
     "QSortFilterProxyModel::setFilterFixedString", 1.0},
    {"tick all, then reload keeping the ticks", "BM_TickReload_Ours", "BM_TickReload_HashSetWalk",
     "walk of the keys into a hash set, twice", 3.0},
    {"export all rows to .xlsx", "BM_Export_Ours", "BM_Export_libxlsxwriter", "libxlsxwriter, the same cells", 1.1},
    {"searchable combo keystroke, local mode", "BM_Combo_Ours", "BM_Combo_SubstringLoop",
     "plain substring loop, same values", 1.5},
    {"searchable combo pinyin keystroke (\"hx\" finds 华夏…), local mode", "BM_ComboPinyin_Ours",
     "BM_ComboPinyin_SubstringLoop", "plain substring loop of the typed text, same values", 3.0},
    // Against the program that draws the same first screen's texts: what our code adds beyond the
    // text any program pays for (the empty view is printed under the table).
    {"start qvhost to the first painted window (demo; the picture's PNG encoding taken out)", "BM_Start_qvhost",
     "BM_Start_TextView",
     "minimal Qt program drawing the first screen's texts (QTableView over QStandardItemModel, labels)", 1.25},
};

std::string Fmt(double ms) {
  char b[32];
  if (ms < 0) return "n/a";
  if (ms < 10) std::snprintf(b, sizeof b, "%.2f ms", ms);
  else std::snprintf(b, sizeof b, "%.1f ms", ms);
  return b;
}

std::string Thousands(long n) {
  const std::string digits = std::to_string(n);
  std::string s;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

// Our figures as "name value" lines (milliseconds; the memory peak in KiB), for a later run over
// more rows to compare with.
void WriteFigures(const Collect& c, const std::string& path) {
  std::ofstream f(path);
  for (const Row& r : kRows) f << r.ours << ' ' << c.Ms(r.ours) << '\n';
  f << "peak_KiB " << gMemOurs.peak << '\n';
}

// Each of our figures beside the same figure over 100,000 rows (from QV_BENCH_BASE).
bool PrintScaling(const Collect& c, const std::string& path) {
  std::map<std::string, double> base;
  {
    std::ifstream f(path);
    std::string name;
    double v = 0;
    while (f >> name >> v) base[name] = v;
  }
  const double factor = 11.0;
  bool all = true;
  std::printf("\n| workload (ours) | %s rows | 100,000 rows | ratio | target | result |\n|---|---|---|---|---|---|\n",
              Thousands(gRows).c_str());
  std::map<std::string, bool> done;
  for (const Row& r : kRows) {
    if (done[r.ours]) continue;  // the load stands in two rows of the table
    done[r.ours] = true;
    double a = c.Ms(r.ours), b = base.count(r.ours) ? base[r.ours] : -1;
    bool ok = a >= 0 && b > 0 && !c.errors.count(r.ours);
    double ratio = ok ? a / b : 0;
    bool pass = ok && ratio <= factor;
    all = all && pass;
    std::printf("| %s | %s | %s | %s | ≤ %.0f | %s |\n", r.workload, Fmt(a).c_str(), Fmt(b).c_str(),
                ok ? std::to_string(ratio).substr(0, 4).c_str() : "n/a", factor, pass ? "pass" : "FAIL");
  }
  double bp = base.count("peak_KiB") ? base["peak_KiB"] : -1;
  bool ok = gMemOurs.peak > 0 && bp > 0;
  double ratio = ok ? gMemOurs.peak / bp : 0;
  bool pass = ok && ratio <= factor;
  all = all && pass;
  std::printf("| peak memory, all rows loaded | %.1f MiB | %.1f MiB | %s | ≤ %.0f | %s |\n", gMemOurs.peak / 1024.0,
              bp / 1024.0, ok ? std::to_string(ratio).substr(0, 4).c_str() : "n/a", factor, pass ? "pass" : "FAIL");
  return all;
}

bool PrintTable(const Collect& c) {
  bool all = true;
  std::printf("\n| workload | ours | the alternative | ratio | target | result |\n|---|---|---|---|---|---|\n");
  for (const Row& r : kRows) {
    double a = c.Ms(r.ours), b = c.Ms(r.theirs);
    bool ok = a >= 0 && b > 0 && !c.errors.count(r.ours) && !c.errors.count(r.theirs);
    double ratio = ok ? a / b : 0;
    bool pass = ok && ratio <= r.target;
    all = all && pass;
    std::printf("| %s | %s | %s: %s | %s | ≤ %.2f | %s |\n", r.workload, Fmt(a).c_str(), r.alternative, Fmt(b).c_str(),
                ok ? (std::to_string(ratio).substr(0, 4)).c_str() : "n/a", r.target, pass ? "pass" : "FAIL");
  }
  bool memOk = gMemOurs.rows == gRows && gMemTheirs.rows == gRows && gMemTheirs.peak > 0;
  double mr = memOk ? double(gMemOurs.peak) / double(gMemTheirs.peak) : 0;
  // The fixed cost of a process weighs less beside a million rows: the bar is higher there.
  const double memTarget = gRows >= 1000000 ? 0.6 : 1.0;
  bool mpass = memOk && mr <= memTarget;
  all = all && mpass;
  std::printf("| peak memory, %s rows loaded (held after load) | %.1f MiB (%.1f) | QSqlQueryModel holding the same rows: "
              "%.1f MiB (%.1f) | %s | ≤ %.2f | %s |\n",
              Thousands(gRows).c_str(), gMemOurs.peak / 1024.0, gMemOurs.held / 1024.0, gMemTheirs.peak / 1024.0,
              gMemTheirs.held / 1024.0, memOk ? std::to_string(mr).substr(0, 4).c_str() : "n/a", memTarget,
              mpass ? "pass" : "FAIL");
  if (gStartToExit[0] > 0 && gStartToExit[1] > 0 && gStartToExit[0] < 1e9)
    std::printf("\nThe starts to the process's exit (teardown included, not the start's row): qvhost %s, the minimal "
                "program %s (%.2f)\n", Fmt(gStartToExit[0]).c_str(), Fmt(gStartToExit[1]).c_str(),
                gStartToExit[0] / gStartToExit[1]);
  if (gFindAfterOk > 0)
    std::printf("The find from the dialog's OK on (the filtering alone, the dialog's making left out): %s\n",
                Fmt(gFindAfterOk).c_str());
  const double empty = c.Ms("BM_Start_EmptyQTableView"), ours = c.Ms("BM_Start_qvhost");
  if (gStartTexts > 0 && empty > 0 && ours > 0)
    std::printf(
        "The start beside the minimal program with an empty QTableView (%s): qvhost %.2f of it, the "
        "program drawing the first screen's texts (%s) %.2f of it\n",
        Fmt(empty).c_str(), ours / empty, Fmt(gStartTexts).c_str(), gStartTexts / empty);
  for (const auto& [name, why] : c.errors) std::printf("error in %s: %s\n", name.c_str(), why.c_str());
  return all;
}

// ---- PostgreSQL load ---------------------------------------------------------------------------

// The list of 100,000 rows as the operator's role, with the row-level-security policies on and
// switched off by the owner for the comparison, in turns, the fastest of each.
bool PgListPolicies() {
  std::string conn = Env("QV_BENCH_PG"), owner = Env("QV_BENCH_PG_OWNER");
  if (conn.empty() || owner.empty()) return true;
  std::string error;
  auto server = OpenBusinessServer(conn, "", &error);
  if (!server) {
    std::fprintf(stderr, "bench_scale: %s\n", error.c_str());
    return false;
  }
  std::unique_ptr<Store> admin = OpenStore(owner);
  double best[2] = {1e9, 1e9};
  int rows[2] = {0, 0};
  for (int round = 0; round < 7; ++round) {
    for (int off = 0; off < 2; ++off) {
      admin->Exec(off ? "ALTER TABLE zt_fzr DISABLE ROW LEVEL SECURITY" : "ALTER TABLE zt_fzr ENABLE ROW LEVEL SECURITY");
      std::string answer, e;
      auto t0 = std::chrono::steady_clock::now();
      rows[off] = server->Call("Get_Ztfzrwh_List", "<param FundID=\"\" FundName=\"\"/>", answer, e);
      best[off] = std::min(best[off], std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  admin->Exec("ALTER TABLE zt_fzr ENABLE ROW LEVEL SECURITY");
  double ratio = best[0] / best[1];
  bool pass = rows[0] >= 100000 && rows[0] == rows[1] && ratio <= 1.10;
  std::printf("\n| workload | with the policies | without them | ratio | target | result |\n|---|---|---|---|---|---|\n");
  std::printf("| Get_Ztfzrwh_List, %d rows, as a level-3 role | %.1f ms | %.1f ms | %.2f | ≤ 1.10 | %s |\n", rows[0],
              best[0], best[1], ratio, pass ? "pass" : "FAIL");
  return pass;
}

// The business method beside libpq fetching the same SELECT as the same role (policies on), every
// value read; in turns, the fastest of each.
bool PgListVsLibpq() {
  std::string conn = Env("QV_BENCH_PG");
  if (conn.empty()) return true;
  std::string error;
  auto server = OpenBusinessServer(conn, "", &error);
  PGconn* pq = PQconnectdb(conn.c_str());
  if (!server || PQstatus(pq) != CONNECTION_OK) {
    std::fprintf(stderr, "bench_scale: %s%s\n", error.c_str(), PQerrorMessage(pq));
    PQfinish(pq);
    return false;
  }
  const char* select =
      "SELECT l_ztbh, vc_fzr, vc_xgr, CAST(EXTRACT(EPOCH FROM d_xgsj) AS BIGINT) FROM zt_fzr ORDER BY l_ztbh";
  double best[2] = {1e9, 1e9};
  long rows[2] = {0, 0};
  for (int round = 0; round < 7; ++round) {
    for (int side = 0; side < 2; ++side) {
      auto t0 = std::chrono::steady_clock::now();
      if (side == 0) {
        std::string answer, e;
        rows[0] = server->Call("Get_Ztfzrwh_List", "<param FundID=\"\" FundName=\"\"/>", answer, e);
      } else {
        PGresult* r = PQexec(pq, select);
        int64_t sum = 0;
        const int n = PQntuples(r);
        for (int i = 0; i < n; ++i)
          for (int c = 0; c < 4; ++c) sum += PQgetlength(r, i, c) + (PQgetvalue(r, i, c)[0] != 0);
        benchmark::DoNotOptimize(sum);
        rows[1] = PQresultStatus(r) == PGRES_TUPLES_OK ? n : -1;
        PQclear(r);
      }
      best[side] = std::min(best[side], std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  PQfinish(pq);
  double ratio = best[0] / best[1];
  bool pass = rows[0] >= 100000 && rows[0] == rows[1] && ratio <= 1.5;
  std::printf("\n| workload | ours | libpq, the same SELECT | ratio | target | result |\n|---|---|---|---|---|---|\n");
  std::printf("| Get_Ztfzrwh_List, %ld rows, as a level-3 role (fastest of 7, in turns) | %.1f ms | %.1f ms | %.2f | ≤ 1.50 | %s |\n",
              rows[0], best[0], best[1], ratio, pass ? "pass" : "FAIL");
  return pass;
}

struct PgRun {
  std::map<std::string, std::vector<long>> lat;  // microseconds by method
  std::map<std::string, long> failed;
  bool clientsOk = true;
  double seconds = 0;
};

// The 8 clients for `seconds`, their samples added to `run`.
void RunPgClients(const std::string& conn, const std::string& seconds, PgRun& run) {
  const int clients = 8;
  std::vector<pid_t> pids;
  std::vector<std::string> outs;
  for (int k = 0; k < clients; ++k) {
    outs.push_back(QDir::temp().filePath(QString("qvbench_%1_pg%2.txt").arg(getpid()).arg(k)).toStdString());
    std::vector<std::string> args = {Bin("bench_scale_helper"), "pg-client", conn, std::to_string(k), seconds, outs.back()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) pids.push_back(pid);
  }
  run.clientsOk = run.clientsOk && pids.size() == size_t(clients);
  for (pid_t p : pids) {
    int status = 0;
    waitpid(p, &status, 0);
    run.clientsOk = run.clientsOk && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  for (const std::string& o : outs) {
    std::ifstream f(o);
    std::string m;
    long us = 0;
    int ok = 0;
    while (f >> m >> us >> ok) {
      run.lat[m].push_back(us);
      if (!ok) ++run.failed[m];
    }
    std::remove(o.c_str());
  }
  run.seconds += std::atof(seconds.c_str());
}

double Percentile(std::vector<long> v, int pct) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * size_t(pct) / 100)] / 1000.0;
}

std::vector<long> WriteSamples(const PgRun& run) {
  std::vector<long> all;
  for (const char* m : {"Add_Ztfzrwh", "Update_Ztfzrwh", "delete_Ztfzrwh_item"})
    if (auto it = run.lat.find(m); it != run.lat.end()) all.insert(all.end(), it->second.begin(), it->second.end());
  return all;
}

bool PgExec(const std::string& conn, const std::string& sql) {
  try {
    std::unique_ptr<Store> store = OpenStore(conn);
    store->Exec(sql);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: %s\n", e.what());
    return false;
  }
}

// The history of one account set among 1,000,000 history rows beside View_Ztfzrwh_item, in one
// process, the two calls taking turns; medians in ms.
bool HistoryRead(const std::string& conn, double& history, double& view) {
  std::string error;
  if (!OpenDataAccess(conn, "admin", &error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return false;
  }
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> id(1, 100000);
  std::vector<double> h, v;
  bool ok = true;
  for (int i = 0; i < 3000; ++i) {
    for (int k = 0; k < 2; ++k) {
      const bool isHistory = (i + k) % 2 == 0;
      std::string params = "<param FundID=\"" + std::to_string(id(rng)) + "\"/>";
      Variant result;
      auto t0 = std::chrono::steady_clock::now();
      int rc = BussinessMethod(isHistory ? "Get_Ztfzrwh_History" : "View_Ztfzrwh_item", params, result, error);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      ok = ok && rc >= 0 && (!isHistory || rc > 0);
      (isHistory ? h : v).push_back(ms);
    }
  }
  CloseDataAccess();
  std::sort(h.begin(), h.end());
  std::sort(v.begin(), v.end());
  history = h[h.size() / 2];
  view = v[v.size() / 2];
  return ok;
}

bool PgLoad() {
  std::string conn = Env("QV_BENCH_PG"), owner = Env("QV_BENCH_PG_OWNER", conn.c_str());
  if (conn.empty()) return true;
  const double seconds = std::atof(Env("QV_BENCH_PG_SECONDS", "45").c_str());
  // The history and change-notice triggers off and on in turns, so both halves meet the same
  // machine; 1,000,000 history rows in place first, as a store that has been used for years. A
  // batch number is a transaction id, and the live view takes one it cannot see yet for news: the
  // years' batches lie below every transaction this server will run.
  if (!PgExec(owner,
              "INSERT INTO zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch) "
              "SELECT 1 + g % 100000, 'u000001', 'u000002', 'admin', LOCALTIMESTAMP(0) - g * INTERVAL '1 minute', "
              "'修改', -g FROM generate_series(1, 1000000 - (SELECT COUNT(*) FROM zt_fzr_history)) g") ||
      !PgExec(owner, "ANALYZE zt_fzr_history"))
    return false;
  // Three configurations in short turns, so that a neighbour's load on the machine falls on all
  // alike: no triggers, the history trigger, the history and the change-notice trigger.
  PgRun none, withHistory, all;
  constexpr int kRounds = 5;
  const std::string turn = std::to_string(seconds / (3 * kRounds));
  // The change notice is one trigger per kind of write: each is switched, found by its name.
  std::vector<std::string> notifyTriggers;
  try {
    OpenStore(owner)->Query(
        "SELECT tgname FROM pg_trigger WHERE tgrelid = 'zt_fzr'::regclass AND NOT tgisinternal "
        "AND tgname LIKE 'zt\\_fzr\\_notify%' ORDER BY tgname",
        {}, [&](const SqlRow& r) { notifyTriggers.emplace_back(r.Text(0)); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: %s\n", e.what());
  }
  bool toggled = !notifyTriggers.empty();
  if (!toggled) std::fprintf(stderr, "bench: no change-notice trigger on zt_fzr\n");
  auto set = [&](const std::string& trigger, bool on) {
    const std::vector<std::string> names = trigger == "zt_fzr_notify" ? notifyTriggers : std::vector{trigger};
    for (const std::string& name : names)
      toggled = PgExec(owner, std::string("ALTER TABLE zt_fzr ") + (on ? "ENABLE" : "DISABLE") + " TRIGGER " + name) &&
                toggled;
  };
  auto setNotify = [&](bool on) { set("zt_fzr_notify", on); };
  // The ratio of each round's p99s, and their median: a burst of other work spoils one round, not
  // the figure.
  std::vector<double> historyRatios, allRatios;
  auto merge = [](PgRun& into, const PgRun& from) {
    for (auto& [m, v] : from.lat) into.lat[m].insert(into.lat[m].end(), v.begin(), v.end());
    for (auto& [m, n] : from.failed) into.failed[m] += n;
    into.clientsOk = into.clientsOk && from.clientsOk;
    into.seconds += from.seconds;
  };
  for (int round = 0; round < kRounds; ++round) {
    PgRun rNone, rHistory, rAll;
    set("zt_fzr_history", false);
    setNotify(false);
    RunPgClients(conn, turn, rNone);
    set("zt_fzr_history", true);
    RunPgClients(conn, turn, rHistory);
    setNotify(true);
    RunPgClients(conn, turn, rAll);
    double base = Percentile(WriteSamples(rNone), 99);
    historyRatios.push_back(base > 0 ? Percentile(WriteSamples(rHistory), 99) / base : 99);
    allRatios.push_back(base > 0 ? Percentile(WriteSamples(rAll), 99) / base : 99);
    merge(none, rNone);
    merge(withHistory, rHistory);
    merge(all, rAll);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  PgRun& on = all;
  long total = 0;
  for (auto& [m, v] : on.lat) total += long(v.size());
  std::printf("\nPostgreSQL on loopback, 8 client processes, %.0f s with every trigger on (and as long with none, "
              "and with the history only, in turns): %.0f calls/s in all%s\n\n",
              on.seconds, total / on.seconds, none.clientsOk && withHistory.clientsOk && all.clientsOk ? "" : " (a client failed)");
  std::printf("| method | calls/s | p50 | p99 | failed | target |\n|---|---|---|---|---|---|\n");
  bool pass = none.clientsOk && withHistory.clientsOk && all.clientsOk && toggled && total > 0;
  for (auto& [m, v] : on.lat) {
    double p50 = Percentile(v, 50), p99 = Percentile(v, 99);
    bool limited = m != "Get_Ztfzrwh_List";  // every write, with the database's checks, and the view
    bool ok = !limited || (p99 < 20.0 && on.failed[m] == 0);
    pass = pass && ok;
    std::printf("| %s | %.1f | %.2f ms | %.2f ms | %ld | %s |\n", m.c_str(), v.size() / on.seconds, p50, p99,
                on.failed[m], limited ? (ok ? "p99 < 20 ms: pass" : "p99 < 20 ms: FAIL") : "-");
  }
  double noneP99 = Percentile(WriteSamples(none), 99), historyP99 = Percentile(WriteSamples(withHistory), 99),
         allP99 = Percentile(WriteSamples(all), 99);
  if (!Env("QV_BENCH_VERBOSE").empty())
    for (const char* m : {"Add_Ztfzrwh", "Update_Ztfzrwh", "delete_Ztfzrwh_item", "View_Ztfzrwh_item"})
      std::printf("%s: p50 %.2f/%.2f/%.2f p90 %.2f/%.2f/%.2f p99 %.2f/%.2f/%.2f (none/history/all)\n", m,
                  Percentile(none.lat[m], 50), Percentile(withHistory.lat[m], 50), Percentile(all.lat[m], 50),
                  Percentile(none.lat[m], 90), Percentile(withHistory.lat[m], 90), Percentile(all.lat[m], 90),
                  Percentile(none.lat[m], 99), Percentile(withHistory.lat[m], 99), Percentile(all.lat[m], 99));
  double ratio = median(historyRatios);
  bool writeOk = noneP99 > 0 && ratio <= 1.15;
  std::printf("\n| workload | ours | the alternative | ratio | target | result |\n|---|---|---|---|---|---|\n");
  std::printf("| write p99 (add, update, delete) with the history; ratio: median of %d rounds | %s | the same load "
              "without it: %s | %.2f | ≤ 1.15 | %s |\n",
              kRounds, Fmt(historyP99).c_str(), Fmt(noneP99).c_str(), ratio, writeOk ? "pass" : "FAIL");
  std::printf("| write p99 with the history and the change notice (NOTIFY) | %s | without either: %s | %.2f | - | - |\n",
              Fmt(allP99).c_str(), Fmt(noneP99).c_str(), median(allRatios));
  double history = 0, view = 0;
  bool readOk = HistoryRead(conn, history, view);
  double readRatio = view > 0 ? history / view : 0;
  readOk = readOk && readRatio <= 2.0;
  std::printf("| one account set's history among 1,000,000 rows (median call) | %s | View_Ztfzrwh_item: %s | %.2f | ≤ 2.00 | %s |\n",
              Fmt(history).c_str(), Fmt(view).c_str(), readRatio, readOk ? "pass" : "FAIL");
  bool policies = PgListPolicies();
  return PgListVsLibpq() && pass && writeOk && readOk && policies;
}

}  // namespace

// ---- 负责情况 -----------------------------------------------------------------------------------

// The window opened over the store's account sets and a million history rows (a year of them
// at all times of day, about 82,000 in its 30 days), beside the list's own load; the best of three
// each. It runs on a copy of the store: the history's own rows (the seed's, all of one moment)
// make way there for the year, which no store lets a program delete, and the other rows keep the
// store they measure.
void BM_Carry_Paired(benchmark::State& state) {
  char dir[] = "/tmp/qvbench-carry.XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string copy = std::string(dir) + "/store.db";
  std::string failed;
  sqlite3* db = nullptr;
  auto run = [&](const char* sql) {
    char* message = nullptr;
    if (failed.empty() && sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
      failed = message ? message : "sqlite3_exec failed";
    sqlite3_free(message);
  };
  sqlite3_open_v2(gStorePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  run(("VACUUM INTO '" + copy + "'").c_str());
  sqlite3_close(db);
  sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  run("BEGIN; DROP TRIGGER zt_fzr_history_fixed_d; DELETE FROM zt_fzr_history; "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
      "INSERT INTO zt_fzr_history (l_ztbh, vc_fzr_old, vc_fzr_new, vc_xgr, d_xgsj, vc_czlx, l_pch) "
      "SELECT i % 100000, 'u1', 'u2', 'admin', strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime', "
      "'-' || (i % 365) || ' days', '-' || (i * 7919 % 86400) || ' seconds'), "
      "CASE i % 6 WHEN 0 THEN '新增' WHEN 1 THEN '修改' WHEN 2 THEN '删除' "
      "WHEN 3 THEN '导入' WHEN 4 THEN '移交' ELSE '撤销' END, i FROM n; COMMIT;");
  sqlite3_close(db);
  std::string error;
  if (failed.empty() && !OpenDataAccess("sqlite:" + copy, "admin", &error)) failed = error;
  if (!failed.empty()) {
    std::fprintf(stderr, "bench: the carry store: %s\n", failed.c_str());
    state.SkipWithError(failed.c_str());
    std::filesystem::remove_all(dir);
    return;
  }
  auto* window = new TFrmZTFZRWH_Container(Application());
  window->resize(1125, 529);
  window->show();
  window->BuildNavigatorTree();
  QApplication::processEvents();
  double list = 1e9, carry = 1e9;
  long days = 0;
  for (auto _ : state)
    for (int k = 0; k < 3; ++k) {
      auto t0 = std::chrono::steady_clock::now();
      window->CurrentFrame()->RefreshList();
      list = std::min(list, Ms(t0));
      t0 = std::chrono::steady_clock::now();
      TFrmZTFZRWH_Carry* c = ShowZTFZRCarry(window);
      c->repaint();
      carry = std::min(carry, Ms(t0));
      days = 0;
      for (const auto& d : c->Figures().days)
        for (int n : d) days += n;
      delete c;
    }
  delete window;
  if (!OpenDataAccess("sqlite:" + gStorePath, "admin", &error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
  std::filesystem::remove_all(dir);
  state.counters["list_ms"] = list;
  state.counters["carry_ms"] = carry;
  state.counters["history_rows_in_30_days"] = double(days);
  std::printf("负责情况: window %.0f ms, the list's own load %.0f ms (%.2f x; target < 2 x), %ld changes in 30 days\n",
              carry, list, carry / list, days);
}

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // No settings file: the find dialog neither restores nor saves a selection.
  setenv("QV_INI_FILE", "/nonexistent/qvLib.ini", 1);
  gStorePath = Env("QV_BENCH_STORE");
  if (gStorePath.empty()) {
    std::fprintf(stderr, "bench_scale: QV_BENCH_STORE must name the 100,000-row SQLite store (see ./bench)\n");
    return 2;
  }
  gRows = std::atol(Env("QV_BENCH_ROWS", "100000").c_str());
  if (gRows < 1) {
    std::fprintf(stderr, "bench_scale: QV_BENCH_ROWS must be a positive row count\n");
    return 2;
  }
  // The list's query on SQLite, as the server runs it.
  gSelect = "SELECT l_ztbh, vc_fzr, vc_xgr, d_xgsj FROM zt_fzr ORDER BY l_ztbh";
  TApplication app(argc, argv);
  GlobalMemoryVariant = &gBlock;
  std::string error;
  if (!OpenDataAccess("sqlite:" + gStorePath, "admin", &error)) {
    std::fprintf(stderr, "bench_scale: %s\n", error.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (!Env("QV_BENCH_PG_ONLY").empty()) {
    CloseDataAccess();
    bool pass = PgLoad();
    benchmark::Shutdown();
    return pass ? 0 : 1;
  }

  // Over more rows, fewer iterations: each is longer, and the run stays within minutes.
  const long scale = std::max(1L, gRows / 100000);
  auto reg = [scale](const char* name, void (*fn)(benchmark::State&), int iterations, int repetitions) {
    if (scale > 1) iterations = std::max(std::min(iterations, 3), int(iterations / scale));
    auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(iterations);
    // The fastest repetition: other work on a noisy machine only ever adds time.
    if (repetitions > 1)
      b->Repetitions(repetitions)->ReportAggregatesOnly(true)->ComputeStatistics("min", BenchMin);
    return b;
  };
  reg("BM_Load_Paired", BM_Load_Paired, 21, 1);
  reg("BM_Sort_Ours", BM_Sort_Ours, 5, 3);
  reg("BM_Sort_QSortFilterProxyModel", BM_Sort_QSortFilterProxyModel, 3, 3);
  reg("BM_Find_Ours", BM_Find_Ours, 5, 3);
  reg("BM_Find_setFilterFixedString", BM_Find_setFilterFixedString, scale > 1 ? 1 : 5, 3);
  reg("BM_TickReload_Ours", BM_TickReload_Ours, 5, 3);
  reg("BM_TickReload_HashSetWalk", BM_TickReload_HashSetWalk, 5, 3);
  reg("BM_Export_Paired", BM_Export_Paired, 1, 1);
  reg("BM_Combo_Paired", BM_Combo_Paired, 1, 1);
  reg("BM_ComboPinyin_Paired", BM_ComboPinyin_Paired, 1, 1);
  reg("BM_Start_Paired", BM_Start_Paired, 1, 1);
  reg("BM_Memory_Ours", BM_Memory_Ours, 1, 1);
  reg("BM_Memory_QSqlQueryModel", BM_Memory_QSqlQueryModel, 1, 1);
  reg("BM_Carry_Paired", BM_Carry_Paired, 1, 1);

  Collect c;
  benchmark::RunSpecifiedBenchmarks(&c);
  std::printf("\n%s, %ld cores, %s account sets / 2,000 users / %s assignments (SQLite)\n",
              QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm 'UTC'").toStdString().c_str(),
              sysconf(_SC_NPROCESSORS_ONLN), Thousands(gRows).c_str(), Thousands(gRows).c_str());
  bool tablePass = PrintTable(c);
  if (!Env("QV_BENCH_FIGURES").empty()) WriteFigures(c, Env("QV_BENCH_FIGURES"));
  if (!Env("QV_BENCH_BASE").empty()) tablePass = PrintScaling(c, Env("QV_BENCH_BASE")) && tablePass;
  gOurs.reset();
  gTheirs.reset();
  CloseDataAccess();
  QSqlDatabase::removeDatabase("bench");
  bool pgPass = PgLoad();
  benchmark::Shutdown();
  return tablePass && pgPass ? 0 : 1;
}
