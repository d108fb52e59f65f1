#include "host/Automation.h"

#include <unistd.h>

#include <exception>
#include <optional>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTreeWidget>

#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Component.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Message.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/TreeView.h"
#include "services/DataAccess.h"
#include "services/RepActions.h"
#include "services/qvComboBook.h"

namespace {

// A failed command: its text follows "error: ".
struct CommandError : std::runtime_error {
  explicit CommandError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

QString Bool(bool b) { return b ? "true" : "false"; }

QString HexColor(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

int ParseInt(const QString& s, const char* what) {
  bool ok = false;
  int v = s.startsWith("0x", Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16) : s.toInt(&ok);
  if (!ok) throw CommandError(QString("%1 is not a number: %2").arg(what, s));
  return v;
}

Qt::KeyboardModifiers ParseMods(const QString& s) {
  Qt::KeyboardModifiers m;
  if (s.isEmpty()) return m;
  for (const QString& part : s.split(',', Qt::SkipEmptyParts)) {
    QString p = part.trimmed().toLower();
    if (p == "ctrl") m |= Qt::ControlModifier;
    else if (p == "shift") m |= Qt::ShiftModifier;
    else if (p == "alt") m |= Qt::AltModifier;
    else throw CommandError("unknown modifier " + part);
  }
  return m;
}

Qt::Key ParseKey(const QString& name) {
  static const QHash<QString, Qt::Key> keys = {
      {"return", Qt::Key_Return}, {"enter", Qt::Key_Return}, {"escape", Qt::Key_Escape}, {"esc", Qt::Key_Escape},
      {"tab", Qt::Key_Tab},       {"backspace", Qt::Key_Backspace}, {"delete", Qt::Key_Delete},
      {"insert", Qt::Key_Insert}, {"home", Qt::Key_Home},     {"end", Qt::Key_End},
      {"left", Qt::Key_Left},     {"right", Qt::Key_Right},   {"up", Qt::Key_Up},
      {"down", Qt::Key_Down},     {"pageup", Qt::Key_PageUp}, {"pagedown", Qt::Key_PageDown},
      {"space", Qt::Key_Space},
  };
  QString n = name.toLower();
  if (auto it = keys.find(n); it != keys.end()) return *it;
  if (n.size() >= 2 && n[0] == 'f') {
    bool ok = false;
    int f = n.mid(1).toInt(&ok);
    if (ok && f >= 1 && f <= 24) return Qt::Key(Qt::Key_F1 + f - 1);
  }
  if (name.size() == 1 && name[0].isLetterOrNumber() && name[0].unicode() < 128)
    return Qt::Key(name[0].toUpper().unicode());
  throw CommandError("unknown key " + name);
}

Qt::MouseButton ParseButton(const QString& s) {
  QString b = s.toLower();
  if (b.isEmpty() || b == "left") return Qt::LeftButton;
  if (b == "right") return Qt::RightButton;
  if (b == "middle") return Qt::MiddleButton;
  throw CommandError("unknown mouse button " + s);
}

// The buttons of a message box style, in their order on the box.
QList<int> ButtonsOf(int style) {
  static const QList<QList<int>> sets = {{1}, {1, 2}, {3, 4, 5}, {6, 7, 2}, {6, 7}, {4, 2}};
  int set = style & 0xF;
  return set < sets.size() ? sets[set] : QList<int>{1};
}

QString TextOf(const QObject* o) {
  for (const char* name : {"Caption", "Text"}) {
    int i = o->metaObject()->indexOfProperty(name);
    if (i >= 0) return o->metaObject()->property(i).read(o).toString();
  }
  if (auto* b = qobject_cast<const QAbstractButton*>(o)) return b->text();
  return {};
}

bool PropBool(const QObject* o, const char* name, bool fallback) {
  int i = o->metaObject()->indexOfProperty(name);
  return i >= 0 ? o->metaObject()->property(i).read(o).toBool() : fallback;
}

bool VisibleOf(const QObject* o) {
  if (auto* w = qobject_cast<const QWidget*>(o)) return !w->isHidden();
  return PropBool(o, "Visible", true);
}

bool EnabledOf(const QObject* o) {
  if (auto* w = qobject_cast<const QWidget*>(o)) return w->isEnabled();
  return PropBool(o, "Enabled", true);
}

QString VariantText(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return Bool(v.toBool());
  if (v.canConvert<QObject*>()) {
    QObject* o = v.value<QObject*>();
    if (o || v.typeId() == QMetaType::QObjectStar) return o ? o->objectName() : QString();
  }
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(',');
  return v.toString();
}

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::KeyboardModifiers mods) {
  QPointF local(pos);
  QPointF global(target->mapToGlobal(pos));
  Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, local, local, global, button, buttons, mods);
  QApplication::sendEvent(target, &e);
}

void Press(QWidget* w, const QPoint& pos, Qt::MouseButton b, Qt::KeyboardModifiers m, bool dbl = false) {
  SendMouse(w, QEvent::MouseButtonPress, pos, b, m);
  SendMouse(w, QEvent::MouseButtonRelease, pos, b, m);
  if (dbl) {
    SendMouse(w, QEvent::MouseButtonDblClick, pos, b, m);
    SendMouse(w, QEvent::MouseButtonRelease, pos, b, m);
  }
}

void SendKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers m, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, m, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, m, text);
  QApplication::sendEvent(w, &release);
}

// Where typed keys go: an editable combo's edit field, else the widget's focus proxy, else itself.
QWidget* KeyTarget(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) return c->lineEdit();
  if (w->focusProxy()) return w->focusProxy();
  return w;
}

void ListMenu(const TMenuItem* item, const QString& prefix, QStringList& out) {
  for (int i = 0; i < item->Count(); ++i) {
    const TMenuItem* c = item->Items(i);
    if (!c) continue;
    QString path = prefix.isEmpty() ? c->Caption() : prefix + "|" + c->Caption();
    out << QuoteValue(path) + " " + Bool(c->Enabled()) + " " + Bool(c->Visible()) + " " + Bool(c->Checked()) + " " +
               Bool(c->Default());
    ListMenu(c, path, out);
  }
}

// Runs the menu's pop-up steps (updates, OnPopup) over control without showing it.
void PopupOver(TPopupMenu* menu, QWidget* control) {
  auto saved = TPopupMenu::PopupHook;
  TPopupMenu::PopupHook = [](TPopupMenu*, QMenu*) {};
  menu->SetPopupComponent(control);
  QPoint at = control->mapToGlobal(control->rect().center());
  try {
    menu->Popup(at.x(), at.y());
  } catch (...) {
    TPopupMenu::PopupHook = saved;
    throw;
  }
  TPopupMenu::PopupHook = saved;
}

// What the grid paints for one data cell, computed the way its painting does.
struct CellLook {
  QString text;
  QColor background, font;
  bool bold = false;
  QString check = "none";
};

CellLook LookOfCell(TDBGridEh* g, int recNo, int col) {
  TColumnEh* c = g->Columns()->Items(col);
  TDataSet* ds = g->DataSource() ? g->DataSource()->DataSet() : nullptr;
  if (!c) throw CommandError("no column " + QString::number(col));
  if (!ds || !ds->Active() || recNo < 1 || recNo > ds->RecordCount())
    throw CommandError("no row " + QString::number(recNo));
  // The grid's own cell parameters, as painting computes them (row selection and focus included).
  std::optional<TColCellParamsEh> cell = g->CellParams(col, recNo);
  if (!cell) throw CommandError("no row " + QString::number(recNo));
  const TColCellParamsEh& params = *cell;
  CellLook look;
  look.text = g->CellText(col, recNo);
  look.background = ColorToQColor(params.Background);
  look.font = ColorToQColor(params.FontColor);
  look.bold = params.Font.bold();
  if (c->GetColumnType() == ctCheckboxes) look.check = params.CheckState == cbChecked ? "checked" : "unchecked";
  return look;
}

void CollectActions(QObject* owner, QStringList& out) {
  for (QObject* c : Components(owner)) {
    if (auto* a = qobject_cast<TAction*>(c))
      out << QuoteValue(a->Name()) + " " + QuoteValue(a->Caption()) + " " + Bool(a->Enabled()) + " " +
                 Bool(a->Visible()) + " " + QuoteValue(ShortCutToText(a->ShortCut()));
    if (IsOwnerRoot(c)) CollectActions(c, out);
  }
}

// The toolkit's own helpers (a combo's list view, the style, gestures) are no components: the
// style and unnamed or "qt_" objects of Qt classes are left out of the tree.
bool IsToolkitInternal(const QObject* o) {
  const char* cls = o->metaObject()->className();
  if (cls[0] != 'Q') return false;
  if (o->inherits("QStyle")) return true;
  const QString name = o->objectName();
  return name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("_q_"));
}

// Whether `o` lies inside `area` (as a child, at any depth).
bool Inside(const QObject* o, const QObject* area) {
  for (const QObject* p = o->parent(); p; p = p->parent())
    if (p == area) return true;
  return false;
}

void TreeLine(const QObject* c, int depth, QStringList& out) {
  out << QString::number(depth) + " " + QuoteValue(c->objectName()) + " " + ClassName(c) + " " +
             Bool(VisibleOf(c)) + " " + Bool(EnabledOf(c)) + " " + QuoteValue(TextOf(c));
}

void CollectTree(QObject* owner, int depth, QStringList& out) {
  for (QObject* c : Components(owner)) {
    if (IsToolkitInternal(c)) continue;
    TreeLine(c, depth, out);
    if (IsOwnerRoot(c)) CollectTree(c, depth + 1, out);
  }
}

// Below a form or frame: what it owns. Below any other control (a panel): the components of its
// owner that lie inside it.
void CollectTreeBelow(QObject* target, QStringList& out) {
  if (IsOwnerRoot(target)) {
    CollectTree(target, 0, out);
    return;
  }
  QObject* owner = Owner(target);
  if (!owner) return;
  for (QObject* c : Components(owner)) {
    if (IsToolkitInternal(c) || !Inside(c, target)) continue;
    TreeLine(c, 0, out);
    if (IsOwnerRoot(c)) CollectTree(c, 1, out);
  }
}

}  // namespace

// The buttons' set, then the default's position.
int MessageBoxDefaultButton(int style) {
  const QList<int> b = ButtonsOf(style);
  int def = (style >> 8) & 0xF;
  return b[std::min<int>(def, b.size() - 1)];
}

bool SplitCommandLine(const QString& line, QStringList& words, QString& error) {
  words.clear();
  int i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    QString word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        QChar ch = line[i++];
        if (ch == '"') {
          closed = true;
          break;
        }
        if (ch == '\\') {
          if (i >= n) break;
          QChar e = line[i++];
          if (e == '"' || e == '\\') word += e;
          else if (e == 't') word += '\t';
          else if (e == 'n') word += '\n';
          else if (e == 'r') word += '\r';  // QuoteValue writes it
          else {
            error = QString("unknown escape \\%1").arg(e);
            return false;
          }
        } else {
          word += ch;
        }
      }
      if (!closed) {
        error = "unterminated quote";
        return false;
      }
      if (i < n && line[i] != ' ' && line[i] != '\t') {
        error = "a quoted argument must end at a blank";
        return false;
      }
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words << word;
  }
  return true;
}

QString QuoteValue(const QString& value) {
  bool plain = !value.isEmpty();
  for (QChar c : value)
    if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '\n' || c == '\r') plain = false;
  if (plain) return value;
  QString out = "\"";
  for (QChar c : value) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + "\"";
}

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
    if (const QList<int> buttons = ButtonsOf(style); !buttons.contains(button)) {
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
  // A preview would wait for a person; the console answers it as closed.
  TRepPrintAction::PreviewHook = [](QPrintPreviewDialog&) { return 0; };
}

void TAutomationConsole::RemoveHooks() {
  if (TApplication* app = Application()) {
    app->MessageBoxHook = nullptr;
    app->ModalHook = nullptr;
    app->ExceptionReporter = nullptr;
  }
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

// Runs the next command at the present modal level. A command that opens a modal dialog blocks
// in the dialog's loop; the following commands then run at the dialog's level until it closes.
void TAutomationConsole::Pump() {
  if (quitting_) return;
  size_t level = busy_.size() - 1;
  if (busy_[level]) return;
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
  QStringList* saved = capture_;
  capture_ = &lines;
  Execute(line);
  capture_ = saved;
  return lines;
}

QObject* TAutomationConsole::Resolve(const QString& path, QString& error) const {
  QStringList segs = path.split('/', Qt::SkipEmptyParts);
  if (segs.isEmpty()) {
    error = "empty path";
    return nullptr;
  }
  auto matches = [](QObject* o, const QString& seg) {
    if (seg.startsWith(':')) return InheritsFrom(o, seg.mid(1).toLatin1().constData());
    return !o->objectName().isEmpty() && o->objectName().compare(seg, Qt::CaseInsensitive) == 0;
  };
  QObject* cur = nullptr;
  const QString& first = segs[0];
  if (first == "@modal") {
    cur = TopModal();
  } else {
    // Top-level windows, then the forms the application owns (a host may dock one inside its own).
    QList<QObject*> tops;
    for (QWidget* w : QApplication::topLevelWidgets()) tops << w;
    for (QObject* o : Components(Application())) tops << o;
    for (QWidget* w : QApplication::topLevelWidgets())
      for (TForm* f : w->findChildren<TForm*>()) tops << f;
    for (QObject* o : tops)
      if (matches(o, first)) {
        cur = o;
        break;
      }
  }
  if (!cur) {
    error = "no component " + path;
    return nullptr;
  }
  for (int i = 1; i < segs.size(); ++i) {
    QObject* next = nullptr;
    if (segs[i].startsWith(':')) {
      for (QObject* c : Components(cur))
        if (matches(c, segs[i])) {
          next = c;
          break;
        }
    } else {
      next = FindComponent(cur, segs[i]);
    }
    if (!next) {
      error = "no component " + path;
      return nullptr;
    }
    cur = next;
  }
  return cur;
}

QWidget* TAutomationConsole::ResolveWidget(const QString& path, QString& error) const {
  QObject* o = Resolve(path, error);
  if (!o) return nullptr;
  auto* w = qobject_cast<QWidget*>(o);
  if (!w) error = path + " is not a control";
  return w;
}

void TAutomationConsole::Execute(const QString& rawLine) {
  QString line = rawLine.trimmed();
  if (line.isEmpty() || line.startsWith('#')) return;
  if (echo_) Emit("> " + line);
  QStringList w;
  QString error;
  if (!SplitCommandLine(line, w, error)) {
    Emit("error: " + error);
    return;
  }
  const QString cmd = w[0];
  auto need = [&](int n, const char* usage) {
    if (w.size() < n + 1) throw CommandError(QString("usage: %1").arg(usage));
  };
  auto object = [&](const QString& path) {
    QString why;
    QObject* o = Resolve(path, why);
    if (!o) throw CommandError(why);
    return o;
  };
  auto widget = [&](const QString& path) {
    QString why;
    QWidget* x = ResolveWidget(path, why);
    if (!x) throw CommandError(why);
    return x;
  };
  auto grid = [&](const QString& path) {
    auto* g = qobject_cast<TDBGridEh*>(widget(path));
    if (!g) throw CommandError(path + " is not a grid");
    return g;
  };
  auto realizeAndUpdate = [] {
    QApplication::processEvents();
    Application()->UpdateActions();
  };

  try {
    if (cmd == "tree") {
      QStringList out;
      if (w.size() > 1) {
        CollectTreeBelow(object(w[1]), out);
      } else {
        CollectTree(Application(), 0, out);
      }
      for (const QString& l : out) Emit(l);
    } else if (cmd == "get") {
      need(2, "get PATH PROP");
      QObject* o = object(w[1]);
      int i = o->metaObject()->indexOfProperty(w[2].toLatin1().constData());
      if (i < 0) throw CommandError("no property " + w[2]);
      Emit(QuoteValue(VariantText(o->metaObject()->property(i).read(o))));
    } else if (cmd == "set") {
      need(3, "set PATH PROP VALUE");
      QObject* o = object(w[1]);
      int i = o->metaObject()->indexOfProperty(w[2].toLatin1().constData());
      if (i < 0) throw CommandError("no property " + w[2]);
      QMetaProperty p = o->metaObject()->property(i);
      if (!p.isWritable()) throw CommandError("property " + w[2] + " is read-only");
      QVariant v(w[3]);
      if (p.typeId() == QMetaType::Bool) {
        QString b = w[3].toLower();
        if (b != "true" && b != "false" && b != "1" && b != "0") throw CommandError("not a Boolean: " + w[3]);
        v = (b == "true" || b == "1");
      } else if (p.typeId() == QMetaType::Int) {
        v = ParseInt(w[3], "value");
      }
      if (!p.write(o, v)) throw CommandError("cannot set " + w[2] + " to " + w[3]);
    } else if (cmd == "click") {
      need(1, "click PATH");
      QObject* o = object(w[1]);
      realizeAndUpdate();
      if (auto* item = qobject_cast<TMenuItem*>(o)) {
        if (!item->Enabled() || !item->Visible()) throw CommandError(w[1] + " is disabled");
        item->Click();
      } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        if (!b->isEnabled() || b->isHidden()) throw CommandError(w[1] + " is disabled");
        b->click();
      } else {
        throw CommandError(w[1] + " cannot be clicked");
      }
    } else if (cmd == "execute") {
      need(1, "execute PATH");
      auto* a = qobject_cast<TAction*>(object(w[1]));
      if (!a) throw CommandError(w[1] + " is not an action");
      if (!a->Execute()) throw CommandError(w[1] + " did not run (disabled or no handler)");
    } else if (cmd == "update") {
      realizeAndUpdate();
    } else if (cmd == "actions") {
      need(1, "actions PATH");
      QStringList out;
      CollectActions(object(w[1]), out);
      for (const QString& l : out) Emit(l);
    } else if (cmd == "menu" || cmd == "menu-click") {
      need(cmd == "menu" ? 1 : 2, cmd == "menu" ? "menu PATH" : "menu-click PATH CAPTIONS");
      QWidget* x = widget(w[1]);
      auto* control = dynamic_cast<TControl*>(x);
      TPopupMenu* menu = control ? control->PopupMenu() : nullptr;
      if (!menu) throw CommandError(w[1] + " has no pop-up menu");
      PopupOver(menu, x);
      if (cmd == "menu") {
        QStringList out;
        ListMenu(menu->Items(), "", out);
        for (const QString& l : out) Emit(l);
      } else {
        TMenuItem* item = menu->Items();
        for (const QString& part : w[2].split('|')) {
          item = item ? item->Find(part) : nullptr;
          if (!item) throw CommandError("no menu item " + w[2]);
        }
        if (!item->Enabled() || !item->Visible()) throw CommandError("menu item " + w[2] + " is disabled");
        item->Click();
      }
    } else if (cmd == "grid") {
      need(1, "grid PATH");
      TDBGridEh* g = grid(w[1]);
      QList<int> cols;
      QStringList titles;
      for (int i = 0; i < g->Columns()->Count(); ++i)
        if (g->Columns()->Items(i)->Visible()) {
          cols << i;
          titles << g->Columns()->Items(i)->Title()->Caption();
        }
      Emit(titles.join('\t'));
      TDataSet* ds = g->DataSource() ? g->DataSource()->DataSet() : nullptr;
      int rows = ds && ds->Active() ? ds->RecordCount() : 0;
      for (int r = 1; r <= rows; ++r) {
        QStringList cells;
        for (int c : cols) cells << g->CellText(c, r);
        Emit(cells.join('\t'));
      }
    } else if (cmd == "grid-cell") {
      need(3, "grid-cell PATH ROW COL");
      CellLook look = LookOfCell(grid(w[1]), ParseInt(w[2], "row"), ParseInt(w[3], "column"));
      Emit(QuoteValue(look.text) + " " + HexColor(look.background) + " " + HexColor(look.font) + " " +
           Bool(look.bold) + " " + look.check);
    } else if (cmd == "grid-click" || cmd == "grid-dblclick") {
      need(3, "grid-click PATH ROW COL [left|right|middle] [MODS]");
      TDBGridEh* g = grid(w[1]);
      int row = ParseInt(w[2], "row"), col = ParseInt(w[3], "column");
      Qt::MouseButton b = Qt::LeftButton;
      Qt::KeyboardModifiers mods;
      if (cmd == "grid-click") {
        if (w.size() > 4) b = ParseButton(w[4]);
        if (w.size() > 5) mods = ParseMods(w[5]);
      }
      QApplication::processEvents();
      // A person scrolls a row into view before clicking it.
      if (row > 0 && g->model() && row <= g->model()->rowCount()) {
        static_cast<QAbstractItemView*>(g)->scrollTo(g->model()->index(row - 1, std::max(col, 0)));
        QApplication::processEvents();
      }
      QRect r = g->CellRect(col + g->IndicatorOffset(), row);
      if (r.isEmpty() || !g->rect().contains(r.center()))
        throw CommandError(QString("cell %1,%2 is not on screen").arg(row).arg(col));
      QPoint gp = r.center();
      QWidget* target = g->childAt(gp);
      if (!target) target = g;
      // Handlers that ask where the mouse is (the double click) find it on the cell.
      QCursor::setPos(g->mapToGlobal(gp));
      Press(target, target->mapFrom(g, gp), b, mods, cmd == "grid-dblclick");
      QApplication::processEvents();
    } else if (cmd == "grid-key" || cmd == "key") {
      need(2, "key PATH KEY [MODS]");
      QWidget* x = widget(w[1]);
      if (cmd == "grid-key" && !qobject_cast<TDBGridEh*>(x)) throw CommandError(w[1] + " is not a grid");
      Qt::KeyboardModifiers mods = w.size() > 3 ? ParseMods(w[3]) : Qt::KeyboardModifiers();
      Qt::Key key = ParseKey(w[2]);
      QString text;
      if (!(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        if (key == Qt::Key_Return) text = "\r";
        else if (key == Qt::Key_Escape) text = QString(QChar(27));
        else if (key == Qt::Key_Backspace) text = QString(QChar(8));
        else if (key == Qt::Key_Tab) text = "\t";
        else if (key == Qt::Key_Space) text = " ";
        else if (w[2].size() == 1) text = (mods & Qt::ShiftModifier) ? w[2].toUpper() : w[2].toLower();
      }
      QWidget* target = cmd == "grid-key" ? x : KeyTarget(x);
      target->setFocus();
      SendKey(target, key, mods, text);
      QApplication::processEvents();
    } else if (cmd == "type") {
      need(2, "type PATH TEXT");
      QWidget* target = KeyTarget(widget(w[1]));
      target->setFocus();
      for (QChar ch : w[2]) SendKey(target, Qt::Key(0), Qt::NoModifier, QString(ch));
      QApplication::processEvents();
    } else if (cmd == "select") {
      need(2, "select PATH VALUE");
      QObject* o = object(w[1]);
      if (auto* book = qobject_cast<TqvComboBook*>(o)) {
        book->SetComboValue(w[2]);
      } else if (o->metaObject()->indexOfProperty("CurrentValue") >= 0) {
        o->setProperty("CurrentValue", w[2]);
      } else {
        throw CommandError(w[1] + " is not a value combo box");
      }
      QApplication::processEvents();
    } else if (cmd == "tree-select") {
      need(2, "tree-select PATH CAPTION");
      auto* tv = qobject_cast<TTreeView*>(widget(w[1]));
      if (!tv) throw CommandError(w[1] + " is not a tree view");
      TTreeNode* node = nullptr;
      for (TTreeNode* n : tv->Items()->AllNodes())
        if (n->Text() == w[2]) {
          node = n;
          break;
        }
      if (!node) throw CommandError("no tree node " + w[2]);
      QRect r = tv->visualItemRect(node->Item());
      if (r.isEmpty()) {
        tv->SetSelected(node);
      } else {
        Press(tv->viewport(), r.center(), Qt::LeftButton, Qt::NoModifier);
      }
      QApplication::processEvents();
    } else if (cmd == "answer") {
      need(1, "answer BUTTON...");
      for (int i = 1; i < w.size(); ++i) {
        int b = ParseInt(w[i], "button");
        if (b != 1 && b != 2 && b != 6 && b != 7) throw CommandError("a button is 1, 2, 6 or 7: " + w[i]);
        answers_ << b;
      }
    } else if (cmd == "save-as") {
      need(1, "save-as FILE");
      saveAs_ << w[1];
    } else if (cmd == "message") {
      need(4, "message PATH MSG WPARAM LPARAM");
      QWidget* x = widget(w[1]);
      intptr_t r = SendMessage(x, unsigned(ParseInt(w[2], "message")), ParseInt(w[3], "WParam"), ParseInt(w[4], "LParam"));
      Emit(QString::number(qlonglong(r)));
    } else if (cmd == "call") {
      need(2, "call METHOD PARAMS");
      Variant result;
      std::string err;
      int r = BussinessMethod(w[1].toStdString(), w[2].toStdString(), result, err);
      Emit(QString::number(r));
      Emit(QuoteValue(QString::fromStdString(err)));
      Emit(QuoteValue(r >= 0 ? QString::fromStdString(result.ToString()) : QString()));
    } else if (cmd == "screenshot") {
      need(2, "screenshot PATH FILE");
      QWidget* x = widget(w[1]);
      QApplication::processEvents();
      if (!x->grab().save(w[2], "PNG")) throw CommandError("cannot write " + w[2]);
    } else if (cmd == "quit") {
      Emit("ok");
      quitting_ = true;
      for (TForm* f : modals_)
        if (f) f->SetModalResult(mrCancel);
      quit_();
      return;
    } else {
      throw CommandError("unknown command " + cmd);
    }
    Emit("ok");
  } catch (const CommandError& e) {
    Emit(QString("error: ") + QString::fromStdString(e.what()));
  } catch (const std::exception& e) {
    // What the program raised reaches the operator as the host would report it.
    Emit("event exception " + QuoteValue(QString::fromStdString(e.what())));
    Emit("ok");
  }
}
