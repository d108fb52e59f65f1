#include "host/Host.h"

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
  main->setWindowTitle(
      QStringLiteral("qvhost — %1 — %2").arg(moduleWindow_->windowTitle(), QString::fromStdString(user_)));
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
