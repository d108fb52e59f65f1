#pragma once
// The history of assignments, read only: who held an account set before and after each change,
// who changed it, when, how, and in which batch. It opens on one account set and widens to the
// account sets chosen in the window's picker or to one person's history.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "listframe/Base_ListFrame.h"
#include "platform/ui/Form.h"

class TADODataSet;
class TLabel;
class TPanel;
class TRepExportExcel;
class TRepPrintAction;
class TToolBar;
class TToolButton;
class TqvComboBoxValue;

class TFram_ZTFZRWH_History : public TBaseListFrame {
  Q_OBJECT
 public:
  explicit TFram_ZTFZRWH_History(QWidget* AOwner = nullptr);
  ~TFram_ZTFZRWH_History() override;

  std::unique_ptr<TADODataSet> ADODataSet1;
  std::string FParams;  // the parameter text of Get_Ztfzrwh_History

  void DoRefresh(TDataSet*& ADataSet);
};

class TFrmZTFZRWH_History : public TForm {
  Q_OBJECT
 public:
  // chosenFundIds: what the window's picker holds ("" for all account sets).
  TFrmZTFZRWH_History(QObject* AOwner, int32_t AFundID, const std::string& AChosenFundIDs);
  ~TFrmZTFZRWH_History() override;

  TToolBar* ToolBar1 = nullptr;
  TToolButton* btnAccount = nullptr;
  TToolButton* btnChosen = nullptr;
  TToolButton* btnPerson = nullptr;
  TToolButton* btnUndo = nullptr;
  TToolButton* btnExcel = nullptr;
  TToolButton* btnPrint = nullptr;
  TToolButton* btnClose = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* lblPerson = nullptr;
  TqvComboBoxValue* cbbPerson = nullptr;
  TLabel* lblScope = nullptr;
  TFram_ZTFZRWH_History* Frame = nullptr;
  TRepExportExcel* actExportExcel = nullptr;
  TRepPrintAction* actReportPrint = nullptr;

  void ShowAccount(QObject* Sender);  // the account set it opened on
  void ShowChosen(QObject* Sender);   // the picker's account sets
  void ShowPerson(QObject* Sender);   // the person chosen in cbbPerson
  void ShowDay(const std::string& day);  // every change on that day (yyyy-mm-dd) of the picker's account sets
  void UndoClick(QObject* Sender);     // undoes the batch of the current row
  void ExportClick(QObject* Sender);
  void PrintClick(QObject* Sender);
  void CloseClick(QObject* Sender);

 private:
  void Show(const std::string& params, const QString& scope);
  std::string Caption(const char* field, const std::string& key) const;
  TToolButton* AddButton(const QString& name, const QString& caption, int image, void (TFrmZTFZRWH_History::*click)(QObject*));

  int32_t FFundID;
  std::string FChosenFundIDs;
  QString FScope;

 public:
  bool FChanged = false;  // an undo wrote to the store: the list behind must reload
  // Told at once after an undo (batch, account sets changed), so the list behind shows it while
  // this window stays open.
  std::function<void(int64_t, int)> OnUndone;
  // Reads the history shown again, keeping the current row: another operator changed the store.
  void Reload();
};

// Shows the history of one account set modally and frees the window before it returns; true when
// an undo changed assignments there.
bool ShowZTFZRHistory(int32_t AFundID, const std::string& AChosenFundIDs,
                      std::function<void(int64_t, int)> AOnUndone = nullptr);

// The same, opened on every change of one day (yyyy-mm-dd) among the chosen account sets.
bool ShowZTFZRHistoryOfDay(const std::string& AChosenFundIDs, const std::string& ADay,
                           std::function<void(int64_t, int)> AOnUndone = nullptr);

// The history window open now (shown by ShowZTFZRHistory), null when none.
extern QPointer<TFrmZTFZRWH_History> OpenHistory;
