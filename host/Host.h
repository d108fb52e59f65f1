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

class SharedMemoryBlock;

// A start-up failure, told to the operator as one line.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HostOptions {
  std::string user;        // empty: the settings' default
  std::string store;       // empty: the settings' store, else the embedded SQLite file
  std::string module;      // empty: libqvZTFZRWH.so beside the executable
  std::string screenshot;  // PNG to write after start-up, then exit
  std::optional<int32_t> selectBook;
  bool help = false;
  bool automation = false;  // read commands from standard input (the automation console)
  bool echo = false;        // the console echoes each command as "> LINE"
};

// false with a one-line error for an unknown option or a bad value.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);
std::string HostUsage();

// The host's own settings: [Host] of its ini file, missing file or keys giving the defaults.
struct HostSettings {
  // Empty: admin on the embedded store; on PostgreSQL the database role is the operator.
  std::string user;
  std::string store;
  // PostgreSQL: the store's schema (empty: the conninfo's search_path, else public), and the
  // longest waits in milliseconds (0: 5 s for a lock, 30 s for a statement; on SQLite the lock
  // wait, 10 s by default). Given in seconds in the file.
  std::string schema;
  int lockTimeoutMs = 0;
  int statementTimeoutMs = 0;
  std::string invalid;  // a setting that could not be read, refused at login
  // VCL colour values (0x00BBGGRR).
  int32_t gridRowColor = 0x00FFFFFF;       // white
  int32_t gridAltRowColor = 0x00FBF5EF;    // a light blue-grey
  int32_t gridSelectedColor = 0x00F5D9B3;  // a clear light blue
  int32_t gridStateFontColor = 0x000000FF; // red
};
HostSettings ReadHostSettings(const std::string& iniPath);
// Key by key from the first of the files that holds it (HostIniPaths()).
HostSettings ReadHostSettings(const std::vector<std::string>& iniPaths);
// "#RRGGBB" or a VCL colour number (decimal or 0x...); false when it is neither.
bool ParseHostColor(const std::string& text, int32_t& color);

// The shared settings block of the application handle, published for the host's lifetime: created
// afresh and private (0600, exclusively: an object that already has the name, whoever made it, is
// never adopted nor removed; nextHandle gives another handle to try), filled with the colours,
// and removed when this object goes, also on a failed start. HostError when no name is free.
class THostSettingsBlock {
 public:
  THostSettingsBlock(int32_t handle, const HostSettings& settings, const std::function<int32_t()>& nextHandle = {});
  ~THostSettingsBlock();
  THostSettingsBlock(const THostSettingsBlock&) = delete;
  THostSettingsBlock& operator=(const THostSettingsBlock&) = delete;
  const std::string& Name() const { return name_; }
  int32_t Handle() const { return handle_; }

 private:
  int32_t handle_;
  std::string name_;
  std::unique_ptr<SharedMemoryBlock> block_;
};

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
  const std::string& ModulePath() const { return modulePath_; }
  QMainWindow* MainWindow() const { return mainWindow_.data(); }
  QWidget* ModuleWindow() const { return moduleWindow_.data(); }
  QWidget* NavigatorPanel() const { return navigatorPanel_.data(); }

 private:
  void Login();
  void PublishSettingsBlock();
  void EnsureControlLibraryIni();
  void LoadModule();  // the module's library and its entry point
  void MakeModuleWindow();
  void BuildMainWindow();

  HostOptions options_;
  HostSettings settings_;
  std::string user_;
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

class TApplication;
class QCoreApplication;
class QTranslator;
void InstallHostExceptionReporter(TApplication& app, bool headless);
// Loads Qt's Chinese translations into the application; nullptr (and a line on stderr) when they
// are not installed.
QTranslator* InstallQtTranslations(QCoreApplication& app);

// main(): options, application, host, event loop. Returns the exit code.
int RunHost(int argc, char** argv);
