#pragma once
// A combo whose items each carry a value text: Items and Values are parallel lists.
// With ReadOnly the user cannot change the choice by mouse or keyboard (copying still works).

#include <QStringList>

#include "platform/ui/ComboBox.h"

class TqvComboBoxValue : public TCustomComboBox {
  Q_OBJECT
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(QString CurrentValue READ CurrentValue WRITE SetCurrentValue)
 public:
  explicit TqvComboBoxValue(QWidget* parent = nullptr);

  void AddItemValue(const QString& caption, const QString& value);
  QStringList& Values() { return values_; }
  const QStringList& Values() const { return values_; }
  // The value paired with the chosen item (in the edit styles also a typed item text, ignoring
  // case); empty when nothing is chosen.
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

 private:
  QStringList values_;
  bool readOnly_ = false;
};
