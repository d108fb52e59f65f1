// Bulk changes: import, hand-over and undo, each one call, one transaction and one history batch,
// written only where the store still holds what the caller saw. Each case runs on both stores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/StoreFixture.h"

namespace {

class BulkTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (!IsSkipped() && !HasFailure()) LoadFixture();
  }

  // Calls as `op`; the return value, and the error text in `error`.
  int Call(const std::string& op, const char* method, const std::string& params, std::string* error = nullptr) {
    auto server = Server(op);
    if (!server) return -99;
    std::string answer, err;
    int rc = server->Call(method, params, answer, err);
    if (error) *error = err;
    return rc;
  }

  // "ztbh:old>new:action" of the history rows of the newest batch, in order of writing.
  std::string LastBatch() {
    auto store = Raw();
    int64_t batch = 0;
    store->QueryInt("SELECT l_pch FROM zt_fzr_history ORDER BY l_id DESC LIMIT 1", {}, batch);
    std::string out;
    store->Query("SELECT l_ztbh, vc_fzr_old, vc_fzr_new, vc_czlx FROM zt_fzr_history WHERE l_pch = $1 ORDER BY l_id",
                 {batch}, [&](const SqlRow& r) {
                   if (!out.empty()) out += ";";
                   out += std::to_string(r.Int(0)) + ":" + std::string(r.Text(1)) + ">" + std::string(r.Text(2)) +
                          ":" + std::string(r.Text(3));
                 });
    return out;
  }

  int64_t LastBatchNumber() {
    int64_t batch = 0;
    Raw()->QueryInt("SELECT l_pch FROM zt_fzr_history ORDER BY l_id DESC LIMIT 1", {}, batch);
    return batch;
  }
};

const std::string kQ = XmlAttr(kQuotedUser);
const std::string kHeld = "1:u1;2:" + std::string(kQuotedUser) + ";3:张三丰";

TEST_P(BulkTest, ImportWritesEveryChangeAsOneBatch) {
  ASSERT_EQ(Holders(), kHeld);
  // 1 changes, 3 stays (skipped), 4 is new.
  std::string error;
  EXPECT_EQ(Call("op1", "Import_Ztfzrwh", "<p FundID=\"1,3,4\" FZR=\"u2,张三丰,u1\" FZR_OLD=\"u1,张三丰,\"/>", &error), 2)
      << error;
  EXPECT_EQ(Holders(), "1:u2;2:" + std::string(kQuotedUser) + ";3:张三丰;4:u1");
  EXPECT_EQ(LastBatch(), "1:u1>u2:导入;4:>u1:导入");
}

TEST_P(BulkTest, AChangeSinceThePreviewWritesNothingAndNamesEveryConflict) {
  // Another operator changed 1 and added 4 after the preview was made.
  ASSERT_GE(Call("op3", "Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u2\"/>"), 0);
  ASSERT_GE(Call("op3", "Add_Ztfzrwh", "<p FundID=\"4\" FZR=\"u2\"/>"), 0);
  const std::string before = Tables();
  std::string error;
  EXPECT_LT(Call("op1", "Import_Ztfzrwh", "<p FundID=\"3,1,4\" FZR=\"u1,张三丰,u1\" FZR_OLD=\"张三丰,u1,\"/>", &error), 0);
  EXPECT_EQ(error, "以下账套的负责人在预览后已被他人修改，未导入任何数据：账套1（现为u2）、账套4（现为u2）");
  EXPECT_EQ(Tables(), before);
}

struct RefusedCase {
  const char* name;
  const char* op;
  const char* method;
  std::string params;
  std::string error;
};

TEST_P(BulkTest, RefusedCallsWriteNothing) {
  const RefusedCase cases[] = {
      {"import without the right", "op0", "Import_Ztfzrwh", "<p FundID=\"4\" FZR=\"u1\" FZR_OLD=\"\"/>",
       "无权限：导入账套负责人"},
      {"lists of other lengths", "op1", "Import_Ztfzrwh", "<p FundID=\"4,1\" FZR=\"u1\" FZR_OLD=\",u1\"/>",
       "FundID、FZR和FZR_OLD的项数须相同（FundID有2项）"},
      {"no holder seen given", "op1", "Import_Ztfzrwh", "<p FundID=\"4\" FZR=\"u1\"/>", "缺少参数：FZR_OLD"},
      {"an empty new holder", "op1", "Import_Ztfzrwh", "<p FundID=\"1\" FZR=\"\" FZR_OLD=\"u1\"/>",
       "账套1的负责人不能为空"},
      {"nothing to change", "op1", "Import_Ztfzrwh", "<p FundID=\"1\" FZR=\"u1\" FZR_OLD=\"u1\"/>",
       "没有需要导入的变更"},
      {"an unknown person", "op1", "Import_Ztfzrwh", "<p FundID=\"4\" FZR=\"nobody\" FZR_OLD=\"\"/>",
       "用户不存在：nobody"},
      {"an unknown account set", "op1", "Import_Ztfzrwh", "<p FundID=\"99\" FZR=\"u1\" FZR_OLD=\"\"/>",
       "账套不存在：99"},
      {"an account set twice", "op1", "Import_Ztfzrwh", "<p FundID=\"4,4\" FZR=\"u1,u2\" FZR_OLD=\",\"/>",
       "账套4出现了多次"},
      {"hand-over to the same person", "op1", "Handover_Ztfzrwh", "<p FZR_FROM=\"u1\" FZR_TO=\"u1\" FundID=\"1\"/>",
       "移交人和接收人不能是同一人"},
      {"hand-over of another's account set", "op1", "Handover_Ztfzrwh",
       "<p FZR_FROM=\"u1\" FZR_TO=\"u2\" FundID=\"1,3\"/>", "以下账套已不是u1负责，未移交任何账套：账套3（现为张三丰）"},
      {"hand-over without the right", "op0", "Handover_Ztfzrwh", "<p FZR_FROM=\"u1\" FZR_TO=\"u2\" FundID=\"1\"/>",
       "无权限：移交账套负责人"},
      {"undo of no batch", "op3", "Undo_Ztfzrwh", "<p PCH=\"987654\"/>", "批次987654不存在"},
      {"undo of a batch number that is no number", "op3", "Undo_Ztfzrwh", "<p PCH=\"1 OR 1=1\"/>",
       "批次号不是有效的数字：1 OR 1=1"},
  };
  const std::string before = Tables();
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_LT(Call(c.op, c.method, c.params, &error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Tables(), before);
  }
}

TEST_P(BulkTest, HandOverMovesTheChosenAccountSetsOnly) {
  ASSERT_GE(Call("op3", "Add_Ztfzrwh", "<p FundID=\"4\" FZR=\"u1\"/>"), 0);
  std::string error;
  EXPECT_EQ(Call("op1", "Handover_Ztfzrwh", "<p FZR_FROM=\"u1\" FZR_TO=\"" + kQ + "\" FundID=\"4\"/>", &error), 1)
      << error;
  EXPECT_EQ(Holders(), kHeld + ";4:" + kQuotedUser);
  EXPECT_EQ(LastBatch(), "4:u1>" + std::string(kQuotedUser) + ":移交");
}

TEST_P(BulkTest, UndoRestoresABatchUnlessSomethingWasWrittenAfterIt) {
  std::string error;
  ASSERT_EQ(Call("op1", "Import_Ztfzrwh", "<p FundID=\"1,4\" FZR=\"u2,u2\" FZR_OLD=\"u1,\"/>", &error), 2) << error;
  const int64_t imported = LastBatchNumber();
  const std::string pch = "<p PCH=\"" + std::to_string(imported) + "\"/>";

  // Undoing the import removes the assignment it added: that needs the right to delete.
  EXPECT_LT(Call("op1", "Undo_Ztfzrwh", pch, &error), 0);
  EXPECT_EQ(error, "无权限：撤销账套负责人变更");

  EXPECT_EQ(Call("op2", "Undo_Ztfzrwh", pch, &error), 2) << error;
  EXPECT_EQ(Holders(), kHeld);
  EXPECT_EQ(LastBatch(), "1:u2>u1:撤销;4:u2>:撤销");
  EXPECT_NE(LastBatchNumber(), imported);

  // The import's account sets were written again since (by the undo): a second undo is refused.
  const std::string before = Tables();
  EXPECT_LT(Call("op2", "Undo_Ztfzrwh", pch, &error), 0);
  EXPECT_EQ(error, "以下账套在批次" + std::to_string(imported) + "之后又被修改，不能撤销：账套1（现为u1）、账套4（无负责人）");
  EXPECT_EQ(Tables(), before);

  // The undo itself is a batch that can be undone, which brings the import back.
  EXPECT_EQ(Call("op3", "Undo_Ztfzrwh", "<p PCH=\"" + std::to_string(LastBatchNumber()) + "\"/>", &error), 2) << error;
  EXPECT_EQ(Holders(), "1:u2;2:" + std::string(kQuotedUser) + ";3:张三丰;4:u2");
}

TEST_P(BulkTest, UndoIsRefusedWhenAnotherOperatorChangedOneAccountSetSince) {
  std::string error;
  ASSERT_EQ(Call("op1", "Handover_Ztfzrwh", "<p FZR_FROM=\"u1\" FZR_TO=\"u2\" FundID=\"1\"/>", &error), 1) << error;
  const std::string pch = "<p PCH=\"" + std::to_string(LastBatchNumber()) + "\"/>";
  // Changed and changed back: the holder is as the batch left it, but the account set was written since.
  ASSERT_GE(Call("op3", "Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"张三丰\"/>"), 0);
  ASSERT_GE(Call("op3", "Update_Ztfzrwh", "<p FundID=\"1\" FZR=\"u2\"/>"), 0);
  const std::string before = Tables();
  EXPECT_LT(Call("op3", "Undo_Ztfzrwh", pch, &error), 0);
  EXPECT_NE(error.find("之后又被修改，不能撤销：账套1（现为u2）"), std::string::npos) << error;
  EXPECT_EQ(Tables(), before);
}

INSTANTIATE_TEST_SUITE_P(Stores, BulkTest, QV_STORE_BACKENDS, [](const auto& info) { return info.param; });

}  // namespace
