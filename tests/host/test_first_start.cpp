// The first start of an installed qvhost: no store configured anywhere, the dialog's three ways
// through the real host and module, and the demo store's marking.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>

#include "host/FirstStart.h"
#include "host/Host.h"
#include "platform/os/Paths.h"
#include "platform/ui/Application.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "server/Store.h"
#include "services/core/IniFile.h"
#include "services/dataaccess/DataAccess.h"
#include "services/dataaccess/DemoStore.h"
#include "tests/host/TempHome.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = std::string(QV_BINARY_DIR) + "/bin";

// A missing file reads as an empty string.
std::string Slurp(const fs::path& p) {
  std::stringstream s;
  s << std::ifstream(p).rdbuf();
  return s.str();
}

// A home of its own: the user's settings and data there, nothing configured.
class FirstStartHome : public TempHome {
 public:
  FirstStartHome() : TempHome("qvfirst_") {}
  // The hooks live in the application and refer to a test's local variables. Tests declare the
  // home before the host, so the hooks stay in place until the host is gone.
  ~FirstStartHome() {
    Application()->ModalHook = nullptr;
    Application()->FileDialogHook = nullptr;
  }
  // Follows from XDG_CONFIG_HOME, which the base class points at the config folder inside the
  // temporary home.
  fs::path UserIni() const { return Dir() / "config/qvZTFZRWH/qvhost.ini"; }
};

HostOptions Asking() {
  HostOptions o;
  o.module = kBin + "/libqvZTFZRWH.so";
  o.askForStore = true;
  return o;
}

template <class W>
W* Child(QWidget* form, const char* name) {
  W* w = form->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The dialog as the operator meets it: the script acts on it and the result is what it left.
void Answer(const std::function<void(TForm*)>& script, std::vector<std::string>* seen = nullptr) {
  // The script is copied into the hook and may be a temporary, but seen is only a pointer, so its
  // vector must live as long as the hook. The result is whatever the script's clicks left in the
  // form; each form shown is noted before the script runs.
  Application()->ModalHook = [script, seen](TForm* f) {
    if (seen) seen->push_back(f->objectName().toStdString() + " " + f->Caption().toStdString());
    script(f);
    return f->ModalResult();
  };
}

// Empty when the label is missing or the status bar is not visible. Qt counts a widget as visible
// only when its window is shown, so the mark can be read only after Show.
QString DemoMark(THost& host) {
  auto* mark = host.MainWindow()->findChild<QLabel*>("lblDemoData");
  return mark && host.MainWindow()->statusBar()->isVisible() ? mark->text() : QString();
}

TEST(FirstStart, BuildTreeDefaultOpensTheEmbeddedFileWithoutAsking) {
  FirstStartHome home;
  HostOptions options = Asking();
  options.askForStore = false;
  std::vector<std::string> seen;
  // The script does nothing; it is installed only to record a dialog that should not appear.
  Answer([](TForm*) {}, &seen);
  THost host(options);
  host.Start();
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(host.Demo());
  EXPECT_EQ(host.MainWindow()->windowTitle().toStdString(), "账套负责人维护 — qvztfzrwh.db — 系统管理员");
  EXPECT_EQ(DemoMark(host), "");
}

TEST(FirstStart, TheDemoIsMarkedAndItsOperatorIsTheDemoUser) {
  FirstStartHome home;
  std::vector<std::string> seen;
  // The block ends the first host before the second one starts, so the later start depends on what
  // was saved and not on a running host.
  Answer([](TForm* f) { Child<QPushButton>(f, "btnDemo")->click(); }, &seen);
  {
    THost host(Asking());
    host.Start();
    host.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<std::string>{"FirstStartForm 账套负责人维护 — 首次启动"});
    EXPECT_TRUE(host.Demo());
    EXPECT_EQ(host.User(), kDemoStoreOperator);
    EXPECT_EQ(host.MainWindow()->windowTitle().toStdString(), "账套负责人维护 — 演示数据 — 演示用户");
    EXPECT_TRUE(DemoMark(host).startsWith("演示数据")) << DemoMark(host).toStdString();
    // The demo user may try every write, on the demo's own file, not the embedded store.
    EXPECT_EQ(GetFormGrantFunc("TFrmZTFZRWH_Container"), 3);
    EXPECT_EQ(DataAccessStoreName(), "demo.db");
    // The demo has its own file, so the default store must not have been created along the way.
    EXPECT_FALSE(fs::exists(DefaultStorePath()));
  }
  // The settings keep the word demo, not a path.
  EXPECT_EQ(TqvIniFile(home.UserIni().string()).ReadString("Host", "Store", ""), "demo");
  // The next start takes the choice without asking.
  seen.clear();
  // The recording hook is still installed, so a second question would show up in seen.
  THost again(Asking());
  again.Start();
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(again.Demo());
}

TEST(FirstStart, OpensAStoreFileAndABadOneIsToldInTheDialog) {
  FirstStartHome home;
  const fs::path good = home.Dir() / "team store.db";
  {
    // A real store with schema and data, closed at the end of the block before the host opens it.
    // The blank in its name checks that the path survives into the settings and the title.
    std::unique_ptr<Store> store = OpenStore("sqlite:" + good.string());
    EnsureSchema(*store);
    LoadDemoData(*store);
  }
  const fs::path bad = home.Dir() / "notes.db";
  std::ofstream(bad) << "this is no database, and it stays as it is\n";
  // Another program's database: refused before anything is written to it.
  const fs::path foreign = home.Dir() / "orders.db";
  {
    // A valid SQLite file, unlike notes.db, but with a table that is not part of the store. It can
    // be opened, so the refusal has to come from looking at its tables.
    std::unique_ptr<Store> other = OpenStore("sqlite:" + foreign.string());
    other->Exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, what TEXT)");
  }
  const std::string foreignBefore = Slurp(foreign);
  // In the order of the three clicks below: not a database, another program's database, then the
  // good store.
  QStringList offered{QString::fromStdString(bad.string()), QString::fromStdString(foreign.string()),
                      QString::fromStdString(good.string())};
  Application()->FileDialogHook = [&](const QString&, const QString&, const QString&, bool save) {
    EXPECT_FALSE(save);
    return offered.isEmpty() ? QString() : offered.takeFirst();
  };
  QString badText, foreignText;
  // Each click on the button takes the next file. The label is read between clicks because the
  // next one may change it, and the texts are copied out for the checks after the dialog has
  // closed.
  Answer([&](TForm* f) {
    auto* open = Child<QPushButton>(f, "btnOpenFile");
    open->click();
    badText = Child<QLabel>(f, "lblFile")->text();
    EXPECT_EQ(f->ModalResult(), mrNone) << "a bad file closed the dialog";
    open->click();
    foreignText = Child<QLabel>(f, "lblFile")->text();
    EXPECT_EQ(f->ModalResult(), mrNone) << "another program's database closed the dialog";
    open->click();
  });
  THost host(Asking());
  host.Start();
  EXPECT_TRUE(badText.startsWith("无法打开：")) << badText.toStdString();
  EXPECT_EQ(Slurp(bad), "this is no database, and it stays as it is\n");
  EXPECT_TRUE(foreignText.startsWith("这是其他程序的数据库（其中有数据表orders）")) << foreignText.toStdString();
  EXPECT_EQ(Slurp(foreign), foreignBefore);
  // The file holds the demo data and still does not count as the demo: that depends on the chosen
  // store, not on its content.
  EXPECT_FALSE(host.Demo());
  EXPECT_EQ(host.MainWindow()->windowTitle().toStdString(), "账套负责人维护 — team store.db — 系统管理员");
  EXPECT_EQ(TqvIniFile(home.UserIni().string()).ReadString("Host", "Store", ""), "sqlite:" + good.string());
}

// The start ends in a HostError, and neither the settings nor either store file may exist
// afterwards, so the next start asks again.
TEST(FirstStart, LeavingTheDialogStartsNothingAndWritesNothing) {
  FirstStartHome home;
  Answer([](TForm* f) { Child<QPushButton>(f, "btnCancel")->click(); });
  THost host(Asking());
  EXPECT_THROW(host.Start(), HostError);
  EXPECT_FALSE(fs::exists(home.UserIni()));
  EXPECT_FALSE(fs::exists(DefaultStorePath()));
  EXPECT_FALSE(fs::exists(DemoStorePath()));
}

TEST(FirstStart, AConfiguredStoreIsNotAsked) {
  FirstStartHome home;
  {
    // The store is complete before the settings name it, so the host can open it without any
    // dialog.
    std::unique_ptr<Store> store = OpenStore("sqlite:" + (home.Dir() / "mine.db").string());
    EnsureSchema(*store);
    LoadDemoData(*store);
  }
  TqvIniFile(home.UserIni().string()).WriteString("Host", "Store", "sqlite:" + (home.Dir() / "mine.db").string());
  std::vector<std::string> seen;
  Answer([](TForm*) {}, &seen);
  THost host(Asking());
  host.Start();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(host.MainWindow()->windowTitle().toStdString(), "账套负责人维护 — mine.db — 系统管理员");
}

// The conninfo the fields give: quoted where libpq needs it, the password only for the test.
TEST(FirstStart, ConninfoOfTheFields) {
  // The blank in the database name and the apostrophe in the user call for quotes, and the
  // apostrophe gets a backslash inside them. Plain values stay bare, and empty fields are left out
  // altogether.
  SharedStoreFields f{"db1", "5433", "fund office", "li'na", "p w"};
  EXPECT_EQ(ConninfoOf(f, false), "host=db1 port=5433 dbname='fund office' user='li\\'na'");
  EXPECT_EQ(ConninfoOf(f, true), "host=db1 port=5433 dbname='fund office' user='li\\'na' password='p w'");
  EXPECT_EQ(ConninfoOf({"", "", "fund", "", ""}, true), "dbname=fund");
}

// Opens a connection for this one statement. It suits commands that return no rows, since a SELECT
// would not report PGRES_COMMAND_OK. The error is set only on failure.
bool PgExec(const std::string& conninfo, const std::string& sql, std::string& error) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // The message belongs to the result, so it is copied before PQclear frees it. The same holds
    // for the connection's message and PQfinish.
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

// Splits at blanks, so the test server's conninfo must be in key=value form without quoted blanks.
// Including the equals sign in the comparison keeps host from matching hostaddr. A missing key
// gives an empty string.
std::string Field(const std::string& conninfo, const std::string& key) {
  std::istringstream in(conninfo);
  for (std::string word; in >> word;)
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  return {};
}

// The shared store: its fields tested on 测试连接 against the test server, a wrong port told in
// the dialog, and the password kept in a passfile, never in the settings.
TEST(FirstStart, ConnectsToASharedStoreTestedFirst) {
  // Without a server the test is skipped on a developer's machine but fails in CI, where a skip
  // could go unnoticed.
  const char* pg = std::getenv("QV_TEST_PG");
  if (!pg || !*pg) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "QV_TEST_PG is not set: the PostgreSQL cases must run in CI";
    GTEST_SKIP() << "QV_TEST_PG not set";
  }
  FirstStartHome home;
  const std::string db = "qvfirst_" + std::to_string(getpid());
  std::string error;
  // Clears a database left by an earlier process with the same id. The outcome is ignored, because
  // the CREATE that follows is the one that has to succeed.
  PgExec(pg, "DROP DATABASE IF EXISTS " + db, error);
  ASSERT_TRUE(PgExec(pg, "CREATE DATABASE " + db, error)) << error;
  const std::string owner =
      "host=" + Field(pg, "host") + " port=" + Field(pg, "port") + " dbname=" + db + " user=" + Field(pg, "user");
  // The server program sets up schema and demo data as the database's owner. The dialog then
  // connects as a different user, admin.
  ASSERT_EQ(std::system(("'" + kBin + "/qvserver' init --demo --store '" + owner + "' >/dev/null").c_str()), 0);

  QString wrongPort, tested;
  Answer([&](TForm* f) {
    Child<QLineEdit>(f, "edHost")->setText(QString::fromStdString(Field(pg, "host")));
    // Not a number, so the first test must end in the port message. The second test uses the real
    // port and must leave the dialog open.
    Child<QLineEdit>(f, "edPort")->setText("port");
    Child<QLineEdit>(f, "edDbname")->setText(QString::fromStdString(db));
    Child<QLineEdit>(f, "edUser")->setText("admin");
    Child<QLineEdit>(f, "edPassword")->setText("s3cret:pw");
    Child<QPushButton>(f, "btnTest")->click();
    wrongPort = Child<QLabel>(f, "lblShared")->text();
    Child<QLineEdit>(f, "edPort")->setText(QString::fromStdString(Field(pg, "port")));
    Child<QPushButton>(f, "btnTest")->click();
    tested = Child<QLabel>(f, "lblShared")->text();
    EXPECT_EQ(f->ModalResult(), mrNone) << "测试连接 closed the dialog";
    Child<QPushButton>(f, "btnConnect")->click();
  });
  std::string title, user;
  {
    THost host(Asking());
    // An exception is turned into a test failure here, so that the database is still dropped
    // below.
    try {
      host.Start();
      title = host.MainWindow()->windowTitle().toStdString();
      user = host.User();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // FORCE ends sessions that are still connected, which would otherwise block the drop.
  PgExec(pg, "DROP DATABASE " + db + " WITH (FORCE)", error);

  EXPECT_EQ(wrongPort.toStdString(), "端口应是 1 到 65535 之间的数字");
  const std::string where = Field(pg, "host") + ":" + Field(pg, "port") + "/" + db;
  EXPECT_EQ(tested.toStdString(), "连接成功：" + where);
  EXPECT_EQ(title, "账套负责人维护 — " + where + " — 系统管理员");
  EXPECT_EQ(user, "admin");
  const std::string ini = Slurp(home.UserIni());
  const std::string passfile = FirstStartPassfile();
  // The saved conninfo names the passfile where a password would stand, so libpq fetches it from
  // there on later starts.
  EXPECT_EQ(TqvIniFile(home.UserIni().string()).ReadString("Host", "Store", ""),
            "host=" + Field(pg, "host") + " port=" + Field(pg, "port") + " dbname=" + db +
                " user=admin passfile=" + passfile);
  EXPECT_EQ(ini.find("s3cret"), std::string::npos) << ini;
  // A passfile line is host:port:database:user:password. Colons separate the parts, so the one
  // inside the password is written with a backslash.
  EXPECT_EQ(Slurp(passfile), Field(pg, "host") + ":" + Field(pg, "port") + ":" + db + ":admin:s3cret\\:pw\n");
  struct stat st {};
  ASSERT_EQ(stat(passfile.c_str(), &st), 0);
  // libpq ignores a passfile that group or others can access, so any wider mode would make later
  // connections fail for lack of a password.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
