#include "services/ui/qvComboBoxValue.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>

TqvComboBoxValue::TqvComboBoxValue(QWidget* parent) : TCustomComboBox(parent) { HookSearch(); }

void TqvComboBoxValue::AddItemValue(const QString& caption, const QString& value) {
  int at = Items()->Add(caption);
  // Inserted where the caption landed, not appended: if Add returns 1, the value goes to position
  // 1 too.
  values_.insert(std::min<int>(at, values_.size()), value);
}

void TqvComboBoxValue::AddItemValuesInPinyinOrder(const QStringList& captions, const QStringList& values) {
  for (int i : PinyinOrder(captions))
    if (i < values.size()) AddItemValue(captions[i], values[i]);
}

std::vector<int> TqvComboBoxValue::Matches(const QString& typed) const {
  const QStringList captions = Items()->ToStringList();
  if (captions != indexed_) {
    pinyin_.Clear();
    pinyin_.Reserve(int(captions.size()));
    for (const QString& c : captions) pinyin_.Add(c);
    indexed_ = captions;
  }
  const QString text = typed.trimmed();
  const std::string folded = TPinyinIndex::IsQuery(text) ? TPinyinIndex::Fold(text) : std::string();
  std::vector<int> out;
  for (int i = 0; i < int(captions.size()); ++i)
    if (PinyinOrSubstringMatch(pinyin_, i, captions[i], text, folded)) out.push_back(i);
  return out;
}

int TqvComboBoxValue::SearchedItem(const QString& text) const {
  if (text.trimmed().isEmpty()) return -1;
  if (int i = Items()->IndexOf(text); i >= 0) return i;
  const std::vector<int> found = Matches(text);
  return found.size() == 1 ? found.front() : -1;
}

QString TqvComboBoxValue::CurrentValue() const {
  int i = ItemIndex();
  if (Style() == csDropDown || Style() == csSimple) {
    QString t = Text();
    if (t.isEmpty()) i = -1;
    else if (i < 0 || Items()->Strings(i) != t) i = SearchedItem(t);
  }
  return i >= 0 && i < values_.size() ? values_[i] : QString();
}

// The matches list belongs to the edit field; choosing from it chooses that item (by position,
// so two people of one name stay apart).
void TqvComboBoxValue::HookSearch() {
  QLineEdit* le = lineEdit();
  if (!le || le == hooked_) return;
  if (!search_) {
    found_ = new QStandardItemModel(this);
    search_ = new QCompleter(found_, this);
    search_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    search_->setCaseSensitivity(Qt::CaseInsensitive);
    search_->setMaxVisibleItems(16);
    connect(search_, QOverload<const QModelIndex&>::of(&QCompleter::activated), this, [this](const QModelIndex& index) {
      const int item = index.isValid() ? index.data(Qt::UserRole).toInt() : -1;  // of the completion model
      if (item < 0 || item >= count()) return;
      SetItemIndex(item);
      Click();
      Change();
    });
  }
  hooked_ = le;
  if (le->completer() != search_) plain_ = le->completer();
  le->setCompleter(search_);  // the matches list replaces the prefix completion
  connect(le, &QLineEdit::textEdited, this, [this](const QString& text) { SearchTyped(text); });
  connect(le, &QLineEdit::editingFinished, this, [this] { CommitSearch(); });
}

void TqvComboBoxValue::SearchTyped(const QString& text) {
  if (readOnly_) return;
  const std::vector<int> found = text.trimmed().isEmpty() ? std::vector<int>{} : Matches(text);
  found_->clear();
  for (int i : found) {
    auto* row = new QStandardItem(itemText(i));
    row->setData(i, Qt::UserRole);
    found_->appendRow(row);
  }
  const bool exact = Items()->IndexOf(text) >= 0;  // a whole name typed: that person
  if (found.empty() || exact) {
    found_->clear();  // the field completes after this handler: with no rows the list stays shut
    search_->popup()->hide();
    return;
  }
  search_->setCompletionPrefix(QString());
  search_->complete();
  // The first match is current, as in the other searching fields: Enter takes it, Down the next.
  // After the field's own completion, which looks for a caption starting with the text and finds
  // none; quietly, or the field would take the match's text while the operator still types.
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        QAbstractItemView* list = search_->popup();
        if (!lineEdit() || lineEdit()->text() != text || !list->isVisible() || list->currentIndex().isValid()) return;
        {
          const QSignalBlocker quiet(list->selectionModel());
          list->setCurrentIndex(search_->completionModel()->index(0, 0));
        }
        list->viewport()->update();
      },
      Qt::QueuedConnection);
}

// Leaving the field with a search that found one item shows that item's caption.
void TqvComboBoxValue::CommitSearch() {
  if (readOnly_ || !isEditable()) return;
  const QString t = Text();
  if (t.isEmpty() || (ItemIndex() >= 0 && itemText(ItemIndex()) == t)) return;
  const int i = SearchedItem(t);
  if (i < 0) return;
  SetItemIndex(i);
  Change();
}

void TqvComboBoxValue::SetCurrentValue(const QString& value) {
  int i = ItemIndex();
  // An item already carrying the value stays chosen: with values A, B, A and item 2 current,
  // setting A keeps 2 instead of jumping to 0.
  if (i < 0 || values_.value(i) != value) i = values_.indexOf(value);
  if (i >= Items()->Count()) i = -1;
  SetItemIndex(i);
}

// With the matches list closed the arrows step through the items, as in any combo (the field
// would open the list instead).
bool TqvComboBoxValue::eventFilter(QObject* o, QEvent* e) {
  if (!readOnly_ && search_ && o == lineEdit() && e->type() == QEvent::KeyPress && !search_->popup()->isVisible()) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) && k->modifiers() == Qt::NoModifier) {
      lineEdit()->setCompleter(plain_.data());  // the field's own stepping
      const bool done = TCustomComboBox::eventFilter(o, e);
      if (lineEdit()) lineEdit()->setCompleter(search_);
      return done;
    }
  }
  return TCustomComboBox::eventFilter(o, e);
}

void TqvComboBoxValue::SetReadOnly(bool r) {
  readOnly_ = r;
  if (QWidget* e = EditField()) static_cast<QLineEdit*>(e)->setReadOnly(r);
}

void TqvComboBoxValue::Clear() {
  TCustomComboBox::Clear();
  values_.clear();
}

void TqvComboBoxValue::WndProc(TMessage& m) {
  if (readOnly_ && (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_KEYDOWN ||
                    (m.Msg == WM_SYSKEYDOWN && m.WParam != VK_F4)))
    return;
  TCustomComboBox::WndProc(m);
}

void TqvComboBoxValue::ComboWndProc(TMessage& m, QWidget* child) {
  HookSearch();  // a style change makes a new edit field
  if (readOnly_) {
    if (m.Msg == WM_CHAR && m.WParam != 3) return;
    if (m.Msg == WM_KEYDOWN && (m.WParam == VK_PRIOR || m.WParam == VK_NEXT || m.WParam == VK_UP ||
                                m.WParam == VK_DOWN || m.WParam == VK_F4 || m.WParam == VK_DELETE))
      return;
    if (m.Msg == WM_SYSKEYDOWN && m.WParam != VK_F4) return;
    if (m.Msg == WM_PASTE || m.Msg == WM_CUT) return;
  }
  TCustomComboBox::ComboWndProc(m, child);
}

void TqvComboBoxValue::showPopup() {
  if (readOnly_) return;
  TCustomComboBox::showPopup();
}
