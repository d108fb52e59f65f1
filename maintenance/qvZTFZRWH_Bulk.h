#pragma once
// Bulk changes of assignments from the list: import from a spreadsheet, hand-over from one person
// to another, one person for the ticked rows, and the import's instructions. Each shows a preview of every row before
// anything is written, and applies it as one call.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "dialogs/Base_DlgForm.h"
#include "services/core/AssignmentImport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class TADODataSet;
class TBaseListFrame;
class TDataSet;
class TMemo;
class TqvComboBoxValue;

// Every row of a bulk change with its outcome, the counts on top; "apply" only while no row is
// in error (or, for an import, while error rows are skipped). The rows can be sorted by their
// titles and exported. Resizable; its size is remembered.
class TFrmZTFZR_BulkPreview : public TBaseDialogForm {
  Q_OBJECT
 public:
  TFrmZTFZR_BulkPreview(QObject* AOwner, const QString& ATitle, const ImportPreview& APreview,
                        const QString& AApplyCaption);
  ~TFrmZTFZR_BulkPreview() override;

  TLabel* lblCounts = nullptr;
  TBaseListFrame* frmRows = nullptr;
  TBitBtn* BBtnExport = nullptr;

  QLabel* lblSheet = nullptr;      // which sheet was read, for an import
  QComboBox* cbbSheet = nullptr;   // the workbook's sheets, when it has several
  QCheckBox* chkSkipErrors = nullptr;

  void DoRefresh(TDataSet*& ADataSet);
  void BBtnExportClick(QObject* Sender);
  // The rows shown; the counts and the apply button follow.
  void SetPreview(const ImportPreview& APreview);
  const ImportPreview& Preview() const { return FPreview; }
  // For an import: the skip box and, for a workbook of several sheets, the sheet combo; AReread
  // reads another sheet into a preview (false with the reason).
  void AddImportChoices(const std::vector<std::string>& ASheets, int ASheet,
                        std::function<bool(int, ImportPreview&, std::string&)> AReread);
  bool SkipErrors() const;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void UpdateCounts();
  std::unique_ptr<TADODataSet> FRows;
  ImportPreview FPreview;
  std::function<bool(int, ImportPreview&, std::string&)> FReread;
};

// The hand-over: the person handing over, the person taking over, the account sets the first
// holds (all, or those chosen in the picker), ticked; unticked ones stay.
class TFrmZTFZR_Handover : public TBaseDialogForm {
  Q_OBJECT
 public:
  // AChosen: the account sets chosen in the picker ("1,2,3"; empty when none).
  TFrmZTFZR_Handover(QObject* AOwner, const std::string& AChosen);
  ~TFrmZTFZR_Handover() override;

  TLabel* lblFrom = nullptr;
  TqvComboBoxValue* cbbFrom = nullptr;
  TLabel* lblTo = nullptr;
  TqvComboBoxValue* cbbTo = nullptr;
  TLabel* lblScope = nullptr;
  TqvComboBoxValue* cbbScope = nullptr;
  TBaseListFrame* frmRows = nullptr;

  void FormCreate(QObject* Sender);
  void FromChange(QObject* Sender);
  void DoRefresh(TDataSet*& ADataSet);
  void BBtnOKClick(QObject* Sender);
  // The account sets ticked now, in the order shown.
  std::vector<int32_t> TickedAccountSets() const;
  QString FDone;  // what the hand-over wrote, once applied
  std::vector<int32_t> FSaved;  // and the account sets it wrote

 private:
  std::string FChosen;
  std::unique_ptr<TADODataSet> FRows;
  std::vector<std::pair<std::string, std::string>> FUsers;  // code, name
};

// A ticked row of the list as the person setting sees it: the person is the one the list showed,
// which the write expects the store still to hold.
struct TSetPersonRow {
  int32_t account = 0;
  std::string accountName;
  std::string holder;  // user code
};

// One person for the ticked rows: the person chosen, then the preview of the rows that change (the
// chosen person's own rows are shown unchanged and not written), applied as one batch.
class TFrmZTFZR_SetPerson : public TBaseDialogForm {
  Q_OBJECT
 public:
  TFrmZTFZR_SetPerson(QObject* AOwner, std::vector<TSetPersonRow> ARows);
  ~TFrmZTFZR_SetPerson() override;

  TLabel* lblRows = nullptr;
  TLabel* lblFZR = nullptr;
  TqvComboBoxValue* cbbFZR = nullptr;

  void FormCreate(QObject* Sender);
  void BBtnOKClick(QObject* Sender);
  // What choosing the person would do to each row.
  ImportPreview MakePreview(const std::string& APerson) const;
  QString FDone;  // for the status line: what was written, or why nothing was
  bool FReload = false;  // the list is to be read again: written, or refused as stale
  std::vector<int32_t> FSaved;  // the account sets the batch meant to change

 private:
  std::vector<TSetPersonRow> FRows;
  std::vector<std::pair<std::string, std::string>> FUsers;  // code, name
};

// The expected layout of an import file, and a template to start from.
class TFrmZTFZR_ImportInstruction : public TBaseDialogForm {
  Q_OBJECT
 public:
  explicit TFrmZTFZR_ImportInstruction(QObject* AOwner = nullptr);
  TMemo* memText = nullptr;
  void BBtnOKClick(QObject* Sender);
};

// The file chooser of the import and the template: tests and the console answer in its place.
extern std::function<QString(const QString& caption, const QString& filter, bool save)> BulkFileDialogHook;

// Entry functions of the list: each dialog is owned by the application object and freed before
// returning. True when something was written (the list reloads then).
// ADone receives what was written, for the window's status line ("已导入3个账套").
// ASaved: the account sets the import or hand-over wrote or meant to (the list reads them again).
bool ImportZTFZR(const QString& APath, QString* ADone = nullptr, std::vector<int32_t>* ASaved = nullptr);
bool HandoverZTFZR(const std::string& AChosen, QString* ADone = nullptr, std::vector<int32_t>* ASaved = nullptr);
// True when the list is to be read again (written, or refused because a row changed meanwhile).
bool SetPersonZTFZR(const std::vector<TSetPersonRow>& ARows, QString* ADone = nullptr,
                    std::vector<int32_t>* ASaved = nullptr);
void ShowImportInstruction();
// Asks for the file to import (BulkFileDialogHook or the file dialog); empty when cancelled.
QString ChooseImportFile();
