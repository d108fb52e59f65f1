#include "maintenance/qvZTFZRWH_Edit.h"

#include <memory>
#include <unordered_set>

#include "maintenance/ListLoading.h"
#include "maintenance/qvZTFZRWH_Report.h"
#include "pubutils/qvPubUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bevel.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/MsgBox.h"
#include "services/ui/Pinyin.h"
#include "services/core/XmlOperator.h"
#include "services/ui/qvComboBook.h"
#include "services/ui/qvComboBoxValue.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "未保存（…）" with the first line of the reason.
QString NotSaved(const std::string& why) {
  const QString first = Q(why).section('\n', 0, 0).trimmed();
  return QStringLiteral("未保存（%1）").arg(first.isEmpty() ? QStringLiteral("未知原因") : first);
}


// The first `count` entries joined by plain commas.
std::string JoinFirst(const TStringList& list, int count) {
  std::string s;
  for (int i = 0; i < count && i < list.Count(); ++i) {
    if (i) s += ',';
    s += list[i];
  }
  return s;
}

void RemoveEach(TStringList& from, const TStringList& what) {
  for (const std::string& code : what.Items()) {
    int i = from.IndexOf(code);
    if (i >= 0) from.Delete(i);
  }
}

}  // namespace

TFrmZTFZR_Edit::TFrmZTFZR_Edit(QObject* AOwner) : TBaseDialogForm(AOwner) {
  setObjectName(QStringLiteral("FrmZTFZR_Edit"));
  SetClientWidth(419);
  SetClientHeight(164);
  SetCaption(QStringLiteral("账套责任人维护"));

  PanelHead->SetHeight(27);
  lblSubTitleBottomLine->SetBounds(0, 26, 419, 1);
  Bevel1->SetBounds(0, 27, 419, 4);
  Bevel1->SetShape(bsBottomLine);
  Bevel2->SetBounds(0, 119, 419, 4);
  Bevel2->SetShape(bsBottomLine);
  PanelFoot->SetBounds(0, 123, 419, 41);
  BBtnOK->SetBounds(224, 8, 87, 25);
  BBtnCancel->SetBounds(319, 8, 85, 25);
  BBtnOK->OnClick = {this, &TFrmZTFZR_Edit::BBtnOKClick};

  lblZT = new TLabel(this);
  lblZT->SetName(QStringLiteral("lblZT"));
  lblZT->SetCaption(QStringLiteral("＊账  套"));
  lblZT->SetBounds(71, 52, 48, 12);

  cbZT = new TqvComboBook(this);
  cbZT->SetName(QStringLiteral("cbZT"));
  cbZT->SetBounds(129, 48, 200, 20);
  cbZT->SetAutoSize(false);
  cbZT->SetShowEditButton(true);
  cbZT->SetItemHeight(16);
  cbZT->SetEntryID(0);
  cbZT->SetBookType(QStringLiteral("[无权限]"));
  cbZT->SetMultiSelect(true);

  lblFZR = new TLabel(this);
  lblFZR->SetName(QStringLiteral("lblFZR"));
  lblFZR->SetAutoSize(false);
  lblFZR->SetAlignment(taRightJustify);
  lblFZR->SetCaption(QStringLiteral("＊负责人"));
  lblFZR->SetBounds(71, 84, 48, 12);

  cbbFZR = new TqvComboBoxValue(this);
  cbbFZR->SetName(QStringLiteral("cbbFZR"));
  cbbFZR->SetBounds(129, 80, 200, 20);
  cbbFZR->SetTag(1);
  cbbFZR->SetDropDownCount(16);
  cbbFZR->SetItemHeight(12);
  cbbFZR->SetMaxLength(64);

  // The labels name their fields for screen readers (the asterisk marks them required).
  lblZT->setBuddy(cbZT);
  lblFZR->setBuddy(cbbFZR);
  cbZT->setAccessibleName(QStringLiteral("账套"));
  cbbFZR->setAccessibleName(QStringLiteral("负责人"));

  OnCreate = {this, &TFrmZTFZR_Edit::FormCreate};
  OnShow = {this, &TFrmZTFZR_Edit::FormShow};
  DoCreate();
}

TFrmZTFZR_Edit::~TFrmZTFZR_Edit() = default;

void TFrmZTFZR_Edit::FormCreate(QObject* Sender) {
  TBaseDialogForm::FormCreate(Sender);
  TStringList codes, names;
  FillDictionaryLists("用户列表", &codes, &names);
  cbbFZR->Clear();
  // The people by name in pinyin order, as the operator looks for them.
  QStringList shown, values;
  for (int i = 0; i < codes.Count() && i < names.Count(); ++i) {
    shown << Q(names[i]);
    values << Q(codes[i]);
  }
  cbbFZR->AddItemValuesInPinyinOrder(shown, values);
}

void TFrmZTFZR_Edit::FormShow(QObject* Sender) {
  TBaseDialogForm::FormShow(Sender);
  Bevel2->Show();
}

// Titles, the description and the read-only state of the three modes (0 view, 1 add, 2 edit).
void TFrmZTFZR_Edit::SetMode(uint8_t AMode) {
  FMode = AMode;
  switch (AMode) {
    case 0:
      LabelTitle->SetCaption(QStringLiteral("账套负责人－查看"));
      BBtnOK->Hide();
      BBtnCancel->SetCaption(QStringLiteral("关闭"));
      SetFormReadOnly();
      cbZT->SetEntryID(0);
      LabelDesc->SetCaption(QStringLiteral("查看账套负责人"));
      break;
    case 1:
      LabelTitle->SetCaption(QStringLiteral("账套负责人－新建"));
      LabelDesc->SetCaption(QStringLiteral("维护账套负责人"));
      cbZT->SetEntryID(1);
      break;
    case 2:
      LabelTitle->SetCaption(QStringLiteral("账套负责人－编辑"));
      LabelDesc->SetCaption(QStringLiteral("维护账套负责人"));
      cbZT->SetEntryID(1);
      SetControlsReadOnly({cbZT}, true);
      break;
    default:
      break;
  }
  SetCaption(LabelTitle->Caption());
}

// Reads the assignment of FRecordKey into the picker and the person combo; true when a recordset
// came back, also an empty one.
bool TFrmZTFZR_Edit::LoadRecord() {
  FLoadedFZR.clear();
  FRecordGone = false;
  TXMLOperator xml("<Params/>");
  xml.SetElement("", {"FundID"}, {Variant(FRecordKey)});
  const std::string params = xml.XmlText();
  Variant result;
  std::string error;
  if (BussinessMethod("View_Ztfzrwh_item", params, result, error) < 0) {
    if (!error.empty()) qvMsgBox(Q(error), QStringLiteral("获取账套负责人信息"), MB_ICONEXCLAMATION);
    return false;
  }
  RecordsetPtr rs = XmlToRecordSet(result.ToString());
  if (!rs) return false;
  if (rs->RecordCount() > 0) {
    FillControls(rs, {cbZT, cbbFZR}, {QStringLiteral("l_ztbh"), QStringLiteral("vc_fzr")});
    rs->MoveFirst();
    FLoadedFZR = rs->Value("vc_fzr").ToString();
  } else {
    FRecordGone = true;
  }
  return true;
}

// Sets FundID and FZR on the parameter document carried from call to call.
bool TFrmZTFZR_Edit::MakeParams(std::string& AParams) {
  if (AParams.empty()) AParams = "<param/>";
  TXMLOperator xml(AParams);
  xml.SetElement("", {"FundID", "FZR"}, {Variant(FFundID), Variant(cbbFZR->CurrentValue().toStdString())});
  AParams = xml.XmlText();
  return true;
}

void TFrmZTFZR_Edit::BBtnOKClick(QObject* Sender) {
  Q_UNUSED(Sender);
  if (!CheckRequired({cbZT, cbbFZR})) return;
  if (SaveRecord() >= 0) SetModalResult(mrOk);
}

// One add or update call with FFundID. AExpected, when not empty, goes with this call alone as
// FZR_OLD: the persons the account sets must still hold for the write to happen. A non-negative
// return in add mode becomes the record key.
int32_t TFrmZTFZR_Edit::CallSave(const std::string& AMethod, std::string& AParams, const std::string& AExpected,
                                 std::string& AError) {
  MakeParams(AParams);
  std::string sent = AParams;
  if (!AExpected.empty()) {
    TXMLOperator xml(sent);
    xml.SetElement("", {"FZR_OLD"}, {Variant(AExpected)});
    sent = xml.XmlText();
  }
  Variant answer;
  int32_t ret = BussinessMethod(AMethod, sent, answer, AError);
  if (ret >= 0 && FMode == 1) FRecordKey = ret;
  if (ret < 0 && ret != kStoreUnavailable) FStoreChanged = true;  // refused: the list may be stale
  return ret;
}

// A write of the add loop for ACount account sets (FFundID), told in the loop's report.
// ADefer: a refusal is kept there (account sets, reason) instead of told.
void TFrmZTFZR_Edit::Write(const std::string& AMethod, std::string& AParams, const std::string& AExpected, int ACount,
                           int32_t& AResult, std::vector<std::pair<std::string, std::string>>* ADefer) {
  std::string error;
  AResult = CallSave(AMethod, AParams, AExpected, error);
  QString told;
  if (AResult == kStoreUnavailable && DataAccessLastWriteUnsettled()) {
    if (Settle(FFundID, told)) {
      AResult = 1;
    } else {
      FReport->Stopped(error + "\n" + UnsettledText(told).toStdString());
      return;
    }
  }
  if (AResult >= 0) {
    (AMethod == "Add_Ztfzrwh" ? FAdded : FUpdated) += ACount;
    FReport->Written(ACount);
  } else if (AResult == kStoreUnavailable) {
    FReport->Stopped(error);
  } else if (ADefer) {
    ADefer->emplace_back(FFundID, error);
  } else {
    FReport->Refused(FFundID, error);
  }
}

// After a write that broke off behind its COMMIT: the store read back, never the write sent again.
// true when every one of AFundIDs holds the person chosen; ATold says what the store holds.
bool TFrmZTFZR_Edit::Settle(const std::string& AFundIDs, QString& ATold) {
  std::vector<int32_t> ids;
  for (const QString& id : Q(AFundIDs).split(QLatin1Char(','), Qt::SkipEmptyParts)) ids.push_back(id.trimmed().toInt());
  std::map<int32_t, std::string> holders;
  ATold = HoldersNow(ids, &holders);
  FStoreChanged = true;  // the list shows what the store holds, whichever it is
  FUnsettled += (FUnsettled.isEmpty() ? "" : "\n") + ATold;
  const std::string person = cbbFZR->CurrentValue().toStdString();
  bool in = !ATold.isEmpty();
  for (int32_t id : ids) in = in && holders[id] == person;
  return in;
}

// A negative result means nothing was saved and the dialog stays open.
int32_t TFrmZTFZR_Edit::SaveRecord() {
  FUnsettled.clear();
  int32_t result = -1;
  std::string params;
  if (FMode == 2) {
    FFundID = cbZT->ComboValue().toStdString();
    std::string error;
    result = CallSave("Update_Ztfzrwh", params, FLoadedFZR, error);
    if (result == kStoreUnavailable && DataAccessLastWriteUnsettled()) {
      QString told;
      const bool in = Settle(FFundID, told);
      qvMsgBox(UnsettledText(told), QStringLiteral("修改账套负责人"), MB_ICONEXCLAMATION);
      const QString first = told.section('\n', 0, 0);
      FOutcome = (in ? QStringLiteral("已保存") : QStringLiteral("未保存")) +
                 (first.isEmpty() ? QStringLiteral("（连接中断，结果不明）")
                                  : QStringLiteral("（连接中断后读回：%1）").arg(first));
      return in ? 0 : -1;
    }
    if (result < 0 && !error.empty()) qvMsgBox(Q(error), QStringLiteral("修改账套负责人"), MB_ICONEXCLAMATION);
    FOutcome = result >= 0 ? QStringLiteral("已保存") : NotSaved(error);
    return result;
  }
  if (FMode != 1) return -1;

  FBookList = std::make_unique<TStringList>(',');
  FExistList = std::make_unique<TStringList>(',');
  TWriteReport report("保存");
  FReport = &report;
  // Frees the lists and tells, in one box, what the save could not write.
  struct EndOfSave {
    TFrmZTFZR_Edit* f;
    ~EndOfSave() {
      f->FBookList.reset();
      f->FExistList.reset();
      f->FHolders.clear();
      f->FReport = nullptr;
    }
  } endOfSave{this};
  auto finish = [&](int32_t r) {
    if (!report.Empty()) qvMsgBox(Q(report.Text()), QStringLiteral("新增账套负责人"), MB_ICONEXCLAMATION);
    else if (!FUnsettled.isEmpty())
      qvMsgBox(UnsettledText(FUnsettled), QStringLiteral("新增账套负责人"), MB_ICONEXCLAMATION);
    QStringList done;
    if (FAdded > 0) done << QStringLiteral("已新增%1个账套").arg(FAdded);
    if (FUpdated > 0) done << QStringLiteral("已更新%1个账套").arg(FUpdated);
    if (done.isEmpty())
      FOutcome = NotSaved(report.Empty() ? std::string("没有需要保存的账套") : report.Text());
    else
      FOutcome = done.join("，") + (report.Empty() ? QString() : QStringLiteral("，%1个未保存").arg(report.NotWrittenCount()));
    // A save cut off by the store is not a finished one: the dialog stays open (and the list is
    // not read again from a store that just failed; the box says what was saved).
    return report.IsStopped() ? int32_t(-1) : r;
  };
  FAdded = FUpdated = 0;

  // One account set, the common case: added at once; one that has a person already (or any other
  // refusal) goes the way below, which asks and tells.
  FFundID = cbZT->ComboValue().toStdString();
  bool refusedAtOnce = false;
  if (!FFundID.empty() && FFundID.find(',') == std::string::npos) {
    const bool wasChanged = FStoreChanged;
    report.Planned(1);
    Write("Add_Ztfzrwh", params, std::string(), 1, result);
    if (result >= 0 || report.IsStopped()) return finish(result >= 0 ? 1 : result);
    report = TWriteReport("保存");
    FStoreChanged = wasChanged;
    params.clear();
    refusedAtOnce = true;
  }

  // Which of the chosen account sets already have a responsible person, and whom.
  MakeParams(params);
  bool holdersKnown = true;
  {
    Variant answer;
    std::string error;
    if (BussinessMethod("Exist_ZTFZR", params, answer, error) < 0) {
      if (!error.empty()) {
        qvMsgBox(Q(error), QStringLiteral("查询账套负责人信息"), MB_ICONEXCLAMATION | MB_YESNO);
        return result;
      }
    } else {
      RecordsetPtr rs = XmlToRecordSet(answer.ToString());
      if (!rs) return -1;
      holdersKnown = rs->FieldIndex("vc_fzr") >= 0;
      if (rs->RecordCount() > 0) {
        rs->MoveFirst();
        while (!rs->Eof()) {
          const std::string code = rs->Value("l_ztbh").ToString();
          FExistList->Add(code);
          if (holdersKnown) FHolders[code] = rs->Value("vc_fzr").ToString();
          rs->MoveNext();
        }
      }
    }
  }
  FBookList->SetCommaText(FFundID);

  const int n = FExistList->Count();
  bool stop = false;
  if (n == 0) {
    // None holds anybody, as just read: none can hold this very person either.
    FFreshlyEmpty = !refusedAtOnce;
    AddRemaining(params, result, stop);
    FFreshlyEmpty = false;
    if (stop) return finish(result);
  } else {
    std::string question;
    if (n <= 9)
      question = "账套" + FExistList->CommaText() + "已经存在负责人是否更新？";
    else
      question = JoinFirst(*FExistList, 10) + "等" + std::to_string(n) + "个账套已经存在负责人是否更新？";
    // Below the question, each account set it would switch and whom it holds now.
    std::vector<std::string> lines;
    for (const std::string& code : FExistList->Items()) {
      std::string line = "账套" + code;
      if (const QString name = BookName(Q(code)); !name.isEmpty()) line += " " + name.toStdString();
      if (auto it = FHolders.find(code); it != FHolders.end() && !it->second.empty())
        line += " 已有负责人 " + PersonName(Q(it->second)).toStdString();
      lines.push_back(line);
    }
    question += "\n" + AccountSetLines(lines);
    int answer = qvMsgBox(Q(question), QStringLiteral("新建账套负责人"), MB_ICONEXCLAMATION | MB_YESNO);
    if (answer == IDYES) {
      // The update switches only account sets that still hold the persons asked about (plain
      // commas: user codes hold none).
      TStringList expected(',');
      for (const std::string& code : FExistList->Items()) expected.Add(FHolders[code]);
      FFundID = FExistList->CommaText();
      report.Planned(n);
      Write("Update_Ztfzrwh", params, holdersKnown ? JoinFirst(expected, expected.Count()) : std::string(), n, result);
    }
    if (answer == mrYes || answer == mrNo) {
      RemoveEach(*FBookList, *FExistList);
      if (report.IsStopped()) {
        report.Planned(FBookList->Count());
        return finish(result);
      }
      if (FBookList->Count() > 0) {
        AddRemaining(params, result, stop);
        if (stop) return finish(result);
      }
    }
  }
  return finish(1);
}

QString TFrmZTFZR_Edit::BookName(const QString& code) const {
  for (const TAccountSet& b : cbZT->Books())
    if (b.first == code) return b.second;
  return {};
}

QString TFrmZTFZR_Edit::PersonName(const QString& code) const {
  const int i = cbbFZR->Values().indexOf(code);
  return i >= 0 && i < cbbFZR->count() ? cbbFZR->itemText(i) : code;
}

// Drops the account sets that already have this very person, then adds the rest one per call.
void TFrmZTFZR_Edit::AddRemaining(std::string& AParams, int32_t& AResult, bool& AStop) {
  AStop = false;
  FFundID = FBookList->CommaText();
  MakeParams(AParams);
  Variant answer;
  std::string error;
  int ret = FFreshlyEmpty ? 0 : BussinessMethod("Exist_Same_ZTFZR", AParams, answer, error);
  if (ret < 0) {
    if (ret == kStoreUnavailable && (!FReport->Empty() || FReport->WrittenCount() > 0)) {
      // The update before it was written or told: one summary says both.
      FReport->Planned(FBookList->Count());
      FReport->Stopped(error);
      AStop = true;
      return;
    }
    if (!error.empty()) {
      qvMsgBox(Q(error), QStringLiteral("查询账套负责人信息"), MB_ICONEXCLAMATION | MB_YESNO);
      AStop = true;
      return;
    }
  } else if (!FFreshlyEmpty) {
    RecordsetPtr rs = XmlToRecordSet(answer.ToString());
    if (!rs) {
      AStop = true;
      return;
    }
    if (rs->RecordCount() > 0) {
      rs->MoveFirst();
      while (!rs->Eof()) {
        int i = FBookList->IndexOf(rs->Value("l_ztbh").ToString());
        if (i >= 0) FBookList->Delete(i);
        rs->MoveNext();
      }
    }
  }
  const std::vector<std::string> codes = FBookList->Items();
  FReport->Planned(static_cast<int>(codes.size()));
  // Without the look for this very person, a refused add may be one another operator just gave
  // this person: asked after the adds, for the refused ones only, and not told as refused.
  std::vector<std::pair<std::string, std::string>> refused;
  for (const std::string& code : codes) {
    FFundID = code;
    Write("Add_Ztfzrwh", AParams, std::string(), 1, AResult, FFreshlyEmpty ? &refused : nullptr);
    if (FReport->IsStopped()) {
      for (const auto& [ids, why] : refused) FReport->Refused(ids, why);
      AStop = true;
      return;
    }
  }
  if (refused.empty()) return;
  TStringList asked(',');
  for (const auto& r : refused) asked.Add(r.first);
  FFundID = asked.CommaText();
  MakeParams(AParams);
  std::unordered_set<std::string> same;
  if (BussinessMethod("Exist_Same_ZTFZR", AParams, answer, error) >= 0)
    if (RecordsetPtr rs = XmlToRecordSet(answer.ToString()))
      for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) same.insert(rs->Value("l_ztbh").ToString());
  for (const auto& [code, why] : refused) {
    if (same.count(code)) FReport->Planned(-1);
    else FReport->Refused(code, why);
  }
}

namespace {

// The dialog of one entry function: owned by the application object, freed on every way out.
std::unique_ptr<TFrmZTFZR_Edit> MakeDialog() { return std::make_unique<TFrmZTFZR_Edit>(Application()); }

int32_t KeyOf(const Variant& NodeID) { return NodeID.IsArray() ? NodeID[0].ToInt() : NodeID.ToInt(); }

bool ShowRecord(const Variant& NodeID, uint8_t mode, bool* AReload, QString* AOutcome = nullptr) {
  if (AReload) *AReload = false;
  std::unique_ptr<TFrmZTFZR_Edit> dlg = MakeDialog();
  const int32_t key = KeyOf(NodeID);
  dlg->SetRecordKey(key);
  dlg->SetMode(mode);
  dlg->LoadRecord();
  // A row another operator deleted since the list was read: said, and no empty dialog.
  if (dlg->RecordGone()) {
    qvMsgBox("账套" + QString::number(key) + "的负责人已被他人删除", QStringLiteral("获取账套负责人信息"), MB_ICONEXCLAMATION);
    if (AReload) *AReload = true;
    return false;
  }
  const bool ok = dlg->ShowModal() == mrOk;
  if (AOutcome) *AOutcome = dlg->Outcome();
  if (ok) return true;
  if (AReload) *AReload = dlg->StoreChanged();
  return false;
}

}  // namespace

// On OK, NodeID becomes a six-element array: 0 the record key (the server answers an add or update
// with the account set it wrote, so this is the last one saved; 0 when no call succeeded), 1 the
// person's code, so that elements 0 and 1 are the list's key (L_ZTBH;VC_FZR) and the list stands
// on the new row; 2 the person's code again; 3 the chosen account-set codes; 4 and 5 unassigned.
bool AddZTFZR(const std::string& FundID, Variant& NodeID, bool* AReload, QString* AOutcome) {
  if (AReload) *AReload = false;
  std::unique_ptr<TFrmZTFZR_Edit> dlg = MakeDialog();
  dlg->SetMode(1);
  dlg->cbZT->SetComboValue(Q(FundID));
  const bool ok = dlg->ShowModal() == mrOk;
  if (AOutcome) *AOutcome = dlg->Outcome();
  if (!ok) {
    if (AReload) *AReload = dlg->StoreChanged();
    return false;
  }
  const std::string person = dlg->cbbFZR->CurrentValue().toStdString();
  Variant key = Variant::MakeArray(6);
  key[0] = Variant(dlg->RecordKey());
  key[1] = Variant(person);
  key[2] = Variant(person);
  key[3] = Variant(dlg->cbZT->ComboValue().toStdString());
  NodeID = key;
  return true;
}

bool EditZTFZR(const Variant& NodeID, bool* AReload, QString* AOutcome) { return ShowRecord(NodeID, 2, AReload, AOutcome); }

// OK is hidden in view mode, so this gives false.
bool ViewZTFZR(const Variant& NodeID, bool* AReload) { return ShowRecord(NodeID, 0, AReload); }
