#pragma once
// The responsible-person edit dialog: view, add (one person for several account sets at once) and
// change the assignment of a responsible person to an account set.

#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/Base_DlgForm.h"
#include "platform/data/StringList.h"
#include "platform/data/Variant.h"

class TLabel;
class TqvComboBook;
class TqvComboBoxValue;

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

 private:
  void AddRemaining(std::string& AParams, int32_t& AResult, bool& AStop);
  bool CallSave(const std::string& AMethod, std::string& AParams, int32_t& AResult, const char* ACaption);

  uint8_t FMode = 0;
  std::unique_ptr<TStringList> FBookList;
  std::unique_ptr<TStringList> FExistList;
  std::string FFundID;
  int32_t FRecordKey = 0;
  int FSaveCallsSent = 0;       // add and update calls of the running save
  int FSaveCallsSucceeded = 0;  // ... and those that succeeded
};

// Entry functions of the responsible-person list: each creates the dialog owned by the application
// object, shows it modally and frees it before returning, also when an exception passes.
bool AddZTFZR(const std::string& FundID, Variant& NodeID);
bool EditZTFZR(const Variant& NodeID);
bool ViewZTFZR(const Variant& NodeID);
