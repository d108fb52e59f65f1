// qvhost: the host application that loads the responsible-person maintenance module.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "host/Automation.h"
#include "host/Host.h"
#include "host/HostLocale.h"
#include "platform/os/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

namespace {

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

// Options, application, host, event loop. Returns the exit code.
int RunHost(int argc, char** argv) {
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "qvhost: %s (see qvhost --help)\n", error.c_str());
    return 2;
  }
  // The installed program asks for a store on its first start; the build tree's opens its file.
  options.askForStore = !RunsFromBuildTree();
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
      std::fputs("qvhost: no display to show the window on (set DISPLAY, or use --screenshot FILE or --automation)\n",
                 stderr);
      return 2;
    }
  }
  const std::string language = ReadHostSettings(HostIniPaths()).language;
  THostLocaleEnvironment localeEnvironment(language);
  TFontConfigStart fonts;
  TApplication app(argc, argv);
  localeEnvironment.Restore();
  app.setApplicationName("qvhost");
  ApplyHostLanguage(app, language);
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

}  // namespace

int main(int argc, char** argv) { return RunHost(argc, argv); }
