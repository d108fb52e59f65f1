// Rows put in place without reading the list: another operator's change and the window's own save
// leave the list as a full reload would show it (order, filters, counts), with the ticks, the
// current row and the marks right.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QElapsedTimer>
#include <QTest>

#include "tests/maintenance/WindowFixture.h"

namespace {

class LiveApplyTest : public WindowTest {
 protected:
  // Another operator's write, on a connection of its own.
  void Other(const char* method, const std::string& attributes) {
    auto other = Server(kDemoOperator);
    std::string answer, error;
    ASSERT_GE(other->Call(method, "<p " + attributes + "/>", answer, error), 0) << error;
  }
  bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
      if (done()) return true;
      QTest::qWait(10);
    }
    return false;
  }
  int Current() { return Frame()->dsData->DataSet()->FieldByName("L_ZTBH")->AsInteger(); }
  QString Counts() {
    Application()->UpdateActions();
    return window_->StatusCounts();
  }
  // What the list shows, row by row: account set and person.
  QStringList Rows() {
    QStringList out;
    const QStringList zt = Shown("L_ZTBH"), fzr = Shown("VC_FZR");
    for (int i = 0; i < zt.size(); ++i) out << zt[i] + " " + fzr[i];
    return out;
  }
  // The rows shown and the counts are those a full reload gives.
  void ExpectAsAFullReload() {
    const QStringList rows = Rows();
    const QString counts = Counts();
    Frame()->acRefresh->Execute();
    EXPECT_EQ(Rows(), rows) << "beside a full reload";
    EXPECT_EQ(Counts(), counts) << "beside a full reload";
  }
};
INSTANTIATE_TEST_SUITE_P(Stores, LiveApplyTest, ::testing::Values(std::string("pg")));

TEST_P(LiveApplyTest, AChangedRowMovesToItsPlaceInTheSort) {
  Open();
  Frame()->GridTitleBtnClick(nullptr, 0, Frame()->FindColumn("VC_FZR", false));
  ASSERT_EQ(Rows(), (QStringList{"稳健二号 李四", "价值三号 王五", "成长一号 张三", "红利四号 张三"}));
  Frame()->dsData->DataSet()->Locate("L_ZTBH", Variant(4));
  Other("Update_Ztfzrwh", R"(FundID="1" FZR="u2")");
  ASSERT_TRUE(WaitUntil([&] { return Frame()->LiveChanged().count(1) > 0; }));
  EXPECT_EQ(Rows(), (QStringList{"成长一号 李四", "稳健二号 李四", "价值三号 王五", "红利四号 张三"}));
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(Frame()->LiveChanged().size(), 1u);
  EXPECT_EQ(Counts(), "显示 4 / 共 4 条，已选 0 条");
  ExpectAsAFullReload();
}

// A row another operator gives to someone the filter hides goes, its tick with it, and the status
// line says so; a row given to someone the filter shows comes in.
TEST_P(LiveApplyTest, ChangedRowsAreJudgedByTheFiltersAgain) {
  struct Case {
    const char* name;
    std::function<void(TFrmZTFZRWH_Container*)> filter;
  };
  const Case cases[] = {
      {"person filter", [](TFrmZTFZRWH_Container* w) { w->SetPersonFilter("u1"); }},
      {"quick filter", [](TFrmZTFZRWH_Container* w) { w->SetQuickFilter("张三"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    c.filter(window_);
    ASSERT_EQ(Rows(), (QStringList{"成长一号 张三", "红利四号 张三"}));
    ClickRow(1);
    ClickRow(2, Qt::ControlModifier);
    ASSERT_EQ(Frame()->SelectedList->Count(), 2);

    Other("Update_Ztfzrwh", R"(FundID="4" FZR="u2")");
    ASSERT_TRUE(WaitUntil([&] { return Frame()->LiveChanged().count(4) > 0; }));
    EXPECT_EQ(Rows(), (QStringList{"成长一号 张三"}));
    ASSERT_EQ(Frame()->SelectedList->Count(), 1);
    EXPECT_EQ(Frame()->SelectedList->Get(0), Variant(std::vector<Variant>{Variant(1), Variant("u1")}));
    EXPECT_EQ(window_->StatusMessage(), "1个勾选的行已隐藏，已取消勾选");
    EXPECT_EQ(Counts(), "显示 1 / 共 4 条，已选 1 条");

    Other("Update_Ztfzrwh", R"(FundID="3" FZR="u1")");
    ASSERT_TRUE(WaitUntil([&] { return Frame()->LiveChanged().count(3) > 0; }));
    EXPECT_EQ(Rows(), (QStringList{"成长一号 张三", "价值三号 张三"}));
    EXPECT_EQ(Frame()->SelectedList->Count(), 1);
    EXPECT_EQ(Counts(), "显示 2 / 共 4 条，已选 1 条");

    // A hidden row removed: the loaded count follows.
    Other("delete_Ztfzrwh_item", R"(FundID="2" FZR_OLD="u2")");
    ASSERT_TRUE(WaitUntil([&] { return Counts() == "显示 2 / 共 3 条，已选 1 条"; })) << Counts().toStdString();
    ExpectAsAFullReload();

    delete window_.data();
    Call("Update_Ztfzrwh", 4, "u1");
    Call("Update_Ztfzrwh", 3, "u3");
    Call("Add_Ztfzrwh", 2, "u2");
  }
}

TEST_P(LiveApplyTest, ARemovedCurrentRowAndAnAddedRow) {
  Open();
  ClickRow(4);  // 红利四号, ticked
  Frame()->dsData->DataSet()->Locate("L_ZTBH", Variant(3));
  Other("delete_Ztfzrwh_item", R"(FundID="3" FZR_OLD="u3")");
  ASSERT_TRUE(WaitUntil([&] { return Frame()->dsData->DataSet()->RecordCount() == 3; }));
  EXPECT_EQ(Rows(), (QStringList{"成长一号 张三", "稳健二号 李四", "红利四号 张三"}));
  EXPECT_EQ(Current(), 1) << "the first row, as a reload leaves it";
  EXPECT_EQ(Counts(), "显示 3 / 共 3 条，已选 1 条");

  Other("Add_Ztfzrwh", R"(FundID="5" FZR="u3")");
  ASSERT_TRUE(WaitUntil([&] { return Frame()->LiveChanged().count(5) > 0; }));
  EXPECT_EQ(Rows(), (QStringList{"成长一号 张三", "稳健二号 李四", "红利四号 张三", "指数五号 王五"}));
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Frame()->LiveChanged().size(), 1u);
  EXPECT_EQ(Counts(), "显示 4 / 共 4 条，已选 1 条");
  ExpectAsAFullReload();
}

// The window's own save puts its row in place on either store.
class OwnSaveApplyTest : public LiveApplyTest {};
INSTANTIATE_TEST_SUITE_P(Stores, OwnSaveApplyTest, ::testing::Values(std::string("sqlite"), std::string("pg")));

TEST_P(OwnSaveApplyTest, ASavedRowMovesInTheSortOrLeavesTheFilter) {
  Open();
  Frame()->GridTitleBtnClick(nullptr, 0, Frame()->FindColumn("VC_FZR", false));
  ClickRow(4);  // 红利四号, the edit opens the ticked row
  SaveInTheDialogWith("u2");
  window_->btnEdit->click();
  Application()->ModalHook = nullptr;
  EXPECT_EQ(Rows(), (QStringList{"稳健二号 李四", "红利四号 李四", "价值三号 王五", "成长一号 张三"}));
  EXPECT_EQ(Current(), 4);
  ASSERT_EQ(Frame()->SelectedList->Count(), 1);
  EXPECT_EQ(Frame()->SelectedList->Get(0), Variant(std::vector<Variant>{Variant(4), Variant("u2")}));
  EXPECT_EQ(Counts(), "显示 4 / 共 4 条，已选 1 条");
  ExpectAsAFullReload();

  ClickRow(2);  // the tick off again
  window_->SetPersonFilter("u1");
  ASSERT_EQ(Rows(), (QStringList{"成长一号 张三"}));
  ClickRow(1);
  SaveInTheDialogWith("u3");
  window_->btnEdit->click();
  Application()->ModalHook = nullptr;
  EXPECT_TRUE(Rows().isEmpty());
  EXPECT_EQ(Frame()->SelectedList->Count(), 0);
  EXPECT_EQ(Counts(), "显示 0 / 共 4 条，已选 0 条");
  ExpectAsAFullReload();
}

}  // namespace
