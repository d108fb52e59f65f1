// The programs bench_scale starts, each a fresh process so that start-up and memory are its own:
//   bench_scale_helper emptyview FILE.png        a minimal Qt program: an empty QTableView, saved
//                                                 after its first paint, then exit
//   bench_scale_helper mem-ours sqlite:PATH      peak and held KiB of the responsible-person list
//                                                 loading every row (one paint)
//   bench_scale_helper mem-qsql PATH SQL         the same for QSqlQueryModel fetched to the end in a
//                                                 QTableView
//   bench_scale_helper pg-client CONN INDEX SECONDS OUT
//                                                 one PostgreSQL load client: a mix of list loads,
//                                                 views, adds, batch updates and deletes; writes
//                                                 "method microseconds ok" lines to OUT

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>

#include "bench/BenchSupport.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "pubutils/qvPubUtils.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Application.h"
#include "services/dataaccess/DataAccess.h"

namespace {

long ReadKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

// Restarts the high-water mark at the present size and returns that size.
long Baseline() {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  return ReadKb("VmRSS:");
}

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::function<void()> then) : then_(std::move(then)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint && then_) {
      auto then = std::move(then_);
      then_ = nullptr;
      QTimer::singleShot(0, this, then);
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> then_;
};

int EmptyView(int argc, char** argv, const char* shot) {
  QApplication app(argc, argv);
  QTableView view;
  view.resize(1125, 529);
  FirstPaint fp([&] {
    app.processEvents();
    bool ok = view.grab().save(QString::fromLocal8Bit(shot));
    app.exit(ok ? 0 : 1);
  });
  view.installEventFilter(&fp);
  view.show();
  return app.exec();
}

TGlobalMemoryVariant gBlock = BenchHostBlock();

int MemOurs(int argc, char** argv, const char* conn) {
  TApplication app(argc, argv);
  GlobalMemoryVariant = &gBlock;
  std::string error;
  if (!OpenDataAccess(conn, "admin", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  int rc = 0;
  {
    TFram_ZTFZRWH_List frame;
    frame.FGetParams = AllRows;
    frame.resize(1125, 529);
    frame.show();
    app.processEvents();
    QPixmap pm(frame.DBGridEh1->size());
    long base = Baseline();
    frame.RefreshList();
    frame.DBGridEh1->render(&pm);
    long peak = ReadKb("VmHWM:"), held = ReadKb("VmRSS:");
    if (frame.ADODataSet1->RecordCount() < 1) rc = 1;
    std::printf("%ld %ld %ld\n", peak - base, held - base, long(frame.ADODataSet1->RecordCount()));
  }
  CloseDataAccess();
  return rc;
}

int MemQsql(int argc, char** argv, const char* path, const char* sql) {
  QApplication app(argc, argv);
  int rc = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(QString::fromLocal8Bit(path));
    if (!db.open()) return 1;
    QTableView view;
    view.resize(1125, 529);
    view.show();
    app.processEvents();
    QPixmap pm(view.size());
    long base = Baseline();
    auto model = std::make_unique<QSqlQueryModel>();
    model->setQuery(QSqlQuery(QString::fromUtf8(sql), db));
    while (model->canFetchMore()) model->fetchMore();
    view.setModel(model.get());
    view.render(&pm);
    long peak = ReadKb("VmHWM:"), held = ReadKb("VmRSS:");
    if (model->rowCount() < 1) rc = 1;
    std::printf("%ld %ld %d\n", peak - base, held - base, model->rowCount());
    view.setModel(nullptr);
  }
  QSqlDatabase::removeDatabase("bench");
  return rc;
}

// Account sets 1..100000 are assigned; each client owns 1,250 of the free ones above 100000 for
// its adds, and deletes only what it added, so the store stays near its size.
int PgClient(const char* conn, int index, double seconds, const char* out) {
  std::string error;
  if (!OpenDataAccess(conn, "admin", &error)) {
    std::fprintf(stderr, "pg-client: %s\n", error.c_str());
    return 1;
  }
  std::ofstream log(out);
  std::mt19937 rng(1234u + unsigned(index));
  std::uniform_int_distribution<int> assigned(1, 100000), user(1, 2000);
  const int freeFirst = 100001 + index * 1250, freeCount = 1250;
  int nextFree = 0;
  std::deque<std::pair<int, std::string>> added;  // with the person, stated when it is deleted
  auto fzr = [&] {
    char c[16];
    std::snprintf(c, sizeof c, "u%06d", user(rng));
    return std::string(c);
  };
  auto call = [&](const char* method, const std::string& params) {
    Variant result;
    std::string err;
    auto t0 = std::chrono::steady_clock::now();
    int rc = BussinessMethod(method, params, result, err);
    auto us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    log << method << ' ' << long(us) << ' ' << (rc >= 0 ? 1 : 0) << '\n';
    if (rc < 0 && std::getenv("QV_BENCH_VERBOSE")) std::fprintf(stderr, "%s: %s\n", method, err.c_str());
  };
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (long step = 0; std::chrono::steady_clock::now() < end; ++step) {
    int slot = int(step % 10);
    if (step % 100 == 50) {
      call("Get_Ztfzrwh_List", "<param FundID=\"\" FundName=\"\"/>");
    } else if (slot == 5 || slot == 6) {
      if (nextFree >= freeCount && !added.empty()) slot = 7;  // pool used up: give one back first
      else {
        int id = freeFirst + nextFree % freeCount;
        ++nextFree;
        std::string who = fzr();
        call("Add_Ztfzrwh", "<param FundID=\"" + std::to_string(id) + "\" FZR=\"" + who + "\"/>");
        added.emplace_back(id, who);
        continue;
      }
    }
    if (slot == 7 || slot == 8) {
      if (!added.empty()) {
        auto [id, who] = added.front();
        added.pop_front();
        call("delete_Ztfzrwh_item", "<Param FundID=\"" + std::to_string(id) + "\" FZR_OLD=\"" + who + "\"/>");
        if (nextFree >= freeCount) nextFree = id - freeFirst;  // reuse the freed number next
        continue;
      }
      slot = 0;
    }
    if (slot == 9) {
      int first = assigned(rng) % 99990 + 1;
      std::string ids;
      for (int k = 0; k < 10; ++k) {
        if (k) ids += ',';
        ids += std::to_string(first + k);
      }
      call("Update_Ztfzrwh", "<param FundID=\"" + ids + "\" FZR=\"" + fzr() + "\"/>");
    } else if (slot <= 4) {
      call("View_Ztfzrwh_item", "<param FundID=\"" + std::to_string(assigned(rng)) + "\"/>");
    }
  }
  // Leave the store as found: what this client added goes again.
  for (const auto& [id, who] : added) {
    Variant result;
    std::string err;
    BussinessMethod("delete_Ztfzrwh_item", "<Param FundID=\"" + std::to_string(id) + "\"/>", result, err);
  }
  CloseDataAccess();
  return log.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "emptyview" && argc == 3) return EmptyView(argc, argv, argv[2]);
  if (mode == "mem-ours" && argc == 3) return MemOurs(argc, argv, argv[2]);
  if (mode == "mem-qsql" && argc == 4) return MemQsql(argc, argv, argv[2], argv[3]);
  if (mode == "pg-client" && argc == 6) return PgClient(argv[2], std::atoi(argv[3]), std::atof(argv[4]), argv[5]);
  std::fprintf(stderr, "usage: bench_scale_helper emptyview FILE | mem-ours CONN | mem-qsql PATH SQL | "
                       "pg-client CONN INDEX SECONDS OUT\n");
  return 2;
}
