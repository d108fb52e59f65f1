// Bulk changes through the window: import with its preview, hand-over, the template, and an
// import undone from the history.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStringList>
#include <QTest>

#include "dialogs/FilterDialog.h"
#include "listframe/Base_ListFrame.h"
#include "maintenance/qvZTFZRWH_Bulk.h"
#include "maintenance/qvZTFZRWH_Container.h"
#include "maintenance/qvZTFZRWH_Edit.h"
#include "maintenance/qvZTFZRWH_History.h"
#include "maintenance/qvZTFZRWH_List.h"
#include "platform/data/DataSet.h"
#include "platform/grid/ColumnEh.h"
#include "platform/grid/DBGridEh.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Message.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/BitBtn.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/ToolButton.h"
#include "platform/ui/TreeView.h"
#include "server/Admin.h"
#include "server/Schema.h"
#include "services/core/ADOData.h"
#include "services/dataaccess/DataAccess.h"
#include "services/reports/RepActions.h"
#include "services/core/SheetFile.h"
#include "services/core/VariantList.h"
#include "services/core/XmlOperator.h"
#include "services/ui/qvComboBook.h"
#include "services/ui/qvComboBoxValue.h"
#include "controls/qvComboBoxValueEn.h"
#include "platform/ui/SpeedButton.h"
#include "tests/server/StoreFixture.h"

#include "tests/maintenance/WindowFixture.h"

namespace {

// Bulk changes through the window: the file chooser answers with a file of the test's, the preview
// dialog is read as the operator sees it, and the store is read afterwards.
class BulkWindowTest : public WindowTest {
 protected:
  // Puts the test's bytes into a file and remembers its path for TearDown. With dir_ empty the
  // file goes straight into /tmp, and the process id in its name keeps two test processes from
  // writing over each other's file.
  QString WriteFile(const char* name, const std::string& bytes) {
    QString path = QString::fromStdString(dir_.empty() ? "/tmp" : dir_) + "/" + name;
    if (dir_.empty()) path = QString("/tmp/qvbulk-%1-%2").arg(getpid()).arg(name);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is handed out. Binary mode keeps line ends and NUL bytes as given.
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    files_ << path;
    return path;
  }
  void TearDown() override {
    for (const QString& f : files_) std::remove(f.toStdString().c_str());
    WindowTest::TearDown();
  }
  // The preview as "count line" + one "line|account|name|old|new|outcome|reason" per row.
  static QStringList Read(TFrmZTFZR_BulkPreview* d) {
    // Whether OK is enabled is joined to the count line, so one string comparison checks both. The
    // dialog must not be null, since nothing here tests the result of a caller's cast.
    QStringList out{d->lblCounts->Caption() + (d->BBtnOK->isEnabled() ? " [可导入]" : " [不可导入]")};
    return out + PreviewRows(d, true);
  }
  QStringList files_;
};
// Runs each TEST_P of the fixture once per entry of QV_STORE_BACKENDS, so the expected texts must
// hold on every backend.
INSTANTIATE_TEST_SUITE_P(Stores, BulkWindowTest, QV_STORE_BACKENDS);

TEST_P(BulkWindowTest, ImportShowsEveryRowFirstAndWritesOnConfirm) {
  Open();
  const QString path = WriteFile("a.csv", "账套,负责人\n1,李四\n5, u3 \n稳健二号,u2\n\n9,u1\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool save) { return save ? QString() : path; };
  QStringList seen;
  // The hook's return value is taken as the dialog's answer. Here it is mrOk although the button
  // is disabled, so the refusal has to come from the import itself.
  Application()->ModalHook = [&](TForm* f) {
    seen = Read(dynamic_cast<TFrmZTFZR_BulkPreview*>(f));
    return int(mrOk);
  };
  window_->btnImport->click();
  EXPECT_EQ(seen, (QStringList{"新增1条，修改1条，不变1条，错误1条。请改正错误的行后重新导入，或选“跳过错误行” [不可导入]",
                               "2|1|成长一号|张三|李四|修改|", "3|5|指数五号||王五|新增|",
                               "4|2|稳健二号|李四|李四|不变|", "6||9||u1|错误|账套不存在：9"}));
  // The dialog's answer cannot apply a preview in error: nothing was written.
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");

  const QString good = WriteFile("b.csv", "账套,负责人\n1,李四\n5, u3 \n稳健二号,u2\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool) { return good; };
  // Drops the boxes of the first import, so the check for an empty list below speaks of the second
  // one alone.
  boxes_.clear();
  window_->btnImport->click();
  EXPECT_EQ(seen.first(), "新增1条，修改1条，不变1条，错误0条 [可导入]");
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  // Two is one addition (5) plus one change (1). The unchanged row of account set 2 is not
  // counted.
  EXPECT_EQ(window_->StatusMessage(), "已导入2个账套");
  EXPECT_EQ(Holders(), "1:u2;2:u2;3:u3;4:u1;5:u3");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"李四", "李四", "王五", "张三", "王五"}));
}

TEST_P(BulkWindowTest, AFileTheListExportedImportsBackWithNoChange) {
  Open();
  // The empty file only reserves the path and registers it for removal; the export then writes
  // over it, so the export must run before the import reads it.
  const QString path = WriteFile("export.xlsx", "");
  TRepExportExcel::SaveDialogHook = [&](const QString&) { return path; };
  window_->btnExcel->click();
  BulkFileDialogHook = [&](const QString&, const QString&, bool) { return path; };
  QStringList seen;
  Application()->ModalHook = [&](TForm* f) {
    seen = Read(dynamic_cast<TFrmZTFZR_BulkPreview*>(f));
    return int(mrCancel);
  };
  window_->btnImport->click();
  // One count line plus the four account sets that have a holder. It must stop the test on a
  // mismatch, because the entries are indexed next.
  ASSERT_EQ(seen.size(), 5) << boxes_.join("\n").toStdString();
  // No row is in error, yet OK stays disabled, because there is nothing to write.
  EXPECT_EQ(seen[0], "新增0条，修改0条，不变4条，错误0条 [不可导入]");
  // The report title row and the column titles are skipped: data starts on line 3.
  EXPECT_EQ(seen[1], "3|1|成长一号|张三|张三|不变|");
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");
}

TEST_P(BulkWindowTest, AChangeBetweenPreviewAndApplyWritesNothingAndSaysWhich) {
  Open();
  const QString path = WriteFile("c.csv", "账套,负责人\n1,u2\n5,u3\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool) { return path; };
  // The hook runs after the preview has been worked out and before its answer is applied, which is
  // just the gap this test needs. The preview expects u1 on account set 1, and the store has u3 by
  // the time OK arrives.
  Application()->ModalHook = [&](TForm*) {
    Call("Update_Ztfzrwh", 1, "u3");  // another operator, while the preview shows
    return int(mrOk);
  };
  boxes_.clear();
  window_->btnImport->click();
  EXPECT_EQ(boxes_, (QStringList{"导入|16|以下账套的负责人在预览后已被他人修改，未导入任何数据：账套1（现为u3）"}));
  // The import is all or nothing: account set 5 had no conflict but is still without a holder. The
  // u3 on account set 1 comes from the other operator.
  EXPECT_EQ(Holders(), "1:u3;2:u2;3:u3;4:u1");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"王五", "李四", "王五", "张三"}));
}

TEST_P(BulkWindowTest, FilesThatCannotBeReadSayWhyAndWriteNothing) {
  Open();
  // The picture's bytes are given with a length of 10, because they end in two NULs that a
  // constructor without a length would cut off.
  struct Case {
    const char* name;
    std::string bytes;
    QString box;
  } cases[] = {
      {"pic.xlsx", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "导入|16|文件不是表格文件（.xlsx或.csv）"},
      {"cols.csv", "编号,负责人\n1,u1\n", "导入|16|文件中没有“账套”列"},
      {"empty.csv", "账套,负责人\n\n", "导入|48|文件中没有数据行"},
  };
  for (const Case& c : cases) {
    const QString path = WriteFile(c.name, c.bytes);
    BulkFileDialogHook = [&](const QString&, const QString&, bool) { return path; };
    // If a preview did open, it would be confirmed at once, so the check of the holders after the
    // loop would catch rows written from a bad file.
    Application()->ModalHook = [](TForm*) { return int(mrOk); };
    boxes_.clear();
    window_->btnImport->click();
    EXPECT_EQ(boxes_, QStringList{c.box});
  }
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");
}

TEST_P(BulkWindowTest, HandOverTheTickedAccountSetsOfOnePerson) {
  Open();
  QStringList listed, previewed;
  // One hook serves both dialogs and tells them apart by the cast, since the hand-over has its own
  // preview to confirm.
  Application()->ModalHook = [&](TForm* f) {
    if (auto* p = dynamic_cast<TFrmZTFZR_BulkPreview*>(f)) {
      previewed = Read(p);
      return int(mrOk);
    }
    auto* d = dynamic_cast<TFrmZTFZR_Handover*>(f);
    EXPECT_NE(d, nullptr);
    // EXPECT_NE does not leave the function, and an ASSERT cannot be used in a lambda that returns
    // int, so the null case needs its own return before the dialog is used.
    if (!d) return int(mrCancel);
    d->cbbFrom->SetCurrentValue("u1");
    // The handler is called directly, so the rows read next are those of u1. Records count from 1,
    // hence the loop up to and including RecordCount().
    d->FromChange(d->cbbFrom);
    TDataSet* ds = d->frmRows->dsData->DataSet();
    for (int rec = 1; rec <= ds->RecordCount(); ++rec)
      listed << d->frmRows->DBGridEh1->CellText(d->frmRows->FindColumn("VC_ZTMC", false)->Index(), rec);
    // Account set 4 stays with u1: its tick goes.
    d->frmRows->SelectedList->Delete(d->frmRows->SelectedList->IndexOf(Variant(int32_t(4))));
    d->cbbTo->SetCurrentValue("u3");
    d->BBtnOK->click();
    // Passes on the result that the OK click left in the dialog, so a click it did not accept is
    // not reported as mrOk.
    return d->ModalResult();
  };
  boxes_.clear();
  window_->btnHandover->click();
  EXPECT_EQ(listed, (QStringList{"成长一号", "红利四号"}));
  // Only account set 1 is left: u1 held 1 and 4, and the tick of 4 was taken away.
  EXPECT_EQ(previewed, (QStringList{"新增0条，修改1条，不变0条，错误0条 [可导入]", "1|1|成长一号|张三|王五|修改|"}));
  EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join("\n").toStdString();
  EXPECT_EQ(window_->StatusMessage(), "已把1个账套从张三移交给王五");
  EXPECT_EQ(Holders(), "1:u3;2:u2;3:u3;4:u1");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"王五", "李四", "王五", "张三"}));
}

TEST_P(BulkWindowTest, TheInstructionsWriteATemplateThatImports) {
  Open();
  const QString path = WriteFile("template.xlsx", "");
  QString text;
  // Answers only a request to save. A request to open would get an empty path, so the template
  // must come through the save chooser.
  BulkFileDialogHook = [&](const QString&, const QString&, bool save) { return save ? path : QString(); };
  Application()->ModalHook = [&](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_ImportInstruction*>(f);
    text = d->memText->Text();
    d->BBtnOK->click();
    return int(mrCancel);
  };
  boxes_.clear();
  Frame()->actImportInstruction->Execute();
  EXPECT_TRUE(text.contains("“账套”和“负责人”")) << text.toStdString();
  EXPECT_EQ(boxes_, (QStringList{"导入说明|64|已保存模板：" + path}));
  SheetRows rows;
  std::string error;
  // Reads the template with the reader for sheet files instead of comparing bytes, and stops here
  // if that fails, as the rows would mean nothing.
  ASSERT_TRUE(ReadSheetFile(path.toStdString(), rows, error)) << error;
  EXPECT_EQ(rows, (SheetRows{{"账套", "负责人"}, {"1", "lina"}, {"华夏成长混合", "王芳"}}));
}

// An import undone from the history: the batch's account sets go back, the list behind reloads,
// and the same batch (the row stays current) cannot be undone twice.
TEST_P(BulkWindowTest, UndoOfAnImportFromTheHistory) {
  Open();
  const QString path = WriteFile("u.csv", "账套,负责人\n1,u2\n5,u3\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool) { return path; };
  Application()->ModalHook = [](TForm*) { return int(mrOk); };
  window_->btnImport->click();
  // Stops unless the import wrote its batch, since the undo below needs account sets 1 and 5
  // changed together.
  ASSERT_EQ(Holders(), "1:u2;2:u2;3:u3;4:u1;5:u3");

  ClickRow(1);
  QStringList history;
  Application()->ModalHook = [&](TForm* f) {
    auto* h = dynamic_cast<TFrmZTFZRWH_History*>(f);
    if (!h) return int(mrCancel);
    TFram_ZTFZRWH_History* fr = h->Frame;
    EXPECT_EQ(fr->DBGridEh1->CellText(fr->FindColumn("VC_CZLX", false)->Index(), 1), "导入");
    answers_ = {IDYES, IDOK, IDYES, IDOK};  // yes to the undo, ok to its report; then the same again
    h->btnUndo->click();
    history << fr->DBGridEh1->CellText(fr->FindColumn("VC_CZLX", false)->Index(), 1);
    // The list behind shows the undo while the history stays open, and the status line says it.
    EXPECT_EQ(Shown("VC_FZR"), (QStringList{"张三", "李四", "王五", "张三"}));
    EXPECT_TRUE(window_->StatusMessage().startsWith("已撤销批次")) << window_->StatusMessage().toStdString();
    EXPECT_TRUE(window_->StatusMessage().endsWith("（2个账套）")) << window_->StatusMessage().toStdString();
    // Undoes the same batch again. Account set 1 is back with u1 and 5 has nobody, so neither is
    // as the batch left it, and the second undo has to be refused.
    h->btnUndo->click();
    return int(mrCancel);
  };
  boxes_.clear();
  window_->btnHistory->click();
  // The four boxes in order are the question, the report, the second question and the refusal. The
  // indexes below rely on this order.
  ASSERT_EQ(boxes_.size(), 4) << boxes_.join("\n").toStdString();
  EXPECT_TRUE(boxes_[1].startsWith("撤销|64|已撤销批次")) << boxes_[1].toStdString();
  EXPECT_TRUE(boxes_[1].endsWith("：2个账套")) << boxes_[1].toStdString();
  EXPECT_EQ(history, QStringList{"撤销"});  // the undo is the newest row of account set 1 now
  // The batch number differs from run to run, so it is cut out of the report: from “已撤销批次12：2个账套”
  // the first section leaves “12：2个账套” and the second “12”.
  const QString batch = boxes_[1].section("批次", 1).section("：", 0, 0);
  // The question counts the whole batch and names each account set: who holds it, who gets it back.
  EXPECT_EQ(boxes_[0],
            "撤销|52|撤销批次" + batch + "的全部变更（2个账套）？\n1 成长一号 李四 → 张三\n5 指数五号 王五 → （无）");
  EXPECT_EQ(boxes_[3], "撤销|16|以下账套在批次" + batch + "之后又被修改，不能撤销：账套1（现为u1）、账套5（无负责人）");
  EXPECT_EQ(Holders(), "1:u1;2:u2;3:u3;4:u1");
  EXPECT_EQ(Shown("VC_FZR"), (QStringList{"张三", "李四", "王五", "张三"}));
}

}  // namespace

namespace {

// The import's instructions are reachable from the list's pop-up menu; the preview is resizable.
TEST_P(BulkWindowTest, InstructionsInThePopupMenuAndTheSkipBoxOfThePreview) {
  Open();
  auto* list = dynamic_cast<TFram_ZTFZRWH_List*>(window_->CurrentFrame());
  ASSERT_NE(list, nullptr);
  TMenuItem* shown = nullptr;
  for (int i = 0; i < list->PopupMenu1->Items()->Count(); ++i)
    if (list->PopupMenu1->Items()->Items(i)->Name() == "NacImportInstruction") shown = list->PopupMenu1->Items()->Items(i);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Caption(), "导入说明");

  // Checks looser input: longer column titles, and a full-width space inside the name, which must
  // still find 李四. Account set 9 supplies the row in error.
  const QString path = WriteFile("s.csv", "账套编号,负责人姓名\n1,李　四\n9,u1\n");
  BulkFileDialogHook = [&](const QString&, const QString&, bool save) { return save ? QString() : path; };
  QStringList seen;
  Application()->ModalHook = [&](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_BulkPreview*>(f);
    if (!d) return int(mrOk);
    EXPECT_EQ(d->BorderStyle(), bsSizeable);
    seen << Read(d).first();
    // Ticking the box changes the open preview at once: the error still counts as 1, but OK
    // becomes enabled. Only the count line is kept each time.
    d->chkSkipErrors->setChecked(true);
    seen << Read(d).first();
    return int(mrOk);
  };
  window_->btnImport->click();
  EXPECT_EQ(seen, (QStringList{"新增0条，修改1条，不变0条，错误1条。请改正错误的行后重新导入，或选“跳过错误行” [不可导入]",
                               "新增0条，修改1条，不变0条，错误1条。导入时跳过1行错误 [可导入]"}));
  EXPECT_EQ(window_->StatusMessage(), "已导入1个账套，跳过1行");
  EXPECT_EQ(Holders(), "1:u2;2:u2;3:u3;4:u1");
}

}  // namespace
