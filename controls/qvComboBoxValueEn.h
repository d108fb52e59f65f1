#pragma once
// Value combo boxes: every item carries a stored value (TqvComboBoxValueW), and the searchable one
// narrows its items from database records as the user types (TqvComboBoxValueEn).

#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/data/DataSet.h"
#include "platform/data/Recordset.h"
#include "platform/data/StringList.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Event.h"
#include "services/ui/Pinyin.h"

class QInputMethodEvent;
class QLabel;

class TqvComboBoxValueW : public TCustomComboBox {
  Q_OBJECT
  Q_PROPERTY(bool AutoComplete READ AutoComplete WRITE SetAutoComplete)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(QStringList Items READ ItemsList WRITE SetItemsList)
  Q_PROPERTY(QStringList Values READ ValuesList WRITE SetValuesList)
  Q_PROPERTY(bool DropDownAutoWidth READ DropDownAutoWidth WRITE SetDropDownAutoWidth)
 public:
  explicit TqvComboBoxValueW(QWidget* parent = nullptr);
  ~TqvComboBoxValueW() override;

  // The value of each item, parallel to Items (the control does not enforce it).
  TStringList* Values() const { return FValues.get(); }
  void SetValues(const TStringList& values);
  QStringList ItemsList() const { return Items()->ToStringList(); }
  void SetItemsList(const QStringList& items) { Items()->Assign(items); }
  QStringList ValuesList() const;
  void SetValuesList(const QStringList& values);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);
  bool DropDownAutoWidth() const { return FDropDownAutoWidth; }
  void SetDropDownAutoWidth(bool on) { FDropDownAutoWidth = on; }
  void Clear() override;

  virtual bool LoadItems(const QString& filter);
  virtual QString GetItemValue(int index) const;
  virtual QString GetValue() const;
  virtual void SetValue(const QString& value);

 protected:
  void Change() override;
  void Click() override;
  void DropDown() override;
  void WndProc(TMessage& m) override;
  void ComboWndProc(TMessage& m, QWidget* child) override;
  void wheelEvent(QWheelEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  // The event filter's work; subclasses extend it, the filter reports what they raise.
  virtual bool FilterEvent(QObject* o, QEvent* e);
  void ValuesChange();

  bool FSettingValue = false;
  bool FLoadPending = false;
  bool FUpdatingValues = false;

 private:
  std::unique_ptr<TStringList> FValues;
  bool FReadOnly = false;
  bool FDropDownAutoWidth = false;
};

// The owner's query: the text, the mode (0 search for the typed text, 1 look up one value) and the
// recordset it answers with.
using TDBQueryEvent = TEvent<const QString&, int, RecordsetPtr&>;

class TqvComboBoxValueEn : public TqvComboBoxValueW {
  Q_OBJECT
  Q_PROPERTY(bool ConnecttDBQuery READ ConnecttDBQuery WRITE SetConnecttDBQuery)
  Q_PROPERTY(int ViewRecordCount READ ViewRecordCount WRITE SetViewRecordCount)
 public:
  explicit TqvComboBoxValueEn(QWidget* parent = nullptr);
  ~TqvComboBoxValueEn() override;

  QString KeyField() const { return FKeyField; }
  void SetKeyField(const QString& name) { FKeyField = name; }
  QStringList ListFields() const { return FListFields; }
  void SetListFields(const QStringList& names) { FListFields = names; }
  RecordsetPtr SourceRecordset() const { return FSourceRecordset; }
  void SetSourceRecordset(RecordsetPtr rs);
  bool ConnecttDBQuery() const { return FConnecttDBQuery; }
  void SetConnecttDBQuery(bool on);
  int ViewRecordCount() const { return FViewRecordCount; }
  void SetViewRecordCount(int n) { FViewRecordCount = n; }
  TADODataSet* DataSet() const { return FDataSet.get(); }

  TDBQueryEvent OnDBQuery;

  bool LoadItems(const QString& filter) override;
  void SetValue(const QString& value) override;

  // The local-mode filter: each non-empty list field must contain the text, any of them will do.
  static std::string ListFilter(const QStringList& listFields, const QString& text);
  // "无匹配" below the control while a typed text finds nothing; nullptr until first needed.
  QLabel* NoMatchHint() const { return FNoMatch; }

 protected:
  void FillItems();
  void SelectValue(const QString& value);
  void KeyPress(QChar& key) override;
  void KeyDown(int& key, TShiftState shift) override;
  void ComboWndProc(TMessage& m, QWidget* child) override;
  bool FilterEvent(QObject* o, QEvent* e) override;

 private:
  QString DisplayText() const;
  void Query(const QString& text, int mode);
  void SearchStep(const QString& text, int caret);
  void InsertText(const QString& chars);
  bool ListOpen() const;
  void OpenList();
  bool ViewKey(QKeyEvent* e);
  void CommitInput(QInputMethodEvent* e);
  void AddPinyinMatches(const QString& text);
  void ShowNoMatch(bool on);

  std::unique_ptr<TADODataSet> FDataSet;
  QString FKeyField;
  QStringList FListFields;
  RecordsetPtr FSourceRecordset;
  bool FConnecttDBQuery = true;
  int FViewRecordCount = 100;
  QString FKeyText;        // the whole text of the key event being dispatched
  bool FEnterDone = false; // Enter in the open list already handled at its shortcut override
  // Local mode: the pinyin of every source record, made once per list (a source handed over again
  // after its texts changed is read anew), and the records that matched only by pinyin, shown
  // after those the filter found.
  struct PinyinRows {
    RecordsetPtr rows;  // an unfiltered clone of the source
    long count = 0;
    TPinyinIndex index;
    std::vector<Recordset::Bookmark> bookmarks;
    std::vector<std::string> keys;
    QStringList texts;
  };
  std::unique_ptr<PinyinRows> FPinyin;
  std::vector<std::pair<std::string, QString>> FExtraItems;
  QStringList FPinyinValues;
  QLabel* FNoMatch = nullptr;
};
