#pragma once
// The list of responsible-person assignments: one row per account set and its responsible user.
// It asks its parameter provider for the filter of every load, add and export.

#include <cstdint>
#include <memory>

#include "listframe/Base_ListFrame.h"
#include "module/qvPubUtils.h"

class TAction;
class TADODataSet;

class TFram_ZTFZRWH_List : public TBaseListFrame {
  Q_OBJECT
  Q_PROPERTY(QObject* acExcel READ acExcel)

 public:
  explicit TFram_ZTFZRWH_List(QWidget* AOwner = nullptr);
  ~TFram_ZTFZRWH_List() override;

  std::unique_ptr<TADODataSet> ADODataSet1;
  TAction* actExcel = nullptr;
  TAction* actPrint = nullptr;
  TAction* actImport = nullptr;
  TAction* actImportInstruction = nullptr;
  TGetParamsFunc FGetParams = nullptr;
  void* FUserData = nullptr;
  int32_t FModuleParam = 0;

  QObject* acExcel() const;

  void RefreshList(Variant NodeID = Variant::Null()) override;
  void InitColumns();
  void InitChangeColumns();
  void DoRefresh(TDataSet*& ADataSet);
  bool DoAddNode(Variant& NodeID);
  bool DoEditNode(const Variant& NodeID);
  bool DoOpenNode(const Variant& NodeID);
  bool DoDelNode(const Variant& NodeID);
  void actExcelExecute(QObject* Sender);

 private:
  bool AskParams(std::string& params);
  void StandOnEditedAccountSet(const Variant& edited, const Variant& NodeID);

  Variant FEditedNodeID;  // the key an edit started from, until the reload after it
  // Column widths and the sort as this operator left them (see services/OperatorLayout.h).
  void RestoreLayout();
  void SaveLayout() const;
  std::string FPendingSort;  // the remembered sort, applied to the first rows loaded
};

extern "C" TBaseListFrame* SHOW_ZTFZRWH_LIST(QWidget* AParent, int32_t AModuleParam, TGetParamsFunc AGetParams,
                                             void* AUserData);
