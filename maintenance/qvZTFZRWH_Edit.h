#pragma once
// The responsible-person edit dialog: view, add (one person for several account sets at once) and
// change the assignment of a responsible person to an account set.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include <string>

#include "dialogs/Base_DlgForm.h"
#include "platform/data/StringList.h"
#include "platform/data/Variant.h"

class TLabel;
class TqvComboBook;
class TqvComboBoxValue;
class TWriteReport;

class TFrmZTFZR_Edit : public TBaseDialogForm {
  Q_OBJECT
 public:
  explicit TFrmZTFZR_Edit(QObject* AOwner = nullptr);
  ~TFrmZTFZR_Edit() override;

  TLabel* lblZT = nullptr;
  TqvComboBook* cbZT = nullptr;
  TLabel* lblFZR = nullptr;
  TqvComboBoxValue* cbbFZR = nullptr;

  void SetMode(uint8_t AMode);
  bool LoadRecord();
  int32_t SaveRecord();
  bool MakeParams(std::string& AParams);

  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void BBtnOKClick(QObject* Sender);

  uint8_t Mode() const { return FMode; }
  int32_t RecordKey() const { return FRecordKey; }
  void SetRecordKey(int32_t AKey) { FRecordKey = AKey; }
  // The person the record held when it was read: what an update expects the store to hold still.
  const std::string& LoadedPerson() const { return FLoadedFZR; }
  // LoadRecord found no assignment for the key: another operator deleted it.
  bool RecordGone() const { return FRecordGone; }
  // A write was refused or only partly done: the list behind the dialog no longer shows the store.
  bool StoreChanged() const { return FStoreChanged; }
  // What the last save did, for the status line ("已新增4个账套", "已保存", "未保存（…）"); empty
  // before any save.
  const QString& Outcome() const { return FOutcome; }

 private:
  QString BookName(const QString& code) const;
  QString PersonName(const QString& code) const;
  void AddRemaining(std::string& AParams, int32_t& AResult, bool& AStop);
  int32_t CallSave(const std::string& AMethod, std::string& AParams, const std::string& AExpected,
                   std::string& AError);
  void Write(const std::string& AMethod, std::string& AParams, const std::string& AExpected, int ACount,
             int32_t& AResult, std::vector<std::pair<std::string, std::string>>* ADefer = nullptr);

  uint8_t FMode = 0;
  std::unique_ptr<TStringList> FBookList;
  std::unique_ptr<TStringList> FExistList;
  std::string FFundID;
  int32_t FRecordKey = 0;
  std::string FLoadedFZR;
  bool FRecordGone = false;
  bool FStoreChanged = false;
  int FAdded = 0, FUpdated = 0;  // account sets the running save added and switched
  QString FOutcome;
  QString FUnsettled;
  bool FFreshlyEmpty = false;  // the add's look found none of its account sets held  // what the store held after a
                               // write that broke off behind its COMMIT
  bool Settle(const std::string& AFundIDs, QString& ATold);
  std::map<std::string, std::string> FHolders;  // during an add: account set -> the person it holds
  TWriteReport* FReport = nullptr;              // during an add: what was written and what not
};

// Entry functions of the responsible-person list: each creates the dialog owned by the application
// object, shows it modally and frees it before returning, also when an exception passes.
// AReload, when given, is set when the list should be read again although the dialog did not close
// with OK: the record was gone, or a write was refused because another operator changed the store.
// AOutcome, when given, receives what the last save did (empty when none was tried).
bool AddZTFZR(const std::string& FundID, Variant& NodeID, bool* AReload = nullptr, QString* AOutcome = nullptr);
bool EditZTFZR(const Variant& NodeID, bool* AReload = nullptr, QString* AOutcome = nullptr);
bool ViewZTFZR(const Variant& NodeID, bool* AReload = nullptr);
