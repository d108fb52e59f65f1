#pragma once
// A combo whose items each carry a value text: Items and Values are parallel lists.
// With ReadOnly the user cannot change the choice by mouse or keyboard (copying still works).
// Typing searches the items as the other person and account-set fields do: a part of the caption
// or its pinyin (full or initials); the matches drop down below the field.

#include <vector>

#include <QPointer>
#include <QStringList>

#include "platform/ui/ComboBox.h"
#include "services/ui/Pinyin.h"

class QCompleter;
class QLineEdit;
class QStandardItemModel;

class TqvComboBoxValue : public TCustomComboBox {
  Q_OBJECT
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(QString CurrentValue READ CurrentValue WRITE SetCurrentValue)
 public:
  explicit TqvComboBoxValue(QWidget* parent = nullptr);

  void AddItemValue(const QString& caption, const QString& value);
  // Adds the pairs with the captions in pinyin order, as people and account sets are looked for.
  void AddItemValuesInPinyinOrder(const QStringList& captions, const QStringList& values);
  // The items a typed text finds, in item order: every item for an empty text.
  std::vector<int> Matches(const QString& typed) const;
  QStringList& Values() { return values_; }
  const QStringList& Values() const { return values_; }
  // The value paired with the chosen item (in the edit styles also a typed item text, ignoring
  // case, or a typed search that finds exactly one item); empty when nothing is chosen.
  QString CurrentValue() const;
  // Chooses the first item carrying the value; none: no item. Raises no OnChange.
  void SetCurrentValue(const QString& value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool r);
  void Clear() override;
  void showPopup() override;

 protected:
  void WndProc(TMessage& m) override;
  void ComboWndProc(TMessage& m, QWidget* child) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void HookSearch();
  void SearchTyped(const QString& text);
  void CommitSearch();
  int SearchedItem(const QString& text) const;  // the one item a text names or finds; -1 otherwise

  QStringList values_;
  bool readOnly_ = false;
  QCompleter* search_ = nullptr;
  QPointer<QLineEdit> hooked_;
  QPointer<QCompleter> plain_;  // the field's own completer: the arrows step with it
  QStandardItemModel* found_ = nullptr;
  mutable TPinyinIndex pinyin_;
  mutable QStringList indexed_;  // the captions pinyin_ was made of
};
