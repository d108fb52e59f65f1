// The window's actions on PostgreSQL across a slow network: a relay on loopback between the
// window and the server holds every piece of data for half the round trip each way. Each action
// runs with no delay and with a 50 ms round trip; its time beside "its time without the delay +
// its budget of round trips × 50 ms", and the round trips it sent. Then the live view over
// 100,000 rows: what one window reads and spends for one row another operator changed, beside a
// full reload.
//
//   bench_network OWNER_CONNINFO [--rounds N] [--no-live] [--no-table]
//
// OWNER_CONNINFO is the server's owner (it makes the demo store in a database of its own, qvnet);
// the live-view row reads the store bench/run seeded in the owner's database (100,000
// assignments), as the demo operator. The whole run is bounded: past kDeadlineSeconds it ends
// with an error. Exit status 1 when a row misses its target.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "bench/BenchSupport.h"
#include "bench/DelayRelay.h"
#include "listframe/Base_ListFrame.h"
#include "maintenance/qvZTFZRWH_Bulk.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Application.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "pubutils/qvPubUtils.h"
#include "server/Admin.h"
#include "server/BusinessServer.h"
#include "server/Schema.h"
#include "server/Store.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/qvComboBook.h"
#include "services/ui/qvComboBoxValue.h"

namespace {

constexpr int kDeadlineSeconds = 300;
constexpr double kRoundTripMs = 50;

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// ---- conninfo ----------------------------------------------------------------------------------

// The value of one keyword in a conninfo of key=value words (the bench's own, no quoting).
std::string ConnValue(const std::string& conn, const std::string& key) {
  std::string value;
  size_t at = 0;
  while (at < conn.size()) {
    size_t end = conn.find(' ', at);
    if (end == std::string::npos) end = conn.size();
    const std::string word = conn.substr(at, end - at);
    if (word.rfind(key + "=", 0) == 0) value = word.substr(key.size() + 1);
    at = end + 1;
  }
  return value;
}

// ---- the window ----------------------------------------------------------------------------

TGlobalMemoryVariant gBlock = BenchHostBlock();

struct Window {
  TFrmZTFZRWH_Container* w = nullptr;
  ~Window() { delete w; }
  void Open() {
    w = new TFrmZTFZRWH_Container(Application());
    w->resize(1125, 529);
    w->show();
    w->BuildNavigatorTree();
    QApplication::processEvents();
  }
  TFram_ZTFZRWH_List* Frame() const { return dynamic_cast<TFram_ZTFZRWH_List*>(w->CurrentFrame()); }
  // A click on a data row (1-based) in the account-set column, as an operator picks a row.
  bool ClickRow(int row) {
    QApplication::processEvents();
    TDBGridEh* g = Frame()->DBGridEh1;
    TColumnEh* c = Frame()->FindColumn("L_ZTBH", false);
    const QRect r = g->CellRect(c->Index() + g->IndicatorOffset(), row);
    if (r.isEmpty()) return false;
    QWidget* target = g->childAt(r.center());
    if (!target) return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(g, r.center()));
    QApplication::processEvents();
    return true;
  }
  void ChooseAccount(const char* number) {
    w->cbztbh->SetComboValue(number);
    w->cbztbhChange(w->cbztbh);
  }
};

uint64_t Trips() { return DataAccessRoundTrips(); }

// One action's measure: its time and round trips; for a dialog, up to the moment it shows (open)
// and from there to the end of its OK with the list's update (save).
struct Measure {
  double ms = 0;
  uint64_t trips = 0;
};
struct DialogMeasure {
  Measure open, save;
  bool shown = false;
};

// A dialog's choices before its OK (a person picked, what that person holds read) are not its
// save: the hook marks where the save begins.
std::function<void()> gSaveBegins;

// Runs the click with the modal hook `inDialog` (called once the dialog shows, returns its result).
DialogMeasure Dialog(const std::function<void()>& click, const std::function<int(TForm*)>& inDialog,
                     const std::function<bool(TForm*)>& isTheDialog = nullptr) {
  DialogMeasure m;
  const uint64_t t0 = Trips();
  const auto c0 = Clock::now();
  uint64_t shownTrips = 0;
  Clock::time_point shownAt = c0;
  bool& shown = m.shown;
  gSaveBegins = [&] {
    shownTrips = Trips();
    shownAt = Clock::now();
  };
  Application()->ModalHook = [&](TForm* f) {
    if (isTheDialog && !isTheDialog(f)) return int(mrOk);  // a preview behind the dialog: go on
    if (!shown) {
      shown = true;
      shownTrips = Trips();
      shownAt = Clock::now();
      m.open = {std::chrono::duration<double, std::milli>(shownAt - c0).count(), shownTrips - t0};
    }
    return inDialog(f);
  };
  click();
  QApplication::processEvents();
  Application()->ModalHook = nullptr;
  gSaveBegins = nullptr;
  m.save = {MsSince(shownAt), Trips() - shownTrips};
  return m;
}

// The actions of one round, over a window opened for the round.
struct Round {
  Measure start, refresh;
  DialogMeasure add, edit, import, handover;
  bool saved = true;  // every dialog shown, every save found in the store afterwards
};

const char* const kPeople[] = {"lina", "mating"};

Round OneRound(int index, int& nextFree, const QString& sheetDir, Store& owner) {
  Round r;
  Window win;
  uint64_t t0 = Trips();
  auto c0 = Clock::now();
  win.Open();
  r.start = {MsSince(c0), Trips() - t0};
  const char* person = kPeople[index % 2];
  auto holder = [&](int account) {
    std::string who;
    owner.Query("SELECT vc_fzr FROM zt_fzr WHERE l_ztbh = $1", {int64_t{account}},
                [&](const SqlRow& row) { who = std::string(row.Text(0)); });
    return who;
  };
  auto editTo = [](const char* who) {
    return [who](TForm* f) {
      auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
      if (!d) return int(mrCancel);
      d->cbbFZR->SetCurrentValue(who);
      d->BBtnOKClick(nullptr);
      return d->ModalResult();
    };
  };

  // 新建 on an account set nobody holds (every third of the demo's has none).
  const int fresh = nextFree;
  nextFree += 3;
  win.ChooseAccount(std::to_string(fresh).c_str());
  r.add = Dialog([&] { win.w->btnAdd->click(); }, editTo(person));
  r.saved = r.saved && holder(fresh) == person;
  win.ChooseAccount("");

  // 编辑 of the first row.
  // The list keeps the added row in sight; the first row is brought back first.
  win.Frame()->dsData->DataSet()->First();
  if (!win.ClickRow(1)) std::fprintf(stderr, "bench_network: round %d: the first row is not on screen\n", index);
  const int first = win.Frame()->dsData->DataSet()->FieldByName("L_ZTBH")->AsInteger();
  r.edit = Dialog([&] { win.w->btnEdit->click(); }, editTo(person));
  r.saved = r.saved && holder(first) == person;

  t0 = Trips();
  c0 = Clock::now();
  win.w->btnRefresh->click();
  QApplication::processEvents();
  r.refresh = {MsSince(c0), Trips() - t0};

  // The import of a sheet of one row, applied from its preview.
  const QString sheet = sheetDir + QString("/round%1.csv").arg(index);
  {
    QFile f(sheet);
    f.open(QIODevice::WriteOnly);
    f.write(QString("账套,负责人\n2,%1\n").arg(person).toUtf8());
  }
  BulkFileDialogHook = [&](const QString&, const QString&, bool save) { return save ? QString() : sheet; };
  r.import = Dialog([&] { win.w->btnImport->click(); }, [](TForm*) { return int(mrOk); });
  BulkFileDialogHook = nullptr;
  r.saved = r.saved && holder(2) == person;

  // Hand-over of everything the other demo person holds to this round's person, and back the next.
  const char* from = kPeople[(index + 1) % 2];
  r.handover = Dialog([&] { win.w->btnHandover->click(); },
                      [&](TForm* f) {
                        auto* d = dynamic_cast<TFrmZTFZR_Handover*>(f);
                        d->cbbFrom->SetCurrentValue(from);
                        d->FromChange(d->cbbFrom);
                        d->cbbTo->SetCurrentValue(person);
                        gSaveBegins();
                        d->BBtnOK->click();
                        return d->ModalResult();
                      },
                      [](TForm* f) { return dynamic_cast<TFrmZTFZR_Handover*>(f) != nullptr; });
  int left = 0;
  owner.Query("SELECT COUNT(*) FROM zt_fzr WHERE vc_fzr = $1", {std::string(from)},
              [&](const SqlRow& row) { left = int(row.Int(0)); });
  r.saved = r.saved && left == 0;
  const bool shown[4] = {r.add.shown, r.edit.shown, r.import.shown, r.handover.shown};
  for (int k = 0; k < 4; ++k)
    if (!shown[k]) std::fprintf(stderr, "bench_network: round %d: dialog %d did not show\n", index, k);
  if (!r.saved) std::fprintf(stderr, "bench_network: round %d: a save is not in the store\n", index);
  r.saved = r.saved && r.add.shown && r.edit.shown && r.import.shown && r.handover.shown;
  return r;
}

// The fastest of the rounds for each action; the most round trips any round sent.
void Keep(Measure& best, const Measure& m, bool first) {
  best.ms = first ? m.ms : std::min(best.ms, m.ms);
  best.trips = first ? m.trips : std::max(best.trips, m.trips);
}

struct Table {
  Measure rows[10];
  bool saved = true;
};
const char* const kActions[10] = {"start to the window ready (the connection made)",
                                  "open 新建",
                                  "save 新建",
                                  "open 编辑",
                                  "save 编辑",
                                  "刷新",
                                  "import: its preview",
                                  "import: apply",
                                  "open 移交",
                                  "save 移交"};
const int kBudget[10] = {4, 1, 2, 1, 2, 1, 1, 2, 1, 2};

// Rounds are numbered on across the table, so that each save changes what the one before it left.
Table MeasureRounds(int rounds, int& round, int& nextFree, const QString& sheetDir, Store& owner) {
  Table t;
  for (int k = 0; k < rounds; ++k) {
    Round r = OneRound(round++, nextFree, sheetDir, owner);
    const Measure m[10] = {r.start,   r.add.open,    r.add.save,    r.edit.open,     r.edit.save,
                           r.refresh, r.import.open, r.import.save, r.handover.open, r.handover.save};
    for (int i = 0; i < 10; ++i) Keep(t.rows[i], m[i], k == 0);
    t.saved = t.saved && r.saved;
  }
  return t;
}

// One SELECT 1 through the relay: what a round trip costs there.
double PingMs(Store& s) {
  double best = 1e9;
  for (int k = 0; k < 5; ++k) {
    auto c0 = Clock::now();
    s.Query("SELECT 1", {}, [](const SqlRow&) {});
    best = std::min(best, MsSince(c0));
  }
  return best;
}

std::string Fmt(double ms) {
  char b[32];
  std::snprintf(b, sizeof b, ms < 10 ? "%.2f ms" : "%.1f ms", ms);
  return b;
}

bool NetworkTable(const std::string& owner, int rounds) {
  const std::string host = ConnValue(owner, "host").empty() ? "127.0.0.1" : ConnValue(owner, "host");
  const int port = std::atoi(ConnValue(owner, "port").c_str());
  // The demo store in a database of its own, made anew.
  const std::string db = "qvnet";
  try {
    auto admin = OpenStore(owner);
    admin->Exec("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
    admin->Exec("CREATE DATABASE " + db);
    auto demo = OpenStore(owner + " dbname=" + db);
    EnsureSchema(*demo);
    if (!LoadDemoData(*demo)) throw std::runtime_error("the demo data was not loaded");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_network: %s\n", e.what());
    return false;
  }
  DelayRelay relay(host, port);
  if (!relay.Start()) {
    std::fprintf(stderr, "bench_network: the relay could not listen\n");
    return false;
  }
  const std::string via = owner + " dbname=" + db + " host=127.0.0.1 port=" + std::to_string(relay.Port());
  auto ownerStore = OpenStore(owner + " dbname=" + db);
  QTemporaryDir dir;
  int nextFree = 3, round = 0;
  Table at[2];
  double connectMs[2] = {0, 0}, pingMs[2] = {0, 0};
  bool ok = true;
  for (int d = 0; d < 2; ++d) {
    relay.SetRoundTripMs(d == 0 ? 0 : kRoundTripMs);
    {
      auto probe = OpenStore(via);
      pingMs[d] = PingMs(*probe);
    }
    std::string error;
    auto c0 = Clock::now();
    if (!OpenDataAccess(via + " user=" + kDemoOperator, kDemoOperator, &error)) {
      std::fprintf(stderr, "bench_network: %s\n", error.c_str());
      return false;
    }
    connectMs[d] = MsSince(c0);
    at[d] = MeasureRounds(rounds, round, nextFree, dir.path(), *ownerStore);
    CloseDataAccess();
    ok = ok && at[d].saved;
  }
  relay.Stop();

  std::printf(
      "\nThe window on PostgreSQL through a delaying relay on loopback (demo store, %d rounds, the fastest "
      "of each; a SELECT 1 takes %s / %s; connecting %s / %s)\n\n",
      rounds, Fmt(pingMs[0]).c_str(), Fmt(pingMs[1]).c_str(), Fmt(connectMs[0]).c_str(), Fmt(connectMs[1]).c_str());
  std::printf(
      "| action | round trips | budget | no delay | 50 ms round trip | target: no delay + budget × 50 ms | "
      "ratio | target | result |\n|---|---|---|---|---|---|---|---|---|\n");
  for (int i = 0; i < 10; ++i) {
    const Measure& a = at[0].rows[i];
    const Measure& b = at[1].rows[i];
    const double target = a.ms + kBudget[i] * kRoundTripMs;
    const double ratio = b.ms / target;
    const bool pass = ratio <= 1.2;
    ok = ok && pass;
    std::printf("| %s | %llu%s | %d | %s | %s | %s | %.2f | ≤ 1.20 | %s |\n", kActions[i],
                static_cast<unsigned long long>(b.trips),
                a.trips != b.trips ? (" (" + std::to_string(a.trips) + " without delay)").c_str() : "", kBudget[i],
                Fmt(a.ms).c_str(), Fmt(b.ms).c_str(), Fmt(target).c_str(), ratio, pass ? "pass" : "FAIL");
  }
  if (!at[0].saved || !at[1].saved) std::printf("a save was not found in the store afterwards: FAIL\n");
  return ok;
}

// ---- the live view -------------------------------------------------------------------------------

// The window over the seeded store; another connection changes one assignment (its write notifies
// as every write of the store does) and the window's live view brings the row in. Bytes read and
// the event loop's time while it read, beside the refresh of the whole list.
bool LiveView(const std::string& conn) {
  std::string error;
  if (!OpenDataAccess(conn, kDemoOperator, &error)) {
    std::fprintf(stderr, "bench_network: %s\n", error.c_str());
    return false;
  }
  auto other = OpenBusinessServer(conn, kDemoOperator, &error);
  if (!other) {
    std::fprintf(stderr, "bench_network: %s\n", error.c_str());
    CloseDataAccess();
    return false;
  }
  bool ok = true;
  double fullMs = 1e9, liveMs = 1e9, seenMs = 1e9;
  uint64_t fullBytes = 0, liveBytes = 0;
  int rows = 0;
  {
    Window win;
    win.Open();
    TDataSet* ds = win.Frame()->dsData->DataSet();
    rows = ds->RecordCount();
    for (int k = 0; k < 3; ++k) {
      const uint64_t b0 = DataAccessBytesRead();
      auto c0 = Clock::now();
      win.w->btnRefresh->click();
      QApplication::processEvents();
      fullMs = std::min(fullMs, MsSince(c0));
      fullBytes = DataAccessBytesRead() - b0;
    }
    for (int k = 0; k < 3 && ok; ++k) {
      // Past the live view's spacing of reloads, so that the change is taken at its next look.
      QTest::qWait(1100);
      const int fund = 1000 + 7 * k;
      std::string answer;
      std::string who;
      other->GetStore().Query("SELECT vc_fzr FROM zt_fzr WHERE l_ztbh = $1", {int64_t{fund}},
                              [&](const SqlRow& r) { who = std::string(r.Text(0)); });
      const std::string to = who == "u000002" ? "u000003" : "u000002";
      if (other->Call("Update_Ztfzrwh", "<p FundID=\"" + std::to_string(fund) + "\" FZR=\"" + to + "\"/>", answer,
                      error) < 0) {
        std::fprintf(stderr, "bench_network: %s\n", error.c_str());
        ok = false;
        break;
      }
      const auto written = Clock::now();
      const uint64_t b0 = DataAccessBytesRead();
      double busy = 0;
      bool seen = false;
      QElapsedTimer wait;
      wait.start();
      while (!seen && wait.elapsed() < 10000) {
        const uint64_t before = DataAccessBytesRead();
        auto c0 = Clock::now();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double ms = MsSince(c0);
        if (DataAccessBytesRead() != before) busy += ms;
        seen = win.Frame()->LiveChanged().count(fund) > 0;
        if (!seen) usleep(2000);
      }
      if (!seen) {
        std::fprintf(stderr, "bench_network: the live view did not bring account set %d in\n", fund);
        ok = false;
        break;
      }
      seenMs = std::min(seenMs, MsSince(written));
      liveMs = std::min(liveMs, busy);
      liveBytes = DataAccessBytesRead() - b0;
      ok = ok && win.Frame()->dsData->DataSet()->RecordCount() == rows;
    }
  }
  CloseDataAccess();
  const double share = fullBytes ? 100.0 * double(liveBytes) / double(fullBytes) : 100;
  const bool pass = ok && share < 1.0;
  std::printf(
      "\n| live view, one row changed by another connection among %d | bytes read | the window's time | "
      "a full reload (刷新) | share of its bytes | target | result |\n|---|---|---|---|---|---|---|\n",
      rows);
  std::printf(
      "| the changed row fetched and put in place (write to row shown: %s; the view looks every %d ms) | "
      "%llu | %s | %llu bytes, %s | %.3f %% | < 1 %% | %s |\n",
      Fmt(seenMs).c_str(), TFrmZTFZRWH_Container::kLiveIntervalMs, static_cast<unsigned long long>(liveBytes),
      Fmt(liveMs).c_str(), static_cast<unsigned long long>(fullBytes), Fmt(fullMs).c_str(), share,
      pass ? "pass" : "FAIL");
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QV_INI_FILE", "/nonexistent/qvLib.ini", 1);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_network OWNER_CONNINFO [--rounds N] [--no-live] [--no-table]\n");
    return 2;
  }
  const std::string owner = argv[1];
  int rounds = 5;
  bool live = true, table = true;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--no-live") == 0) live = false;
    else if (std::strcmp(argv[i], "--no-table") == 0) table = false;
  }
  // A stuck server or relay must not hold bench/run: the whole program has its time.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(kDeadlineSeconds));
    std::fprintf(stderr, "bench_network: not done after %d s, ended\n", kDeadlineSeconds);
    std::fflush(stderr);
    _exit(1);
  }).detach();
  int qargc = 1;
  TApplication app(qargc, argv);
  GlobalMemoryVariant = &gBlock;
  Application()->MessageBoxHook = [](const QString& text, const QString& caption, int) {
    if (std::getenv("QV_BENCH_VERBOSE")) std::fprintf(stderr, "box: %s: %s\n", qPrintable(caption), qPrintable(text));
    return IDOK;
  };
  bool pass = !table || NetworkTable(owner, rounds);
  if (live) pass = LiveView(owner + " user=" + kDemoOperator) && pass;
  std::fflush(stdout);
  return pass ? 0 : 1;
}
