/*
 * Gives each test a store with five account sets, three persons and four assignments, a
 * data-access session opened as the demo operator, and the maintenance window once the test asks
 * for it. Hooks installed in SetUp log business calls and message boxes into the fixture's lists
 * and answer the boxes from a queue; TearDown removes them. The helpers that click or read the
 * list go through the current window, so Open has to run first.
 */
#pragma once
// The maintenance window over a real store as the host gets it, shared by the window's tests.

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
#include <string_view>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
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
#include "platform/ui/Label.h"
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
#include "platform/ui/Label.h"
#include "platform/ui/SpeedButton.h"
#include "tests/server/StoreFixture.h"

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace with
// QString, not in the unnamed one below.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The edit dialog, when it opens, takes that person and saves.
void SaveInTheDialogWith(const char* person) {
  // The lambda keeps the bare pointer, so the string must live as long as the hook; a literal
  // does. Any other form is answered with mrCancel.
  Application()->ModalHook = [person](TForm* f) {
    auto* d = dynamic_cast<TFrmZTFZR_Edit*>(f);
    if (!d) return int(mrCancel);
    d->cbbFZR->SetCurrentValue(person);
    d->BBtnOKClick(nullptr);
    return d->ModalResult();
  };
}

class WindowTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure or skip in the base SetUp only returns from that function, so it is checked
    // again before the store is used.
    if (HasFatalFailure() || IsSkipped()) return;
    {
      // The block ends this handle's life before the operator's session opens below.
      auto owner = Raw();  // what qvserver init and the administrator do
      EnsureSchema(*owner);
      Store& st = *owner;
      AddAccount(st, 1, "成长一号", std::string("华夏成长一号混合型证券投资基金"));
      AddAccount(st, 2, "稳健二号", std::nullopt);
      AddAccount(st, 3, "价值三号", std::nullopt);
      AddAccount(st, 4, "红利四号", std::nullopt);
      AddAccount(st, 5, "指数五号", std::nullopt);
      AddUser(st, kDemoOperator, "系统管理员");
      AddUser(st, "u1", "张三");
      AddUser(st, "u2", "李四");
      AddUser(st, "u3", "王五");
      Grant(st, kDemoOperator, kMaintenanceWindow, 3);
    }
    std::string error;
    ASSERT_TRUE(OpenDataAccess(ConnAs(kDemoOperator), kDemoOperator, &error)) << error;
    // Person u1 gets accounts 1 and 4, and account 5 stays unassigned. This runs before the
    // recorder is installed, so calls_ starts empty.
    for (auto [fund, who] : {std::pair{1, "u1"}, {2, "u2"}, {3, "u3"}, {4, "u1"}}) Call("Add_Ztfzrwh", fund, who);

    SetBusinessCallRecorder([this](const std::string& method, const std::string& params) {
      if (!quiet_) calls_ << QString::fromStdString(method + " " + params);
    });
    Application()->MessageBoxHook = [this](const QString& text, const QString& caption, int style) {
      // The box is logged and onBox_ runs before an answer is taken, so onBox_ can still queue
      // one. With a single IDNO queued, the first box gets IDNO and the next gets IDOK.
      boxes_ << caption + "|" + QString::number(style) + "|" + text;
      if (onBox_) onBox_(text);
      return answers_.isEmpty() ? IDOK : answers_.takeFirst();
    };
  }

  void TearDown() override {
    // The window goes first, while the session and hooks it may use still exist. If it was already
    // destroyed, the QPointer gives null and the delete does nothing.
    delete window_.data();
    SetBusinessCallRecorder(nullptr);
    Application()->MessageBoxHook = nullptr;
    Application()->ModalHook = nullptr;
    // SetUp doesn't set this hook or the next two; clearing them keeps one test's hook from
    // reaching the next.
    TRepExportExcel::SaveDialogHook = nullptr;
    BulkFileDialogHook = nullptr;
    TRepPrintAction::PdfPathHook = nullptr;
    CloseDataAccess();
    StoreTest::TearDown();
  }

  // A business call of the test itself, kept out of the recorded sequence.
  int Call(const std::string& method, int fund, const std::string& person = "") {
    TXMLOperator xml("<param/>");
    xml.SetElement("", {"FundID", "FZR"}, {Variant(fund), Variant(person)});
    Variant result;
    std::string error;
    // The earlier value is put back instead of false, so a caller that had already silenced the
    // recorder stays silent.
    bool was = quiet_;
    quiet_ = true;
    int r = BussinessMethod(method, xml.XmlText(), result, error);
    quiet_ = was;
    return r;
  }

  void SetLevel(int level) {
    auto server = Server(kDemoOperator);
    Grant(server->GetStore(), kDemoOperator, kMaintenanceWindow, level);
  }

  // The window as ZTFZRWH hands it to the host, with its tree built.
  TFrmZTFZRWH_Container* Open(bool build = true) {
    window_ = new TFrmZTFZRWH_Container(Application());
    window_->resize(1125, 529);
    window_->show();
    if (build) window_->BuildNavigatorTree();
    QApplication::processEvents();
    return window_;
  }

  // Null when the current frame is of another type; Grid and the helpers below dereference it
  // unchecked.
  TFram_ZTFZRWH_List* Frame() { return dynamic_cast<TFram_ZTFZRWH_List*>(window_->CurrentFrame()); }
  TDBGridEh* Grid() { return Frame()->DBGridEh1; }

  // The ticked rows' keys as "account:person", sorted.
  QStringList Ticked() {
    QStringList out;
    for (int i = 0; i < Frame()->SelectedList->Count(); ++i) {
      Variant k = Frame()->SelectedList->Get(i);
      out << QString::fromStdString(k[0].ToString() + ":" + k[1].ToString());
    }
    // The sort is by text, so results don't depend on click order, and "10:u1" would come before
    // "2:u2".
    out.sort();
    return out;
  }

  // A bulk preview's rows as the operator sees them: "line|account|name|old|new|outcome", and the
  // reason column too when asked.
  static QStringList PreviewRows(TFrmZTFZR_BulkPreview* d, bool withReason = false) {
    QStringList out;
    TDBGridEh* g = d->frmRows->DBGridEh1;
    TDataSet* ds = d->frmRows->dsData->DataSet();
    for (int rec = 1; rec <= ds->RecordCount(); ++rec) {
      QStringList cells;
      // The field is wrapped in a string_view because comparing two char pointers would compare
      // addresses, not text.
      for (const char* f : {"L_HH", "L_ZTBH", "VC_ZTMC", "VC_FZR_OLD", "VC_FZR_NEW", "VC_JG", "VC_SM"})
        if (withReason || std::string_view(f) != "VC_SM")
          cells << g->CellText(d->frmRows->FindColumn(f, false)->Index(), rec);
      out << cells.join("|");
    }
    return out;
  }

  // A real click on a data row (1-based, as shown) in the account-set column.
  void ClickRow(int row, Qt::KeyboardModifiers mods = {}) {
    QApplication::processEvents();
    TColumnEh* c = Frame()->FindColumn("L_ZTBH", false);
    // CellRect counts the indicator column too, hence the offset added to the data column's index.
    QRect r = Grid()->CellRect(c->Index() + Grid()->IndicatorOffset(), row);
    ASSERT_FALSE(r.isEmpty()) << "row " << row << " is not on screen";
    QPoint gp = r.center();
    QWidget* w = Grid()->childAt(gp);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, mods, w->mapFrom(Grid(), gp));
    QApplication::processEvents();
  }

  QStringList Shown(const char* field) {
    QStringList out;
    TColumnEh* c = Frame()->FindColumn(field, false);
    TDataSet* ds = Frame()->dsData->DataSet();
    // Runs over the record count, so rows scrolled out of view are included.
    for (int rec = 1; rec <= ds->RecordCount(); ++rec) out << Grid()->CellText(c->Index(), rec);
    return out;
  }

  QStringList TakeCalls() {
    // Copies, then empties the log, so the next call returns only what was recorded since.
    QStringList c = calls_;
    calls_.clear();
    return c;
  }

  QPointer<TFrmZTFZRWH_Container> window_;
  QStringList calls_, boxes_;
  QList<int> answers_;
  std::function<void(const QString&)> onBox_;
  bool quiet_ = false;
};

}  // namespace
