#include "controls/qvComboBoxValueEn.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>

#include "platform/ui/Application.h"

namespace {

// Sets a flag for the lifetime of the guard, also when an exception passes.
struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
};

// Runs the handling of a user's event; an exception goes to the application's reporter here
// rather than unwinding through Qt's event delivery.
template <class F>
bool Reported(F f) {
  try {
    return f();
  } catch (...) {
    if (!Application()) throw;
    Application()->HandleException(std::current_exception());
    return true;
  }
}

std::string Utf8(const QString& s) { return s.toStdString(); }
QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }

// Qt selects the first item when items arrive in an empty combo; the platform's combo does not,
// so the selection and the edit text are put back.
class KeepSelection {
 public:
  explicit KeepSelection(TCustomComboBox* c) : c_(c), empty_(c->count() == 0), index_(c->ItemIndex()), text_(c->Text()) {}
  ~KeepSelection() {
    if (!empty_ || c_->ItemIndex() == index_) return;
    c_->SetItemIndex(index_);
    if (c_->isEditable()) c_->setEditText(text_);
  }

 private:
  TCustomComboBox* c_;
  bool empty_;
  int index_;
  QString text_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TqvComboBoxValueW

TqvComboBoxValueW::TqvComboBoxValueW(QWidget* parent) : TCustomComboBox(parent), FValues(std::make_unique<TStringList>()) {
  FValues->OnChange = [this](TStringList&) { ValuesChange(); };
  SetDropDownCount(16);
  FDropDownAutoWidth = false;
}

TqvComboBoxValueW::~TqvComboBoxValueW() {
  FValues->OnChange = nullptr;
}

// Copies the entries; the list object stays the same.
void TqvComboBoxValueW::SetValues(const TStringList& values) {
  if (&values != FValues.get()) FValues->Assign(values);
}

QStringList TqvComboBoxValueW::ValuesList() const {
  QStringList l;
  for (const std::string& s : FValues->Items()) l << FromUtf8(s);
  return l;
}

void TqvComboBoxValueW::SetValuesList(const QStringList& values) {
  TStringList l;
  for (const QString& s : values) l.Add(Utf8(s));
  FValues->Assign(l);
}

// The edit styles tell the edit field too, so it refuses typing and pasting.
void TqvComboBoxValueW::SetReadOnly(bool readOnly) {
  if (FReadOnly == readOnly) return;
  FReadOnly = readOnly;
  if ((Style() == csDropDown || Style() == csSimple) && EditField()) TControl::Perform(EM_SETREADONLY, readOnly ? 1 : 0);
  update();
}

void TqvComboBoxValueW::Clear() {
  TCustomComboBox::Clear();
  FValues->Clear();
}

// Loads the items that match the filter; subclasses fill the list on demand.
bool TqvComboBoxValueW::LoadItems(const QString&) { return true; }

// The value entry, or the item's own text when the entry is missing or empty.
QString TqvComboBoxValueW::GetItemValue(int index) const {
  if (index >= 0 && index < FValues->Count() && !(*FValues)[index].empty()) return FromUtf8((*FValues)[index]);
  if (index >= 0 && index < Items()->Count()) return Items()->Strings(index);
  return QString();
}

// The value entry of the item that the control shows; an empty entry stays empty here.
QString TqvComboBoxValueW::GetValue() const {
  int index = -1;
  if (Style() == csDropDown || Style() == csSimple) {
    const QString text = Text();
    if (text.isEmpty()) {
      index = -1;
    } else if (ItemIndex() >= 0 && Items()->Strings(ItemIndex()) == text) {
      index = ItemIndex();
    } else {
      index = Items()->IndexOf(text);
    }
  } else {
    index = ItemIndex();
  }
  if (index < 0 || index >= FValues->Count()) return QString();
  return FromUtf8((*FValues)[index]);
}

// Keeps the current item when it carries the value, else selects the first item that does.
void TqvComboBoxValueW::SetValue(const QString& value) {
  FlagGuard guard(FSettingValue);
  int idx = ItemIndex();
  if (!(idx >= 0 && GetItemValue(idx) == value)) {
    idx = -1;
    for (int i = 0; i < Items()->Count(); ++i)
      if (GetItemValue(i) == value) {
        idx = i;
        break;
      }
  }
  if (idx != ItemIndex()) {
    SetItemIndex(idx);
    if (OnChange) OnChange(this);
  }
}

void TqvComboBoxValueW::Change() {
  if (FSettingValue || FUpdatingValues) return;
  TCustomComboBox::Change();
  if (ItemIndex() >= 0) SetValue(GetItemValue(ItemIndex()));
}

void TqvComboBoxValueW::Click() {
  if (!FSettingValue) TCustomComboBox::Click();
  if (ItemIndex() >= 0) SetValue(GetItemValue(ItemIndex()));
}

// After the value list changed, the item that carries the current value is selected again.
void TqvComboBoxValueW::ValuesChange() {
  if (FUpdatingValues) return;
  FlagGuard guard(FUpdatingValues);
  SetValue(GetValue());
}

void TqvComboBoxValueW::DropDown() {
  if (FLoadPending && Items()->Count() == 0) {
    LoadItems(QString());
    FLoadPending = false;
  }
  TCustomComboBox::DropDown();
  if (FDropDownAutoWidth) {
    int w = Width();
    const QFontMetrics fm(font());
    for (int i = 0; i < Items()->Count(); ++i) w = std::max(w, fm.horizontalAdvance(Items()->Strings(i)) + 10);
    TControl::Perform(CB_SETDROPPEDWIDTH, w);
  }
}

// Read-only: the list cannot be opened with the mouse, and no key reaches the combo itself. Alt
// with a key is treated as on the edit field, so Alt+Down cannot open the list of a list style.
void TqvComboBoxValueW::WndProc(TMessage& m) {
  if (FReadOnly) {
    switch (m.Msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_KEYDOWN:
        return;
      case WM_SYSKEYDOWN:
        if (m.WParam != VK_F4) return;
        break;
      default:
        break;
    }
  }
  TCustomComboBox::WndProc(m);
}

// Read-only, edit field and list: no typing (Ctrl+C still copies), no moving through the list,
// and Alt with a key does nothing except Alt+F4, which still closes the window.
void TqvComboBoxValueW::ComboWndProc(TMessage& m, QWidget* child) {
  if (FReadOnly) {
    switch (m.Msg) {
      case WM_CHAR:
        if (m.WParam != 3) return;
        break;
      case WM_KEYDOWN:
        switch (m.WParam) {
          case VK_PRIOR:
          case VK_NEXT:
          case VK_UP:
          case VK_DOWN:
          case VK_F4:
            return;
          default:
            break;
        }
        break;
      case WM_SYSKEYDOWN:
        if (m.WParam != VK_F4) return;
        break;
      default:
        break;
    }
  }
  TCustomComboBox::ComboWndProc(m, child);
}

// The wheel moves the selection as Up and Down do, so read-only discards it as it discards them.
void TqvComboBoxValueW::wheelEvent(QWheelEvent* e) {
  if (FReadOnly) {
    e->ignore();
    return;
  }
  TCustomComboBox::wheelEvent(e);
}

bool TqvComboBoxValueW::eventFilter(QObject* o, QEvent* e) {
  return Reported([&] { return FilterEvent(o, e); });
}

// Keys without a virtual-key code (punctuation, letters of other scripts) carry only a character:
// it goes the way of a character message, read-only rules included.
bool TqvComboBoxValueW::FilterEvent(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress && (o == this || (o && o == lineEdit()))) {
    auto* k = static_cast<QKeyEvent*>(e);
    const QString text = k->text();
    if (QtKeyToVK(k->key()) == 0 && !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127 &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      if (FReadOnly) return true;
      QChar c = text.at(0);
      KeyPress(c);
      if (!c.isNull()) o->event(e);
      return true;
    }
  }
  return TCustomComboBox::eventFilter(o, e);
}

// ---------------------------------------------------------------------------------------------
// TqvComboBoxValueEn

TqvComboBoxValueEn::TqvComboBoxValueEn(QWidget* parent) : TqvComboBoxValueW(parent), FDataSet(std::make_unique<TADODataSet>()) {
  FConnecttDBQuery = true;
  FViewRecordCount = 100;
  SetText(QString());
  OnDBQuery.Clear();
  // Typing is this control's own business, not Qt's completer's.
  SetAutoComplete(false);
  // While the list is open the keys go to it; the typing keys are passed on to the edit field.
  view()->installEventFilter(this);
  view()->setAttribute(Qt::WA_InputMethodEnabled);
}

TqvComboBoxValueEn::~TqvComboBoxValueEn() {
  view()->removeEventFilter(this);
}

// The recordset of local mode; the control filters its own clone, so the owner's cursor and
// filter stay as they are.
void TqvComboBoxValueEn::SetSourceRecordset(RecordsetPtr rs) {
  FSourceRecordset = rs;
  FPinyin.reset();
  FDataSet->SetFiltered(false);
  FDataSet->SetFilter(std::string());
  FDataSet->SetRecordset(rs ? rs->Clone(true) : nullptr);
}

std::string TqvComboBoxValueEn::ListFilter(const QStringList& listFields, const QString& text) {
  if (text.isEmpty()) return std::string();
  // Typed text is matched as it stands: quotes doubled, wildcards bracketed.
  std::string quoted;
  for (char c : Utf8(text)) {
    if (c == '%' || c == '*') quoted += std::string("[") + c + "]";
    else quoted += c;
    if (c == '\'') quoted += '\'';
  }
  std::string expr;
  for (const QString& field : listFields) {
    if (field.isEmpty()) continue;
    std::string cond = "(" + Utf8(field) + " like '%" + quoted + "%')";
    expr += expr.empty() ? cond : " or " + cond;
  }
  return expr;
}

// The record's list fields joined by single blanks.
QString TqvComboBoxValueEn::DisplayText() const {
  QString text;
  for (const QString& name : FListFields) {
    if (name.isEmpty()) continue;
    const QString v = FromUtf8(FDataSet->FieldByName(Utf8(name))->AsString());
    text = text.isEmpty() ? v : text + ' ' + v;
  }
  return text;
}

// Database mode filters nothing: a filter left from local mode goes.
void TqvComboBoxValueEn::SetConnecttDBQuery(bool on) {
  FConnecttDBQuery = on;
  if (on) FDataSet->SetFiltered(false);
}

void TqvComboBoxValueEn::Query(const QString& text, int mode) {
  if (!FConnecttDBQuery || !OnDBQuery) return;
  RecordsetPtr rs;
  OnDBQuery(text, mode, rs);
  FDataSet->SetRecordset(rs);
}

// Local mode filters the handed-over records by the text; database mode shows what the last query
// returned. Always true.
bool TqvComboBoxValueEn::LoadItems(const QString& filter) {
  FExtraItems.clear();
  FPinyinValues.clear();
  if (!FConnecttDBQuery) {
    const std::string expr = ListFilter(FListFields, filter);
    FDataSet->SetFiltered(false);
    FDataSet->SetFilter(expr);
    FDataSet->SetFiltered(true);
    if (FSourceRecordset && TPinyinIndex::IsQuery(filter)) AddPinyinMatches(filter);
  }
  FillItems();
  return true;
}

// Typed Latin letters also find records by the pinyin of their list fields ("hx" finds 华夏);
// those the filter did not find follow its matches, up to ViewRecordCount items in all.
void TqvComboBoxValueEn::AddPinyinMatches(const QString& text) {
  const RecordsetPtr shown = FDataSet->Recordset();
  if (!shown) return;
  long room = std::max(1, FViewRecordCount) - shown->RecordCount();
  if (room <= 0) return;
  // Made once per list: anew for another source, or when records came or went.
  if (!FPinyin || FPinyin->count != FPinyin->rows->RecordCount()) {
    auto p = std::make_unique<PinyinRows>();
    p->rows = FSourceRecordset->Clone(true);
    std::vector<int> list;
    for (const QString& name : FListFields)
      if (!name.isEmpty()) list.push_back(p->rows->FieldIndex(Utf8(name)));
    const int key = p->rows->FieldIndex(Utf8(FKeyField));
    if (key < 0 || std::count(list.begin(), list.end(), -1) > 0) return;
    // The same texts as the items show: through the dataset's fields.
    TADODataSet walk;
    walk.SetRecordset(p->rows);
    const long n = p->rows->RecordCount();
    p->index.Reserve(int(n));
    p->bookmarks.reserve(size_t(n));
    p->keys.reserve(size_t(n));
    std::vector<TField*> fields;
    for (const QString& name : FListFields)
      if (!name.isEmpty()) fields.push_back(walk.FieldByName(Utf8(name)));
    TField* keyField = walk.FieldByName(Utf8(FKeyField));
    for (walk.First(); !walk.Eof(); walk.Next()) {
      QString t;
      for (TField* f : fields) {
        const QString v = FromUtf8(f->AsString());
        t = t.isEmpty() ? v : t + ' ' + v;
      }
      p->index.Add(t);
      p->texts << t;
      p->keys.push_back(keyField->AsString());
      p->bookmarks.push_back(p->rows->GetBookmark());
    }
    p->count = n;
    FPinyin = std::move(p);
  }
  const std::string folded = TPinyinIndex::Fold(text);
  for (int i = 0; i < FPinyin->index.Count() && room > 0; ++i) {
    if (!FPinyin->index.Matches(i, folded) || shown->IsVisibleRow(FPinyin->bookmarks[size_t(i)])) continue;
    FExtraItems.emplace_back(FPinyin->keys[size_t(i)], FPinyin->texts[i]);
    FPinyinValues << FromUtf8(FPinyin->keys[size_t(i)]);
    --room;
  }
}

void TqvComboBoxValueEn::ShowNoMatch(bool on) {
  if (!on) {
    if (FNoMatch) FNoMatch->hide();
    return;
  }
  if (!FNoMatch) {
    FNoMatch = new QLabel(QStringLiteral("无匹配"), this, Qt::ToolTip);
    FNoMatch->setMargin(3);
  }
  FNoMatch->adjustSize();
  FNoMatch->move(mapToGlobal(QPoint(0, height())));
  FNoMatch->show();
}

// Rebuilds the items from the records: at most ViewRecordCount of them, at least one when there
// are records. Ending the value list's update re-selects by the current value.
void TqvComboBoxValueEn::FillItems() {
  FUpdatingValues = true;
  Items()->BeginUpdate();
  Values()->BeginUpdate();
  // The update ends in this order also when an exception passes.
  auto end = [this] {
    FUpdatingValues = false;
    Items()->EndUpdate();
    Values()->EndUpdate();
  };
  try {
    Items()->Clear();
    Values()->Clear();
    SetItemIndex(-1);
    QStringList texts;
    if (!FDataSet->IsEmpty()) {
      TField* key = FDataSet->FieldByName(Utf8(FKeyField));
      FDataSet->First();
      for (int pos = 0; !FDataSet->Eof(); ++pos) {
        Values()->Add(key->AsString());
        texts << DisplayText();
        if (pos >= FViewRecordCount - 1) break;
        FDataSet->Next();
      }
    }
    for (const auto& [key, text] : FExtraItems) {
      Values()->Add(key);
      texts << text;
    }
    if (!texts.isEmpty()) {
      KeepSelection keep(this);
      addItems(texts);
    }
  } catch (...) {
    end();
    throw;
  }
  end();
}

void TqvComboBoxValueEn::SetValue(const QString& value) {
  if (value.isEmpty() || FSettingValue) return;
  if (!FConnecttDBQuery && (!FSourceRecordset || (FDataSet->IsEmpty() && !FPinyinValues.contains(value)))) return;
  FlagGuard guard(FUpdatingValues);
  Query(value, 1);
  SelectValue(value);
}

// Selects the record with that key, adding it at the top when it is not among the items.
void TqvComboBoxValueEn::SelectValue(const QString& value) {
  // An item found by its pinyin is outside the filter: it is chosen as it stands.
  if (FPinyinValues.contains(value) && (FDataSet->IsEmpty() || !FDataSet->Locate(Utf8(FKeyField), Variant(Utf8(value))))) {
    TqvComboBoxValueW::SetValue(value);
    return;
  }
  // No records (none returned yet, or a closed dataset): no record matches.
  if (FDataSet->IsEmpty()) return;
  if (!FDataSet->Locate(Utf8(FKeyField), Variant(Utf8(value)))) return;
  if (Values()->IndexOf(Utf8(value)) < 0) {
    Values()->Insert(0, FDataSet->FieldByName(Utf8(FKeyField))->AsString());
    KeepSelection keep(this);
    Items()->Insert(0, DisplayText());
  }
  TqvComboBoxValueW::SetValue(value);
}

bool TqvComboBoxValueEn::ListOpen() const { return DroppedDown() && view()->isVisible(); }

// A hidden control (text set by code) opens no list.
void TqvComboBoxValueEn::OpenList() {
  if (isVisible()) showPopup();
}

// After a keystroke: query (database mode), filter, open the list with the first match
// highlighted, and give the edit field back the typed text and caret.
void TqvComboBoxValueEn::SearchStep(const QString& text, int caret) {
  Query(text, 0);
  LoadItems(text);
  OpenList();
  if (ListOpen()) showPopup();  // again, now that the list knows its items: it sizes itself
  FLoadPending = true;
  if (!text.isEmpty() && Items()->Count() > 0) {
    SetItemIndex(0);
    if (ListOpen()) view()->setCurrentIndex(model()->index(0, modelColumn(), rootModelIndex()));
  }
  SetText(text);
  SetSelStart(caret);
  ShowNoMatch(!text.isEmpty() && Items()->Count() == 0 && isVisible());
}

// Inserts whole characters in place of the selection (at the caret when there is none).
void TqvComboBoxValueEn::InsertText(const QString& chars) {
  if (AutoDropDown() && !DroppedDown()) SetDroppedDown(true);
  const QString text = Text();
  const int start = SelStart(), length = SelLength();
  const QString newText = text.left(start) + chars + text.mid(start + length);
  SetText(newText);
  SearchStep(newText, start + int(chars.size()));
}

// Typing in the edit style is handled here entirely: no OnKeyPress, no completion.
void TqvComboBoxValueEn::KeyPress(QChar& key) {
  if (Style() != csDropDown) {
    TqvComboBoxValueW::KeyPress(key);
    return;
  }
  const int code = key.unicode();
  const int caret = SelStart();
  if ((code >= 1 && code <= 7) || (code >= 10 && code <= 29) || code == 127) return;
  if (code == 9) {
    if (AutoDropDown() && DroppedDown()) SetDroppedDown(false);
    return;
  }
  if (code == 8) {
    key = QChar();
    const QString text = Text();
    QString newText = text;
    int start = caret;
    if (SelLength() > 0) {
      newText.remove(SelStart(), SelLength());
      start = SelStart();
    } else if (!text.isEmpty() && caret > 0) {
      // A whole character: both halves of a surrogate pair.
      int n = caret >= 2 && text.at(caret - 1).isLowSurrogate() && text.at(caret - 2).isHighSurrogate() ? 2 : 1;
      start = caret - n;
      newText.remove(start, n);
    }
    if (!text.isEmpty()) SetItemIndex(-1);
    SetText(newText);
    SetSelStart(start);
    Change();
    SearchStep(newText, start);
    return;
  }
  // Quotes are never typed into the text; the keystroke leaves the text as it was.
  if (code == 34 || code == 39) {
    key = QChar();
    return;
  }
  // The key event may hold more than one unit (the second half of a character, or several
  // characters at once): all of it goes in.
  QString chars = FKeyText.startsWith(key) ? FKeyText : QString(key);
  chars.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
  key = QChar();
  if (!chars.isEmpty()) InsertText(chars);
}

void TqvComboBoxValueEn::KeyDown(int& key, TShiftState shift) {
  TqvComboBoxValueW::KeyDown(key, shift);
  if (key != VK_RETURN || !ListOpen() || Items()->Count() == 0) return;
  const QModelIndex hi = view()->currentIndex();
  const int row = hi.isValid() ? hi.row() : ItemIndex();
  if (row < 0 || row >= Items()->Count()) return;
  const QString itemText = Items()->Strings(row);
  if (itemText == Text()) return;
  SetText(itemText);
  SetValue(row < Values()->Count() ? FromUtf8((*Values())[row]) : QString());
  Change();
}

// After a paste or a cut the items follow the new text; only a paste queries the database.
void TqvComboBoxValueEn::ComboWndProc(TMessage& m, QWidget* child) {
  TqvComboBoxValueW::ComboWndProc(m, child);
  if (ReadOnly() || Style() != csDropDown || (m.Msg != WM_PASTE && m.Msg != WM_CUT)) return;
  const QString text = Text();
  const int start = SelStart(), length = SelLength();
  if (m.Msg == WM_PASTE) Query(text, 0);
  LoadItems(text);
  OpenList();
  FLoadPending = true;
  if (!text.isEmpty() && Items()->Count() > 0) SetItemIndex(0);
  SetText(text);
  ShowNoMatch(!text.isEmpty() && Items()->Count() == 0 && isVisible());
  if (start > 0) {
    SetSelStart(start);
    SetSelLength(length);
  }
}

// Text committed by an input method takes the way of typed characters; the composition still
// shows in the edit field.
void TqvComboBoxValueEn::CommitInput(QInputMethodEvent* e) {
  const QString chars = QString(e->commitString()).remove(QLatin1Char('"')).remove(QLatin1Char('\''));
  if (!chars.isEmpty()) InsertText(chars);
  QInputMethodEvent rest(e->preeditString(), e->attributes());
  QCoreApplication::sendEvent(lineEdit(), &rest);
}

// Keys that reach the open list: moving through it and Enter, Escape and F4 stay with the list;
// everything else is typing and goes to the combo as if the edit field had kept the focus.
bool TqvComboBoxValueEn::ViewKey(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_F4:
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (e->type() == QEvent::ShortcutOverride || !FEnterDone) {
        int key = VK_RETURN;
        KeyDown(key, ShiftStateOf(e->modifiers()));
      }
      FEnterDone = e->type() == QEvent::ShortcutOverride;
      return false;
    default:
      break;
  }
  if (e->type() != QEvent::KeyPress) return false;
  QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
  QCoreApplication::sendEvent(this, &copy);
  return true;
}

bool TqvComboBoxValueEn::FilterEvent(QObject* o, QEvent* e) {
  if ((o == this || (o && o == lineEdit())) && (e->type() == QEvent::FocusOut || e->type() == QEvent::Hide)) ShowNoMatch(false);
  const bool typing = Style() == csDropDown && !ReadOnly() && lineEdit();
  if (o == view()) {
    if (typing && ListOpen() && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride))
      return ViewKey(static_cast<QKeyEvent*>(e));
    if (typing && e->type() == QEvent::InputMethod) {
      auto* im = static_cast<QInputMethodEvent*>(e);
      if (im->commitString().isEmpty()) QCoreApplication::sendEvent(lineEdit(), e);
      else CommitInput(im);
      return true;
    }
    if (typing && e->type() == QEvent::InputMethodQuery) {
      QCoreApplication::sendEvent(lineEdit(), e);
      return true;
    }
    return TqvComboBoxValueW::FilterEvent(o, e);
  }
  if ((o == this || o == lineEdit()) && typing && e->type() == QEvent::InputMethod &&
      !static_cast<QInputMethodEvent*>(e)->commitString().isEmpty()) {
    CommitInput(static_cast<QInputMethodEvent*>(e));
    return true;
  }
  if (e->type() != QEvent::KeyPress) return TqvComboBoxValueW::FilterEvent(o, e);
  const QString before = FKeyText;
  FKeyText = static_cast<QKeyEvent*>(e)->text();
  struct Restore {
    QString& s;
    QString v;
    ~Restore() { s = v; }
  } restore{FKeyText, before};
  return TqvComboBoxValueW::FilterEvent(o, e);
}
