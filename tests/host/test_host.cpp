// qvhost: its options and settings, the block it publishes, and the real program run as a child
// process on the offscreen platform with a home of its own.

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTranslator>

#include "host/Host.h"
#include "tests/host/TempHome.h"
#include "pubutils/ModuleNavigator.h"
#include "pubutils/qvPubUtils.h"
#include "platform/data/DataSet.h"
#include "platform/grid/DBGridEh.h"
#include "platform/os/Paths.h"
#include "platform/os/SharedMemory.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Application.h"
#include "server/Store.h"
#include "services/core/IniFile.h"
#include "services/ui/OperatorLayout.h"
#include "services/ui/Pinyin.h"
#include "services/reports/RepActions.h"
#include "services/ui/qvComboBook.h"
#include "tests/common/OtherUser.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = std::string(QV_BINARY_DIR) + "/bin";

bool BlockExists(const std::string& name) {
  struct stat st {};
  return stat(("/dev/shm" + name).c_str(), &st) == 0;
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// ---- Options and settings

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return argv;
}

TEST(HostOptions, ParsesEveryOption) {
  std::vector<std::string> args{"qvhost", "--user", "u1", "--store=sqlite:/tmp/a.db", "--module", "m.so",
                                "--select-book", "42", "--screenshot", "s.png"};
  auto argv = Argv(args);
  HostOptions o;
  std::string error;
  ASSERT_TRUE(ParseHostOptions(int(argv.size()), argv.data(), o, error)) << error;
  EXPECT_EQ(o.user, "u1");
  EXPECT_EQ(o.store, "sqlite:/tmp/a.db");
  EXPECT_EQ(o.module, "m.so");
  EXPECT_EQ(o.selectBook, 42);
  EXPECT_EQ(o.screenshot, "s.png");
  EXPECT_FALSE(o.help);
}

TEST(HostOptions, RefusesBadOptionsWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"qvhost", "--bogus"}, "unknown option '--bogus'"},
      {{"qvhost", "--user"}, "--user needs a value"},
      {{"qvhost", "--store="}, "--store needs a value"},
      {{"qvhost", "--select-book", "abc"}, "--select-book needs an account-set number, not 'abc'"},
      {{"qvhost", "--select-book", "-3"}, "--select-book needs an account-set number, not '-3'"},
      {{"qvhost", "--select-book", "99999999999"}, "--select-book needs an account-set number, not '99999999999'"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.error);
    auto argv = Argv(c.args);
    HostOptions o;
    std::string error;
    EXPECT_FALSE(ParseHostOptions(int(argv.size()), argv.data(), o, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(HostSettings, ColoursAsRgbTextOrColourNumbers) {
  struct Case {
    const char* text;
    bool ok;
    int32_t color;
  };
  const Case cases[] = {
      {"#FF0000", true, 0x000000FF},  // red is 0x00BBGGRR's low byte
      {"#0080ff", true, 0x00FF8000},
      {"16777215", true, 0x00FFFFFF},
      {"0x00F0F0F0", true, 0x00F0F0F0},
      {"-16777201", true, -16777201},  // a system colour
      {"#12345", false, 0},
      {"#GG0000", false, 0},
      {"white", false, 0},
      {"", false, 0},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.text);
    int32_t color = 0;
    EXPECT_EQ(ParseHostColor(c.text, color), c.ok);
    if (c.ok) {
      EXPECT_EQ(color, c.color);
    }
  }
}

TEST(HostSettings, MissingFileGivesDefaultsAndTheFileOverridesThem) {
  fs::path ini = fs::temp_directory_path() / ("qvhost_test_" + std::to_string(getpid()) + ".ini");
  HostSettings d = ReadHostSettings(ini.string());
  EXPECT_EQ(d.user, "");  // admin on SQLite, the role on PostgreSQL
  EXPECT_EQ(d.store, "");
  EXPECT_EQ(d.gridRowColor, 0x00FFFFFF);
  EXPECT_EQ(d.gridStateFontColor, 0x000000FF);
  EXPECT_NE(d.gridAltRowColor, d.gridRowColor);
  EXPECT_NE(d.gridSelectedColor, d.gridRowColor);

  std::ofstream(ini) << "[SysInfo]\nAccountDateStep=-1\n[Host]\nUser=u7\nStore=sqlite:/tmp/x.db\n"
                        "GridRowColor=#EEEEEE\nGridSelectedColor=nonsense\n";
  HostSettings s = ReadHostSettings(ini.string());
  fs::remove(ini);
  EXPECT_EQ(s.user, "u7");
  EXPECT_EQ(s.store, "sqlite:/tmp/x.db");
  EXPECT_EQ(s.gridRowColor, 0x00EEEEEE);
  EXPECT_EQ(s.gridSelectedColor, d.gridSelectedColor);  // a bad value keeps the default
  EXPECT_EQ(s.gridAltRowColor, d.gridAltRowColor);
}

// The store's schema and the longest waits, in seconds in the file.
TEST(HostSettings, SchemaAndTimeouts) {
  fs::path ini = fs::temp_directory_path() / ("qvhost_test_waits_" + std::to_string(getpid()) + ".ini");
  struct Case {
    const char* lines;
    int lockMs, statementMs;
    const char* invalid;  // part of the refusal, "" when none
  };
  const Case cases[] = {
      {"", 0, 0, ""},
      {"Schema=qv\nLockTimeout=2\nStatementTimeout=0.5\n", 2000, 500, ""},
      {"LockTimeout=soon\n", 0, 0, "[Host] LockTimeout must be a number of seconds, not 'soon'"},
      {"StatementTimeout=-1\n", 0, 0, "[Host] StatementTimeout must be"},
      {"LockTimeout=0\n", 0, 0, "[Host] LockTimeout must be"},
      {"LockTimeout=1e9\n", 0, 0, "[Host] LockTimeout must be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::ofstream(ini) << "[Host]\n" << c.lines;
    HostSettings s = ReadHostSettings(ini.string());
    EXPECT_EQ(s.lockTimeoutMs, c.lockMs);
    EXPECT_EQ(s.statementTimeoutMs, c.statementMs);
    EXPECT_EQ(s.invalid.rfind(c.invalid, 0), 0u) << s.invalid;
    EXPECT_EQ(s.invalid.empty(), !*c.invalid);
  }
  EXPECT_EQ(ReadHostSettings(ini.string()).schema, "");
  std::ofstream(ini) << "[Host]\nSchema=qv\n";
  EXPECT_EQ(ReadHostSettings(ini.string()).schema, "qv");
  fs::remove(ini);
}

// The user's file, the system's, then the one beside the executable, key by key: a key the user
// does not set comes from the next file that does.
TEST(HostSettings, EachKeyComesFromTheFirstFileThatHoldsIt) {
  fs::path dir = fs::temp_directory_path() / ("qvhost_layers_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "user.ini") << "[Host]\nGridRowColor=#111111\nUser=\n";
  std::ofstream(dir / "system.ini") << "[Host]\nUser=u_system\nStore=sqlite:/srv/qv.db\nGridRowColor=#222222\n";
  std::ofstream(dir / "beside.ini") << "[Host]\nStore=sqlite:/build.db\nGridAltRowColor=#333333\nUser=u_build\n";
  HostSettings s = ReadHostSettings(std::vector<std::string>{(dir / "user.ini").string(), (dir / "missing.ini").string(),
                                                             (dir / "system.ini").string(), (dir / "beside.ini").string()});
  fs::remove_all(dir);
  EXPECT_EQ(s.gridRowColor, 0x00111111);
  EXPECT_EQ(s.user, "u_system");  // an empty value in the user's file sets nothing
  EXPECT_EQ(s.store, "sqlite:/srv/qv.db");
  EXPECT_EQ(s.gridAltRowColor, 0x00333333);
  EXPECT_EQ(s.gridSelectedColor, HostSettings().gridSelectedColor);
}

TEST(HostSettings, AreLookedUpInTheUsersTheSystemsThenTheExecutablesFolder) {
  const char* former = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = former ? former : "";
  setenv("XDG_CONFIG_HOME", "/tmp/qv-config-here", 1);
  std::vector<std::string> paths = HostIniPaths();
  if (former) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/qv-config-here/qvZTFZRWH/qvhost.ini", "/etc/qvZTFZRWH/qvhost.ini",
                                             HostIniPath()}));
}

TEST(HostSettingsBlock, PublishesTheColoursAndRemovesTheBlock) {
  int32_t handle = 1500000000 + getpid();
  std::string name = GlobalMemoryName(handle), next = GlobalMemoryName(handle + 1);
  {
    // A block that already has the name (a stale one, or anybody's) is neither reused nor removed:
    // the next handle is taken.
    SharedMemoryBlock stale;
    stale.OpenOrCreate(name, kGlobalMemorySize);
    std::memset(stale.Data(), 0x5A, kGlobalMemorySize);
  }
  HostSettings s;
  s.gridAltRowColor = 0x00ABCDEF;
  EXPECT_THROW(THostSettingsBlock(handle, s), HostError);  // no other handle to try
  {
    THostSettingsBlock block(handle, s, [&] { return handle + 1; });
    EXPECT_EQ(block.Handle(), handle + 1);
    EXPECT_EQ(block.Name(), next);
    SharedMemoryBlock view;
    view.OpenOrCreate(next, kGlobalMemorySize, true);
    const auto* v = static_cast<const TGlobalMemoryVariant*>(view.Data());
    EXPECT_EQ(v->GridRowColor, s.gridRowColor);
    EXPECT_EQ(v->GridAltRowColor, 0x00ABCDEF);
    EXPECT_EQ(v->GridSelectedColor, s.gridSelectedColor);
    EXPECT_EQ(v->GridStateFontColor, s.gridStateFontColor);
    EXPECT_EQ(v->Host0[0], 0);
    EXPECT_EQ(v->Host312[39], 0);
    SharedMemoryBlock former;
    former.OpenOrCreate(name, kGlobalMemorySize, true);
    EXPECT_EQ(static_cast<const unsigned char*>(former.Data())[300], 0x5A);
  }
  EXPECT_FALSE(BlockExists(next));
  EXPECT_TRUE(BlockExists(name));
  SharedMemoryBlock::Remove(name);
}

// ---- The host in this process, with the real module and a demo store of its own

// The real window over the demo store, in a home of its own, started and shown in this process.
struct ShownHost {
  TempHome home;
  THost host{[] {
    HostOptions options;
    options.module = kBin + "/libqvZTFZRWH.so";
    return options;
  }()};
  ShownHost() {
    host.Start();
    host.Show();
  }
};

TEST(Host, DocksTheNavigatorLeftShowsTheWindowAndCleansUpInOrder) {
  TempHome home;
  std::string name = GlobalMemoryName(Application()->Handle());
  std::string modulePath = kBin + "/libqvZTFZRWH.so";
  {
    HostOptions options;
    options.module = modulePath;
    THost host(options);
    host.Start();
    host.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.User(), "admin");

    QMainWindow* main = host.MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    ASSERT_NE(host.ModuleWindow(), nullptr);
    EXPECT_EQ(main->centralWidget(), host.ModuleWindow());
    EXPECT_TRUE(host.ModuleWindow()->isVisible());
    ASSERT_NE(qobject_cast<IModuleNavigator*>(host.ModuleWindow()), nullptr);
    ASSERT_NE(host.NavigatorPanel(), nullptr);
    auto* dock = qobject_cast<QDockWidget*>(host.NavigatorPanel()->parentWidget());
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(main->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(host.NavigatorPanel()->isVisible());

    // The block the module reads, with the default colours (no qvhost settings beside this test).
    SharedMemoryBlock view;
    view.OpenOrCreate(name, kGlobalMemorySize, true);
    const auto* v = static_cast<const TGlobalMemoryVariant*>(view.Data());
    HostSettings defaults;
    EXPECT_EQ(v->GridRowColor, defaults.gridRowColor);
    EXPECT_EQ(v->GridStateFontColor, defaults.gridStateFontColor);

    EXPECT_TRUE(fs::exists(IniFilename()));
    EXPECT_EQ(fs::file_size(IniFilename()), 0u);
  }
  EXPECT_FALSE(BlockExists(name));
  EXPECT_EQ(dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
}

// The screenshot is the window as it was painted last: the same picture as rendering the window
// afresh, also after a change that was painted since the first paint.
TEST(Host, ThePaintedPictureIsTheWindowAsRendered) {
  ShownHost shown;
  THost& host = shown.host;
  QMainWindow* main = host.MainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  QCoreApplication::processEvents();
  auto same = [main] {
    const QImage painted = PaintedPicture(main).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage rendered = main->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return !painted.isNull() && painted == rendered;
  };
  // The picture comes from the backing store here, not from the fallback rendering.
  ASSERT_EQ(main->screen()->grabWindow(main->winId()).size(), main->size() * main->devicePixelRatio());
  EXPECT_TRUE(same());
  host.SelectBook(3);
  main->resize(main->width() + 40, main->height() + 30);
  QCoreApplication::processEvents();
  EXPECT_TRUE(same());
  EXPECT_EQ(PaintedPicture(main).size(), main->size() * main->devicePixelRatio());
  main->hide();
  EXPECT_FALSE(PaintedPicture(main).isNull());  // a window not shown is rendered
}

// The first focus is on the list's grid, where the keys work and the focus shows, not in the
// docked navigation panel or on the frame round the grid.
TEST(Host, TheFirstFocusIsOnTheListsGrid) {
  ShownHost shown;
  QMainWindow* main = shown.host.MainWindow();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  QCoreApplication::processEvents();
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(qobject_cast<TDBGridEh*>(focused) && shown.host.ModuleWindow()->isAncestorOf(focused))
      << focused->metaObject()->className() << " " << focused->objectName().toStdString();
}

// What the operator arranged comes back at the next start: the window's place, size and maximised
// state, the column widths, the sort; the first start fits the screen.
TEST(Host, TheLayoutIsRememberedAcrossARestart) {
  TempHome home;
  HostOptions options;
  options.module = kBin + "/libqvZTFZRWH.so";
  struct Run {
    THost host;
    QMainWindow* main = nullptr;
    TDBGridEh* grid = nullptr;
    TColumnEh* fzr = nullptr;
    explicit Run(const HostOptions& o) : host(o) {
      host.Start();
      host.Show();
      QCoreApplication::processEvents();
      main = host.MainWindow();
      grid = host.ModuleWindow()->findChild<TDBGridEh*>("DBGridEh1");
      if (grid)
        for (int i = 0; i < grid->Columns()->Count(); ++i)
          if (grid->Columns()->Items(i)->FieldName() == "VC_FZR") fzr = grid->Columns()->Items(i);
    }
    void Load() {
      auto* picker = host.ModuleWindow()->findChild<TqvComboBook*>("cbztbh");
      ASSERT_NE(picker, nullptr);
      QStringList all;  // every demo account set: all the demo users appear
      for (int i = 1; i <= 120; ++i) all << QString::number(i);
      picker->SetComboValue(all.join(','));
      QCoreApplication::processEvents();
    }
    void ClickTitle() { grid->OnTitleBtnClick(grid, fzr->Index(), fzr); }
  };
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  {
    Run r(options);
    ASSERT_TRUE(r.main && r.grid && r.fzr);
    // First start: 90% of the screen's free area, in its middle.
    EXPECT_EQ(r.main->size(), QSize(area.width() * 9 / 10, area.height() * 9 / 10));
    EXPECT_EQ(r.main->pos(), QPoint(area.x() + (area.width() - r.main->width()) / 2, area.y() + (area.height() - r.main->height()) / 2));
    r.main->setGeometry(30, 40, 600, 450);
    r.fzr->SetWidth(177);
    r.Load();
    r.ClickTitle();
    // The title sorts by the names shown, in pinyin order (the column stores user codes, whose
    // Latin order would put 黄敏 (huangmin) before 胡燕 (huyan) and 梁晨 before 李娜).
    QStringList shown;
    TDataSet* ds = r.grid->DataSet();
    ASSERT_GT(ds->RecordCount(), 0);
    for (ds->First(); !ds->Eof(); ds->Next()) shown << r.fzr->DisplayText();
    auto first = [&](const char* name) { return shown.indexOf(QString::fromUtf8(name)); };
    ASSERT_GE(first("胡燕"), 0);
    ASSERT_GE(first("黄敏"), 0);
    EXPECT_LT(first("胡燕"), first("黄敏"));
    EXPECT_LT(first("高峰"), first("郭杰"));
    const std::vector<int> order = PinyinOrder(shown);
    for (int i = 0; i < int(order.size()); ++i) ASSERT_EQ(order[size_t(i)], i) << shown.join(' ').toStdString();
    r.ClickTitle();  // descending
  }
  const std::string file = layout::FilePath().toStdString();
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(fs::path(file).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  {
    Run r(options);
    ASSERT_TRUE(r.main && r.grid && r.fzr);
    EXPECT_EQ(r.main->geometry(), QRect(30, 40, 600, 450));
    EXPECT_FALSE(r.main->isMaximized());
    EXPECT_EQ(r.fzr->Width(), 177);
    EXPECT_EQ(r.fzr->Title()->SortMarker(), smDownEh);
    r.Load();
    auto* ds = dynamic_cast<TADODataSet*>(r.grid->DataSet());
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->Sort(), "VC_FZR DESC");
    r.main->showMaximized();
    QCoreApplication::processEvents();
  }
  {
    Run r(options);
    EXPECT_TRUE(r.main->isMaximized());
  }
  // Another operator of the same desktop account has a layout of their own.
  options.user = "gaofeng";
  {
    Run r(options);
    EXPECT_EQ(r.main->size(), QSize(area.width() * 9 / 10, area.height() * 9 / 10));
    EXPECT_EQ(r.fzr->Width(), 120);
  }
}

// The list printed to PDF from the real window over the demo store: its text layer holds the
// names as printed (a search for 高峰 or 李娜 finds them), no look-alike radicals.
TEST(Host, ThePrintedListIsSearchableText) {
  ShownHost shown;
  THost& host = shown.host;
  QCoreApplication::processEvents();
  auto* picker = host.ModuleWindow()->findChild<TqvComboBook*>("cbztbh");
  ASSERT_NE(picker, nullptr);
  picker->SetComboValue("1,2,3,4,5,6,7,8,9,10,11,12");
  QCoreApplication::processEvents();
  TRepPrintAction* print = nullptr;
  for (TRepPrintAction* a : host.ModuleWindow()->findChildren<TRepPrintAction*>()) print = a;
  ASSERT_NE(print, nullptr);
  const std::string pdf = (shown.home.Dir() / "list.pdf").string();
  TRepPrintAction::PdfPathHook = [&](TRepPrintAction&) { return QString::fromStdString(pdf); };
  print->Execute();
  TRepPrintAction::PdfPathHook = nullptr;
  ASSERT_TRUE(fs::exists(pdf));
  std::string text;
  {
    FILE* p = popen(("pdftotext '" + pdf + "' -").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    pclose(p);
  }
  EXPECT_NE(text.find("高峰"), std::string::npos) << text;
  EXPECT_NE(text.find("李娜"), std::string::npos) << text;
  EXPECT_NE(text.find("账套负责人维护"), std::string::npos);
  const QString t = QString::fromStdString(text);
  for (QChar c : t) ASSERT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << "radical U+" << std::hex << int(c.unicode());
}

// Qt's own dialogs speak Chinese once its translations are loaded.
TEST(Host, QtDialogsSpeakChinese) {
  QTranslator* t = InstallQtTranslations(*QCoreApplication::instance());
  ASSERT_NE(t, nullptr) << "qt6-translations-l10n is not installed";
  QFileDialog d(nullptr, "导出");
  d.setOption(QFileDialog::DontUseNativeDialog);
  d.setAcceptMode(QFileDialog::AcceptSave);
  auto* box = d.findChild<QDialogButtonBox*>();
  ASSERT_NE(box, nullptr);
  QStringList texts;
  for (QAbstractButton* b : box->buttons()) texts << b->text().remove('&');
  QCoreApplication::removeTranslator(t);
  delete t;
  EXPECT_TRUE(texts.contains("保存") || texts.contains("保存(S)")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("取消")) << texts.join('|').toStdString();
}

TEST(Host, AFailedStartLeavesNoBlock) {
  TempHome home;
  std::string name = GlobalMemoryName(Application()->Handle());
  HostOptions options;
  options.module = (home.Dir() / "missing.so").string();
  std::optional<THost> host(std::in_place, options);
  try {
    host->Start();
    FAIL() << "a missing module was accepted";
  } catch (const HostError& e) {
    EXPECT_EQ(std::string(e.what()), "module not found: " + options.module);
  }
  EXPECT_TRUE(BlockExists(name));  // published before the module is looked for ...
  host.reset();
  EXPECT_FALSE(BlockExists(name));  // ... and removed with the host
}

// Another user on the machine made an object under the name of the application's handle before
// the host started: with mode 0666 it would let them repaint the operator's grid, with 0600 keep
// the host from starting. The host leaves it alone and moves to a handle whose name is free; the
// module reads the host's own block.
TEST(Host, ABlockNameAnotherUserPreparedIsLeftAloneAndAnotherHandleTaken) {
  OtherUser other;
  if (!other.Available()) GTEST_SKIP() << other.WhyNot();
  for (mode_t mode : {0666, 0600}) {
    SCOPED_TRACE(mode);
    TempHome home;
    const int32_t prepared = Application()->Handle();
    const std::string theirs = GlobalMemoryName(prepared);
    ASSERT_EQ(other.Run([&] {
      int fd = shm_open(theirs.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
      if (fd < 0 || fchmod(fd, mode) != 0 || ftruncate(fd, kGlobalMemorySize) != 0) return 1;
      std::string marker(kGlobalMemorySize, '\xEE');
      return write(fd, marker.data(), marker.size()) == static_cast<ssize_t>(marker.size()) ? 0 : 1;
    }), 0);
    std::string ours;
    {
      HostOptions options;
      options.module = kBin + "/libqvZTFZRWH.so";
      THost host(options);
      ASSERT_NO_THROW(host.Start());
      ASSERT_NE(host.ModuleWindow(), nullptr);  // the module took the host's block, not theirs
      EXPECT_NE(Application()->Handle(), prepared);
      ours = GlobalMemoryName(Application()->Handle());
      struct stat st {};
      ASSERT_EQ(stat(("/dev/shm" + ours).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, geteuid());
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      SharedMemoryBlock view;
      view.OpenOrCreate(ours, kGlobalMemorySize, true);
      EXPECT_EQ(static_cast<const TGlobalMemoryVariant*>(view.Data())->GridRowColor, HostSettings().gridRowColor);
    }
    EXPECT_FALSE(BlockExists(ours));
    struct stat st {};
    ASSERT_EQ(stat(("/dev/shm" + theirs).c_str(), &st), 0) << "their object was removed";
    EXPECT_EQ(st.st_uid, other.Uid());
    EXPECT_EQ(st.st_mode & 07777, mode);
    std::ifstream in("/dev/shm" + theirs, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string(kGlobalMemorySize, '\xEE')) << "their object was written";
    SharedMemoryBlock::Remove(theirs);
  }
}

// An exception that leaves an event handler reaches the application object, which reports it.
class TThrowsOnEvent : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("账套不存在：42");
    return QObject::event(e);
  }
};

TEST(Host, ExceptionsReachingTheApplicationShowAMessageBox) {
  std::vector<std::string> boxes;
  Application()->MessageBoxHook = [&](const QString& text, const QString& caption, int style) {
    boxes.push_back(caption.toStdString() + "|" + text.toStdString() + "|" + std::to_string(style));
    return IDOK;
  };
  InstallHostExceptionReporter(*Application(), false);
  TThrowsOnEvent target;
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  InstallHostExceptionReporter(*Application(), true);
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  Application()->MessageBoxHook = nullptr;
  Application()->ExceptionReporter = nullptr;
  ASSERT_EQ(boxes.size(), 1u);  // the headless reporter shows none
  EXPECT_NE(boxes[0].find("qvhost|"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("账套不存在：42"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].substr(boxes[0].size() - 3), "|16");
}

// ---- The real program

struct HostRun {
  int code = -1;
  std::string out, err;
  pid_t pid = 0;
};

class QvhostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qvhost_run_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "shm");
    fs::permissions(dir_ / "shm", fs::perms(01777));
    shmIsolated_ = CanIsolateShm((dir_ / "shm").string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs qvhost to its end; whileRunning (when given) acts on the running process first.
  HostRun Start(const std::vector<std::string>& args, const std::function<void(pid_t)>& whileRunning = nullptr) {
    HostRun r;
    fs::create_directories(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    fs::path input;
    if (stdin_) {
      input = dir_ / "stdin";
      std::ofstream(input) << *stdin_;
    }
    // Everything is made before the fork: the child of a threaded process may not allocate.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string var = *e;
      for (const char* own : {"QT_QPA_PLATFORM=", "HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR="})
        if (var.rfind(own, 0) == 0) var.clear();
      if (noDisplay_ && (var.rfind("DISPLAY=", 0) == 0 || var.rfind("WAYLAND_DISPLAY=", 0) == 0)) var.clear();
      if (!var.empty()) env.push_back(var);
    }
    if (!noDisplay_) env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("HOME=" + (dir_ / "home").string());
    env.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (dir_ / "runtime").string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = kBin + "/qvhost";
    std::vector<char*> argv{exe.data()};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string shm = (dir_ / "shm").string();
    r.pid = fork();
    if (r.pid == 0) {
      // The host's shared memory in a folder of this test's: its handle is random, and whatever
      // block it leaves is found there, apart from every other process's.
      if (shmIsolated_ && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                           mount(shm.c_str(), "/dev/shm", nullptr, MS_BIND, nullptr) != 0))
        _exit(125);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      if (!input.empty()) {
        int i = open(input.c_str(), O_RDONLY);
        dup2(i, 0);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execve(exe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    if (whileRunning) whileRunning(r.pid);
    int status = 0;
    waitpid(r.pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::stringstream so, se;
    so << std::ifstream(out).rdbuf();
    se << std::ifstream(err).rdbuf();
    r.out = so.str();
    r.err = se.str();
    return r;
  }

  // Qt's own chatter on the offscreen platform is no error of ours.
  static std::string OurLines(const std::string& err) {
    std::istringstream in(err);
    std::string line, ours;
    while (std::getline(in, line))
      if (line.rfind("qvhost:", 0) == 0 || line.rfind("libqvZTFZRWH", 0) == 0) ours += line + "\n";
    return ours;
  }

  // Whether a child may see `dir` as its /dev/shm (root with the right to mount, as CI runs).
  static bool CanIsolateShm(const std::string& dir) {
    if (geteuid() != 0) return false;
    pid_t pid = fork();
    if (pid == 0)
      _exit(unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount(dir.c_str(), "/dev/shm", nullptr, MS_BIND, nullptr) == 0
                ? 0
                : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // The settings blocks in the host's shared memory (its own folder when the test may mount one).
  std::vector<std::string> Blocks() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "shm"))
      if (e.path().filename().string().rfind("GlobalMemoryVariantOf", 0) == 0) names.push_back(e.path().filename());
    return names;
  }
  // The block a running host maps, "" while it maps none.
  static std::string BlockOf(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
      if (size_t at = line.find("/GlobalMemoryVariantOf"); at != std::string::npos) return line.substr(at);
    return {};
  }
  void ExpectNoBlockLeft() const {
    if (!shmIsolated_) {
      std::printf("not checked: the host's shared memory gets a folder of its own only where the test may mount\n");
      return;
    }
    EXPECT_EQ(Blocks(), std::vector<std::string>{});
  }

  fs::path dir_;
  bool noDisplay_ = false;  // start with neither a display nor a platform named
  bool shmIsolated_ = false;
  std::optional<std::string> stdin_;  // the program's standard input, else the test's
};

// Kills a child that has not ended within the limit, so a hang fails the test instead of the run.
void EndsWithin(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return;
    usleep(50000);
  }
  ADD_FAILURE() << "qvhost did not end within " << seconds << " s";
  kill(pid, SIGKILL);
}

TEST_F(QvhostTest, HelpListsTheOptions) {
  HostRun r = Start({"--help"});
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* option : {"--user", "--store", "--module", "--select-book", "--screenshot", "--help"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  EXPECT_FALSE(fs::exists(dir_ / "data")) << "--help opened the store";
}

TEST_F(QvhostTest, UnknownOptionIsOneLine) {
  HostRun r = Start({"--colour", "red"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "qvhost: unknown option '--colour' (see qvhost --help)\n");
}

TEST_F(QvhostTest, MissingModuleIsOneLineAndTheBlockIsGone) {
  HostRun r = Start({"--module", (dir_ / "nowhere/libqvZTFZRWH.so").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(OurLines(r.err), "qvhost: module not found: " + (dir_ / "nowhere/libqvZTFZRWH.so").string() + "\n");
  ExpectNoBlockLeft();
}

TEST_F(QvhostTest, AFileThatIsNoModuleIsRefused) {
  std::ofstream(dir_ / "fake.so") << "not a shared object";
  HostRun r = Start({"--module", (dir_ / "fake.so").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(OurLines(r.err)), 1) << r.err;
  EXPECT_NE(r.err.find("qvhost: cannot load module " + (dir_ / "fake.so").string()), std::string::npos) << r.err;
}

// On SQLite the refusal says how to add the operator; a new, empty store also how to fill it with
// the demo data. The commands it names work.
TEST_F(QvhostTest, UnknownUserIsRefusedWithHowToAddOne) {
  const std::string store = "sqlite:" + (dir_ / "data/qvZTFZRWH/qvztfzrwh.db").string();
  HostRun r = Start({"--user", "nobody_here"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(OurLines(r.err), "qvhost: login refused: unknown user 'nobody_here' (add it: qvserver user add nobody_here "
                             "NAME --store " + store + ", then qvserver grant nobody_here TFrmZTFZRWH_Container LEVEL "
                             "--store " + store + ")\n");

  const std::string fresh = "sqlite:" + (dir_ / "new store.db").string();
  const std::string quoted = "'" + fresh + "'";
  HostRun empty = Start({"--store", fresh, "--screenshot", (dir_ / "x.png").string()});
  EXPECT_EQ(empty.code, 1);
  EXPECT_EQ(OurLines(empty.err), "qvhost: login refused: unknown user 'admin' (add it: qvserver user add admin NAME "
                                 "--store " + quoted + ", then qvserver grant admin TFrmZTFZRWH_Container LEVEL --store " +
                                 quoted + "; or load the demo data into this empty store: qvserver init --demo --store " +
                                 quoted + ")\n");
  for (const std::string& command : {"user add lina 李娜 --store " + quoted, "grant lina TFrmZTFZRWH_Container 2 --store " + quoted}) {
    std::string line = "'" + kBin + "/qvserver' " + command + " >/dev/null";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  HostRun added = Start({"--store", fresh, "--user", "lina", "--screenshot", (dir_ / "x.png").string()});
  EXPECT_EQ(added.code, 0) << added.err;
}

TEST_F(QvhostTest, UnreadableStoreIsOneLine) {
  std::ofstream(dir_ / "garbage.db") << std::string(4096, 'x');
  for (std::string store : {"sqlite:" + (dir_ / "garbage.db").string(), "sqlite:" + (dir_ / "no/such/dir/x.db").string()}) {
    SCOPED_TRACE(store);
    HostRun r = Start({"--store", store});
    EXPECT_EQ(r.code, 1);
    std::string ours = OurLines(r.err);
    EXPECT_EQ(Lines(ours), 1) << r.err;
    EXPECT_EQ(ours.rfind("qvhost: cannot open " + store + ": ", 0), 0u) << ours;
  }
  // A PostgreSQL server that is not there: libpq's hint stays on the same line.
  HostRun r = Start({"--store", "host=127.0.0.1 port=1 dbname=x connect_timeout=5"});
  EXPECT_EQ(r.code, 1);
  std::string ours = OurLines(r.err);
  EXPECT_EQ(Lines(ours), 1) << r.err;
  EXPECT_EQ(ours.rfind("qvhost: cannot open the PostgreSQL store: ", 0), 0u) << ours;
  EXPECT_NE(ours.find("Connection refused"), std::string::npos) << ours;
  EXPECT_EQ(r.err.find("\n\t"), std::string::npos) << r.err;
}

// Ended by a signal (an operator's, or a crash), the host still removes its block.
TEST_F(QvhostTest, EndingSignalsRemoveTheBlock) {
  for (int sig : {SIGTERM, SIGSEGV}) {
    SCOPED_TRACE(sig);
    bool published = false;
    std::string block;
    HostRun r = Start({}, [&](pid_t pid) {
      for (int i = 0; i < 200 && !published; ++i) {
        block = BlockOf(pid);
        published = !block.empty();
        if (!published) usleep(50000);
      }
      usleep(200000);  // into the event loop
      if (shmIsolated_) {
        EXPECT_EQ(Blocks(), std::vector<std::string>{block.substr(1)});
      }
      kill(pid, sig);
    });
    ASSERT_TRUE(published) << r.err;
    // A crash ends as before: by the signal, or by a sanitizer's report when one is built in.
    if (sig == SIGTERM) {
      EXPECT_EQ(r.code, 128 + sig) << r.err;
    } else {
      EXPECT_NE(r.code, 0) << r.err;
    }
    if (shmIsolated_) {
      ExpectNoBlockLeft();
    } else {
      EXPECT_FALSE(BlockExists(block));
    }
  }
}

// The first start: demo store, the control library's empty settings file, the window painted into
// a PNG, and nothing left in shared memory.
TEST_F(QvhostTest, ScreenshotOfTheFirstStart) {
  fs::path png = dir_ / "shot.png";
  HostRun r = Start({"--screenshot", png.string(), "--select-book", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(OurLines(r.err), "");
  ASSERT_TRUE(fs::exists(png));
  std::ifstream in(png, std::ios::binary);
  unsigned char head[24] = {0};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ(std::memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
  uint32_t width = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
  uint32_t height = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
  EXPECT_GE(width, 900u);
  EXPECT_GE(height, 500u);

  EXPECT_TRUE(fs::exists(dir_ / "data/qvZTFZRWH/qvztfzrwh.db"));
  ExpectNoBlockLeft();
  bool iniCreated = false;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "config"))
    if (e.is_regular_file() && e.path().extension() == ".ini" && fs::file_size(e.path()) == 0) iniCreated = true;
  EXPECT_TRUE(iniCreated) << "no empty control-library settings file under " << (dir_ / "config");

  // The second start finds the store and the settings file there; with no display at all the
  // shot is still rendered offscreen.
  fs::remove(png);
  noDisplay_ = true;
  HostRun again = Start({"--screenshot", png.string()});
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(OurLines(again.err), "");
  EXPECT_TRUE(fs::exists(png));
}

// Everything the host, the store and the settings files create is the operator's alone: folders
// 0700 and files 0600, with the most open umask there is. A settings file that exists keeps the
// mode it has. The reports are documents: the umask's mode.
TEST_F(QvhostTest, EveryFileAndFolderWeCreateIsPrivateWhateverTheUmask) {
  struct UmaskGuard {
    mode_t former = umask(0);
    ~UmaskGuard() { umask(former); }
  } open0;
  // The first start: the data folder and the store, the control library's folder and ini file.
  HostRun r = Start({"--screenshot", (dir_ / "shot.png").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The store while a connection writes: its -wal and -shm.
  std::unique_ptr<Store> store = OpenStore("sqlite:" + (dir_ / "data/qvZTFZRWH/qvztfzrwh.db").string());
  store->Begin(true);
  store->Exec("UPDATE zt_fzr SET vc_xgr = vc_xgr");
  const int walMode = ModeOf((dir_ / "data/qvZTFZRWH/qvztfzrwh.db-wal").string());
  const int shmMode = ModeOf((dir_ / "data/qvZTFZRWH/qvztfzrwh.db-shm").string());
  store->Commit();
  store.reset();
  // A store made by the administrator's command line.
  fs::create_directories(dir_ / "admin");
  std::string made = (dir_ / "admin/made.db").string();
  ASSERT_EQ(std::system(("'" + kBin + "/qvserver' init --store 'sqlite:" + made + "' >/dev/null").c_str()), 0);
  // A recordset file written back by qvrs.
  const std::string saved = (dir_ / "admin/saved.xml").string();
  ASSERT_EQ(std::system(("'" + kBin + "/qvrs' save '" + std::string(QV_SOURCE_DIR) +
                         "/tests/platform/data/fixtures/gbk-names.xml' '" + saved + "' >/dev/null")
                            .c_str()),
            0);
  // A settings file written where neither it nor its folders exist, and one that exists (0644).
  TqvIniFile(dir_ / "ini/sub/qvhost.ini").WriteString("Host", "User", "lina");
  const std::string shared = (dir_ / "shared.ini").string();
  std::ofstream(shared) << "[Host]\n";
  chmod(shared.c_str(), 0644);
  TqvIniFile(shared).WriteString("Host", "User", "lina");
  // A spreadsheet and a PDF of a small grid.
  TADODataSet ds;
  auto rs = Recordset::Create({{"L_ZTBH", ftInteger}});
  rs->AddRow({Variant(1)});
  ds.SetRecordset(rs);
  TDataSource src;
  src.SetDataSet(&ds);
  QWidget frame;
  auto* grid = new TDBGridEh(&frame);
  grid->Columns()->Add()->SetFieldName("L_ZTBH");
  grid->SetDataSource(&src);
  TRepExportExcel exporter(&frame);
  exporter.SetSource(&frame);
  ASSERT_TRUE(exporter.ExportTo(QString::fromStdString((dir_ / "list.xlsx").string()))) << exporter.LastError().toStdString();
  TRepPrintAction print(&frame);
  print.SetSource(&frame);
  ASSERT_TRUE(print.PrintToPdf(QString::fromStdString((dir_ / "list.pdf").string()))) << print.LastError().toStdString();

  struct Case {
    const char* what;
    int mode;
    int expected;
  };
  auto at = [&](const char* p) { return ModeOf((dir_ / p).string()); };
  const Case cases[] = {
      {"data folder ($XDG_DATA_HOME)", at("data"), 0700},
      {"the store's folder", at("data/qvZTFZRWH"), 0700},
      {"the default store", at("data/qvZTFZRWH/qvztfzrwh.db"), 0600},
      {"its -wal", walMode, 0600},
      {"its -shm", shmMode, 0600},
      {"a store made by qvserver init", ModeOf(made), 0600},
      {"a recordset file written by qvrs save", ModeOf(saved), 0600},
      {"config folder ($XDG_CONFIG_HOME)", at("config"), 0700},
      {"the control library's folder", at("config/qvlib"), 0700},
      {"the control library's ini file", at("config/qvlib/qvLib.ini"), 0600},
      {"folders made for a settings file", at("ini"), 0700},
      {"... and below", at("ini/sub"), 0700},
      {"a new settings file (the host's ini)", at("ini/sub/qvhost.ini"), 0600},
      {"a settings file that was 0644, rewritten", ModeOf(shared), 0644},
      {"an exported spreadsheet", at("list.xlsx"), 0666},
      {"a printed PDF", at("list.pdf"), 0666},
  };
  for (const Case& c : cases) {
    char got[8], want[8];
    std::snprintf(got, sizeof got, "%04o", c.mode);
    std::snprintf(want, sizeof want, "%04o", c.expected);
    EXPECT_STREQ(got, want) << c.what;
  }
  // Nothing else was left beside the reports.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
  // Another user on the machine reads none of them, though the folder above is open to all.
  OtherUser other;
  if (!other.Available()) {
    std::printf("not tried as another user: %s\n", other.WhyNot().c_str());
    return;
  }
  fs::permissions(dir_, fs::perms(0755));
  const std::vector<std::string> files = {(dir_ / "data/qvZTFZRWH/qvztfzrwh.db").string(), made,
                                          (dir_ / "config/qvlib/qvLib.ini").string(),
                                          (dir_ / "ini/sub/qvhost.ini").string()};
  EXPECT_EQ(other.Run([&] {
    int opened = 0;
    for (const std::string& f : files) {
      int fd = open(f.c_str(), O_RDONLY);
      if (fd >= 0 || errno != EACCES) ++opened;
      if (fd >= 0) close(fd);
    }
    return opened;
  }), 0) << "another user opened some of them";
}

// The running program reads the user's settings file: its operator is the one refused here.
TEST_F(QvhostTest, ReadsTheUsersSettingsFile) {
  fs::create_directories(dir_ / "config/qvZTFZRWH");
  std::ofstream(dir_ / "config/qvZTFZRWH/qvhost.ini") << "[Host]\nUser=from_user_config\n";
  HostRun r = Start({"--screenshot", (dir_ / "x.png").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(OurLines(r.err).rfind("qvhost: login refused: unknown user 'from_user_config'", 0), 0u) << r.err;
}

// Without a display the window cannot be shown: one line, nothing opened.
TEST_F(QvhostTest, NoDisplayForTheWindowIsOneLine) {
  noDisplay_ = true;
  HostRun r = Start({});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "qvhost: no display to show the window on (set DISPLAY, or use --screenshot FILE or --automation)\n");
  EXPECT_FALSE(fs::exists(dir_ / "data")) << "the store was opened";
}

// A demo store whose account-set table is gone: "Get_fundinfo_ztfzr" fails while the window is
// built, and the list shows its warning box then.
std::string StoreWithoutAccountSets(const fs::path& dir) {
  fs::path db = dir / "damaged.db";
  std::string init = "'" + kBin + "/qvserver' init --demo --store 'sqlite:" + db.string() + "' >/dev/null";
  EXPECT_EQ(std::system(init.c_str()), 0);
  sqlite3* h = nullptr;
  EXPECT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(h, "ALTER TABLE zt_account RENAME TO zt_account_lost", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(h);
  sqlite3_close(h);
  return "sqlite:" + db.string();
}

// A box shown while the window is built neither waits for a person under the console (it is
// reported and answered) nor under --screenshot (its default answer, told on stderr).
TEST_F(QvhostTest, AStartUpMessageBoxIsAnsweredInsteadOfWaiting) {
  const std::string store = StoreWithoutAccountSets(dir_);
  // The store's message, whatever words the driver puts around the missing table.
  auto isWarning = [](const std::string& line, const std::string& head, const std::string& tail) {
    return line.rfind(head, 0) == 0 && line.find("no such table: zt_account") != std::string::npos &&
           line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };

  stdin_ = "get :TFrmZTFZRWH_Container/btnAdd Caption\nquit\n";
  HostRun console = Start({"--automation", "--store", store}, [](pid_t pid) { EndsWithin(pid, 60); });
  EXPECT_EQ(console.code, 0) << console.err;
  size_t firstEnd = console.out.find('\n');
  ASSERT_NE(firstEnd, std::string::npos) << console.out;
  EXPECT_TRUE(isWarning(console.out.substr(0, firstEnd), "event msgbox 48 获取帐套信息 \"", "\" -> 1")) << console.out;
  EXPECT_EQ(console.out.substr(firstEnd + 1), "新建\nok\nok\n");

  stdin_.reset();
  fs::path png = dir_ / "damaged.png";
  HostRun shot = Start({"--screenshot", png.string(), "--store", store}, [](pid_t pid) { EndsWithin(pid, 60); });
  EXPECT_EQ(shot.code, 0) << shot.err;
  std::string ours = OurLines(shot.err);
  EXPECT_EQ(Lines(ours), 1) << shot.err;
  EXPECT_TRUE(isWarning(ours.substr(0, ours.find('\n')), "qvhost: message box \"获取帐套信息\": ", " -> 1")) << ours;
  EXPECT_TRUE(fs::exists(png));
}

bool PgExec(const std::string& conninfo, const std::string& sql, std::string& error) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

// The shared store: a schema of its own on the test server, filled by qvserver as an
// administrator would.
TEST_F(QvhostTest, RunsOnPostgreSQL) {
  const char* pg = std::getenv("QV_TEST_PG");
  if (!pg || !*pg) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "QV_TEST_PG is not set: the PostgreSQL cases must run in CI";
    GTEST_SKIP() << "QV_TEST_PG not set";
  }
  std::string schema = "qvhost_" + std::to_string(getpid());
  std::string error;
  ASSERT_TRUE(PgExec(pg, "CREATE SCHEMA " + schema, error)) << error;
  std::string conn = std::string(pg) + " options='-csearch_path=" + schema + "'";
  std::string init = "'" + kBin + "/qvserver' init --demo --store \"" + conn + "\" >/dev/null";
  int initRc = std::system(init.c_str());

  fs::path png = dir_ / "pg.png";
  // init --demo made the demo users' login roles; the operator is the role the session logs in as.
  HostRun ok = Start({"--store", conn + " user=admin", "--user", "admin", "--screenshot", png.string()});
  HostRun asRole = Start({"--store", conn + " user=admin", "--screenshot", png.string()});
  // Naming another operator than the session role is refused, whether known or not.
  HostRun spoofed = Start({"--store", conn, "--user", "admin", "--screenshot", png.string()});
  HostRun refused = Start({"--store", conn, "--user", "nobody_here", "--screenshot", png.string()});
  // The window opens only a store qvserver init made: an empty schema stays empty.
  std::string bare = "qvhost_bare_" + std::to_string(getpid());
  PgExec(pg, "CREATE SCHEMA " + bare, error);
  HostRun empty = Start({"--store", std::string(pg) + " options='-csearch_path=" + bare + "'", "--screenshot",
                         png.string()});
  PgExec(pg, "DROP SCHEMA " + bare + " CASCADE", error);
  // Without a code the database role is the operator, and this role is no user of the system.
  HostRun role = Start({"--store", conn, "--screenshot", png.string()});
  PgExec(pg, "DROP SCHEMA " + schema + " CASCADE", error);

  ASSERT_EQ(initRc, 0);
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(OurLines(ok.err), "");
  EXPECT_TRUE(fs::exists(png));
  EXPECT_FALSE(fs::exists(dir_ / "data/qvZTFZRWH/qvztfzrwh.db")) << "the embedded store was made anyway";
  EXPECT_EQ(asRole.code, 0) << asRole.err;
  for (const HostRun* r : {&spoofed, &refused}) {
    EXPECT_EQ(r->code, 1);
    EXPECT_EQ(OurLines(r->err).rfind("qvhost: cannot open the PostgreSQL store: 登录被拒绝：PostgreSQL 上的操作员是数据库角色 ", 0), 0u)
        << r->err;
    EXPECT_EQ(Lines(OurLines(r->err)), 1) << r->err;
  }
  EXPECT_EQ(empty.code, 1);
  EXPECT_EQ(OurLines(empty.err),
            "qvhost: cannot open the PostgreSQL store: 数据库中没有账套负责人数据（请先运行 qvserver init）\n");
  EXPECT_EQ(role.code, 1);
  EXPECT_EQ(OurLines(role.err).rfind("qvhost: login refused: 数据库角色", 0), 0u) << role.err;
  EXPECT_NE(OurLines(role.err).find("不是本系统的操作员"), std::string::npos) << role.err;
  EXPECT_EQ(OurLines(role.err).find("'admin'"), std::string::npos) << role.err;
}

}  // namespace
