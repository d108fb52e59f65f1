#pragma once
// The filter condition dialog: up to ten rows of field, comparison and value. The caller fills
// the field boxes and the field types, shows the dialog and reads the rows back; the dialog sets
// up each row for its field's type and remembers the last selection in the settings file.

#include <QString>
#include <QStringList>

#include "dialogs/Base_DlgForm.h"

class TButton;
class TCurrencyEdit;
class TEdit;
class TPanel;
class TqvComboBoxValue;
class TqvkDateTimePicker;

class TSelectForm : public TBaseDialogForm {
  Q_OBJECT
 public:
  static constexpr int kMaxRows = 10;

  explicit TSelectForm(QObject* AOwner = nullptr);
  ~TSelectForm() override;

  TPanel* PanelMiddle = nullptr;
  TButton* ToolButton1 = nullptr;

  // Rows in use (1 to 10) and the type of each offered field ("string", "number", "date", or
  // "time" for a time of day: the date editor then shows a time), in the order of the field boxes'
  // items.
  int FRowCount = 1;
  QStringList FFieldTypes;

  // Row k's controls, found by name ("zd" + k, ...); nullptr outside 1..10.
  TqvComboBoxValue* FieldBox(int k) const;
  TqvComboBoxValue* ConditionBox(int k) const;
  TEdit* TextEditor(int k) const;
  TCurrencyEdit* NumberEditor(int k) const;
  TqvkDateTimePicker* DateEditor(int k) const;
  // The offered field chosen in row k: the selected item, or the item whose caption the user
  // typed; -1 when the text names none.
  int SelectedField(int k) const;

  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void ToolButton1Click(QObject* Sender);
  void BBtnOKClick(QObject* Sender);
  void zd1Change(QObject* Sender);
  void zd2Change(QObject* Sender);
  void zd3Change(QObject* Sender);
  void zd4Change(QObject* Sender);
  void zd5Change(QObject* Sender);
  void zd6Change(QObject* Sender);
  void zd7Change(QObject* Sender);
  void zd8Change(QObject* Sender);
  void zd9Change(QObject* Sender);
  void zd10Change(QObject* Sender);

  void SetupConditionRow(const QString& ARow);

 private:
  void ShowRow(int k);
  void RestoreLastSelect();
};
