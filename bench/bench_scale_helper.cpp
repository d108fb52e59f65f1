// The programs bench_scale starts, each a fresh process so that start-up and memory are its own:
//   bench_scale_helper emptyview FILE.png        a minimal Qt program: an empty QTableView, saved
//                                                 after its first paint, then exit
//   bench_scale_helper textview PATH FILE.png    the same minimal program showing the texts of the
//                                                 demo window's first screen (store PATH) in its
//                                                 faces and sizes: the text the window draws, alone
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

#include <sqlite3.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>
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

// Shows the window and saves it as painted first, then ends: the exit status says whether the
// picture was written.
int ShowAndSave(QApplication& app, QWidget& window, const char* shot) {
  FirstPaint fp([&] {
    app.processEvents();
    bool ok = window.grab().save(QString::fromLocal8Bit(shot));
    app.exit(ok ? 0 : 1);
  });
  window.installEventFilter(&fp);
  window.show();
  return app.exec();
}

int EmptyView(int argc, char** argv, const char* shot) {
  QApplication app(argc, argv);
  QTableView view;
  view.resize(1125, 529);
  return ShowAndSave(app, view, shot);
}

// The demo window's first screen as plain Qt widgets: the tool captions and the query labels
// (宋体 10 px), the navigator's title (bold 13 px), the list's titles and its first 17 rows
// (13 px), the status line; no pictures, no grid of ours. What drawing that text costs any
// program, measured beside the empty view.
int TextView(int argc, char** argv, const char* store, const char* shot) {
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
  auto font = [](int px, bool bold) {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
  };
  QWidget window;
  window.resize(1305, 529);
  auto* top = new QVBoxLayout(&window);
  auto* tools = new QHBoxLayout;
  for (const char* t : {"查看", "新建", "编辑", "删除", "刷新", "历史", "导出", "打印", "导入", "移交", "关闭"}) {
    auto* l = new QLabel(QString::fromUtf8(t));
    l->setFont(font(10, false));
    tools->addWidget(l);
  }
  auto* title = new QLabel(QStringLiteral("【账套负责人维护】 账套负责人维护"));
  title->setFont(font(13, true));
  tools->addWidget(title);
  for (const char* t : {"账套", "负责人"}) {
    auto* l = new QLabel(QString::fromUtf8(t));
    l->setFont(font(10, false));
    tools->addWidget(l);
  }
  top->addLayout(tools);
  QStandardItemModel model(0, 5);
  model.setHorizontalHeaderLabels({"选择", "账套", "负责人", "修改人", "修改时间"});
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(store, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db,
                         "SELECT a.vc_name, u.vc_name, x.vc_name, f.d_xgsj FROM zt_fzr f JOIN zt_account a ON a.l_ztbh = "
                         "f.l_ztbh JOIN qv_user u ON u.vc_code = f.vc_fzr LEFT JOIN qv_user x ON x.vc_code = f.vc_xgr "
                         "ORDER BY f.l_ztbh LIMIT 17",
                         -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "textview: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return 1;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    QList<QStandardItem*> row{new QStandardItem};
    for (int c = 0; c < 4; ++c) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      row << new QStandardItem(QString::fromUtf8(t ? t : ""));
    }
    model.appendRow(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  QTableView view;
  view.setFont(font(13, false));
  view.setModel(&model);
  view.verticalHeader()->hide();
  view.verticalHeader()->setDefaultSectionSize(23);
  const int widths[] = {42, 200, 120, 100, 140};
  for (int c = 0; c < 5; ++c) view.setColumnWidth(c, widths[c]);
  top->addWidget(&view);
  auto* status = new QLabel(QStringLiteral("显示 80 / 共 80 条，已选 0 条"));
  status->setFont(font(10, false));
  top->addWidget(status);
  return ShowAndSave(app, window, shot);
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
  if (mode == "textview" && argc == 4) return TextView(argc, argv, argv[2], argv[3]);
  if (mode == "mem-ours" && argc == 3) return MemOurs(argc, argv, argv[2]);
  if (mode == "mem-qsql" && argc == 4) return MemQsql(argc, argv, argv[2], argv[3]);
  if (mode == "pg-client" && argc == 6) return PgClient(argv[2], std::atoi(argv[3]), std::atof(argv[4]), argv[5]);
  std::fprintf(stderr, "usage: bench_scale_helper emptyview FILE | textview PATH FILE | mem-ours CONN | mem-qsql PATH SQL | "
                       "pg-client CONN INDEX SECONDS OUT\n");
  return 2;
}
