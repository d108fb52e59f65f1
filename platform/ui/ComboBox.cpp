/*
 * Drives a Qt combo box through Windows-style messages. The event filter on the combo and its edit
 * field turns key and mouse events into TMessage values and hands them to Deliver, which puts the
 * default action on pending_ and calls ComboWndProc or WndProc. If the message gets as far as
 * DefaultHandler, the action runs, often replaying the Qt event through Perform; if a subclass
 * keeps it, the event has no effect. TComboItems works straight on the combo's items, and dropped_
 * pairs each DropDown with one CloseUp.
 */
#include "platform/ui/ComboBox.h"

#include <memory>

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include "platform/ui/FocusFrame.h"

int TComboItems::Count() const { return combo_->count(); }
QString TComboItems::Strings(int i) const { return combo_->itemText(i); }
void TComboItems::SetStrings(int i, const QString& s) { combo_->setItemText(i, s); }

int TComboItems::Add(const QString& s) {
  int at = combo_->sorted_ ? combo_->SortedPosition(s) : combo_->count();
  Insert(at, s);
  return at;
}

// Qt selects the first item added to an empty combo; the forms expect no selection.
void TComboItems::Insert(int i, const QString& s) {
  bool none = combo_->currentIndex() < 0;
  QString text = combo_->isEditable() ? combo_->currentText() : QString();
  combo_->insertItem(i, s);
  if (none && combo_->currentIndex() >= 0) {
    // Dropping the selection also empties the edit field, so the text saved above is put back.
    combo_->setCurrentIndex(-1);
    if (combo_->isEditable()) combo_->setEditText(text);
  }
}
void TComboItems::Delete(int i) { combo_->removeItem(i); }

// Clearing the items keeps an edit field's text, as the list and the edit are apart.
void TComboItems::Clear() {
  QString text = combo_->isEditable() ? combo_->currentText() : QString();
  combo_->QComboBox::clear();
  if (combo_->isEditable()) combo_->setEditText(text);
}

// Ignores case and gives the first match, or -1.
int TComboItems::IndexOf(const QString& s) const {
  for (int i = 0; i < combo_->count(); ++i)
    if (combo_->itemText(i).compare(s, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QStringList TComboItems::ToStringList() const {
  QStringList l;
  for (int i = 0; i < combo_->count(); ++i) l << combo_->itemText(i);
  return l;
}

// Goes through Add, so a sorted combo orders the texts itself.
void TComboItems::Assign(const QStringList& list) {
  Clear();
  for (const QString& s : list) Add(s);
}

// Calls nest: only the outermost pair switches painting, and a surplus EndUpdate is ignored.
void TComboItems::BeginUpdate() {
  if (updates_++ == 0) combo_->setUpdatesEnabled(false);
}

void TComboItems::EndUpdate() {
  if (updates_ > 0 && --updates_ == 0) combo_->setUpdatesEnabled(true);
}

TCustomComboBox::TCustomComboBox(QWidget* parent) : QComboBox(parent), TWinControl(this), items_(this) {
  resize(145, 21);
  setMaxVisibleItems(8);
  setInsertPolicy(QComboBox::NoInsert);
  SetColor(clWindow);
  installEventFilter(this);
  DrawFocusFrame(this);
  // Qt emits activated for the user's choice only, so setting the index by code runs neither
  // handler.
  connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
    Click();
    Change();
  });
  SetStyle(csDropDown);
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::SetStyle(TComboBoxStyle s) {
  style_ = s;
  bool edit = s == csDropDown || s == csSimple;
  // Turning editing on makes a new edit field, which is why HookEditField has to follow.
  if (edit != isEditable()) setEditable(edit);
  HookEditField();
}

// Runs again at each style change; without the disconnect a kept edit field would call Change
// twice per edit.
void TCustomComboBox::HookEditField() {
  if (QLineEdit* le = lineEdit()) {
    le->removeEventFilter(this);
    le->installEventFilter(this);
    // Zero means no limit was set; 32767 is QLineEdit's own default.
    le->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
    disconnect(le, &QLineEdit::textEdited, this, nullptr);
    connect(le, &QLineEdit::textEdited, this, [this] { Change(); });
    // Qt gives a new edit field a completer by itself.
    if (!autoComplete_) setCompleter(nullptr);
  }
}

QWidget* TCustomComboBox::EditField() const { return lineEdit(); }

void TCustomComboBox::SetItemIndex(int i) {
  // Any index outside the list counts as no selection.
  if (i < -1 || i >= count()) i = -1;
  setCurrentIndex(i);
  // Needed when the index was -1 already: setCurrentIndex then does nothing and typed text would
  // stay.
  if (i < 0 && isEditable()) setEditText(QString());
}

QString TCustomComboBox::Text() const { return currentText(); }

// The list styles choose the item with that text; the edit styles show it.
void TCustomComboBox::SetText(const QString& t) {
  if (isEditable()) {
    setEditText(t);
    return;
  }
  // Matches the whole text without regard to case; when nothing matches, the selection is cleared.
  setCurrentIndex(findText(t, Qt::MatchFixedString));
}

int TCustomComboBox::SelStart() const {
  QLineEdit* le = lineEdit();
  if (!le) return 0;
  // Without a selection the start is the cursor's position.
  return le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
}

void TCustomComboBox::SetSelStart(int s) {
  if (QLineEdit* le = lineEdit()) le->setCursorPosition(s);
}

int TCustomComboBox::SelLength() const {
  QLineEdit* le = lineEdit();
  return le ? int(le->selectedText().size()) : 0;
}

void TCustomComboBox::SetSelLength(int n) {
  // Extends from the present start, so set SelStart first: start 2 and length 3 select characters
  // 2 to 4. Setting the start afterwards drops the selection.
  if (QLineEdit* le = lineEdit()) le->setSelection(SelStart(), n);
}

QString TCustomComboBox::SelText() const {
  QLineEdit* le = lineEdit();
  return le ? le->selectedText() : QString();
}

void TCustomComboBox::SetDroppedDown(bool d) {
  if (d == dropped_) return;
  if (d) showPopup();
  else hidePopup();
}

void TCustomComboBox::SetItemHeight(int h) {
  itemHeight_ = h;
  view()->setStyleSheet(QStringLiteral("QAbstractItemView::item { min-height: %1px; }").arg(h));
}

void TCustomComboBox::SetMaxLength(int m) {
  maxLength_ = std::max(0, m);
  if (QLineEdit* le = lineEdit()) le->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TCustomComboBox::SetSorted(bool s) {
  if (sorted_ == s) return;
  sorted_ = s;
  if (!s) return;
  QString current = currentText();
  QStringList list = items_.ToStringList();
  // Stable, so texts that differ only in case keep their order.
  std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  QComboBox::clear();
  addItems(list);
  // The index may have changed with the sorting, so the item is found again by its text.
  setCurrentIndex(findText(current, Qt::MatchFixedString));
}

// Equal texts go after those already there: "b" into a, B, c gives 2.
int TCustomComboBox::SortedPosition(const QString& s) const {
  int i = 0;
  while (i < count() && itemText(i).compare(s, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

void TCustomComboBox::SetAutoComplete(bool a) {
  autoComplete_ = a;
  if (!a) setCompleter(nullptr);
  else if (isEditable() && !completer()) setCompleter(new QCompleter(model(), this));
}

void TCustomComboBox::SetDropDownWidth(int w) {
  dropDownWidth_ = w;
  view()->setMinimumWidth(std::max(0, w));
}

// Unlike TComboItems::Clear, this empties the edit field too.
void TCustomComboBox::Clear() {
  QComboBox::clear();
  if (isEditable()) setEditText(QString());
}

void TCustomComboBox::showPopup() {
  if (dropped_) {
    QComboBox::showPopup();
    return;
  }
  // Runs before the list appears, so a handler can still fill it.
  DropDown();
  dropped_ = true;
  QComboBox::showPopup();
}

void TCustomComboBox::hidePopup() {
  QComboBox::hidePopup();
  // A hide without a recorded drop-down runs no CloseUp.
  if (!dropped_) return;
  dropped_ = false;
  CloseUp();
}

// Records a drop-down without showing Qt's list; the dropped_ test keeps DropDown from running
// twice. NoteCloseUp is its counterpart.
void TCustomComboBox::NoteDropDown() {
  if (dropped_) return;
  DropDown();
  dropped_ = true;
}

void TCustomComboBox::NoteCloseUp() {
  if (!dropped_) return;
  dropped_ = false;
  CloseUp();
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Click() {
  if (OnClick) OnClick(this);
}

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::KeyDown(int& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TCustomComboBox::KeyPress(QChar& key) {
  if (OnKeyPress) OnKeyPress(this, key);
  // Only a character the handler let through opens the list; control codes below 32 do not.
  if (!key.isNull() && autoDropDown_ && !dropped_ && key.unicode() >= 32) showPopup();
}

void TCustomComboBox::WndProc(TMessage& m) { DefaultHandler(m); }

void TCustomComboBox::ComboWndProc(TMessage& m, QWidget*) { DefaultHandler(m); }

void TCustomComboBox::DefaultHandler(TMessage& m) {
  // Deliveries nest (a paste inside a key message), so the search starts at the innermost. Entries
  // are matched by the message's address: a copy finds no entry and nothing happens.
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
    if (it->msg == &m) {
      if (it->done) return;
      // Set before the call, so the same message coming back here does not run the action again.
      it->done = true;
      if (it->fn) it->fn(m);
      return;
    }
}

// Returns whether the message reached DefaultHandler. The message must outlive the call, as
// pending_ keeps its address.
bool TCustomComboBox::Deliver(TMessage& m, bool toChild, std::function<void(TMessage&)> fn) {
  pending_.push_back({&m, std::move(fn), false});
  // Removes the entry when a handler throws as well; otherwise pending_ would point to a message
  // that is gone.
  struct Pop {
    std::vector<Pending>& v;
    ~Pop() { v.pop_back(); }
  } pop{pending_};
  if (toChild && lineEdit()) ComboWndProc(m, lineEdit());
  else WndProc(m);
  return pending_.back().done;
}

// Runs Qt's own handling of an event the filter has taken, without passing the filters again.
void TCustomComboBox::Perform(QObject* target, QEvent* e) {
  bool was = performing_;
  performing_ = true;
  struct Reset {
    bool& b;
    bool v;
    ~Reset() { b = v; }
  } reset{performing_, was};
  // Calling event() directly skips the target's filters; performing_ lets through further events
  // sent while it runs.
  target->event(e);
}

namespace {
// The code for WM_CHAR, or 0 when the key sends none. Ctrl with a letter gives its place in the
// alphabet: Ctrl+V is 22, Ctrl+X is 24.
int CharCodeOf(const QKeyEvent* e) {
  if (e->modifiers() & Qt::AltModifier) return 0;
  int k = e->key();
  if (e->modifiers() & Qt::ControlModifier) {
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return k - Qt::Key_A + 1;
    return 0;
  }
  switch (k) {
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    default: break;
  }
  QString t = e->text();
  if (t.isEmpty() || t.at(0).unicode() < 32) return 0;
  return t.at(0).unicode();
}
}  // namespace

// Tab and Shift+Tab leave the combo in one press, whatever its subclass does with the messages.
bool TCustomComboBox::HandleKey(QObject* target, QKeyEvent* e) {
  const bool tab = (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) &&
                   !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  // A handler may delete the combo, so self is tested before any member is used again.
  QPointer<TCustomComboBox> self(this);
  const bool r = HandleKeyMessages(target, e);
  // If Qt's handling has already moved the focus away, no second step is made.
  if (tab && self && (hasFocus() || (lineEdit() && lineEdit()->hasFocus())))
    focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
  return r;
}

// One key press becomes a key message and, when it has a character code, a WM_CHAR after it. It
// returns true in either case, so Qt's handling comes only through Perform.
bool TCustomComboBox::HandleKeyMessages(QObject* target, QKeyEvent* e) {
  bool child = lineEdit() != nullptr;
  int vk = QtKeyToVK(e->key());
  TShiftState shift = ShiftStateOf(e->modifiers());
  int code = CharCodeOf(e);
  bool alt = e->modifiers() & Qt::AltModifier;
  bool swallowed = false;
  // A delivery of its own inside the key's, so a subclass can see or stop a paste or cut whichever
  // key caused it.
  auto clipboardMsg = [&](unsigned msg) {
    TMessage cm{msg, 0, 0, 0};
    Deliver(cm, true, [&](TMessage&) { Perform(target, e); });
  };
  TMessage kd{alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 0, 0};
  bool reached = Deliver(kd, child, [&](TMessage&) {
    int key = vk;
    KeyDown(key, shift);
    // Keys without a key code (punctuation, Chinese text) come in as 0: only a zeroed code swallows.
    if (key == 0 && vk != 0) {
      swallowed = true;
      return;
    }
    if (code) return;  // the character message does the rest
    // These two have no character code; Ctrl+V and Ctrl+X are handled in the character step.
    if (child && shift == TShiftState{ssShift} && vk == VK_INSERT) clipboardMsg(WM_PASTE);
    else if (child && shift == TShiftState{ssShift} && vk == VK_DELETE) clipboardMsg(WM_CUT);
    else Perform(target, e);
  });
  // No character follows when a subclass kept the key message or the handler zeroed the key.
  if (!reached || swallowed || !code) return true;
  TMessage ch{WM_CHAR, code, 0, 0};
  Deliver(ch, child, [&](TMessage& m) {
    QChar c(char16_t(m.WParam));
    KeyPress(c);
    if (c.isNull()) return;
    if (child && c.unicode() == 22) clipboardMsg(WM_PASTE);
    else if (child && c.unicode() == 24) clipboardMsg(WM_CUT);
    else if (c.unicode() == code || c.unicode() < 32) Perform(target, e);
    else {
      // The handler put another character in place, such as "A" for "a": a new event carries it,
      // with key 0 so that its text counts.
      QKeyEvent k(QEvent::KeyPress, 0, e->modifiers(), QString(c));
      Perform(target, &k);
    }
  });
  return true;
}

bool TCustomComboBox::eventFilter(QObject* o, QEvent* e) {
  // Events raised while Perform runs go straight to Qt, or they would become messages again.
  if (performing_ || (o != this && o != lineEdit())) return QComboBox::eventFilter(o, e);
  switch (e->type()) {
    case QEvent::KeyPress:
      return HandleKey(o, static_cast<QKeyEvent*>(e));
    case QEvent::ContextMenu:
      if (o != lineEdit()) return QComboBox::eventFilter(o, e);
      ShowEditMenu(static_cast<QContextMenuEvent*>(e));
      return true;
    case QEvent::MouseButtonRelease:
      // The middle button pastes the selection: the same message as Ctrl+V.
      if (o == lineEdit() && static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton) {
        TMessage m{WM_PASTE, 0, 0, 0};
        Deliver(m, true, [&](TMessage&) { Perform(o, e); });
        return true;
      }
      return QComboBox::eventFilter(o, e);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() != Qt::LeftButton) return false;
      TMessage m{e->type() == QEvent::MouseButtonPress ? WM_LBUTTONDOWN : WM_LBUTTONDBLCLK, 0, 0, 0};
      QPoint p = me->position().toPoint();
      // x in the low 16 bits, y above them: (10, 3) gives 3 * 65536 + 10 = 196618.
      m.LParam = (p.y() << 16) | (p.x() & 0xFFFF);
      Deliver(m, o != this, [&](TMessage&) { Perform(o, e); });
      return true;
    }
    default:
      return QComboBox::eventFilter(o, e);
  }
}

// The edit field's own menu, whose Paste and Cut go as the messages the keys send. They are known
// by their shortcut, which the menu shows whatever the language of its texts.
void TCustomComboBox::ShowEditMenu(QContextMenuEvent* e) {
  QLineEdit* le = lineEdit();
  std::unique_ptr<QMenu> menu(le->createStandardContextMenu());
  const QString paste = '\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
  const QString cut = '\t' + QKeySequence(QKeySequence::Cut).toString(QKeySequence::NativeText);
  for (QAction* a : menu->actions()) {
    const unsigned msg = a->text().endsWith(paste) ? WM_PASTE : a->text().endsWith(cut) ? WM_CUT : 0;
    if (!msg) continue;
    // Takes off Qt's own paste or cut, which would otherwise run besides the message.
    QObject::disconnect(a, &QAction::triggered, le, nullptr);
    connect(a, &QAction::triggered, this, [this, msg] {
      TMessage m{msg, 0, 0, 0};
      Dispatch(m);
    });
  }
  // The hook takes the place of showing the menu, which is deleted on return.
  if (EditMenuHook) EditMenuHook(menu.get());
  else menu->exec(e->globalPos());
}

// Messages sent by code: the edit field's clipboard and read-only messages, the list's state.
void TCustomComboBox::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PASTE:
    case WM_CUT:
    case WM_COPY:
      // Passes through ComboWndProc first, so a subclass can stop a paste sent by code too.
      Deliver(m, true, [this](TMessage& msg) {
        if (QLineEdit* le = lineEdit()) {
          if (msg.Msg == WM_PASTE) le->paste();
          else if (msg.Msg == WM_CUT) le->cut();
          else le->copy();
        }
      });
      break;
    // This and the two list messages below are carried out at once, without passing WndProc.
    case EM_SETREADONLY:
      if (QLineEdit* le = lineEdit()) le->setReadOnly(m.WParam != 0);
      m.Result = 1;
      break;
    case CB_SHOWDROPDOWN:
      SetDroppedDown(m.WParam != 0);
      m.Result = 1;
      break;
    case CB_SETDROPPEDWIDTH:
      SetDropDownWidth(int(m.WParam));
      m.Result = m.WParam;
      break;
    default:
      // TWinControl's handling is the default action here, run only if WndProc lets the message
      // through.
      Deliver(m, false, [this](TMessage& msg) { TWinControl::Dispatch(msg); });
  }
}
