// The responsible-person edit dialog against a real SQLite store through the data-access library:
// the business calls it sends (compared whole), the questions it asks and what ends up stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "maintenance/qvZTFZRWH_Report.h"
#include "platform/ui/Action.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bevel.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "server/Admin.h"
#include "server/BusinessServer.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/ui/qvComboBook.h"
#include "services/ui/qvComboBoxValue.h"

// This stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which for QString means the global namespace. With it a failed comparison shows readable
// text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Script = std::function<void(TFrmZTFZR_Edit&)>;

// Drives the real entry functions with hooks in place of the modal loop and the message boxes. A
// test sets script_ to play the operator in the dialog, answers_ for the replies to the boxes in
// their order, and beforeCall_ for what happens just ahead of a business call. Then it compares
// calls_, boxes_ and Stored().
class EditDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    conn_ = "sqlite:" + dir_.filePath("store.db").toStdString();
    std::string error;
    {
      // This server lives only in the inner block, so it is gone before the data-access library
      // opens the same store.
      auto server = OpenBusinessServer(conn_, kDemoOperator, &error);
      ASSERT_TRUE(server) << error;
      Store& st = server->GetStore();
      // All account sets start without a person. Twelve of them allow both forms of the add
      // question, which changes at ten; 77 is there to be withdrawn in the middle of a test.
      for (int i = 1; i <= 12; ++i) AddAccount(st, i, "账套" + std::to_string(i), std::nullopt);
      AddAccount(st, 77, "待撤销账套", std::nullopt);
      AddUser(st, "u1", "张三");
      AddUser(st, "u2", "李四");
      Grant(st, kDemoOperator, kMaintenanceWindow, 3);
    }
    ASSERT_TRUE(OpenDataAccess(conn_, kDemoOperator, &error)) << error;
    SetBusinessCallRecorder([this](const std::string& method, const std::string& params) {
      // beforeCall_ may itself make business calls, as Assign does. The flag keeps those from
      // being logged as the dialog's own and from entering beforeCall_ again.
      if (inRecorder_) return;
      inRecorder_ = true;
      // Logged before beforeCall_ runs, so a call that fails because beforeCall_ closed the
      // connection is still in the list.
      calls_ << QString::fromStdString(method + " " + params);
      if (beforeCall_) beforeCall_(method);
      inRecorder_ = false;
    });
    Application()->MessageBoxHook = [this](const QString& text, const QString& caption, int style) {
      boxes_ << caption + "|" + QString::number(style) + "|" + text;
      // With no reply left the box gets IDOK, so a test fills answers_ only where the choice
      // matters.
      return answers_.isEmpty() ? IDOK : answers_.takeFirst();
    };
    Application()->ModalHook = [this](TForm* f) {
      auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
      if (!d) return int(mrCancel);
      shown_ = d;
      if (script_) script_(*d);
      // A script that ends without a result counts as a cancel, because mrNone stands for a dialog
      // that is still open.
      return d->ModalResult() == mrNone ? int(mrCancel) : d->ModalResult();
    };
  }

  void TearDown() override {
    // The hooks hold this fixture's address, so they are removed before it is destroyed; a later
    // call would otherwise reach a dead object. The connection is closed before dir_ removes the
    // directory with the store.
    SetBusinessCallRecorder(nullptr);
    Application()->MessageBoxHook = nullptr;
    Application()->ModalHook = nullptr;
    CloseDataAccess();
  }

  // Another operator working on the same store at the same time.
  std::unique_ptr<BusinessServer> Other() {
    std::string error;
    auto s = OpenBusinessServer(conn_, kDemoOperator, &error);
    EXPECT_TRUE(s) << error;
    return s;
  }
  // A negative result means the call was refused or failed. The server is opened for this one call
  // and closed at the end of the statement, so it does not stay open beside the dialog's
  // connection.
  void OtherCall(const std::string& method, const std::string& params) {
    std::string answer, error;
    ASSERT_GE(Other()->Call(method, params, answer, error), 0) << error;
  }
  void Assign(std::initializer_list<int> ids, const std::string& user) {
    for (int id : ids) OtherCall("Add_Ztfzrwh", "<p FundID=\"" + std::to_string(id) + "\" FZR=\"" + user + "\"/>");
  }
  // Deletes with plain SQL, past the business calls: the account set stops existing, and the next
  // add for it is refused.
  void RemoveAccountSet(int id) {
    Other()->GetStore().Exec("DELETE FROM zt_account WHERE l_ztbh = $1", {int64_t{id}});
  }
  // "1:u1;2:u2" for the assignments of the store, by account set.
  QString Stored() {
    std::string answer, error;
    EXPECT_GE(Other()->Call("Get_Ztfzrwh_List", "<p FundID=\"\"/>", answer, error), 0) << error;
    RecordsetPtr rs = XmlToRecordSet(answer);
    QStringList rows;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
      rows << QString::fromStdString(rs->Value("L_ZTBH").ToString() + ":" + rs->Value("VC_FZR").ToString());
    return rows.join(";");
  }

  // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the signal is
  // sent by hand. Without it a handler connected to activated would not run, and the test would
  // differ from a real choice.
  static void UserChooses(TqvComboBoxValue* combo, const QString& value) {
    int i = combo->Values().indexOf(value);
    ASSERT_GE(i, 0) << value.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
  }
  static void ChooseAndConfirm(TFrmZTFZR_Edit& d, const QString& person) {
    UserChooses(d.cbbFZR, person);
    d.BBtnOK->Click();
  }

  QTemporaryDir dir_;
  std::string conn_;
  QStringList calls_, boxes_;
  QList<int> answers_;
  Script script_;
  std::function<void(const std::string&)> beforeCall_;
  // A QPointer turns null once the dialog is destroyed, which is how the tests see that an entry
  // function freed it.
  QPointer<TFrmZTFZR_Edit> shown_;
  bool inRecorder_ = false;
};

QString P(const QString& fundId, const QString& fzr) {
  return "<param FundID=\"" + fundId + "\" FZR=\"" + fzr + "\"/>";
}
// An update states the persons the account sets are expected to hold still.
QString PU(const QString& fundId, const QString& fzr, const QString& old) {
  return "<param FundID=\"" + fundId + "\" FZR=\"" + fzr + "\" FZR_OLD=\"" + old + "\"/>";
}
// An update carries one old person for each account set, in the same order: Times("u2", 3) gives
// "u2,u2,u2".
QString Times(const QString& code, int n) { return QStringList(n, code).join(","); }
// The account-set picker reads its list when it is made and again when add or edit mode sets its
// entry; view mode keeps the first list.
const QString kBooks = "Get_fundinfo_ztfzr <param/>";
const QString kBooks2 = kBooks + "\n" + kBooks;

// Empty elements show as "-". In "5|u1|u1|5|-|-" the first part is the last account set that was
// saved, or 0 if there was none, and the fourth is the whole choice made in the picker.
QString NodeText(const Variant& v) {
  QStringList parts;
  for (const Variant& e : v.Elements()) parts << (e.IsEmpty() ? QString("-") : QString::fromStdString(e.ToString()));
  return parts.join("|");
}

TEST_F(EditDialogTest, AddWithOneFreeAccountSetAddsItAndTheListStandsOnTheNewRow) {
  script_ = [](TFrmZTFZR_Edit& d) {
    EXPECT_EQ(d.Caption(), "账套负责人－新建");
    EXPECT_EQ(d.LabelDesc->Caption(), "维护账套负责人");
    EXPECT_EQ(d.cbZT->ComboValue(), "5");
    EXPECT_TRUE(d.Bevel2->Visible());
    ChooseAndConfirm(d, "u1");
  };
  Variant node;
  EXPECT_TRUE(AddZTFZR("5", node));
  // One account set is added at once: no look before it.
  EXPECT_EQ(calls_.join("\n"), QStringList({kBooks2, "Add_Ztfzrwh " + P("5", "u1")}).join("\n"));
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(Stored(), "5:u1");
  EXPECT_EQ(NodeText(node), "5|u1|u1|5|-|-");
  EXPECT_TRUE(shown_.isNull());  // freed by the entry function

  // The list's reload locates NodeID by its key fields L_ZTBH;VC_FZR.
  Assign({2, 9}, "u2");
  Variant answer;
  std::string error;
  ASSERT_GE(BussinessMethod("Get_Ztfzrwh_List", "<p FundID=\"\"/>", answer, error), 0);
  TADODataSet ds;
  ds.SetRecordset(XmlToRecordSet(answer.ToString()));
  ds.First();
  // The first two elements of the node, 5 and u1, stand for the two key fields, which is why the
  // node has to begin with the account set and the person.
  ASSERT_TRUE(ds.Locate("L_ZTBH;VC_FZR", node, {true, false}));
  EXPECT_EQ(ds.FieldByName("L_ZTBH")->AsInteger(), 5);
  // The list holds 2, 5 and 9 by now, so 5 is on the second row.
  EXPECT_EQ(ds.RecNo(), 2);
}

// Through the responsible-person list: after adding one account set the list stands on its row.
bool ListParams(void*, std::string& params) {
  // These parameters serve twice: they limit the list to three account sets, and the add dialog
  // opens with the same "2,5,9" chosen, as the script below checks.
  params = "<Param FundID=\"2,5,9\" FundName=\"\"/>";
  return true;
}

TEST_F(EditDialogTest, TheListStandsOnTheAddedRow) {
  Assign({2, 9}, "u2");
  TFram_ZTFZRWH_List list(nullptr);
  list.FGetParams = ListParams;
  list.RefreshList();
  TDataSet* ds = list.dsData->DataSet();
  ASSERT_NE(ds, nullptr);
  ASSERT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(ds->FieldByName("L_ZTBH")->AsInteger(), 2);
  script_ = [](TFrmZTFZR_Edit& d) {
    EXPECT_EQ(d.cbZT->ComboValue(), "2,5,9");
    // Only 5 is free. Leaving the preset choice would bring the question about 2 and 9, while a
    // single free account set is added directly.
    d.cbZT->SetComboValue("5");
    ChooseAndConfirm(d, "u1");
  };
  list.acAddExecute(list.acAdd);
  // Fetched again, so that the checks do not depend on the pointer taken before the reload.
  ds = list.dsData->DataSet();
  ASSERT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->FieldByName("L_ZTBH")->AsInteger(), 5);
  EXPECT_EQ(ds->FieldByName("VC_FZR")->AsString(), "u1");
  EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(EditDialogTest, RequiredInputsAreCheckedBeforeAnyCall) {
  // The first OK meets an account set without a person, the second a person without an account
  // set. Each brings one box and leaves the dialog open, and no call follows the picker's two
  // reads.
  script_ = [](TFrmZTFZR_Edit& d) {
    d.BBtnOK->Click();  // no person chosen
    EXPECT_EQ(d.ModalResult(), int(mrNone));
    d.cbZT->SetComboValue("");
    UserChooses(d.cbbFZR, "u2");
    d.BBtnOK->Click();
    EXPECT_EQ(d.ModalResult(), int(mrNone));
    d.BBtnCancel->Click();
  };
  Variant node;
  EXPECT_FALSE(AddZTFZR("3", node));
  EXPECT_EQ(boxes_.join("\n"), "提示|48|请输入『负责人』\n提示|48|请输入『账  套』");
  EXPECT_EQ(calls_.join("\n"), kBooks2);
  EXPECT_TRUE(node.IsEmpty());
}

// Account sets that already have a person: one question, then the answer decides.
struct QuestionCase {
  const char* what;
  const char* chosen;
  int assigned;  // account sets 1..assigned have u2 before
  int answer;
  const char* question;
  QStringList laterCalls;  // after the existence query
  const char* stored;
  // Begins with the last account set saved: 10 where the free one was added, 12 after the update
  // of all twelve, 0 where nothing was written.
  const char* node;
};

const QString kAll9 = "1,2,3,4,5,6,7,8,9";
const QString kAll12 = "1,2,3,4,5,6,7,8,9,10,11,12";
// Up to nine account sets are listed in full. From ten on the first ten are listed and the total
// follows, so ten itself already reads "10等10个账套".
const char* const kQ9 = "账套1,2,3,4,5,6,7,8,9已经存在负责人是否更新？";
const char* const kQ12 = "1,2,3,4,5,6,7,8,9,10等12个账套已经存在负责人是否更新？";

// In the first case 1 to 9 hold u2 and 10 is free: the update sends nine account sets with nine
// old persons, then Exist_Same_ZTFZR looks at the one left, and the add follows. In the last three
// cases no account set is left after the answer, so neither of those two calls is sent.
const QuestionCase kQuestionCases[] = {
    {"nine, Yes: one update for all nine, the free one added", "1,2,3,4,5,6,7,8,9,10", 9, IDYES, kQ9,
     {"Update_Ztfzrwh " + PU(kAll9, "u1", Times("u2", 9)), "Exist_Same_ZTFZR " + P("10", "u1"),
      "Add_Ztfzrwh " + P("10", "u1")},
     "1:u1;2:u1;3:u1;4:u1;5:u1;6:u1;7:u1;8:u1;9:u1;10:u1", "10|u1|u1|1,2,3,4,5,6,7,8,9,10|-|-"},
    {"nine, No: they keep their person, the free one added", "1,2,3,4,5,6,7,8,9,10", 9, IDNO, kQ9,
     {"Exist_Same_ZTFZR " + P("10", "u1"), "Add_Ztfzrwh " + P("10", "u1")},
     "1:u2;2:u2;3:u2;4:u2;5:u2;6:u2;7:u2;8:u2;9:u2;10:u1", "10|u1|u1|1,2,3,4,5,6,7,8,9,10|-|-"},
    {"nine, closed without answer: nothing more is sent", "1,2,3,4,5,6,7,8,9,10", 9, IDCANCEL, kQ9, {},
     "1:u2;2:u2;3:u2;4:u2;5:u2;6:u2;7:u2;8:u2;9:u2", "0|u1|u1|1,2,3,4,5,6,7,8,9,10|-|-"},
    {"twelve, Yes: the first ten listed, one update", "1,2,3,4,5,6,7,8,9,10,11,12", 12, IDYES, kQ12,
     {"Update_Ztfzrwh " + PU(kAll12, "u1", Times("u2", 12))}, "1:u1;2:u1;3:u1;4:u1;5:u1;6:u1;7:u1;8:u1;9:u1;10:u1;11:u1;12:u1",
     "12|u1|u1|1,2,3,4,5,6,7,8,9,10,11,12|-|-"},
    {"ten: already the counted form", "1,2,3,4,5,6,7,8,9,10", 10, IDNO,
     "1,2,3,4,5,6,7,8,9,10等10个账套已经存在负责人是否更新？", {},
     "1:u2;2:u2;3:u2;4:u2;5:u2;6:u2;7:u2;8:u2;9:u2;10:u2", "0|u1|u1|1,2,3,4,5,6,7,8,9,10|-|-"},
    {"twelve, No: only the existence query was sent", "1,2,3,4,5,6,7,8,9,10,11,12", 12, IDNO, kQ12, {},
     "1:u2;2:u2;3:u2;4:u2;5:u2;6:u2;7:u2;8:u2;9:u2;10:u2;11:u2;12:u2", "0|u1|u1|1,2,3,4,5,6,7,8,9,10,11,12|-|-"},
};

// Placed in the namespace of QuestionCase for the same lookup; without it GoogleTest would print
// the raw bytes of the struct as the parameter's value.
void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.what; }

class QuestionTest : public EditDialogTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionTest, AnswerDecides) {
  const QuestionCase& c = GetParam();
  for (int i = 1; i <= c.assigned; ++i) Assign({i}, "u2");
  answers_ = {c.answer};
  script_ = [](TFrmZTFZR_Edit& d) { ChooseAndConfirm(d, "u1"); };
  Variant node;
  // The result is true in all six cases, even where the question was closed or nothing was
  // written. It goes with the dialog closing on OK, so what was saved has to be read from the
  // node.
  EXPECT_TRUE(AddZTFZR(c.chosen, node));
  QStringList expected{kBooks2, "Exist_ZTFZR " + P(c.chosen, "u1")};
  expected << c.laterCalls;
  EXPECT_EQ(calls_.join("\n"), expected.join("\n"));
  // The question as it stands; the lines below it name the account sets (their own test).
  EXPECT_EQ(boxes_.join("\n").section('\n', 0, 0), QString("新建账套负责人|52|") + QString::fromUtf8(c.question));
  EXPECT_EQ(Stored(), c.stored);
  EXPECT_EQ(NodeText(node), c.node);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuestionTest, ::testing::ValuesIn(kQuestionCases),
                         [](const ::testing::TestParamInfo<QuestionCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(EditDialogTest, EveryRemainingAccountSetAlreadyHasThisPerson) {
  // Another operator gives both account sets to the same person while this save is running: the
  // adds are refused, and the look after them finds this very person there.
  bool assigned = false;
  beforeCall_ = [this, &assigned](const std::string& method) {
    // The exchange lets only the first add trigger the assignment. By the second one both account
    // sets have their person, and assigning them again would be refused and fail the check in
    // OtherCall. These assignments do not show in calls_ because of inRecorder_.
    if (method == "Add_Ztfzrwh" && !std::exchange(assigned, true)) Assign({4, 6}, "u1");
  };
  script_ = [](TFrmZTFZR_Edit& d) { ChooseAndConfirm(d, "u1"); };
  Variant node;
  EXPECT_TRUE(AddZTFZR("4,6", node));
  EXPECT_EQ(calls_.join("\n"), QStringList({kBooks2, "Exist_ZTFZR " + P("4,6", "u1"), "Add_Ztfzrwh " + P("4", "u1"),
                                            "Add_Ztfzrwh " + P("6", "u1"), "Exist_Same_ZTFZR " + P("4,6", "u1")})
                                   .join("\n"));
  // The refused adds are not reported: the last query finds both account sets with the person the
  // operator wanted.
  EXPECT_TRUE(boxes_.isEmpty());
  EXPECT_EQ(Stored(), "4:u1;6:u1");
  // 0 although both hold u1, because this save wrote neither of them.
  EXPECT_EQ(NodeText(node), "0|u1|u1|4,6|-|-");
}

// The lines under the add question name each account set that has a person and whom it holds:
// every one up to ten, then the count; and the status line says what the save did.
TEST_F(EditDialogTest, TheAddQuestionNamesTheAccountSetsAndTheirHolders) {
  struct Case {
    int assigned;  // account sets 1..n hold 李四
    const char* chosen;
    // Ten holders give ten lines and no count. Eleven give the first ten and then "等共11个账套", the
    // total and not the one left out.
    QStringList lines;
    QString outcome;  // after answering No, with account set 12 free
  } cases[] = {
      {1, "1,12", {"账套1 账套1 已有负责人 李四"}, "已新增1个账套"},
      {10, "1,2,3,4,5,6,7,8,9,10", {"账套1 账套1 已有负责人 李四", "账套2 账套2 已有负责人 李四",
        "账套3 账套3 已有负责人 李四", "账套4 账套4 已有负责人 李四", "账套5 账套5 已有负责人 李四",
        "账套6 账套6 已有负责人 李四", "账套7 账套7 已有负责人 李四", "账套8 账套8 已有负责人 李四",
        "账套9 账套9 已有负责人 李四", "账套10 账套10 已有负责人 李四"}, "未保存（没有需要保存的账套）"},
      {11, "1,2,3,4,5,6,7,8,9,10,11,12", {"账套1 账套1 已有负责人 李四", "账套2 账套2 已有负责人 李四",
        "账套3 账套3 已有负责人 李四", "账套4 账套4 已有负责人 李四", "账套5 账套5 已有负责人 李四",
        "账套6 账套6 已有负责人 李四", "账套7 账套7 已有负责人 李四", "账套8 账套8 已有负责人 李四",
        "账套9 账套9 已有负责人 李四", "账套10 账套10 已有负责人 李四", "等共11个账套"}, "已新增1个账套"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assigned);
    // All cases share one store, so the persons of the case before are cleared first.
    Other()->GetStore().Exec("DELETE FROM zt_fzr");
    for (int i = 1; i <= c.assigned; ++i) Assign({i}, "u2");
    boxes_.clear();
    answers_ = {IDNO};
    script_ = [](TFrmZTFZR_Edit& d) { ChooseAndConfirm(d, "u1"); };
    Variant node;
    QString outcome;
    EXPECT_TRUE(AddZTFZR(c.chosen, node, nullptr, &outcome));
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].section('\n', 1), c.lines.join("\n"));
    EXPECT_EQ(outcome, c.outcome);
  }
}

TEST_F(EditDialogTest, OneFailingAddAmongSeveralIsReportedAndTheOthersAreAdded) {
  script_ = [this](TFrmZTFZR_Edit& d) {
    // This has to happen while the dialog is open: removed any earlier, 77 would not be in the
    // picker's list and could not be chosen.
    RemoveAccountSet(77);  // withdrawn by another operator after the picker listed it
    ChooseAndConfirm(d, "u2");
  };
  Variant node;
  EXPECT_TRUE(AddZTFZR("4,77,6", node));
  // "4,77,6" goes in, but the calls follow the picker's order, 4, 6, 77. The refused one is looked
  // up once more to see whether it already holds this very person; here it does not, so its
  // refusal is reported.
  EXPECT_EQ(calls_.join("\n"), QStringList({kBooks2, "Exist_ZTFZR " + P("4,6,77", "u2"), "Add_Ztfzrwh " + P("4", "u2"),
                                            "Add_Ztfzrwh " + P("6", "u2"), "Add_Ztfzrwh " + P("77", "u2"),
                                            "Exist_Same_ZTFZR " + P("77", "u2")})
                                   .join("\n"));
  // One box at the end for all that was not saved.
  EXPECT_EQ(boxes_.join("\n"), "新增账套负责人|48|已保存2个账套，未保存1个：\n账套不存在：77");
  EXPECT_EQ(Stored(), "4:u2;6:u2");
  // The picker lists the chosen account sets in its own order; the last successful add is 6.
  EXPECT_EQ(NodeText(node), "6|u2|u2|4,6,77|-|-");
}

// Every add refused: the refusals are shown, and the dialog closes with OK as after any add, saying
// that nothing was saved.
TEST_F(EditDialogTest, WhenEveryAddIsRefusedTheDialogStillClosesWithOkAndSaysNothingWasSaved) {
  script_ = [this](TFrmZTFZR_Edit& d) {
    RemoveAccountSet(77);
    ChooseAndConfirm(d, "u2");
    EXPECT_EQ(d.ModalResult(), int(mrOk));
  };
  Variant node;
  QString outcome;
  EXPECT_TRUE(AddZTFZR("77", node, nullptr, &outcome));
  // With a single account set the box has no head line with counts, just the reason. The outcome
  // text puts the same reason in brackets.
  EXPECT_EQ(boxes_.join("\n"), "新增账套负责人|48|账套不存在：77");
  EXPECT_EQ(outcome, "未保存（账套不存在：77）");
  EXPECT_EQ(Stored(), "");
  EXPECT_EQ(NodeText(node), "0|u2|u2|77|-|-");
}

TEST_F(EditDialogTest, AFailedExistenceQueryEndsTheSaveAndKeepsTheDialogOpen) {
  beforeCall_ = [](const std::string& method) {
    if (method == "Exist_ZTFZR") CloseDataAccess();  // the connection is lost
  };
  script_ = [this](TFrmZTFZR_Edit& d) {
    ChooseAndConfirm(d, "u1");
    EXPECT_EQ(d.ModalResult(), int(mrNone));
    std::string error;
    // beforeCall_ is cleared and the connection opened again, so that the cancel and the end of
    // the test run on an open store.
    beforeCall_ = nullptr;
    ASSERT_TRUE(OpenDataAccess(conn_, kDemoOperator, &error)) << error;
    d.BBtnCancel->Click();
  };
  Variant node;
  EXPECT_FALSE(AddZTFZR("5,6", node));
  EXPECT_EQ(calls_.join("\n"), QStringList({kBooks2, "Exist_ZTFZR " + P("5,6", "u1")}).join("\n"));
  EXPECT_EQ(boxes_.join("\n"), "查询账套负责人信息|52|未连接数据库");
  EXPECT_EQ(Stored(), "");
}

// The connection is lost just before one call of an add with one account set to switch (1) and
// one free (10), answered Yes: the save stops there, one summary says what was saved, and the
// dialog stays open.
struct LostCase {
  const char* what;
  const char* lostAt;
  QStringList laterCalls;  // after the update
  QString summary;
  const char* stored;
};

// With 1 to switch and 10 free, two account sets are planned. In the first case the update is
// lost, which gives 0 saved and 2 not. In the second the update of 1 went through before the
// connection closed, which gives 1 and 1, and the store keeps "1:u1".
const LostCase kLostCases[] = {
    {"update fails: nothing saved, no add is tried", "Update_Ztfzrwh", {},
     "新增账套负责人|48|已保存0个账套，未保存2个：\n未连接数据库", "1:u2"},
    {"query after a successful update fails: one saved, one not", "Exist_Same_ZTFZR",
     {"Exist_Same_ZTFZR " + P("10", "u1")}, "新增账套负责人|48|已保存1个账套，未保存1个：\n未连接数据库", "1:u1"},
};

TEST_F(EditDialogTest, LostConnectionCases) {
  for (const LostCase& c : kLostCases) {
    SCOPED_TRACE(c.what);
    Other()->GetStore().Exec("DELETE FROM zt_fzr");
    Assign({1}, "u2");
    calls_.clear();
    boxes_.clear();
    answers_ = {IDYES};
    const std::string lostAt = c.lostAt;
    beforeCall_ = [lostAt](const std::string& method) {
      if (method == lostAt) CloseDataAccess();
    };
    script_ = [this](TFrmZTFZR_Edit& d) {
      ChooseAndConfirm(d, "u1");
      beforeCall_ = nullptr;
      std::string error;
      ASSERT_TRUE(OpenDataAccess(conn_, kDemoOperator, &error)) << error;
      if (d.ModalResult() == mrNone) d.BBtnCancel->Click();
    };
    Variant node;
    bool reload = false;
    // False in both cases, because the script cancels the dialog that stayed open. In the second
    // case account set 1 has been switched all the same, so false does not mean that the store is
    // unchanged.
    EXPECT_FALSE(AddZTFZR("1,10", node, &reload));
    QStringList calls{kBooks2, "Exist_ZTFZR " + P("1,10", "u1"), "Update_Ztfzrwh " + PU("1", "u1", "u2")};
    calls << c.laterCalls;
    EXPECT_EQ(calls_.join("\n"), calls.join("\n"));
    EXPECT_EQ(boxes_.join("\n"),
              QStringList({"新建账套负责人|52|账套1已经存在负责人是否更新？\n账套1 账套1 已有负责人 李四", c.summary}).join("\n"));
    EXPECT_EQ(Stored(), c.stored);
  }
}

TEST_F(EditDialogTest, EditChangesThePersonOnly) {
  Assign({3}, "u2");
  // Drops whatever the preparation left in the list, so that the comparison covers the dialog
  // alone.
  calls_.clear();
  script_ = [](TFrmZTFZR_Edit& d) {
    EXPECT_EQ(d.Caption(), "账套负责人－编辑");
    EXPECT_EQ(d.cbZT->ComboValue(), "3");
    EXPECT_EQ(d.cbbFZR->CurrentValue(), "u2");
    EXPECT_TRUE(d.cbZT->ReadOnly());
    EXPECT_FALSE(d.cbbFZR->ReadOnly());
    ChooseAndConfirm(d, "u1");
  };
  // The key is the account set and its person. An edit sends no existence query, since the account
  // set is fixed; instead the update names u2 as the person expected there, which lets the server
  // refuse it if someone else was faster.
  EXPECT_TRUE(EditZTFZR(Variant(std::vector<Variant>{Variant(3), Variant("u2")})));
  EXPECT_EQ(calls_.join("\n"),
            QStringList({kBooks2, "View_Ztfzrwh_item <Params FundID=\"3\"/>", "Update_Ztfzrwh " + PU("3", "u1", "u2")})
                .join("\n"));
  EXPECT_TRUE(boxes_.isEmpty());
  EXPECT_EQ(Stored(), "3:u1");
}

TEST_F(EditDialogTest, AFailedUpdateKeepsTheDialogOpenWithTheOperatorsChoice) {
  Assign({3}, "u2");
  calls_.clear();
  script_ = [this](TFrmZTFZR_Edit& d) {
    // Runs after the dialog has read the row and before OK, so the update still names u2 although
    // the assignment is gone.
    OtherCall("delete_Ztfzrwh_item", "<p FundID=\"3\"/>");  // deleted meanwhile by another operator
    ChooseAndConfirm(d, "u1");
    EXPECT_EQ(d.ModalResult(), int(mrNone));
    EXPECT_EQ(d.cbZT->ComboValue(), "3");
    EXPECT_EQ(d.cbbFZR->CurrentValue(), "u1");
    d.BBtnCancel->Click();
  };
  bool reload = false;
  // The function returns false after the cancel and still sets the reload flag: the refused update
  // has shown that the list is out of date. A caller has to look at both.
  EXPECT_FALSE(EditZTFZR(Variant(std::vector<Variant>{Variant(3), Variant("u2")}), &reload));
  EXPECT_EQ(calls_.join("\n"),
            QStringList({kBooks2, "View_Ztfzrwh_item <Params FundID=\"3\"/>", "Update_Ztfzrwh " + PU("3", "u1", "u2")})
                .join("\n"));
  EXPECT_EQ(boxes_.join("\n"), "修改账套负责人|48|账套3的负责人已被他人删除");
  EXPECT_EQ(Stored(), "");
  EXPECT_TRUE(reload);  // the list behind is read again
}

TEST_F(EditDialogTest, ViewIsReadOnlyAndGreyWithOnlyClose) {
  Assign({3}, "u2");
  calls_.clear();
  script_ = [](TFrmZTFZR_Edit& d) {
    EXPECT_EQ(d.Caption(), "账套负责人－查看");
    EXPECT_EQ(d.LabelDesc->Caption(), "查看账套负责人");
    EXPECT_FALSE(d.BBtnOK->Visible());
    EXPECT_TRUE(d.BBtnCancel->Visible());
    EXPECT_TRUE(d.BBtnCancel->Enabled());
    EXPECT_EQ(d.BBtnCancel->Caption(), "关闭");
    // The casts give the braced list one element type, because the two combos are of different
    // classes.
    for (TWinControl* c : {static_cast<TWinControl*>(d.cbZT), static_cast<TWinControl*>(d.cbbFZR)}) {
      // The dynamic_cast crosses from the control to its QObject side, where ReadOnly can be read
      // as a property by name.
      EXPECT_TRUE(dynamic_cast<QObject*>(c)->property("ReadOnly").toBool());
      EXPECT_EQ(c->Color(), 0xF0F0F0);
      EXPECT_FALSE(c->TabStop());
    }
    EXPECT_EQ(d.cbZT->ComboValue(), "3");
    EXPECT_EQ(d.cbbFZR->CurrentValue(), "u2");
    d.BBtnCancel->Click();
  };
  // False is the normal end of a view: its only button closes the dialog, and nothing has changed
  // that the list would need to show.
  EXPECT_FALSE(ViewZTFZR(Variant(std::vector<Variant>{Variant(3), Variant("u2")})));
  EXPECT_EQ(calls_.join("\n"), QStringList({kBooks, "View_Ztfzrwh_item <Params FundID=\"3\"/>"}).join("\n"));
  EXPECT_TRUE(boxes_.isEmpty());
}

// A row another operator deleted after the list was read: no empty dialog, the list is read again.
TEST_F(EditDialogTest, ViewOrEditOfADeletedRowSaysSoAndOpensNoDialog) {
  bool opened = false;
  script_ = [&](TFrmZTFZR_Edit&) { opened = true; };
  struct Case {
    const char* what;
    // Brings both entry functions to one signature, the key and the reload flag. Edit goes through
    // a lambda that passes exactly these two.
    std::function<bool(const Variant&, bool*)> open;
    QString books;
  } cases[] = {{"view", ViewZTFZR, kBooks}, {"edit", [](const Variant& k, bool* r) { return EditZTFZR(k, r); }, kBooks2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls_.clear();
    boxes_.clear();
    bool reload = false;
    // Account set 8 has no assignment in this store, which for the read is the same as a row
    // deleted after the list was loaded.
    EXPECT_FALSE(c.open(Variant(std::vector<Variant>{Variant(8), Variant("u1")}), &reload));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(reload);
    EXPECT_EQ(calls_.join("\n"), c.books + "\nView_Ztfzrwh_item <Params FundID=\"8\"/>");
    EXPECT_EQ(boxes_.join("\n"), "获取账套负责人信息|48|账套8的负责人已被他人删除");
  }
}

// Differs from the deleted row above: there the read worked and found nothing, so no dialog
// opened. Here the read itself fails, which says nothing about the row; the box reports it and the
// dialog opens with both fields empty.
TEST_F(EditDialogTest, AFailedReadIsReportedAndTheDialogOpensEmpty) {
  Assign({3}, "u2");
  calls_.clear();
  beforeCall_ = [](const std::string& method) {
    if (method == "View_Ztfzrwh_item") CloseDataAccess();
  };
  bool opened = false;
  script_ = [&](TFrmZTFZR_Edit& d) {
    opened = true;
    EXPECT_EQ(d.cbZT->ComboValue(), "");
    EXPECT_EQ(d.cbbFZR->CurrentValue(), "");
  };
  // The script sets no result, so the hook turns it into a cancel and the edit returns false.
  EXPECT_FALSE(EditZTFZR(Variant(std::vector<Variant>{Variant(3), Variant("u2")})));
  EXPECT_TRUE(opened);
  EXPECT_EQ(boxes_.join("\n"), "获取账套负责人信息|48|未连接数据库");
}

TEST_F(EditDialogTest, TabOrderFollowsThePositions) {
  // Made directly and not through an entry function, so the tab order and the list of persons are
  // those the constructor sets up.
  TFrmZTFZR_Edit d;
  QStringList names;
  for (TWinControl* w : TWinControl::TabList(&d)) names << w->Name();
  EXPECT_EQ(names.join(","), "PanelHead,cbZT,cbbFZR,PanelFoot");
  QStringList users;
  // Items and Values run side by side: the same index gives the name shown and the user id behind
  // it.
  for (int i = 0; i < d.cbbFZR->Items()->Count(); ++i) users << d.cbbFZR->Items()->Strings(i) + "=" + d.cbbFZR->Values()[i];
  EXPECT_EQ(users.join(","), "李四=u2,张三=u1");  // by name in pinyin order: li, zhang
}

TEST_F(EditDialogTest, TheDialogIsFreedWhenAnExceptionPasses) {
  Assign({3}, "u2");
  // The exception starts inside ModalHook and passes through the entry function, which must free
  // the dialog on that way out too. Add and edit are tried in turn.
  script_ = [](TFrmZTFZR_Edit&) { throw std::runtime_error("boom"); };
  Variant node;
  EXPECT_THROW(AddZTFZR("5", node), std::runtime_error);
  EXPECT_TRUE(shown_.isNull());
  EXPECT_THROW(EditZTFZR(Variant(std::vector<Variant>{Variant(3), Variant("u2")})), std::runtime_error);
  EXPECT_TRUE(shown_.isNull());
}

// The one box of a loop of writes: what it names for the account sets it could not write.
TEST(WriteReportText, Cases) {
  struct Case {
    const char* what;
    std::function<void(TWriteReport&)> run;
    const char* text;
  } cases[] = {
      {"one account set, refused: the reason alone",
       [](TWriteReport& r) {
         r.Planned(1);
         // With one account set planned there is no head line, and the reason stands alone.
         r.Refused("3", "账套3的负责人已被他人修改，请刷新后重试");
       },
       "账套3的负责人已被他人修改，请刷新后重试"},
      {"one account set, store gone: the reason alone",
       [](TWriteReport& r) {
         r.Planned(1);
         r.Stopped("数据库忙，请稍后重试");
       },
       "数据库忙，请稍后重试"},
      {"a reason that does not name its account set gets it in front; 17 is not 7",
       [](TWriteReport& r) {
         r.Planned(3);
         r.Written(1);
         // The reason names 账套17, which contains the digit 7 but not account set 7, so "账套7："
         // still has to be put in front.
         r.Refused("7", "账套17已有负责人");
         r.Refused("8", "无权限：新增账套负责人");
       },
       "已保存1个账套，未保存2个：\n账套7：账套17已有负责人\n账套8：无权限：新增账套负责人"},
      {"a refused batch names all its account sets",
       [](TWriteReport& r) {
         r.Planned(3);
         // A batch counts by its account sets and not as one refusal: 3 planned less 1 written
         // leaves 2.
         r.Refused("1,2", "账套2的负责人已被他人删除");
         r.Written(1);
       },
       "已保存1个账套，未保存2个：\n账套1,2：账套2的负责人已被他人删除"},
      {"stopped: its reason below the head line, the refusals before it below that",
       [](TWriteReport& r) {
         // The unsaved count is planned less written, 300 - 99 = 201. It includes the account sets
         // the loop never reached, so it is far larger than the one refusal listed.
         r.Planned(300);
         r.Written(99);
         r.Refused("5", "账套5已有负责人");
         r.Stopped("数据库错误：数据库连接中断");
       },
       "已保存99个账套，未保存201个：\n数据库错误：数据库连接中断\n账套5已有负责人"},
      {"more than ten refusals: ten shown and the count",
       [](TWriteReport& r) {
         r.Planned(12);
         // The closing line gives the total of twelve refusals, not the two that are left out.
         for (int i = 1; i <= 12; ++i) r.Refused(std::to_string(i), "账套" + std::to_string(i) + "已有负责人");
       },
       "已保存0个账套，未保存12个：\n账套1已有负责人\n账套2已有负责人\n账套3已有负责人\n账套4已有负责人\n"
       "账套5已有负责人\n账套6已有负责人\n账套7已有负责人\n账套8已有负责人\n账套9已有负责人\n"
       "账套10已有负责人\n……等12项"},
  };
  for (const Case& c : cases) {
    // The word given here goes into the head line: 已保存 and 未保存, or 已删除 and 未删除 for the report
    // below.
    TWriteReport r("保存");
    c.run(r);
    EXPECT_FALSE(r.Empty()) << c.what;
    EXPECT_EQ(r.Text(), c.text) << c.what;
  }
  TWriteReport deletes("删除");
  deletes.Planned(2);
  deletes.Written(2);
  EXPECT_TRUE(deletes.Empty());  // nothing to tell
  // The counts add up over calls on the same report: 2 + 1 planned and 2 written, so the text
  // tells of 2 deleted and 1 not.
  deletes.Planned(1);
  deletes.Refused("4", "账套4的负责人已被他人删除");
  EXPECT_EQ(deletes.Text(), "已删除2个账套，未删除1个：\n账套4的负责人已被他人删除");
}

}  // namespace
