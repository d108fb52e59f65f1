#include "host/Automation.h"

#include <unistd.h>

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QScopedValueRollback>
#include <QSocketNotifier>

#include "host/ConsoleSyntax.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/Form.h"
#include "services/reports/RepActions.h"

TAutomationConsole::TAutomationConsole(std::function<void(const QString&)> out, std::function<void()> quit,
                                       QObject* parent)
    : QObject(parent), out_(std::move(out)), quit_(std::move(quit)) {
  InstallHooks();
}

TAutomationConsole::~TAutomationConsole() { RemoveHooks(); }

void TAutomationConsole::InstallHooks() {
  TApplication* app = Application();
  app->MessageBoxHook = [this](const QString& text, const QString& caption, int style) {
    int button = answers_.isEmpty() ? MessageBoxDefaultButton(style) : answers_.takeFirst();
    // No person could press a button the box does not have: the box takes its default instead,
    // and the script learns that its answer was meant for another box.
    QString warning;
    if (const QList<int> buttons = MessageBoxButtons(style); !buttons.contains(button)) {
      QStringList names;
      for (int b : buttons) names << QString::number(b);
      warning = QStringLiteral("answer %1 is no button of this box (%2); its default %3 was taken")
                    .arg(button)
                    .arg(names.join(','))
                    .arg(MessageBoxDefaultButton(style));
      button = MessageBoxDefaultButton(style);
    }
    Emit("event msgbox " + QString::number(style) + " " + QuoteValue(caption) + " " + QuoteValue(text) + " -> " +
         QString::number(button));
    if (!warning.isEmpty()) Emit("event warning " + QuoteValue(warning));
    return button;
  };
  app->ModalHook = [this](TForm* f) {
    QString cls = ClassName(f);
    Emit("event modal " + cls + " " + QuoteValue(f->Caption()));
    modals_ << f;
    busy_.push_back(false);
    SchedulePump();
    int result = f->ExecModalLoop();
    busy_.pop_back();
    modals_.removeLast();
    Emit("event closed " + cls + " " + QString::number(result));
    return result;
  };
  app->ExceptionReporter = [this](const QString& message) { Emit("event exception " + QuoteValue(message)); };
  TRepExportExcel::SaveDialogHook = [this](const QString&) { return saveAs_.isEmpty() ? QString() : saveAs_.takeFirst(); };
  // File dialogs answer from the queues, cancelled when nothing is queued, as the export's does.
  app->FileDialogHook = [this](const QString&, const QString&, const QString&, bool save) {
    QStringList& queue = save ? saveAs_ : openFile_;
    return queue.isEmpty() ? QString() : queue.takeFirst();
  };
  qApp->installEventFilter(this);
  // A preview would wait for a person; the console answers it as closed.
  TRepPrintAction::PreviewHook = [](QPrintPreviewDialog&) { return 0; };
}

void TAutomationConsole::RemoveHooks() {
  if (TApplication* app = Application()) {
    app->MessageBoxHook = nullptr;
    app->ModalHook = nullptr;
    app->ExceptionReporter = nullptr;
    app->FileDialogHook = nullptr;
  }
  if (qApp) qApp->removeEventFilter(this);
  TRepExportExcel::SaveDialogHook = nullptr;
  TRepPrintAction::PreviewHook = nullptr;
}

void TAutomationConsole::ReadFrom(int fd) {
  fd_ = fd;
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

void TAutomationConsole::OnReadable() {
  char buf[65536];
  ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n <= 0) {
    notifier_->setEnabled(false);
    if (!pending_.empty()) queue_.push_back(QString::fromUtf8(pending_.data(), int(pending_.size())));
    pending_.clear();
    endOfInput_ = true;
    SchedulePump();
    return;
  }
  pending_.append(buf, size_t(n));
  size_t start = 0, nl;
  while ((nl = pending_.find('\n', start)) != std::string::npos) {
    std::string line = pending_.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    queue_.push_back(QString::fromUtf8(line.data(), int(line.size())));
    start = nl + 1;
  }
  pending_.erase(0, start);
  SchedulePump();
}

void TAutomationConsole::Feed(const QStringList& lines, bool endOfInput) {
  for (const QString& l : lines) queue_.push_back(l);
  endOfInput_ = endOfInput_ || endOfInput;
  SchedulePump();
}

void TAutomationConsole::SchedulePump() {
  if (pumpScheduled_) return;
  pumpScheduled_ = true;
  // A posted call rather than a timer: it runs in whichever loop is active (a dialog's included)
  // and is dropped with the console, leaving nothing behind at exit.
  QMetaObject::invokeMethod(
      this,
      [this] {
        pumpScheduled_ = false;
        Pump();
      },
      Qt::QueuedConnection);
}

TForm* TAutomationConsole::TopModal() const {
  for (int i = modals_.size() - 1; i >= 0; --i)
    if (modals_[i]) return modals_[i].data();
  return nullptr;
}

QWidget* TAutomationConsole::ForeignModal() const {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || qobject_cast<TForm*>(w)) return nullptr;
  for (const QPointer<TForm>& f : modals_)
    if (f && (f.data() == w || f->isAncestorOf(w))) return nullptr;
  return w;
}

bool TAutomationConsole::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    auto* d = qobject_cast<QDialog*>(watched);
    if (d && d->isModal() && !qobject_cast<TForm*>(d)) {
      Emit("event dialog " + QString::fromLatin1(d->metaObject()->className()) + " " + QuoteValue(d->windowTitle()));
      SchedulePump();
    }
  }
  return QObject::eventFilter(watched, event);
}

// Runs the next command at the present modal level. A command that opens a modal dialog blocks
// in the dialog's loop; the following commands then run at the dialog's level until it closes.
void TAutomationConsole::Pump() {
  if (quitting_) return;
  size_t level = busy_.size() - 1;
  if (busy_[level]) {
    // A dialog of Qt's own holds the command that opened it: the console's own commands still
    // run, so a script can at least queue answers and quit.
    if (!ForeignModal() || queue_.empty()) return;
    QStringList words;
    QString error;
    if (!SplitConsoleLine(queue_.front().trimmed(), words, error) || words.isEmpty() || !IsConsoleOwnCommand(words[0]))
      return;
    QString line = queue_.front();
    queue_.pop_front();
    Execute(line);
    if (!quitting_) SchedulePump();
    return;
  }
  if (!modals_.isEmpty()) {
    TForm* top = modals_.last().data();
    if (!top || top->ModalResult() != mrNone) return;  // the dialog is closing: its level is done
  }
  if (queue_.empty()) {
    if (endOfInput_ && level == 0) {
      quitting_ = true;
      quit_();
    }
    return;
  }
  QString line = queue_.front();
  queue_.pop_front();
  busy_[level] = true;
  Execute(line);
  if (level < busy_.size()) busy_[level] = false;
  if (!quitting_) SchedulePump();
}

void TAutomationConsole::Emit(const QString& line) {
  if (capture_) capture_->append(line);
  else out_(line);
}

QStringList TAutomationConsole::RunLine(const QString& line) {
  QStringList lines;
  QScopedValueRollback<QStringList*> capture(capture_, &lines);
  Execute(line);
  return lines;
}

void TAutomationConsole::Execute(const QString& rawLine) {
  QString line = rawLine.trimmed();
  if (line.isEmpty() || line.startsWith('#')) return;
  if (echo_) Emit("> " + line);
  QStringList words;
  QString error;
  if (!SplitConsoleLine(line, words, error)) {
    Emit("error: " + error);
    return;
  }
  try {
    RunConsoleCommand(*this, words);
    Emit("ok");
  } catch (const CommandError& e) {
    Emit(QString("error: ") + QString::fromStdString(e.what()));
  } catch (const std::exception& e) {
    // What the program raised reaches the operator as the host would report it.
    Emit("event exception " + QuoteValue(QString::fromStdString(e.what())));
    Emit("ok");
  }
  // After its "ok": closing the windows may still report events.
  if (quitRequested_) {
    quitRequested_ = false;
    quitting_ = true;
    for (TForm* f : modals_)
      if (f) f->SetModalResult(mrCancel);
    if (QWidget* foreign = ForeignModal()) foreign->close();
    quit_();
  }
}
