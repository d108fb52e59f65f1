// The import's choices through the window: the 导入 button's drop-down, and the preview's combo of
// the sheets of a workbook LibreOffice Calc wrote.

#include <QMenu>
#include <QTimer>

#include "tests/maintenance/WindowFixture.h"

namespace {

class ImportChoicesTest : public WindowTest {
 protected:
  // The preview as the operator sees it: the sheet line and the combo, the counts, then one
  // "line|account|name|old|new|outcome" per row.
  static QStringList Read(TFrmZTFZR_BulkPreview* d) {
    QStringList out{d->lblSheet->text() + d->cbbSheet->currentText(), d->lblCounts->Caption()};
    return out + PreviewRows(d);
  }
};
INSTANTIATE_TEST_SUITE_P(Stores, ImportChoicesTest, QV_STORE_BACKENDS);

// A click on the button still imports; its arrow offers the import and its instructions, and the
// instructions open from there. The caption stays what screen readers and the console read.
TEST_P(ImportChoicesTest, TheImportButtonsArrowOpensTheInstructions) {
  Open();
  TToolButton* b = window_->btnImport;
  EXPECT_EQ(b->text(), "导入");
  EXPECT_EQ(b->popupMode(), QToolButton::MenuButtonPopup);
  ASSERT_NE(b->menu(), nullptr);

  QStringList asked;
  BulkFileDialogHook = [&](const QString& caption, const QString&, bool) {
    asked << caption;
    return QString();  // the operator cancels the file dialog
  };
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
  EXPECT_EQ(asked, QStringList{"导入"});

  QStringList offered, opened;
  Application()->ModalHook = [&](TForm* f) {
    opened << f->Caption();
    return int(mrCancel);
  };
  QMenu* menu = b->menu();
  QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
    QTimer::singleShot(0, menu, [&] {
      for (QAction* a : menu->actions()) {
        offered << a->text();
        if (a->text() == "导入说明") menu->setActiveAction(a);
      }
      QTest::keyClick(menu, Qt::Key_Return);
    });
  });
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(b->width() - 3, b->height() / 2));
  EXPECT_EQ(offered, (QStringList{"导入", "导入说明"}));
  EXPECT_EQ(opened, QStringList{"导入说明"});
  EXPECT_EQ(asked, QStringList{"导入"}) << "the arrow does not import";
}

// The Calc workbook's second sheet is read first (the first has no titles); choosing the first
// says why it cannot be read and keeps the sheet shown; the third is read and applied.
TEST_P(ImportChoicesTest, ThePreviewReadsTheSheetChosenInItsComboAndAppliesIt) {
  {
    auto owner = Raw();
    AddUser(*owner, "wangfang", "王芳");
    AddUser(*owner, "zhouqiang", "周强");
    AddUser(*owner, "lina", "李娜");
  }
  Open();
  const QString path = QStringLiteral(QV_SHEET_FIXTURES "/calc-several-sheets.xlsx");
  BulkFileDialogHook = [&](const QString&, const QString&, bool save) { return save ? QString() : path; };
  std::vector<QStringList> seen;
  Application()->ModalHook = [&](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_BulkPreview*>(f);
    EXPECT_NE(d, nullptr);
    if (!d || !d->cbbSheet) return int(mrCancel);
    seen.push_back(Read(d));
    d->cbbSheet->setFocus();
    QTest::keyClick(d->cbbSheet, Qt::Key_Up);  // 说明
    seen.push_back(Read(d));
    QTest::keyClick(d->cbbSheet, Qt::Key_Down);  // past 数据, shown already, to 旧数据
    QTest::keyClick(d->cbbSheet, Qt::Key_Down);
    seen.push_back(Read(d));
    return int(mrOk);
  };
  window_->btnImport->click();
  const QStringList second{"读取的工作表：第2个（共3个），可改选：数据", "新增1条，修改2条，不变0条，错误0条",
                           "2|1|成长一号|张三|王芳|修改", "3|5|指数五号||周强|新增", "4|2|稳健二号|李四|李娜|修改"};
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], second);
  EXPECT_EQ(seen[1], second) << "a sheet that cannot be read leaves the one shown, and the combo names it";
  EXPECT_EQ(boxes_, QStringList{"导入|16|文件中没有“账套”和“负责人”两列（列标题应在前10行中）"});
  EXPECT_EQ(seen[2], (QStringList{"读取的工作表：第3个（共3个），可改选：旧数据", "新增0条，修改1条，不变0条，错误0条",
                                  "2|2|稳健二号|李四|李娜|修改"}));
  EXPECT_EQ(Holders(), "1:u1;2:lina;3:u3;4:u1");
  EXPECT_EQ(window_->StatusMessage(), "已导入1个账套");
}

}  // namespace
