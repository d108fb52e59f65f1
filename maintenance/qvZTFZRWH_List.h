#pragma once
// The list of responsible-person assignments: one row per account set and its responsible user.
// It asks its parameter provider for the filter of every load, add and export.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <QStringList>

#include "listframe/Base_ListFrame.h"
#include "platform/ui/Event.h"
#include "pubutils/qvPubUtils.h"

class TAction;
class TMenuItem;
class TPopupMenu;
class TADODataSet;

class TFram_ZTFZRWH_List : public TBaseListFrame {
  Q_OBJECT
  Q_PROPERTY(QObject* acExcel READ acExcel)
  Q_PROPERTY(QObject* acImport READ acImport)
  Q_PROPERTY(QObject* acHandover READ acHandover)
  Q_PROPERTY(QObject* acSetPerson READ acSetPerson)
  Q_PROPERTY(QObject* pmImport READ pmImport)
  Q_PROPERTY(QObject* acHistory READ acHistory)

 public:
  explicit TFram_ZTFZRWH_List(QWidget* AOwner = nullptr);
  ~TFram_ZTFZRWH_List() override;

  std::unique_ptr<TADODataSet> ADODataSet1;
  TAction* actExcel = nullptr;
  TAction* actPrint = nullptr;
  TAction* actImport = nullptr;
  TAction* actImportInstruction = nullptr;
  TAction* actHandover = nullptr;
  TMenuItem* NacImport = nullptr;
  TMenuItem* NacHandover = nullptr;
  TAction* actSetPerson = nullptr;  // one person for the ticked rows
  TMenuItem* NacSetPerson = nullptr;
  TPopupMenu* PopupMenuImport = nullptr;  // the 导入 button's drop-down: the import and its instructions
  TAction* actHistory = nullptr;
  TMenuItem* NacHistory = nullptr;
  TGetParamsFunc FGetParams = nullptr;
  void* FUserData = nullptr;
  int32_t FModuleParam = 0;

  QObject* acExcel() const;
  QObject* acImport() const;
  QObject* acHandover() const;
  QObject* acSetPerson() const;
  QObject* pmImport() const;
  QObject* acHistory() const;

  void RefreshList(Variant NodeID = Variant::Null()) override;
  // Ctrl+C copies rows here, not one cell: the ticked rows, else the current one.
  void CopyToClipboard() override;

  // A short word after a save, delete or export for the window's status line: the text and,
  // after an export, the file written.
  TEvent<const QString&, const QString&> OnStatus;

  void InitColumns();
  void InitChangeColumns();
  void DoRefresh(TDataSet*& ADataSet);
  bool DoAddNode(Variant& NodeID);
  bool DoEditNode(const Variant& NodeID);
  bool DoOpenNode(const Variant& NodeID);
  bool DoDelNode(const Variant& NodeID);
  void actExcelExecute(QObject* Sender);
  void actImportExecute(QObject* Sender);
  void actImportInstructionExecute(QObject* Sender);
  void actHandoverExecute(QObject* Sender);
  void actSetPersonExecute(QObject* Sender);
  void actHistoryExecute(QObject* Sender);  // the history of the first ticked or the current row
  // Reloads after another operator's change, keeping the ticks, the current row (both by account
  // set: the person is part of a row's key and may be what changed) and the scroll position.
  // accounts: only these account sets changed, and only their rows are read again.
  void ReloadKeepingPlace(const std::vector<int32_t>* accounts = nullptr);
  // After this window's own save: the next reload reads only these account sets' rows again and
  // puts them in place (the whole list where they do not fit), keeping the scroll position. Any
  // save path calls it before the list's reload that follows the save.
  void ReloadSavedOnly(std::vector<int32_t> accounts);
  // The account sets another operator changed or added at the last live reload: their rows are
  // marked until the operator next clicks the list or reloads it.
  const std::unordered_set<int64_t>& LiveChanged() const { return FLiveChanged; }
  static constexpr TColor kLiveChangedColor = 0x00B8F4FF;  // a light amber (BGR)
  void GridCellParams(QObject* Sender, TColumnEh* Column, TCellFont& AFont, TColor& Background, TGridDrawState State);
  void GridMouseDownMark(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

 private:
  bool AskParams(std::string& params);
  void StandOnEditedAccountSet(const Variant& edited, const Variant& NodeID);
  void TickShownRowsOf(const std::vector<int64_t>& accounts);
  std::string Caption(const char* field, const std::string& key);
  void Status(const QString& text, const QString& file = QString());

  Variant FEditedNodeID;  // the key an edit started from, until the reload after it
  std::unordered_set<int64_t> FLiveChanged;
  bool FLiveReloading = false;
  // The account sets the running reload reads again (qvZTFZRWH_ListApply.cpp); null: all.
  const std::vector<int32_t>* FApplyAccounts = nullptr;
  std::vector<int32_t> FSaved;  // the account sets of the save the next reload follows
  bool ApplyRowsOf(const std::string& params, const std::vector<int32_t>& accounts);
  // Column widths and the sort as this operator left them (see services/OperatorLayout.h).
  void RestoreLayout();
  void SaveLayout() const;
  std::string FPendingSort;  // the remembered sort, applied to the first rows loaded
};

// Rows of cell texts under their titles, as tab-separated text and as an HTML table.
QString RowsAsTsv(const QStringList& titles, const std::vector<QStringList>& rows);
QString RowsAsHtml(const QStringList& titles, const std::vector<QStringList>& rows);

extern "C" TBaseListFrame* SHOW_ZTFZRWH_LIST(QWidget* AParent, int32_t AModuleParam, TGetParamsFunc AGetParams,
                                             void* AUserData);
