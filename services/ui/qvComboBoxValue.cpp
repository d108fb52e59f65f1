/*
 * Pairs captions with values by position and translates between the chosen item and its value.
 * When read-only, the message handlers drop clicks and changing keys before the base combo sees
 * them, and showPopup refuses as well.
 */
#include "services/ui/qvComboBoxValue.h"

#include <QLineEdit>

TqvComboBoxValue::TqvComboBoxValue(QWidget* parent) : TCustomComboBox(parent) {}

void TqvComboBoxValue::AddItemValue(const QString& caption, const QString& value) {
  int at = Items()->Add(caption);
  // Inserted where the caption landed, not appended: if Add returns 1, the value goes to position
  // 1 too.
  values_.insert(std::min<int>(at, values_.size()), value);
}

QString TqvComboBoxValue::CurrentValue() const {
  int i = ItemIndex();
  if (Style() == csDropDown || Style() == csSimple) {
    QString t = Text();
    // The edit text outranks the index, which may be stale after typing; an empty text means no
    // choice.
    if (t.isEmpty()) i = -1;
    else if (i < 0 || Items()->Strings(i) != t) i = Items()->IndexOf(t);
  }
  return i >= 0 && i < values_.size() ? values_[i] : QString();
}

void TqvComboBoxValue::SetCurrentValue(const QString& value) {
  int i = ItemIndex();
  // An item already carrying the value stays chosen: with values A, B, A and item 2 current,
  // setting A keeps 2 instead of jumping to 0.
  if (i < 0 || values_.value(i) != value) i = values_.indexOf(value);
  if (i >= Items()->Count()) i = -1;
  SetItemIndex(i);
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
