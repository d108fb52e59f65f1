#include "platform/ui/Application.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>

#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Component.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Message.h"
#include "platform/ui/PopupMenu.h"

namespace {
TApplication* g_app = nullptr;

QString MessageOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return QString::fromUtf8(ex.what());
  } catch (...) {
    return QStringLiteral("未知错误");
  }
}

// Whether a thread of a Qt pool ("Thread (pooled)") is still alive in this process.
bool PooledThreadAlive() {
#ifdef __linux__
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)") return true;
  }
#endif
  return false;
}

// The raster painter fills large areas on the global pool's threads. Those threads are detached:
// one the pool has already let go still frees its thread data a moment later, and a process that
// ends in that moment loses the data (leak checkers report it). So they are ended and waited for.
void EndPooledThreads() {
  QThreadPool::globalInstance()->waitForDone();
  QDeadlineTimer deadline(1000);
  while (PooledThreadAlive() && !deadline.hasExpired()) QThread::msleep(1);
}
}  // namespace

TApplication* Application() { return g_app; }

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  g_app = this;
  RenewHandle();
  // The forms name Windows faces; map them to the installed CJK faces.
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
  QFont::insertSubstitutions(QStringLiteral("SimSun"), {QStringLiteral("Noto Serif CJK SC")});
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
  if (auto* d = QAbstractEventDispatcher::instance())
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      // While a failure is being reported the idle updates pause: an update handler that fails
      // every time would otherwise stack up one report per idle moment.
      if (reporting_) return;
      try {
        UpdateActions();
      } catch (...) {
        HandleException(std::current_exception());
      }
    });
}

// Forms the application owns go first, while the widget system is still whole.
TApplication::~TApplication() {
  FreeOwnedComponents(this);
  EndPooledThreads();
  if (g_app == this) g_app = nullptr;
}

TForm* TApplication::MainForm() const { return mainForm_.data(); }
void TApplication::SetMainForm(TForm* f) { mainForm_ = f; }

// A random number, so another user cannot tell in advance which names the host's shared
// objects will have; RenewHandle draws again when a name is taken.
int TApplication::Handle() const { return handle_; }

int TApplication::RenewHandle() {
  const int former = handle_;
  do {
    uint32_t r = 0;
    if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) r = uint32_t(QRandomGenerator::system()->generate());
    handle_ = int(r & 0x7FFFFFFF);
  } while (handle_ == 0 || handle_ == former);
  return handle_;
}

QString TApplication::ExeName() const { return applicationFilePath(); }

void TApplication::ProcessMessages() { processEvents(QEventLoop::AllEvents); }

void TApplication::SetCursor(TCursor c) {
  if (c == cursor_) return;
  if (cursor_ != crDefault) restoreOverrideCursor();
  cursor_ = c;
  if (c == crHourGlass || c == crSQLWait) setOverrideCursor(Qt::WaitCursor);
  else if (c == crArrow) setOverrideCursor(Qt::ArrowCursor);
}

void TApplication::HandleException(const std::exception_ptr& e) {
  QString msg = MessageOf(e);
  bool was = reporting_;
  reporting_ = true;
  struct Reset {
    bool& b;
    bool v;
    ~Reset() { b = v; }
  } reset{reporting_, was};
  if (ExceptionReporter) {
    ExceptionReporter(msg);
    return;
  }
  std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
  MessageBox(msg, applicationName(), MB_ICONSTOP);
}

namespace {
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};
}  // namespace

int TApplication::MessageBox(const QString& text, const QString& caption, int style) {
  DepthGuard modal(modalDepth_);
  if (MessageBoxHook) return MessageBoxHook(text, caption, style);
  return RunQtMessageBox(text, caption, style);
}

QString TApplication::ChooseFile(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter,
                                 bool save) {
  DepthGuard modal(modalDepth_);
  if (FileDialogHook) return FileDialogHook(caption, suggested, filter, save);
  return save ? QFileDialog::getSaveFileName(parent, caption, suggested, filter)
              : QFileDialog::getOpenFileName(parent, caption, suggested, filter);
}

int TApplication::RunModal(TForm* f) {
  DepthGuard modal(modalDepth_);
  if (ModalHook) return ModalHook(f);
  return f->ExecModalLoop();
}

void TApplication::UpdateActions() {
  if (updatingActions_) return;
  updatingActions_ = true;
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{updatingActions_};
  for (const QPointer<TAction>& a : TAction::AllActions())
    if (a) a->Update();
}

// Shortcuts run before the focused control sees the key: first the pop-up menus of the control
// and its parents, then the action lists of the enclosing forms, innermost first.
// The walks stop at the target's window: a drop-down or pop-up of its own (a picker's search box,
// a calendar) does not run the shortcuts of the form underneath.
static QWidget* UpWithinWindow(QWidget* w) { return w->isWindow() ? nullptr : w->parentWidget(); }

bool TApplication::HandleKey(QWidget* target, QKeyEvent* e) {
  TShortCut sc = ShortCutOf(e);
  if (sc) {
    for (QWidget* w = target; w; w = UpWithinWindow(w))
      if (TControl* c = AsControl(w); c && c->PopupMenu() && c->PopupMenu()->IsShortCut(sc)) return true;
    for (QWidget* w = target; w; w = UpWithinWindow(w))
      if (auto* f = qobject_cast<TForm*>(w); f && f->IsShortCut(sc)) return true;
  }
  if (!e->text().isEmpty()) {
    for (QWidget* w = target; w; w = UpWithinWindow(w)) {
      auto* f = qobject_cast<TForm*>(w);
      if (!f || !f->KeyPreview() || !f->OnKeyPress) continue;
      QChar ch = e->text().at(0);
      f->OnKeyPress(f, ch);
      if (ch.isNull()) return true;
    }
  }
  return false;
}

// Ctrl+Tab and Ctrl+Shift+Tab step through the stops of the window's focus cycle, when it has one.
bool TApplication::CycleKey(QWidget* target, QKeyEvent* e) {
  if (!(e->modifiers() & Qt::ControlModifier) || (e->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) return false;
  if (e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab) return false;
  auto* f = qobject_cast<TForm*>(target->window());
  if (!f || f->FocusCycle.empty()) return false;
  const bool forward = e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier);
  return f->CycleFocus(forward);
}

// The modal form whose Enter or Esc this key is, unless the focused control takes the key itself.
TForm* TApplication::DialogKeyForm(QWidget* target, QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::NoModifier || !target->isEnabled()) return nullptr;
  const int vk = QtKeyToVK(e->key());
  if (vk != VK_RETURN && vk != VK_ESCAPE) return nullptr;
  auto* f = qobject_cast<TForm*>(target->window());
  if (!f || !f->Modal() || TForm::WantsDialogKey(target, vk)) return nullptr;
  return f;
}

bool TApplication::notify(QObject* receiver, QEvent* e) {
  try {
    if (e->type() == TMessageEvent::EventType()) {
      auto* me = static_cast<TMessageEvent*>(e);
      if (TControl* c = AsControl(receiver)) c->Dispatch(me->Message);
      return true;
    }
    if (e->type() == QEvent::KeyPress && receiver->isWidgetType()) {
      auto* w = static_cast<QWidget*>(receiver);
      auto* k = static_cast<QKeyEvent*>(e);
      if (QPointer<TForm> form = DialogKeyForm(w, k)) {
        // In a dialog Enter and Esc are the dialog's, before any shortcut of a list in it. The
        // control sees the key first (a combo commits its typed text); unless its own handling
        // already pressed a button, the form's default or cancel button is pressed.
        const int before = form->ButtonClicks();
        QApplication::notify(receiver, e);
        if (form && form->Modal() && form->isVisible() && form->ButtonClicks() == before)
          form->DialogKey(QtKeyToVK(k->key()));
        e->accept();
        return true;
      }
      if (w->isEnabled() && HandleKey(w, k)) {
        e->accept();
        return true;
      }
      if (w->isEnabled() && CycleKey(w, k)) {
        e->accept();
        return true;
      }
    }
    return QApplication::notify(receiver, e);
  } catch (...) {
    // The event counts as handled: it ran and failed, and the failure has been reported.
    HandleException(std::current_exception());
    return true;
  }
}

namespace {

QString ButtonText(int code) {
  switch (code) {
    case IDCANCEL: return QStringLiteral("取消");
    case IDABORT: return QStringLiteral("中止");
    case IDRETRY: return QStringLiteral("重试");
    case IDIGNORE: return QStringLiteral("忽略");
    case IDYES: return QStringLiteral("是");
    case IDNO: return QStringLiteral("否");
    default: return QStringLiteral("确定");
  }
}

}  // namespace

QList<int> MessageBoxButtons(int style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int MessageBoxDefaultButton(int style) {
  const QList<int> b = MessageBoxButtons(style);
  return b[std::min<int>((style & MB_DEFMASK) >> 8, int(b.size()) - 1)];
}

QMessageBox* MakeQtMessageBox(const QString& text, const QString& caption, int style, QList<int>& codes) {
  auto* box = new QMessageBox;
  box->setWindowTitle(caption);
  box->setText(text);
  switch (style & MB_ICONMASK) {
    case MB_ICONSTOP: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
  }
  codes = MessageBoxButtons(style);
  QList<QPushButton*> made;
  for (int code : codes) {
    auto role = (code == IDCANCEL || code == IDNO) ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
    made.append(box->addButton(ButtonText(code), role));
    made.last()->setProperty("qvCode", code);
  }
  int def = (style & MB_DEFMASK) >> 8;
  if (def < made.size()) box->setDefaultButton(made[def]);
  int cancel = codes.indexOf(IDCANCEL);
  if (cancel >= 0) box->setEscapeButton(made[cancel]);
  else if (made.size() == 1) box->setEscapeButton(made[0]);
  return box;
}

// Escape or the close box answers Cancel when there is one, else the only button.
int RunQtMessageBox(const QString& text, const QString& caption, int style) {
  QList<int> codes;
  std::unique_ptr<QMessageBox> box(MakeQtMessageBox(text, caption, style, codes));
  // In the middle of the window the operator is working in, not of the screen.
  if (QWidget* opener = QApplication::activeWindow(); opener && opener->isVisible()) {
    box->adjustSize();
    const QRect ref = opener->frameGeometry();
    QPoint p(ref.x() + (ref.width() - box->width()) / 2, ref.y() + (ref.height() - box->height()) / 2);
    if (QScreen* s = QGuiApplication::screenAt(ref.center())) {
      const QRect area = s->availableGeometry();
      p.setX(std::max(area.left(), std::min(p.x(), area.right() + 1 - box->width())));
      p.setY(std::max(area.top(), std::min(p.y(), area.bottom() + 1 - box->height())));
    }
    box->move(p);
  }
  box->exec();
  if (QAbstractButton* b = box->clickedButton()) return b->property("qvCode").toInt();
  return codes.contains(IDCANCEL) ? IDCANCEL : codes.last();
}
