#pragma once
// qvhost: plays the accounting application's part for the module. It logs the operator in, opens
// the store, publishes the shared settings block, loads the module and docks its window.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "host/HostOptions.h"
#include "host/HostSettings.h"

// fontconfig's start (its configuration files and the list of installed fonts, most of what Qt's
// font database costs) on a thread of its own, begun before the application object so that it
// runs while the application and the store open. Process-wide: whoever asks fontconfig later
// finds it loaded. Wait() before anything measures text; the destructor waits too.
class TFontConfigStart {
 public:
  TFontConfigStart();
  ~TFontConfigStart();
  TFontConfigStart(const TFontConfigStart&) = delete;
  TFontConfigStart& operator=(const TFontConfigStart&) = delete;
  void Wait();

 private:
  std::thread thread_;
};

class THost {
 public:
  explicit THost(HostOptions options);
  // Windows first, then the module, then the block: the module's code must outlive its windows.
  ~THost();
  THost(const THost&) = delete;
  THost& operator=(const THost&) = delete;

  // Needs the application object. Raises HostError with a one-line text. beforeModule runs
  // once the operator is logged in and the module's library is loaded, just before the module
  // builds its window.
  void Start(const std::function<void()>& beforeModule = {});
  void Show();
  // The account-set message of the module's window.
  void SelectBook(int32_t accountSet);
  // The main window as painted, into a PNG; false with the reason.
  bool SaveScreenshot(const QString& file, std::string& error);

  const HostOptions& Options() const { return options_; }
  const HostSettings& Settings() const { return settings_; }
  const std::string& User() const { return user_; }
  // The demo store is open: the title and the status line say so.
  bool Demo() const { return demo_; }
  const std::string& ModulePath() const { return modulePath_; }
  QMainWindow* MainWindow() const { return mainWindow_.data(); }
  QWidget* ModuleWindow() const { return moduleWindow_.data(); }
  QWidget* NavigatorPanel() const { return navigatorPanel_.data(); }

 private:
  void Login();
  std::string AskForStore();  // the first-start dialog's choice; HostError when none was made
  void PublishSettingsBlock();
  void EnsureControlLibraryIni();
  void LoadModule();  // the module's library and its entry point
  void MakeModuleWindow();
  void BuildMainWindow();

  HostOptions options_;
  HostSettings settings_;
  std::string user_;
  std::string operatorName_;  // the user's name in the store, else empty
  bool demo_ = false;
  std::string modulePath_;
  std::unique_ptr<THostSettingsBlock> block_;
  void* module_ = nullptr;
  void* moduleEntry_ = nullptr;
  QPointer<QMainWindow> mainWindow_;
  QPointer<QWidget> moduleWindow_;
  QPointer<QWidget> navigatorPanel_;
};

// What the window shows: offscreen, the picture its last paint left in the backing store (no
// second rendering of the whole window); elsewhere, or when that picture does not fit the
// window, the window rendered afresh.
QPixmap PaintedPicture(QWidget* window);

// The module sits beside the program: a build tree, not an installed program.
bool RunsFromBuildTree();

class TApplication;
class QCoreApplication;
class QTranslator;
void InstallHostExceptionReporter(TApplication& app, bool headless);
// Loads Qt's Chinese translations into the application; nullptr (and a line on stderr) when they
// are not installed.
QTranslator* InstallQtTranslations(QCoreApplication& app);
