// One person for the ticked rows through the window: the person dialog, its preview, the one batch
// in the history and its undo, a row another operator changed meanwhile, the rights.

#include <set>

#include "tests/maintenance/WindowFixture.h"

namespace {

class SetPersonWindowTest : public WindowTest {
 protected:
  static constexpr const char* kOther = "opb";  // another operator, on a connection of its own
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    auto owner = Raw();
    AddUser(*owner, kOther, "操作员乙");
    Grant(*owner, kOther, kMaintenanceWindow, 3);
    batchBefore_ = NewestBatch();
  }
  int64_t NewestBatch() {
    int64_t batch = 0;
    Raw()->QueryInt("SELECT COALESCE(MAX(l_pch), 0) FROM zt_fzr_history", {}, batch);
    return batch;
  }
  // The history written since the test's start: "account:old>new:action:operator", and the batches.
  std::string HistorySince(std::set<int64_t>* batches = nullptr) {
    std::string out;
    Raw()->Query(
        "SELECT l_ztbh, vc_fzr_old, vc_fzr_new, vc_czlx, vc_xgr, l_pch FROM zt_fzr_history WHERE l_pch > $1 "
        "ORDER BY l_id",
        {batchBefore_}, [&](const SqlRow& r) {
          out += (out.empty() ? "" : ";") + std::to_string(r.Int(0)) + ":" + std::string(r.Text(1)) + ">" +
                 std::string(r.Text(2)) + ":" + std::string(r.Text(3)) + ":" + std::string(r.Text(4));
          if (batches) batches->insert(r.Int(5));
        });
    return out;
  }
  void Tick(std::initializer_list<int> rows) {
    bool first = true;
    for (int row : rows) {
      ClickRow(row, first ? Qt::NoModifier : Qt::ControlModifier);
      first = false;
    }
    Application()->UpdateActions();
  }
  // The preview as "count line [可写入|不可写入]" + one "line|account|name|old|new|outcome" per row.
  static QStringList Read(TFrmZTFZR_BulkPreview* d) {
    QStringList out{d->lblCounts->Caption() + (d->BBtnOK->isEnabled() ? " [可写入]" : " [不可写入]")};
    return out + PreviewRows(d);
  }
  // The person dialog takes `person` (typed as the operator types it) and asks for the preview;
  // the preview is read and answered with `answer`; `meanwhile` runs before the preview's answer.
  void Play(const QString& typed, int answer, std::function<void()> meanwhile = {}) {
    Application()->ModalHook = [=, this](TForm* f) {
      if (auto* p = dynamic_cast<TFrmZTFZR_BulkPreview*>(f)) {
        previewed_ = Read(p);
        if (meanwhile) meanwhile();
        return answer;
      }
      auto* d = dynamic_cast<TFrmZTFZR_SetPerson*>(f);
      EXPECT_NE(d, nullptr);
      if (!d) return int(mrCancel);
      rowsLabel_ = d->lblRows->Caption();
      d->cbbFZR->setFocus();
      QTest::keyClicks(d->cbbFZR->lineEdit(), typed);
      d->cbbFZR->lineEdit()->editingFinished();
      chosen_ = d->cbbFZR->CurrentValue();
      d->BBtnOK->click();
      return d->ModalResult() == mrNone ? int(mrCancel) : d->ModalResult();
    };
  }
  int64_t batchBefore_ = 0;
  QStringList previewed_;
  QString rowsLabel_, chosen_;
};
INSTANTIATE_TEST_SUITE_P(Stores, SetPersonWindowTest, QV_STORE_BACKENDS);

// Rows 1, 2 and 4 (张三, 李四, 张三) to 李四 by typed pinyin: two change in one batch of 修改, the
// row 李四 holds already is shown unchanged and not written; the history's undo brings both back.
TEST_P(SetPersonWindowTest, TheTickedRowsGetOnePersonInOneBatchThatUndoes) {
  Open();
  Tick({1, 2, 4});
  ASSERT_TRUE(window_->btnSetPerson->isEnabled());
  Play("ls", mrOk);
  boxes_.clear();
  window_->btnSetPerson->click();
  EXPECT_EQ(rowsLabel_, "勾选了3个账套");
  EXPECT_EQ(chosen_, "u2");
  EXPECT_EQ(previewed_, (QStringList{"新增0条，修改2条，不变1条，错误0条 [可写入]", "1|1|成长一号|张三|李四|修改",
                                     "2|2|稳健二号|李四|李四|不变", "3|4|红利四号|张三|李四|修改"}));
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(Holders(), "1:u2;2:u2;3:u3;4:u2");
  std::set<int64_t> batches;
  EXPECT_EQ(HistorySince(&batches), "1:u1>u2:修改:" + std::string(kDemoOperator) + ";4:u1>u2:修改:" + kDemoOperator);
  EXPECT_EQ(batches.size(), 1u);
  EXPECT_EQ(window_->StatusMessage(), "已更新2个账套");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"李四", "李四", "王五", "李四"}));
  EXPECT_EQ(Ticked(), (QStringList{"1:u2", "2:u2", "4:u2"}));  // the ticks stay on their account sets

  ClickRow(1);  // the history of 成长一号: its newest row is of the batch
  Application()->ModalHook = [&](TForm* f) {
    auto* h = dynamic_cast<TFrmZTFZRWH_History*>(f);
    if (!h) return int(mrCancel);
    answers_ = {IDYES, IDOK};
    h->btnUndo->click();
    return int(mrCancel);
  };
  boxes_.clear();
  window_->btnHistory->click();
  ASSERT_EQ(boxes_.size(), 2) << boxes_.join("\n").toStdString();
  const QString batch = QString::number(*batches.begin());
  EXPECT_EQ(boxes_[0],
            "撤销|52|撤销批次" + batch + "的全部变更（2个账套）？\n1 成长一号 李四 → 张三\n4 红利四号 李四 → 张三");
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"张三", "李四", "王五", "张三"}));
}

// Another operator gives a ticked row to someone else while the preview shows: the write names
// that row as the edit does, writes nothing at all, and the list shows the store as it is now.
TEST_P(SetPersonWindowTest, ARowChangedMeanwhileIsNamedAndNothingIsWritten) {
  Open();
  Tick({1, 2, 3});
  Play("zs", mrOk, [&] {
    std::string answer, error;
    ASSERT_GE(Server(kOther)->Call("Update_Ztfzrwh", "<p FundID=\"2\" FZR=\"u3\"/>", answer, error), 0) << error;
  });
  boxes_.clear();
  window_->btnSetPerson->click();
  EXPECT_EQ(previewed_.first(), "新增0条，修改2条，不变1条，错误0条 [可写入]");
  EXPECT_EQ(
      boxes_,
      (QStringList{"设置负责人|16|账套2的负责人已被他人修改，请刷新后重试\n账套2 稳健二号 已被操作员乙改为王五"}));
  EXPECT_EQ(Holders(), "1:u1;2:u3;3:u3;4:u1");
  EXPECT_EQ(HistorySince(), "2:u2>u3:修改:" + std::string(kOther));
  EXPECT_EQ(window_->StatusMessage(), "未保存（账套2的负责人已被他人修改，请刷新后重试）");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"张三", "王五", "王五", "张三"}));
}

// Cancelling either dialog, or choosing the person who holds every ticked row, writes nothing.
TEST_P(SetPersonWindowTest, NothingIsWrittenUnlessTheOperatorAppliesAChange) {
  Open();
  Tick({1, 4});  // both 张三
  struct Case {
    const char* what;
    QString typed;
    int answer;
    QStringList boxes;
  } cases[] = {
      {"the preview cancelled", "ww", mrCancel, {}},
      {"the person holds them all", "zs", mrOk, {"设置负责人|48|勾选的账套都已由张三负责"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play(c.typed, c.answer);
    boxes_.clear();
    window_->btnSetPerson->click();
    EXPECT_EQ(boxes_, c.boxes);
    EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");
    EXPECT_EQ(HistorySince(), "");
  }
}

// Enabled with the rights of editing and two or more ticked rows; otherwise the tool tip says what
// is missing. The server refuses an operator without the rights whatever the window offers.
TEST_P(SetPersonWindowTest, EnabledForTwoTickedRowsAndTheRightsOfEditing) {
  struct Case {
    int level;
    std::vector<int> ticked;
    bool enabled;
    QString tip;
  } cases[] = {
      {3, {}, false, "设置负责人：请勾选两个或更多账套"},
      {3, {2}, false, "设置负责人：请勾选两个或更多账套"},
      {3, {1, 3}, true, "设置负责人：为勾选的2个账套设置同一个负责人"},
      {1, {1, 2, 3}, true, "设置负责人：为勾选的3个账套设置同一个负责人"},
      {2, {1, 3}, false, "设置负责人：没有修改账套负责人的权限"},
      {0, {1, 3}, false, "设置负责人：没有修改账套负责人的权限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.ticked.size()) + " ticked");
    delete window_.data();
    Grant(*Raw(), kDemoOperator, kMaintenanceWindow, c.level);
    Open();
    for (size_t i = 0; i < c.ticked.size(); ++i) ClickRow(c.ticked[i], i ? Qt::ControlModifier : Qt::NoModifier);
    Application()->UpdateActions();
    EXPECT_EQ(window_->btnSetPerson->isEnabled(), c.enabled);
    EXPECT_EQ(window_->btnSetPerson->toolTip(), c.tip + QStringLiteral(" (Alt+S)"));  // the key follows the reason
    EXPECT_EQ(Frame()->NacSetPerson->Enabled(), c.enabled);
  }
  // The window's own connection, at level 0 now, calls the server directly.
  Variant result;
  std::string error;
  EXPECT_LT(BussinessMethod("Update_Ztfzrwh", "<p FundID=\"1,3\" FZR=\"u2\" FZR_OLD=\"u1,u3\"/>", result, error), 0);
  EXPECT_NE(error.find("权限"), std::string::npos) << error;
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");
  EXPECT_EQ(HistorySince(), "");
}

// Beside 编辑 on the tool bar and in the pop-up menu.
TEST_P(SetPersonWindowTest, StandsBesideEditOnTheToolBarAndInTheMenu) {
  Open();
  const int edit = window_->btnEdit->x();
  EXPECT_GT(window_->btnSetPerson->x(), edit);
  EXPECT_LT(window_->btnSetPerson->x(), window_->btnDel->x());
  EXPECT_EQ(window_->btnSetPerson->text(), "设置负责人");
  TMenuItem* items = Frame()->PopupMenu1->Items();
  const int at = items->IndexOf(Frame()->NacSetPerson);
  ASSERT_GT(at, 0);
  EXPECT_EQ(items->Items(at - 1), Frame()->NacEdit);
  EXPECT_EQ(Frame()->NacSetPerson->Caption(), "设置负责人");
}

}  // namespace
