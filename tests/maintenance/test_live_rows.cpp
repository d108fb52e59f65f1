// The live view on a long list: another operator's change of one row moves that row over the
// network, not the whole list; a lost session (notices missed) reads the whole list again.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include "tests/maintenance/WindowFixture.h"

namespace {

class LiveRowsTest : public WindowTest {
 protected:
  static constexpr int kRows = 3000;
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    auto owner = Raw();
    owner->Exec("INSERT INTO zt_account (l_ztbh, vc_name) SELECT g, 'x' || g FROM generate_series(10, $1) g",
                {int64_t{kRows + 9}});
    owner->Exec("INSERT INTO zt_fzr (l_ztbh, vc_fzr) SELECT g, 'u1' FROM generate_series(10, $1) g",
                {int64_t{kRows + 9}});
  }
  // Another operator's write, on a connection of its own.
  void OtherWrites(int fund, const char* person) {
    auto other = Server(kDemoOperator);
    std::string answer, error;
    ASSERT_GE(other->Call("Update_Ztfzrwh", "<p FundID=\"" + std::to_string(fund) + "\" FZR=\"" + person + "\"/>",
                          answer, error),
              0)
        << error;
  }
  // The event loop runs until the row of that account set shows the person.
  bool WaitFor(int fund, const QString& person) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
      TDataSet* ds = Frame()->dsData->DataSet();
      RecordsetPtr rs = dynamic_cast<TADODataSet*>(ds)->Recordset()->Clone();
      for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
        if (rs->Value("L_ZTBH").ToInt() == fund && rs->Value("VC_FZR").ToString() == person.toStdString()) return true;
      QTest::qWait(10);
    }
    return false;
  }
  // Bytes of answers a full read of the list costs.
  uint64_t FullReload() {
    const uint64_t at = DataAccessBytesRead();
    window_->btnRefresh->click();
    return DataAccessBytesRead() - at;
  }
};
INSTANTIATE_TEST_SUITE_P(Stores, LiveRowsTest, ::testing::Values(std::string("pg")));

TEST_P(LiveRowsTest, OneChangedRowIsReadAloneAndPutInPlace) {
  Open();
  const uint64_t full = FullReload();
  ASSERT_GT(full, 50000u);
  ClickRow(2);
  ClickRow(4, Qt::ControlModifier);
  TDataSet* ds = Frame()->dsData->DataSet();
  ds->SetRecNo(5);
  QScrollBar* bar = Grid()->verticalScrollBar();
  bar->setValue(3);
  const int top = bar->value();
  const int rows = ds->RecordCount();

  const uint64_t at = DataAccessBytesRead();
  OtherWrites(1500, "u2");
  ASSERT_TRUE(WaitFor(1500, "u2"));
  const uint64_t read = DataAccessBytesRead() - at;
  std::printf("live view  one changed row of %d: %llu bytes read, a full reload %llu\n", rows,
              static_cast<unsigned long long>(read), static_cast<unsigned long long>(full));
  EXPECT_LT(read * 100, full) << read << " bytes of " << full;
  EXPECT_EQ(ds->RecordCount(), rows);
  EXPECT_TRUE(Frame()->LiveChanged().count(1500));
  EXPECT_EQ(Frame()->LiveChanged().size(), 1u);
  ASSERT_EQ(Frame()->SelectedList->Count(), 2);
  EXPECT_EQ(Frame()->SelectedList->Get(0), Variant(std::vector<Variant>{Variant(2), Variant("u2")}));
  EXPECT_EQ(Frame()->SelectedList->Get(1), Variant(std::vector<Variant>{Variant(4), Variant("u1")}));
  EXPECT_EQ(ds->FieldByName("L_ZTBH")->Value(), Variant(10));
  EXPECT_EQ(bar->value(), top);

  // A removed assignment leaves the list; a new one comes in its place, in the account sets' order.
  {
    auto other = Server(kDemoOperator);
    std::string answer, error;
    ASSERT_GE(other->Call("delete_Ztfzrwh_item", "<p FundID=\"2\" FZR_OLD=\"u2\"/>", answer, error), 0) << error;
    ASSERT_GE(other->Call("Add_Ztfzrwh", "<p FundID=\"5\" FZR=\"u3\"/>", answer, error), 0) << error;
  }
  ASSERT_TRUE(WaitFor(5, "u3"));
  EXPECT_EQ(ds->RecordCount(), rows);
  const QStringList shown = Shown("L_ZTBH");
  EXPECT_EQ(shown.mid(0, 5), (QStringList{"成长一号", "价值三号", "红利四号", "指数五号", "x10"}));
}

// The window's own save reads the saved row again, not the list; its own notice, coming back
// through the live view, reads nothing more.
TEST_P(LiveRowsTest, OwnSaveReadsTheSavedRowAloneAndItsNoticeNothing) {
  Open();
  const uint64_t full = FullReload();
  ClickRow(2);
  TDataSet* ds = Frame()->dsData->DataSet();
  QScrollBar* bar = Grid()->verticalScrollBar();
  bar->setValue(1);
  const int top = bar->value(), rows = ds->RecordCount();
  ASSERT_EQ(Frame()->SelectedList->Count(), 1);

  uint64_t at = DataAccessBytesRead();
  SaveInTheDialogWith("u3");  // the edit opens the ticked row: account set 2
  window_->btnEdit->click();
  Application()->ModalHook = nullptr;
  const uint64_t read = DataAccessBytesRead() - at;
  std::printf("own save  one row of %d: %llu bytes read, a full reload %llu\n", rows,
              static_cast<unsigned long long>(read), static_cast<unsigned long long>(full));
  EXPECT_LT(read * 100, full) << read << " bytes of " << full;
  ASSERT_TRUE(WaitFor(2, "u3"));
  EXPECT_EQ(ds->RecordCount(), rows);
  ASSERT_EQ(Frame()->SelectedList->Count(), 1);
  EXPECT_EQ(Frame()->SelectedList->Get(0), Variant(std::vector<Variant>{Variant(2), Variant("u3")}));
  EXPECT_EQ(ds->FieldByName("L_ZTBH")->Value(), Variant(2));
  EXPECT_EQ(bar->value(), top);
  EXPECT_TRUE(Frame()->LiveChanged().empty());

  calls_.clear();
  at = DataAccessBytesRead();
  QTest::qWait(3 * TFrmZTFZRWH_Container::kLiveIntervalMs + TFrmZTFZRWH_Container::kLiveSpacingMs);
  EXPECT_EQ(DataAccessBytesRead() - at, 0u);
  EXPECT_TRUE(calls_.isEmpty()) << calls_.join("\n").toStdString();
}

TEST_P(LiveRowsTest, NoticesMissedInALostSessionReadTheWholeList) {
  // The window's session under a name of its own: tests beside this one share the server.
  const std::string name = "qvlive" + std::to_string(getpid());
  CloseDataAccess();
  std::string error;
  ASSERT_TRUE(OpenDataAccess(ConnAs(kDemoOperator) + " application_name=" + name, kDemoOperator, &error)) << error;
  Open();
  const uint64_t full = FullReload();
  // The window's session ends; a change is made while it is gone.
  Raw()->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1", {name});
  OtherWrites(1200, "u3");
  const uint64_t at = DataAccessBytesRead();
  ASSERT_TRUE(WaitFor(1200, "u3"));
  EXPECT_GE(DataAccessBytesRead() - at, full);
}

}  // namespace
