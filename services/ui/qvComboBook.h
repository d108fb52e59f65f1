#pragma once
// The account-set picker. Its drop-down lists the account sets (number and name) with a search box
// that narrows the list as one types; with MultiSelect the rows carry check boxes. ShowEditButton
// adds a button that opens a larger chooser. ComboValue is the chosen numbers joined by ",".

#include <functional>
#include <utility>
#include <vector>

#include <QPointer>
#include <QStringList>

#include "platform/ui/ComboBox.h"
#include "platform/ui/Form.h"
#include "services/ui/Pinyin.h"

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class TEdit;
class TBitBtn;

// A combo with a value text (the base dialog reads and writes it).
class TqvCustomComboBox : public TCustomComboBox {
  Q_OBJECT
  Q_PROPERTY(QString ComboValue READ ComboValue WRITE SetComboValue)
 public:
  explicit TqvCustomComboBox(QWidget* parent = nullptr) : TCustomComboBox(parent) {}
  virtual QString ComboValue() const { return Text(); }
  virtual void SetComboValue(const QString& v) { SetText(v); }
};

// (number, name) of each account set.
using TAccountSet = std::pair<QString, QString>;
using TAccountSetProvider = std::function<std::vector<TAccountSet>(int entryID, const QString& bookType)>;
// The host or a test sets where pickers read the account sets; nullptr restores the default, the
// business method "Get_fundinfo_ztfzr".
void SetAccountSetProvider(TAccountSetProvider provider);
std::vector<TAccountSet> LoadAccountSets(int entryID, const QString& bookType);

class TqvComboBook : public TqvCustomComboBox {
  Q_OBJECT
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(int EntryID READ EntryID WRITE SetEntryID)
  Q_PROPERTY(QString BookType READ BookType WRITE SetBookType)
  Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
  Q_PROPERTY(bool ShowEditButton READ ShowEditButton WRITE SetShowEditButton)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
 public:
  explicit TqvComboBook(QWidget* parent = nullptr);
  ~TqvComboBook() override;

  QString ComboValue() const override;
  // Chooses the numbers in a ","-separated text; numbers no account set has are ignored.
  void SetComboValue(const QString& text) override;
  QStringList ChosenCodes() const { return chosen_; }

  int EntryID() const { return entryID_; }
  void SetEntryID(int id);
  QString BookType() const { return bookType_; }
  void SetBookType(const QString& t);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool m);
  bool ShowEditButton() const { return showEditButton_; }
  void SetShowEditButton(bool s);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool a) { autoSize_ = a; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool r);

  // The account sets offered (read once, again after ReloadBooks or a new EntryID/BookType).
  const std::vector<TAccountSet>& Books() const;
  void ReloadBooks();
  // The lists show the account sets by name in pinyin order: positions in Books().
  const std::vector<int>& DisplayOrder() const;
  // Account set i matches a search text: a part of its number or name, or its name's pinyin.
  bool BookMatches(int i, const QString& text) const;

  void showPopup() override;
  void hidePopup() override;
  // The drop-down's parts, for the user's hands in tests.
  QFrame* DropDownPanel() const { return panel_; }
  QLineEdit* SearchBox() const { return search_; }
  QListWidget* BookList() const { return list_; }
  QToolButton* EditButton() const { return editButton_; }
  QLabel* NoMatchLabel() const { return noMatch_; }
  // Opens the larger chooser (the edit button); true when the user confirmed a choice.
  bool OpenChooser();

 protected:
  void WndProc(TMessage& m) override;
  void ComboWndProc(TMessage& m, QWidget* child) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  friend class TqvBookChooser;
  void Choose(const QStringList& codes);
  void UpdateText();
  void FillList();
  void FilterList(const QString& text);
  void RowClicked(int row);
  void MoveCurrent(int by);
  void TickRow(int row, bool toggle);
  void TickAllShown();
  void CloseDropDown(bool keep);
  bool DropDownKey(QObject* o, QKeyEvent* k);
  QString NameOf(const QString& code) const;

  mutable std::vector<TAccountSet> books_;
  mutable std::vector<int> order_;
  mutable TPinyinIndex pinyin_;
  mutable bool pinyinReady_ = false;
  mutable bool loaded_ = false;
  QStringList chosen_;
  QStringList atOpen_;  // the ticks when the drop-down opened, for Esc
  int entryID_ = 0;
  QString bookType_;
  bool multiSelect_ = false, showEditButton_ = false, autoSize_ = true, readOnly_ = false;
  QFrame* panel_;
  QLineEdit* search_;
  QListWidget* list_;
  QLabel* noMatch_;
  QToolButton* editButton_;
};

// The larger chooser the edit button opens: a search box, the list with check boxes, all/none.
class TqvBookChooser : public TForm {
  Q_OBJECT
 public:
  TqvBookChooser(TqvComboBook* picker);
  QStringList Chosen() const;
  QListWidget* List() const { return list_; }
  TEdit* Search() const { return search_; }
  TBitBtn* OKButton() const { return ok_; }
  TBitBtn* CancelButton() const { return cancel_; }
  QLabel* NoMatchLabel() const { return noMatch_; }

 private:
  void Filter();
  TqvComboBook* picker_;
  TEdit* search_;
  QListWidget* list_;
  QLabel* noMatch_;
  TBitBtn *ok_, *cancel_;
};
