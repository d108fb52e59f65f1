#include "host/Host.h"
#include "host/Automation.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include "pubutils/ModuleNavigator.h"
#include "pubutils/qvPubUtils.h"
#include "platform/os/Paths.h"
#include "platform/os/PrivateFiles.h"
#include "platform/os/SharedMemory.h"
#include "platform/ui/Application.h"
#include "platform/ui/Message.h"
#include "platform/ui/MessageBox.h"
#include "services/dataaccess/DataAccess.h"
#include "services/core/IniFile.h"
#include "services/ui/OperatorLayout.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned WM_SELECTBOOK = 0x63A;
constexpr intptr_t kSelectBookParam = 9999;
constexpr const char* kMaintenanceWindowClass = "TFrmZTFZRWH_Container";
constexpr const char* kDefaultOperator = "admin";

using ZTFZRWHFunc = QWidget* (QV_STDCALL*)(const char16_t* text, int32_t param, int32_t* resultCode);

// The block's file, removed by the signal handler: a signal that ends the program (interrupt,
// termination, a crash) skips the destructors.
char gBlockFile[128] = {0};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction gFormerActions[std::size(kEndingSignals)];
const void* gSignalOwner = nullptr;  // the block whose file the handler removes

// Removes the block, then lets the signal do what it did before (end the program, or a sanitizer's
// report).
void RemoveBlockOnSignal(int sig) {
  if (gBlockFile[0]) unlink(gBlockFile);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    if (kEndingSignals[i] == sig) sigaction(sig, &gFormerActions[i], nullptr);
  raise(sig);
}

// A key of [Host] from the first file that gives it a value.
std::string ReadString(const std::vector<TqvIniFile>& files, const char* key, const std::string& fallback) {
  for (const TqvIniFile& ini : files)
    if (std::string value = ini.ReadString("Host", key, ""); !value.empty()) return value;
  return fallback;
}

void ReadColor(const std::vector<TqvIniFile>& files, const char* key, int32_t& color) {
  std::string text = ReadString(files, key, "");
  int32_t parsed = 0;
  if (!text.empty() && ParseHostColor(text, parsed)) color = parsed;
}

bool ParseInt32(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Beside the program in a build tree; in the installed library folder once installed.
std::string DefaultModulePath() {
  const std::string beside = ExecutableDir() + "/libqvZTFZRWH.so";
  const std::string installed = ExecutableDir() + "/../" QV_INSTALL_PKGLIBDIR "/libqvZTFZRWH.so";
  std::error_code ec;
  if (!fs::exists(beside, ec) && fs::exists(installed, ec)) return fs::path(installed).lexically_normal().string();
  return beside;
}

// A word as a shell reads it back: quoted when it holds anything but plain path characters.
std::string ShellWord(const std::string& word) {
  bool plain = !word.empty();
  for (unsigned char c : word)
    if (!(std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == ':' || c == '@' || c >= 0x80))
      plain = false;
  if (plain) return word;
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Catches the main window's first paint, so the screenshot shows what the operator would see.
class TFirstPaint : public QObject {
 public:
  TFirstPaint(QObject* parent, std::function<void()> then) : QObject(parent), then_(std::move(then)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint && then_) {
      auto then = std::move(then_);
      then_ = nullptr;
      // A posted call, not a timer: it is dropped with its receiver if the loop has ended.
      QMetaObject::invokeMethod(parent(), then, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> then_;
};

// Closes the main window once the module's window has been hidden by the module itself.
class TModuleClosed : public QObject {
 public:
  explicit TModuleClosed(QMainWindow* main) : QObject(main), main_(main) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Hide) {
      QPointer<QWidget> w = qobject_cast<QWidget*>(watched);
      // Posted to the main window, so a hide during shutdown leaves nothing behind.
      QMetaObject::invokeMethod(
          main_, [main = main_, w] {
            if (main && main->isVisible() && w && w->isHidden()) main->close();
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  QMainWindow* main_;
};

}  // namespace

// Options come before the application object, so --help and bad options need no display.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    auto takeValue = [&](std::string& out) {
      if (inlineValue) {
        out = value;
      } else if (i + 1 < argc) {
        out = argv[++i];
      } else {
        error = arg + " needs a value";
        return false;
      }
      if (out.empty()) {
        error = arg + " needs a value";
        return false;
      }
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--user") {
      if (!takeValue(options.user)) return false;
    } else if (arg == "--store") {
      if (!takeValue(options.store)) return false;
    } else if (arg == "--module") {
      if (!takeValue(options.module)) return false;
    } else if (arg == "--screenshot") {
      if (!takeValue(options.screenshot)) return false;
    } else if (arg == "--automation" && !inlineValue) {
      options.automation = true;
    } else if (arg == "--echo" && !inlineValue) {
      options.echo = true;
    } else if (arg == "--select-book") {
      std::string text;
      if (!takeValue(text)) return false;
      int32_t n = 0;
      if (!ParseInt32(text, n) || n < 0) {
        error = "--select-book needs an account-set number, not '" + text + "'";
        return false;
      }
      options.selectBook = n;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (options.echo && !options.automation) {
    error = "--echo needs --automation";
    return false;
  }
  if (options.automation && !options.screenshot.empty()) {
    error = "--automation and --screenshot exclude each other";
    return false;
  }
  return true;
}

std::string HostUsage() {
  return "Usage: qvhost [OPTION]...\n"
         "Opens the account-set responsible-person maintenance (账套负责人维护) of libqvZTFZRWH.so.\n"
         "\n"
         "  --user CODE       log in as this operator (default: [Host] User of the settings, else\n"
         "                    admin); on PostgreSQL the database role is the operator and CODE\n"
         "                    may only name it\n"
         "  --store CONN      sqlite:PATH or a PostgreSQL conninfo (default: [Host] Store, else the\n"
         "                    embedded SQLite file " + DefaultStorePath() + ",\n"
         "                    created with demo data on first start)\n"
         "  --module PATH     the module to load (default: libqvZTFZRWH.so beside qvhost, else in\n"
         "                    ../" QV_INSTALL_PKGLIBDIR " from it)\n"
         "  --select-book N   set the window's account-set picker to account set N after start-up\n"
         "  --screenshot FILE render the main window offscreen into a PNG after start-up and exit\n"
         "  --automation      read commands from standard input, one per line, and answer on\n"
         "                    standard output (offscreen unless a display is set)\n"
         "  --echo            with --automation: echo each command as \"> LINE\"\n"
         "  --help            show this text\n"
         "\n"
         "Settings ([Host] User, Store, Schema, LockTimeout and StatementTimeout in seconds,\n"
         "GridRowColor, GridAltRowColor, GridSelectedColor, GridStateFontColor as #RRGGBB;\n"
         "[SysInfo] AccountDateStep), each key from the first of these files that holds it:\n" + [] {
           std::string list;
           for (const std::string& p : HostIniPaths()) list += "  " + p + "\n";
           return list;
         }();
}

bool ParseHostColor(const std::string& text, int32_t& color) {
  if (text.size() == 7 && text[0] == '#') {
    unsigned rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
      char c = text[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      rgb = rgb * 16 + static_cast<unsigned>(d);
    }
    color = static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    return true;
  }
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || errno || *end || v < INT32_MIN || v > 0xFFFFFFFFLL) return false;
  color = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// A wait in seconds (fractions allowed, at most a day) as milliseconds; false for other text.
bool ParseSeconds(const std::string& text, int& ms) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || errno || *end || !(v > 0) || v > 86400) return false;
  ms = static_cast<int>(v * 1000 + 0.5);
  return ms > 0;
}

HostSettings ReadHostSettings(const std::string& iniPath) { return ReadHostSettings(std::vector<std::string>{iniPath}); }

HostSettings ReadHostSettings(const std::vector<std::string>& iniPaths) {
  HostSettings s;
  std::vector<TqvIniFile> files;
  for (const std::string& path : iniPaths) files.emplace_back(path);
  s.user = ReadString(files, "User", s.user);
  s.store = ReadString(files, "Store", s.store);
  s.schema = ReadString(files, "Schema", s.schema);
  for (auto [key, ms] : {std::pair<const char*, int*>{"LockTimeout", &s.lockTimeoutMs},
                         {"StatementTimeout", &s.statementTimeoutMs}}) {
    std::string text = ReadString(files, key, "");
    if (!text.empty() && !ParseSeconds(text, *ms) && s.invalid.empty())
      s.invalid = std::string("[Host] ") + key + " must be a number of seconds, not '" + text + "'";
  }
  ReadColor(files, "GridRowColor", s.gridRowColor);
  ReadColor(files, "GridAltRowColor", s.gridAltRowColor);
  ReadColor(files, "GridSelectedColor", s.gridSelectedColor);
  ReadColor(files, "GridStateFontColor", s.gridStateFontColor);
  return s;
}

THostSettingsBlock::THostSettingsBlock(int32_t handle, const HostSettings& settings,
                                       const std::function<int32_t()>& nextHandle)
    : handle_(handle), name_(GlobalMemoryName(handle)), block_(std::make_unique<SharedMemoryBlock>()) {
  for (int tries = 1; !block_->CreateExclusive(name_, kGlobalMemorySize); ++tries) {
    if (!nextHandle || tries >= 100) throw HostError("the shared memory name " + name_ + " is taken");
    handle_ = nextHandle();
    name_ = GlobalMemoryName(handle_);
  }
  auto* v = static_cast<TGlobalMemoryVariant*>(block_->Data());
  v->GridRowColor = settings.gridRowColor;
  v->GridAltRowColor = settings.gridAltRowColor;
  v->GridSelectedColor = settings.gridSelectedColor;
  v->GridStateFontColor = settings.gridStateFontColor;
  if (gSignalOwner) return;  // one block per process is the host's; a second one is a test's
  gSignalOwner = this;
  std::snprintf(gBlockFile, sizeof gBlockFile, "/dev/shm%s", name_.c_str());
  struct sigaction remove {};
  remove.sa_handler = RemoveBlockOnSignal;
  sigemptyset(&remove.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &remove, &gFormerActions[i]);
}

THostSettingsBlock::~THostSettingsBlock() {
  if (gSignalOwner == this) {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &gFormerActions[i], nullptr);
    gBlockFile[0] = 0;
    gSignalOwner = nullptr;
  }
  block_->Close();
  SharedMemoryBlock::Remove(name_);
}

THost::THost(HostOptions options) : options_(std::move(options)) {}

THost::~THost() {
  // The operator's arrangement is kept for the next start; the module's lists keep theirs as
  // their windows go, so remembering stays on until they have.
  layout::SaveWindow(mainWindow_.data(), QStringLiteral("MainWindow"));
  delete mainWindow_.data();
  delete moduleWindow_.data();  // when it never reached the main window
  delete navigatorPanel_.data();
  if (module_) dlclose(module_);
  block_.reset();
  CloseDataAccess();
  layout::SetOperator(QString());
}

TFontConfigStart::TFontConfigStart() : thread_([] { FcInit(); }) {}

TFontConfigStart::~TFontConfigStart() { Wait(); }

void TFontConfigStart::Wait() {
  if (thread_.joinable()) thread_.join();
}

void THost::Start(const std::function<void()>& beforeModule) {
  settings_ = ReadHostSettings(HostIniPaths());
  Login();
  // A screenshot shows the window as designed, whatever this operator arranged.
  if (options_.screenshot.empty()) layout::SetOperator(QString::fromStdString(user_));
  PublishSettingsBlock();
  EnsureControlLibraryIni();
  LoadModule();
  if (beforeModule) beforeModule();
  MakeModuleWindow();
  BuildMainWindow();
}

// Opens the store for the operator and refuses an operator the system does not know: neither a
// user of the system nor holding a rights level on the maintenance window.
void THost::Login() {
  std::string store = !options_.store.empty() ? options_.store : settings_.store;
  std::string user = !options_.user.empty() ? options_.user : settings_.user;
  // On PostgreSQL nobody becomes an operator by naming one: without a code the role is the operator.
  bool sqlite = store.empty() || store.rfind("sqlite:", 0) == 0;
  if (user.empty() && sqlite) user = kDefaultOperator;
  if (!settings_.invalid.empty()) throw HostError(settings_.invalid);
  StoreOptions storeOptions;
  storeOptions.schema = settings_.schema;
  storeOptions.lockTimeoutMs = settings_.lockTimeoutMs;
  storeOptions.statementTimeoutMs = settings_.statementTimeoutMs;
  std::string error;
  if (!OpenDataAccess(store, user, storeOptions, &error)) {
    std::string which = store.empty() ? "sqlite:" + DefaultStorePath() : store.rfind("sqlite:", 0) == 0 ? store : "the PostgreSQL store";
    throw HostError("cannot open " + which + ": " + error);
  }
  user_ = DataAccessOperator();
  std::vector<std::pair<std::string, std::string>> users;
  if (DataAccessDictionary("用户列表", users) < 0) throw HostError("cannot read the users of the store");
  bool known = false;
  for (const auto& u : users) known = known || u.first == user_;
  if (!known && GetFormGrantFunc(kMaintenanceWindowClass) < RightsLevel::Change) {
    CloseDataAccess();
    // On PostgreSQL the login role is the operator: the operator reads which role was refused.
    if (!sqlite) throw HostError("login refused: 数据库角色" + user_ + "不是本系统的操作员");
    // Whoever runs qvhost on a file can add the operator to it; an empty store can take the demo.
    const std::string conn = ShellWord(store.empty() ? "sqlite:" + DefaultStorePath() : store);
    const std::string code = ShellWord(user_);
    std::string how = " (add it: qvserver user add " + code + " NAME --store " + conn + ", then qvserver grant " + code +
                      " " + kMaintenanceWindowClass + " LEVEL --store " + conn;
    if (users.empty()) how += "; or load the demo data into this empty store: qvserver init --demo --store " + conn;
    throw HostError("login refused: unknown user '" + user_ + "'" + how + ")");
  }
}

void THost::PublishSettingsBlock() {
  try {
    // A taken name (a stale block, another user's object) moves the application to a new handle:
    // the module reads the block of whatever handle the application has when it loads.
    block_ = std::make_unique<THostSettingsBlock>(Application()->Handle(), settings_,
                                                  [] { return Application()->RenewHandle(); });
  } catch (const std::exception& e) {
    throw HostError(std::string("cannot publish the settings block: ") + e.what());
  }
}

// The filter dialog only remembers its choices in a file that exists.
void THost::EnsureControlLibraryIni() {
  fs::path file(IniFilename());
  std::error_code ec;
  if (file.empty() || fs::exists(file, ec)) return;
  std::string why;
  if (file.has_parent_path() && !MakePrivateDirs(file.parent_path().string(), &why)) {
    std::fprintf(stderr, "qvhost: cannot create %s: %s\n", file.c_str(), why.c_str());
    return;
  }
  int fd = CreatePrivateFile(file.string(), O_WRONLY);
  if (fd >= 0)
    close(fd);
  else if (errno != EEXIST)
    std::fprintf(stderr, "qvhost: cannot create %s: %s\n", file.c_str(), std::strerror(errno));
}

void THost::LoadModule() {
  modulePath_ = !options_.module.empty() ? options_.module : DefaultModulePath();
  std::error_code ec;
  if (!fs::is_regular_file(modulePath_, ec)) throw HostError("module not found: " + modulePath_);
  // A bare file name would search the library path; the option names a file.
  std::string path = modulePath_.find('/') == std::string::npos ? "./" + modulePath_ : modulePath_;
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) throw HostError("cannot load module " + modulePath_ + ": " + dlerror());
  moduleEntry_ = dlsym(module_, "ZTFZRWH");
  if (!moduleEntry_) throw HostError("module " + modulePath_ + " has no function ZTFZRWH");
}

void THost::MakeModuleWindow() {
  auto entry = reinterpret_cast<ZTFZRWHFunc>(moduleEntry_);
  int32_t rc = -1;
  QWidget* window = entry(u"", 0, &rc);
  if (!window || rc != 0) {
    delete window;
    throw HostError("module " + modulePath_ + " made no window (result code " + std::to_string(rc) + ")");
  }
  moduleWindow_ = window;
}

void THost::BuildMainWindow() {
  auto* main = new QMainWindow;
  mainWindow_ = main;
  main->setObjectName("qvhostMainWindow");
  main->setWindowTitle(QStringLiteral("qvhost — %1 — %2")
                           .arg(moduleWindow_->windowTitle(), QString::fromStdString(user_)));
  auto* navigator = qobject_cast<IModuleNavigator*>(moduleWindow_.data());
  if (navigator) {
    QWidget* panel = navigator->GetNavigatorPanel();
    navigatorPanel_ = panel;
    if (panel) {
      // The dock starts as wide as the module laid out its panel; the operator may resize it.
      int panelWidth = std::max(panel->width(), 120);
      auto* dock = new QDockWidget(QStringLiteral("导航栏"), main);
      dock->setObjectName("NavigatorDock");
      dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
      // No title bar: the panel's own header lines up with the window's tool bar.
      auto* noTitle = new QWidget(dock);
      (new QHBoxLayout(noTitle))->setContentsMargins(0, 0, 0, 0);
      dock->setTitleBarWidget(noTitle);
      dock->setWidget(panel);
      main->addDockWidget(Qt::LeftDockWidgetArea, dock);
      main->resizeDocks({dock}, {panelWidth}, Qt::Horizontal);
      panel->show();
    }
  } else {
    std::fprintf(stderr, "qvhost: the module's window offers no navigator; showing it alone\n");
  }
  // The module's own close button hides its window: the host's window goes with it.
  moduleWindow_->installEventFilter(new TModuleClosed(main));
  QSize size = moduleWindow_->size();
  main->setCentralWidget(moduleWindow_);
  moduleWindow_->show();
  if (navigator) navigator->BuildNavigatorTree();
  main->resize(std::max(size.width(), 900) + (navigatorPanel_ ? 180 : 0), std::max(size.height(), 520));
  // Where the operator left it; the first time, as large as the screen comfortably allows.
  if (options_.screenshot.empty() && !layout::RestoreWindow(main, QStringLiteral("MainWindow"))) layout::FitToScreen(main);
}

void THost::Show() {
  if (mainWindow_) mainWindow_->show();
}

void THost::SelectBook(int32_t accountSet) {
  if (moduleWindow_) SendMessage(moduleWindow_, WM_SELECTBOOK, kSelectBookParam, accountSet);
}

bool THost::SaveScreenshot(const QString& file, std::string& error) {
  if (!mainWindow_) {
    error = "no main window";
    return false;
  }
  QPixmap shot = PaintedPicture(mainWindow_);
  if (shot.isNull() || !shot.save(file, "PNG")) {
    error = "cannot write " + file.toStdString();
    return false;
  }
  return true;
}

QPixmap PaintedPicture(QWidget* window) {
  if (!window) return QPixmap();
  if (QGuiApplication::platformName() == QLatin1String("offscreen") && window->isVisible() && window->windowHandle()) {
    if (QScreen* screen = window->screen()) {
      QPixmap painted = screen->grabWindow(window->winId());
      const QSize expected = window->size() * window->devicePixelRatio();
      if (!painted.isNull() && painted.size() == expected) {
        painted.setDevicePixelRatio(window->devicePixelRatio());
        return painted;
      }
    }
  }
  return window->grab();
}

// Qt's own dialogs (file, print, page setup, print preview) speak the operator's language, as the
// module's own windows do.
QTranslator* InstallQtTranslations(QCoreApplication& app) {
  auto* t = new QTranslator(&app);
  if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    std::fprintf(stderr, "qvhost: Qt's Chinese translations (qtbase_zh_CN.qm) are not installed; its dialogs stay in English\n");
    delete t;
    return nullptr;
  }
  app.installTranslator(t);
  return t;
}

// Exceptions that reach the application object: a message box (through the application, so its
// hook sees it) and a line on stderr; a headless run has nobody to close a box.
void InstallHostExceptionReporter(TApplication& app, bool headless) {
  app.ExceptionReporter = [headless](const QString& message) {
    std::fprintf(stderr, "qvhost: %s\n", message.toLocal8Bit().constData());
    if (!headless) Application()->MessageBox(message, QStringLiteral("qvhost"), MB_ICONSTOP);
  };
}

int RunHost(int argc, char** argv) {
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "qvhost: %s (see qvhost --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(HostUsage().c_str(), stdout);
    return 0;
  }

  // A screenshot is rendered offscreen, and so is the console without a display; a window with
  // no display to show on is a one-line error instead of the platform's abort.
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (!set("QT_QPA_PLATFORM")) {
    const bool display = set("DISPLAY") || set("WAYLAND_DISPLAY");
    if (!options.screenshot.empty() || (options.automation && !display)) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (!display) {
      std::fputs("qvhost: no display to show the window on (set DISPLAY, or use --screenshot FILE or --automation)\n", stderr);
      return 2;
    }
  }
  TFontConfigStart fonts;
  TApplication app(argc, argv);
  app.setApplicationName("qvhost");
  InstallQtTranslations(app);
  bool headless = !options.screenshot.empty();
  InstallHostExceptionReporter(app, headless);

  // The console's hooks come before the window is built: a message box shown while it is made is
  // reported and answered instead of waiting for a person nobody can see.
  std::unique_ptr<TAutomationConsole> console;
  if (options.automation) {
    console = std::make_unique<TAutomationConsole>(
        [](const QString& line) {
          std::fputs((line + "\n").toUtf8().constData(), stdout);
          std::fflush(stdout);
        },
        [&app] {
          for (QWidget* w : QApplication::topLevelWidgets()) w->close();
          app.exit(0);
        });
    console->SetEcho(options.echo);
    console->ReadFrom(0);
  } else if (headless) {
    app.MessageBoxHook = [](const QString& text, const QString& caption, int style) {
      int button = MessageBoxDefaultButton(style);
      std::fprintf(stderr, "qvhost: message box \"%s\": %s -> %d\n", caption.toUtf8().constData(),
                   text.toUtf8().constData(), button);
      return button;
    };
  }

  THost host(options);
  try {
    host.Start([&fonts] { fonts.Wait(); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qvhost: %s\n", e.what());
    return 1;
  }
  host.Show();

  // The screenshot's callbacks run inside exec(): their state lives as long as it does.
  int exitCode = 0;
  bool started = false;
  bool shot = false;
  auto afterStart = [&] {
    if (started) return;
    started = true;
    if (options.selectBook) host.SelectBook(*options.selectBook);
  };
  QTimer::singleShot(0, &app, afterStart);
  if (headless) {
    auto shoot = [&] {
      if (shot) return;
      shot = true;
      afterStart();
      app.processEvents();
      std::string why;
      if (!host.SaveScreenshot(QString::fromStdString(options.screenshot), why)) {
        std::fprintf(stderr, "qvhost: %s\n", why.c_str());
        exitCode = 1;
      }
      app.exit(exitCode);
    };
    host.MainWindow()->installEventFilter(new TFirstPaint(host.MainWindow(), shoot));
    // Should no paint ever be reported, the picture is still rendered. A timer of the window's,
    // so it goes with the window when the first paint came first.
    auto* fallback = new QTimer(host.MainWindow());
    fallback->setSingleShot(true);
    QObject::connect(fallback, &QTimer::timeout, &app, shoot);
    fallback->start(10000);
  }
  int rc = app.exec();
  return headless ? exitCode : rc;
}
